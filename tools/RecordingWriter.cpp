#include "tools/RecordingWriter.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>

namespace rec {

namespace {

// One stream's libogg state while the recording is being written.
class StreamState {
public:
    StreamState(const EncodedStream& stream, uint32_t serial, std::vector<RecordingWriter::PageSpan>* spans)
        : stream_(stream), spans_(spans)
    {
        ogg_stream_init(&state_, static_cast<int>(serial));
    }
    ~StreamState() { ogg_stream_clear(&state_); }
    StreamState(const StreamState&) = delete;
    StreamState& operator=(const StreamState&) = delete;

    bool done() const { return next_ >= stream_.packets.size(); }
    int64_t nextGranule() const { return stream_.packets[next_].granule; }
    size_t next() const { return next_; }

    void putNext()
    {
        const Packet& p = stream_.packets[next_];
        ogg_packet op{};
        op.packet = const_cast<unsigned char*>(p.data.data());
        op.bytes = static_cast<long>(p.data.size());
        op.b_o_s = next_ == 0;
        op.e_o_s = next_ + 1 == stream_.packets.size();
        op.granulepos = p.granule;
        op.packetno = static_cast<ogg_int64_t>(next_);
        if (ogg_stream_packetin(&state_, &op) != 0)
            throw std::runtime_error("libogg refused a packet of stream " + stream_.kind);
        ++next_;
    }

    // Pages that are full enough to go out.
    void pageOut(std::vector<uint8_t>& out)
    {
        ogg_page page;
        while (ogg_stream_pageout(&state_, &page) > 0)
            append(out, page);
    }

    // Everything submitted, on as many pages as it takes.
    void flush(std::vector<uint8_t>& out)
    {
        ogg_page page;
        while (ogg_stream_flush(&state_, &page) > 0)
            append(out, page);
    }

private:
    void append(std::vector<uint8_t>& out, const ogg_page& page)
    {
        if (spans_)
            spans_->push_back({out.size(), static_cast<size_t>(page.header_len + page.body_len),
                               static_cast<uint32_t>(ogg_page_serialno(&page)), ogg_page_granulepos(&page)});
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }

    const EncodedStream& stream_;
    std::vector<RecordingWriter::PageSpan>* spans_;
    ogg_stream_state state_;
    size_t next_ = 0;
};

} // namespace

RecordingWriter::RecordingWriter() : RecordingWriter(Options{}) {}

RecordingWriter::RecordingWriter(Options options) : options_(options)
{
    if (!(options_.pageInterval > 0) || options_.pageInterval > 1e6)
        throw std::invalid_argument("page interval must be a positive number of seconds");
}

size_t RecordingWriter::add(EncodedStream stream)
{
    if (stream.headerPackets < 1 || stream.packets.size() < stream.headerPackets)
        throw std::invalid_argument("stream " + stream.kind + " lacks its header packets");
    streams_.push_back(std::move(stream));
    return streams_.size() - 1;
}

uint32_t RecordingWriter::serial(size_t index) const
{
    if (index >= streams_.size())
        throw std::out_of_range("no stream " + std::to_string(index));
    return options_.firstSerial + static_cast<uint32_t>(index);
}

std::vector<uint8_t> RecordingWriter::bytes(std::vector<PageSpan>* pages) const
{
    if (pages)
        pages->clear();
    std::vector<uint8_t> out;
    size_t payload = 0;
    for (const EncodedStream& s : streams_)
        for (const Packet& p : s.packets)
            payload += p.data.size();
    // Page headers add a little over 1% for small packets.
    out.reserve(payload + payload / 50 + 4096);

    std::vector<std::unique_ptr<StreamState>> states;
    for (size_t i = 0; i < streams_.size(); ++i)
        states.push_back(std::make_unique<StreamState>(streams_[i], serial(i), pages));

    // Beginning-of-stream pages, each with the identifying packet alone.
    for (auto& s : states) {
        s->putNext();
        s->flush(out);
    }
    // The codec headers end their pages before any audio or event.
    for (size_t i = 0; i < streams_.size(); ++i) {
        while (states[i]->next() < streams_[i].headerPackets)
            states[i]->putNext();
        states[i]->flush(out);
    }

    const int64_t interval = std::max<int64_t>(1, std::llround(options_.pageInterval * 8000));
    int64_t step = 1;
    for (;;) {
        const int64_t limit = step > std::numeric_limits<int64_t>::max() / interval
                                  ? std::numeric_limits<int64_t>::max()
                                  : step * interval;
        for (size_t i = 0; i < streams_.size(); ++i) {
            StreamState& s = *states[i];
            while (!s.done() && s.nextGranule() <= limit) {
                s.putNext();
                if (streams_[i].packetPerPage)
                    s.flush(out);
                else
                    s.pageOut(out);
            }
            s.flush(out);
        }
        // Jump over intervals in which nothing happens (an event long after
        // the voice ended would otherwise cost one loop per interval).
        int64_t earliest = std::numeric_limits<int64_t>::max();
        bool pending = false;
        for (auto& s : states) {
            if (!s->done()) {
                pending = true;
                earliest = std::min(earliest, s->nextGranule());
            }
        }
        if (!pending)
            break;
        step = std::max(step + 1, earliest / interval + (earliest % interval != 0));
    }
    return out;
}

void RecordingWriter::writeFile(const std::string& path) const
{
    const std::vector<uint8_t> data = bytes();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        throw std::runtime_error(path + ": cannot create: " + std::strerror(errno));
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    file.close();
    if (!file)
        throw std::runtime_error(path + ": write failed");
}

} // namespace rec
