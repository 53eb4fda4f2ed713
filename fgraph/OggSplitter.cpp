#include "OggSplitter.h"

#include "Connection.h"
#include "Graph.h"
#include "OggPageSync.h"
#include "StreamWarnings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace fg {

namespace {
constexpr unsigned inputPoolSize = 2;
constexpr unsigned inputBufferSize = 8192;
// A recording carries a handful of streams. Every stream costs a pin, so a
// damaged file that starts a new stream on every page must not be allowed
// to take memory without bound.
constexpr size_t maxStreams = 256;
// A page this many places behind the next one expected is taken for a
// repeat of one already handed on; further back, the writer has started
// counting anew.
constexpr int32_t repeatWindow = 64;
} // namespace

bool splitsPackets(const std::string& mediaType)
{
    return mediaType == "application/flac" || mediaType == "application/speex" || mediaType == "application/ulaw"
        || mediaType == "application/alaw" || mediaType == "application/opushead";
}

std::string oggStreamIdentifier(const uint8_t* body, size_t size)
{
    std::string id;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = body[i];
        if (c == 0 || c == ' ')
            break;
        // A header's binary fields follow its magic ("OpusHead", then the
        // version byte 1): letters among them would be taken for the name.
        if (c < 0x20 && !id.empty())
            break;
        if (c < 128 && std::isalpha(c))
            id += static_cast<char>(std::tolower(c));
        else if (c == '-' || c == '_')
            id += static_cast<char>(c);
    }
    return id;
}

OggSplitterOutputPin::OggSplitterOutputPin(const std::string& id, uint32_t serial, OggSplitter* splitter,
                                           OggSplitterInputPin* input, MediaType type)
    : Pin(id, splitter, PinDirection::Output, PinState::WaitSampleIn)
    , type_(std::move(type))
    , serial_(serial)
    , input_(input)
    , splits_(splitsPackets(type_.name))
{
    ogg_stream_init(&stream_, static_cast<int>(serial));
}

OggSplitterOutputPin::~OggSplitterOutputPin()
{
    ogg_stream_clear(&stream_);
}

void OggSplitterOutputPin::onProcess()
{
    input_->pump();
}

bool OggSplitterOutputPin::accepting() const
{
    return connection() && peer() && peer()->state() != PinState::EndOfData;
}

bool OggSplitterOutputPin::pushPage(ogg_page* page)
{
    if (ogg_page_eos(page))
        ended_ = true;
    // Pages nobody reads are not paged in at all, so libogg keeps nothing
    // for them, not even a packet that never completes.
    if (!accepting())
        return true;
    const uint32_t pageno = static_cast<uint32_t>(ogg_page_pageno(page));
    bool lost = false;
    if (nextPage_ >= 0) {
        const int32_t behind = static_cast<int32_t>(static_cast<uint32_t>(nextPage_) - pageno);
        if (behind > 0 && behind <= repeatWindow)
            return true;
        lost = behind < 0;
    }
    nextPage_ = static_cast<int64_t>(pageno) + 1;
    const int64_t granule = ogg_page_granulepos(page);
    if (granule < -1) {
        // No position at all: its packets take their place from the pages
        // around them.
        clearGranule(page);
        node()->warn(this, warning::dataLost);
    }
    if (!splits_) {
        if (lost)
            noteLoss();
        pageIn(page);
        return drain();
    }
    // libogg marks a lost page where it was, between the packets, also
    // when a waiting page goes in just before this one.
    if (pageHeld_)
        pageInHeld(granule);
    if (outOfStep(granule)) {
        holdPage(page);
        return drain();
    }
    if (granule >= 0) {
        if (lastGranule_ >= 0 && granule > lastGranule_)
            largestStep_ = std::max(largestStep_, granule - lastGranule_);
        lastGranule_ = granule;
    }
    pageIn(page);
    return drain();
}

bool OggSplitterOutputPin::outOfStep(int64_t granule) const
{
    // Before the stream's steps are known, every position is believed.
    if (granule < 0 || lastGranule_ < 0 || largestStep_ <= 0)
        return false;
    const int64_t step = granule - lastGranule_;
    return step < 0 || step / 2 > largestStep_;
}

void OggSplitterOutputPin::clearGranule(ogg_page* page)
{
    // libogg reads the position from the header: the packets follow on.
    std::memset(page->header + 6, 0xff, 8);
}

void OggSplitterOutputPin::pageIn(ogg_page* page)
{
    ogg_stream_pagein(&stream_, page);
    pagedAny_ = true;
    eosPaged_ = eosPaged_ || ogg_page_eos(page);
}

void OggSplitterOutputPin::holdPage(const ogg_page* page)
{
    heldPage_.assign(page->header, page->header + page->header_len);
    heldPage_.insert(heldPage_.end(), page->body, page->body + page->body_len);
    heldHeaderLength_ = page->header_len;
    pageHeld_ = true;
}

void OggSplitterOutputPin::pageInHeld(int64_t nextGranule)
{
    pageHeld_ = false;
    ogg_page page;
    page.header = heldPage_.data();
    page.header_len = heldHeaderLength_;
    page.body = heldPage_.data() + heldHeaderLength_;
    page.body_len = static_cast<long>(heldPage_.size()) - heldHeaderLength_;
    const int64_t granule = ogg_page_granulepos(&page);
    // Its neighbours agree and it lies outside them: the number is wrong,
    // not the clock.
    if (nextGranule >= lastGranule_ && (granule < lastGranule_ || granule > nextGranule)) {
        clearGranule(&page);
        node()->warn(this, warning::dataLost);
    } else {
        lastGranule_ = granule;
    }
    pageIn(&page);
}

bool OggSplitterOutputPin::releaseHeldPage()
{
    if (pageHeld_ && accepting())
        pageInHeld(-1);
    pageHeld_ = false;
    return drain();
}

void OggSplitterOutputPin::noteInputEnd()
{
    // A stream cut off before its end-of-stream page lost what came after.
    if (pagedAny_ && !eosPaged_ && accepting())
        node()->warn(this, warning::dataLost);
}

void OggSplitterOutputPin::noteLoss()
{
    gap_ = true;
    node()->warn(this, warning::dataLost);
}

bool OggSplitterOutputPin::drain()
{
    if (!accepting()) {
        holding_ = false;
        sent_ = 0;
        return true;
    }
    if (holding_) {
        if (deliver(held_.data(), held_.size(), heldGranule_, heldEos_, heldGap_) == Outcome::Blocked)
            return false;
        holding_ = false;
    }
    ogg_packet op;
    for (;;) {
        const int r = ogg_stream_packetout(&stream_, &op);
        if (r == 0)
            break;
        if (r < 0) {
            noteLoss(); // a hole in the page sequence: the packets behind it go on
            continue;
        }
        const size_t size = op.bytes > 0 ? static_cast<size_t>(op.bytes) : 0;
        const bool afterGap = gap_;
        gap_ = false;
        if (deliver(op.packet, size, op.granulepos, op.e_o_s != 0, afterGap) == Outcome::Blocked) {
            held_.assign(op.packet, op.packet + size);
            heldGranule_ = op.granulepos;
            heldEos_ = op.e_o_s != 0;
            heldGap_ = afterGap;
            holding_ = true;
            return false;
        }
    }
    return true;
}

OggSplitterOutputPin::Outcome OggSplitterOutputPin::deliver(const uint8_t* data, size_t size, int64_t granule,
                                                            bool eos, bool afterGap)
{
    const Connection* c = connection();
    const size_t capacity = c->bufferSize();
    size_t pieces = 1;
    if (size > capacity) {
        pieces = capacity ? (size + capacity - 1) / capacity : 0;
        const bool streamed = splits_ && pieces > 0 && peer()->takesPacketPieces();
        if (streamed)
            return deliverPieces(data, size, granule, eos, afterGap);
        if (!splits_ || pieces == 0 || pieces > c->sampleCount()) {
            std::printf("Ogg output: %zu-byte packet of %s does not fit the %zu-byte samples of %s, dropped\n", size,
                        fullName().c_str(), capacity, peer()->fullName().c_str());
            // What comes next does not follow on from what came before.
            gap_ = true;
            node()->warn(this, warning::dataLost);
            return Outcome::Dropped;
        }
    }
    // Taking the samples one by one as they come free (instead of waiting
    // for enough of them) keeps the free list empty, so every sample the
    // consumer gives back wakes this pin again.
    while (hand_.size() < pieces) {
        Sample* s = takeSample();
        if (!s) {
            input_->reportBlocking();
            return Outcome::Blocked;
        }
        hand_.push_back(s);
    }
    size_t offset = 0;
    for (size_t i = 0; i < pieces; ++i) {
        Sample* s = hand_[i];
        const size_t n = std::min(capacity, size - offset);
        if (n)
            std::memcpy(s->data, data + offset, n);
        offset += n;
        s->length = static_cast<uint32_t>(n);
        s->position = static_cast<uint64_t>(granule);
        s->endOfStream = eos && i + 1 == pieces;
        s->continued = i + 1 < pieces;
        s->discontinuity = afterGap && i == 0;
        deliverSample(s);
    }
    hand_.clear();
    if (clockSource() && granule != -1 && node()->graph())
        node()->graph()->advanceClock(static_cast<uint64_t>(granule));
    return Outcome::Delivered;
}

OggSplitterOutputPin::Outcome OggSplitterOutputPin::deliverPieces(const uint8_t* data, size_t size, int64_t granule,
                                                                  bool eos, bool afterGap)
{
    const size_t capacity = connection()->bufferSize();
    while (sent_ < size) {
        Sample* s = takeSample();
        if (!s) {
            input_->reportBlocking();
            return Outcome::Blocked;
        }
        const size_t n = std::min(capacity, size - sent_);
        std::memcpy(s->data, data + sent_, n);
        const bool last = sent_ + n == size;
        s->length = static_cast<uint32_t>(n);
        s->position = static_cast<uint64_t>(granule);
        s->endOfStream = eos && last;
        s->continued = !last;
        s->discontinuity = afterGap && sent_ == 0;
        sent_ += n;
        deliverSample(s);
    }
    sent_ = 0;
    if (clockSource() && granule != -1 && node()->graph())
        node()->graph()->advanceClock(static_cast<uint64_t>(granule));
    return Outcome::Delivered;
}

OggSplitterInputPin::OggSplitterInputPin(OggSplitter* splitter)
    : Pin("input", splitter, PinDirection::Input, PinState::WaitSampleIn)
    , type_ {"application/ogg", 4, 0, 0}
    , splitter_(splitter)
{
    ogg_sync_init(&syncState_);
}

OggSplitterInputPin::~OggSplitterInputPin()
{
    ogg_sync_clear(&syncState_);
}

bool OggSplitterInputPin::acceptConnection(Pin* source)
{
    new Connection(inputPoolSize, inputBufferSize, source, this);
    return true;
}

void OggSplitterInputPin::onProcess()
{
    Sample* s = takeSample();
    if (!s)
        return;
    if (s->length) {
        if (char* buffer = ogg_sync_buffer(&syncState_, s->length)) {
            std::memcpy(buffer, s->data, s->length);
            ogg_sync_wrote(&syncState_, s->length);
        }
    }
    releaseSample(s);
    // The release may have ended the input, and onEndOfData() has paged.
    if (state() == PinState::EndOfData)
        return;
    pump();
}

void OggSplitterInputPin::onEndOfData()
{
    inputEnded_ = true;
    pump();
}

void OggSplitterInputPin::pump()
{
    if (blocked_) {
        if (!blocked_->drain())
            return;
        blocked_ = nullptr;
    }
    ogg_page page;
    for (;;) {
        const int r = oggPageOut(syncState_, page);
        if (r == 0)
            break;
        if (r < 0)
            continue; // bytes skipped to find the next page
        if (chained_)
            continue;
        OggSplitterOutputPin* pin = nullptr;
        const auto known = streamPins_.find(static_cast<uint32_t>(ogg_page_serialno(&page)));
        if (ogg_page_bos(&page) && startsNextLink(&page)) {
            chained_ = true;
            splitter_->warn(this, warning::chained);
            continue;
        }
        if (known != streamPins_.end())
            pin = known->second;
        else if (ogg_page_bos(&page))
            pin = announce(&page);
        if (!pin)
            continue;
        if (!pin->pushPage(&page)) {
            blocked_ = pin;
            setStateDirect(PinState::WaitSampleIn);
            return;
        }
    }
    reported_ = false;
    if (inputEnded_ && releaseHeldPages())
        endOutputs();
}

bool OggSplitterInputPin::startsNextLink(const ogg_page* page) const
{
    if (streamPins_.empty())
        return false;
    // A stream's first page again before its end is a repeated page.
    const auto known = streamPins_.find(static_cast<uint32_t>(ogg_page_serialno(page)));
    if (known != streamPins_.end())
        return known->second->ended();
    return std::all_of(streamPins_.begin(), streamPins_.end(), [](const auto& p) { return p.second->ended(); });
}

bool OggSplitterInputPin::releaseHeldPages()
{
    for (auto& [serial, pin] : streamPins_) {
        if (!pin->holdsPage())
            continue;
        if (!pin->releaseHeldPage()) {
            blocked_ = pin;
            setStateDirect(PinState::WaitSampleIn);
            return false;
        }
    }
    return true;
}

void OggSplitterInputPin::reportBlocking()
{
    if (!reported_)
        std::fputs("Ogg output: Out out outbound samples, blocking\n", stdout);
    reported_ = true;
}

OggSplitterOutputPin* OggSplitterInputPin::announce(ogg_page* page)
{
    if (splitter_->outputPins().size() >= maxStreams)
        return nullptr;
    const uint32_t serial = static_cast<uint32_t>(ogg_page_serialno(page));
    const std::string id = oggStreamIdentifier(page->body, static_cast<size_t>(page->body_len));
    auto* pin = new OggSplitterOutputPin(id, serial, splitter_, this, MediaType {"application/" + id, 4, 0, 0});
    splitter_->announcePin(pin);
    streamPins_[serial] = pin;
    return pin;
}

void OggSplitterInputPin::endOutputs()
{
    for (auto& [serial, pin] : streamPins_) {
        pin->noteInputEnd();
        pin->setState(PinState::EndOfData);
    }
}

OggSplitter::OggSplitter(const std::string& name)
    : FilterNode(name, NodeType::Splitter)
    , input_(new OggSplitterInputPin(this))
{
    addPin(input_);
}

} // namespace fg
