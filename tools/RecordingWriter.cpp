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
    // A page as libogg made it, and where it goes in time.
    struct Page {
        std::vector<uint8_t> bytes;
        uint32_t serial = 0;
        int64_t granule = 0;
        // In 1/8000 s; a page on which no packet ends takes the time of the
        // stream's next page that has one.
        int64_t time = 0;
    };

    StreamState(const EncodedStream& stream, uint32_t serial)
        : stream_(stream)
    {
        ogg_stream_init(&state_, static_cast<int>(serial));
    }
    ~StreamState() { ogg_stream_clear(&state_); }
    StreamState(const StreamState&) = delete;
    StreamState& operator=(const StreamState&) = delete;

    bool done() const { return next_ >= stream_.packets.size(); }
    // The next packet's granule position in 1/8000 s.
    int64_t nextTime() const { return timeOf(stream_.packets[next_].granule); }
    int64_t timeOf(int64_t granule) const
    {
        const int64_t rate = stream_.granuleRate > 0 ? stream_.granuleRate : 8000;
        return rate == 8000 ? granule : static_cast<int64_t>(static_cast<__int128>(granule) * 8000 / rate);
    }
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
    void pageOut()
    {
        ogg_page page;
        while (ogg_stream_pageout(&state_, &page) > 0)
            append(page);
    }

    // Everything submitted, on as many pages as it takes.
    void flush()
    {
        ogg_page page;
        while (ogg_stream_flush(&state_, &page) > 0)
            append(page);
    }

    // The pages made so far and not yet taken.
    std::vector<Page>& pages() { return pages_; }

private:
    void append(const ogg_page& page)
    {
        Page p;
        p.bytes.assign(page.header, page.header + page.header_len);
        p.bytes.insert(p.bytes.end(), page.body, page.body + page.body_len);
        p.serial = static_cast<uint32_t>(ogg_page_serialno(&page));
        p.granule = ogg_page_granulepos(&page);
        p.time = p.granule >= 0 ? timeOf(p.granule) : -1;
        if (p.time >= 0)
            for (auto it = pages_.rbegin(); it != pages_.rend() && it->time < 0; ++it)
                it->time = p.time;
        pages_.push_back(std::move(p));
    }

    const EncodedStream& stream_;
    ogg_stream_state state_;
    std::vector<Page> pages_;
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
        states.push_back(std::make_unique<StreamState>(streams_[i], serial(i)));

    auto write = [&](StreamState::Page& page) {
        if (pages)
            pages->push_back({out.size(), page.bytes.size(), page.serial, page.granule});
        out.insert(out.end(), page.bytes.begin(), page.bytes.end());
    };
    auto writeAll = [&](StreamState& s) {
        for (StreamState::Page& page : s.pages())
            write(page);
        s.pages().clear();
    };

    // Beginning-of-stream pages, each with the identifying packet alone.
    for (auto& s : states) {
        s->putNext();
        s->flush();
        writeAll(*s);
    }
    // The codec headers end their pages before any audio or event.
    for (size_t i = 0; i < streams_.size(); ++i) {
        while (states[i]->next() < streams_[i].headerPackets)
            states[i]->putNext();
        states[i]->flush();
        writeAll(*states[i]);
    }

    // Each stream cuts its pages as a live recorder does, flushing at every
    // interval of recording time ...
    const int64_t interval = std::max<int64_t>(1, std::llround(options_.pageInterval * 8000));
    int64_t step = 1;
    for (;;) {
        const int64_t limit = step > std::numeric_limits<int64_t>::max() / interval
                                  ? std::numeric_limits<int64_t>::max()
                                  : step * interval;
        for (size_t i = 0; i < streams_.size(); ++i) {
            StreamState& s = *states[i];
            while (!s.done() && s.nextTime() <= limit) {
                s.putNext();
                if (streams_[i].packetPerPage)
                    s.flush();
                else
                    s.pageOut();
            }
            s.flush();
        }
        // Jump over intervals in which nothing happens (an event long after
        // the voice ended would otherwise cost one loop per interval).
        int64_t earliest = std::numeric_limits<int64_t>::max();
        bool pending = false;
        for (auto& s : states) {
            if (!s->done()) {
                pending = true;
                earliest = std::min(earliest, s->nextTime());
            }
        }
        if (!pending)
            break;
        step = std::max(step + 1, earliest / interval + (earliest % interval != 0));
    }

    // ... and the pages of all streams go out in time order, whatever the
    // codecs' page sizes; at equal times, in the order of add().
    std::vector<size_t> at(states.size(), 0);
    for (;;) {
        size_t best = states.size();
        for (size_t i = 0; i < states.size(); ++i) {
            if (at[i] >= states[i]->pages().size())
                continue;
            if (best == states.size() || states[i]->pages()[at[i]].time < states[best]->pages()[at[best]].time)
                best = i;
        }
        if (best == states.size())
            break;
        write(states[best]->pages()[at[best]++]);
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
