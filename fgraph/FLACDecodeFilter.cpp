#include "FLACDecodeFilter.h"

#include "Connection.h"
#include "RateConverter.h"
#include "StreamWarnings.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace fg {

namespace {
constexpr unsigned inputPoolSize = 90;
constexpr unsigned inputBufferSize = 12288;
// libFLAC units decoded from what it holds after the input has ended; each
// takes at least one byte, and it holds no more than a packet.
constexpr unsigned maxDrainSteps = 1 << 20;

} // namespace

FLACDecodeInputPin::FLACDecodeInputPin(FilterNode* node, unsigned decodeThreads)
    : Pin("input", node, PinDirection::Input, PinState::WaitSampleIn)
    , type_ {"application/flac", 4, 0, 0}
    , decodeThreads_(decodeThreads)
{
    init();
}

FLACDecodeInputPin::~FLACDecodeInputPin() = default;

bool FLACDecodeInputPin::acceptConnection(Pin* source)
{
    new Connection(inputPoolSize, inputBufferSize, source, this);
    return true;
}

bool FLACDecodeInputPin::outputsPending() const
{
    for (const LinearOutputPin* pin : channelPins_)
        if (pin && pin->hasPending())
            return true;
    return false;
}

uint64_t FLACDecodeInputPin::decodePosition()
{
    FLAC__uint64 position = 0;
    return get_decode_position(&position) ? position : handed_;
}

bool FLACDecodeInputPin::holdsUndecoded()
{
    return framesHere_ && !gaveUp_ && decodePosition() < handed_;
}

bool FLACDecodeInputPin::step()
{
    starved_ = false;
    const bool ok = process_single();
    if (!missingHandler_.empty())
        return false;
    if (starved_ || get_state() == FLAC__STREAM_DECODER_END_OF_STREAM) {
        // What libFLAC read of the packet was not a whole unit: it looks for
        // the next frame in the next packet.
        if (starved_ && !channelPins_.empty())
            noteDamage();
        if (!flush())
            gaveUp_ = true;
        return !gaveUp_;
    }
    if (!ok || get_state() > FLAC__STREAM_DECODER_END_OF_STREAM) {
        // Aborted or out of memory: start over at the next frame once, and
        // give up if even that fails.
        noteDamage();
        if (!flush())
            gaveUp_ = true;
        return !gaveUp_;
    }
    return true;
}

void FLACDecodeInputPin::onProcess()
{
    busy_ = true;
    if (!currentInput_ && (!connection() || !connection()->hasFilled()))
        takeSample(); // finds nothing and leaves the pin waiting for input
    while (state() != PinState::Failed && state() != PinState::EndOfData && !outputsPending()
           && missingHandler_.empty()) {
        if (pool_ && deliverDecoded(false))
            continue;
        if (!currentInput_ && holdsUndecoded()) {
            // The rest of the last packet (a further frame in it) goes
            // before the next packet, as in the pool: so that the next
            // packet's header is read for the next packet's frame.
            const uint64_t before = decodePosition();
            if (!step())
                break;
            if (decodePosition() != before)
                continue;
        }
        if (!currentInput_) {
            currentInput_ = connection() ? takeSample() : nullptr;
            inputOffset_ = 0;
            if (!currentInput_)
                break;
            packetHead_.assign(currentInput_->data, currentInput_->data + std::min(currentInput_->length, 16u));
            firstOfPacket_ = true;
        }
        if (gaveUp_) {
            // The rest of the stream is taken and dropped.
            Sample* s = currentInput_;
            currentInput_ = nullptr;
            releaseSample(s);
            continue;
        }
        if (pool_) {
            // With every batch out, the oldest is waited for.
            if (!pool_->canAdd())
                deliverDecoded(true);
            else
                queuePacket();
            continue;
        }
        if (!step())
            break;
        startPool();
    }
    busy_ = false;
    if (!missingHandler_.empty()) {
        const std::string name = std::move(missingHandler_);
        missingHandler_.clear();
        throw std::runtime_error("No handler for pin: " + name);
    }
    if (state() == PinState::EndOfData) {
        onEndOfData();
        return;
    }
    if (!currentInput_ && connection() && !connection()->hasFilled())
        for (LinearOutputPin* pin : channelPins_)
            if (pin)
                pin->flush();
}

void FLACDecodeInputPin::onEndOfData()
{
    // Inside libFLAC: onProcess() comes back here once it has returned.
    if (busy_ || finished_)
        return;
    finished_ = true;
    busy_ = true;
    // What the pool holds, all of it: the consumers take what does not fit
    // once they run again.
    if (pool_)
        while (deliverDecoded(true))
            ;
    returnPlacers();
    pool_.reset();
    // Whatever libFLAC still holds of the last packets (nothing once the
    // pool has taken the frames).
    for (unsigned i = 0; i < maxDrainSteps && !gaveUp_ && missingHandler_.empty(); ++i) {
        starved_ = false;
        process_single();
        if (starved_ || get_state() >= FLAC__STREAM_DECODER_END_OF_STREAM)
            break;
    }
    busy_ = false;
    finish();
    for (LinearOutputPin* pin : channelPins_)
        if (pin)
            pin->finish();
    if (!missingHandler_.empty()) {
        const std::string name = std::move(missingHandler_);
        missingHandler_.clear();
        throw std::runtime_error("No handler for pin: " + name);
    }
}

void FLACDecodeInputPin::takeNextPiece()
{
    Sample* done = currentInput_;
    const bool more = done->continued;
    currentInput_ = nullptr;
    inputOffset_ = 0;
    releaseSample(done);
    // The pieces of one packet are delivered together.
    if (more)
        currentInput_ = takeSample();
}

FLAC__StreamDecoderReadStatus FLACDecodeInputPin::read_callback(FLAC__byte buffer[], size_t* bytes)
{
    while (currentInput_ && inputOffset_ >= currentInput_->length)
        takeNextPiece();
    if (!currentInput_) {
        // The packet is used up and libFLAC wants more.
        starved_ = true;
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    const size_t n = std::min<size_t>(*bytes, currentInput_->length - inputOffset_);
    if (n)
        std::memcpy(buffer, currentInput_->data + inputOffset_, n);
    *bytes = n;
    inputOffset_ += static_cast<unsigned>(n);
    handed_ += n;
    if (inputOffset_ >= currentInput_->length)
        takeNextPiece();
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

LinearOutputPin* FLACDecodeInputPin::channelPin(unsigned channel, int64_t start)
{
    if (channel < channelPins_.size() && channelPins_[channel])
        return channelPins_[channel];
    if (channelPins_.size() <= channel)
        channelPins_.resize(channel + 1, nullptr);
    auto* pin = new LinearOutputPin("ch" + std::to_string(channel), node(), this);
    channelPins_[channel] = pin;
    if (!node()->announcePin(pin) && missingHandler_.empty())
        missingHandler_ = pin->name();
    // A channel that appears later starts where the first one is, its
    // silence up to there handed on: so only once somebody reads the pin.
    if (channel > 0 && channelPins_[0] && start >= 0) {
        pin->setRate(channelPins_[0]->rate());
        pin->joinAt(start, channelPins_[0]->written());
    }
    return pin;
}

void FLACDecodeInputPin::noteChannels(unsigned channels)
{
    if (channels <= maxChannels || channels <= channelsSaid_)
        return;
    channelsSaid_ = channels;
    node()->warn(stream(), warning::channelsNotPlayed(channels));
}

void FLACDecodeInputPin::noteDamage()
{
    if (damaged_)
        return;
    damaged_ = true;
    node()->warn(stream(), warning::dataLost);
}

FLAC__StreamDecoderTellStatus FLACDecodeInputPin::tell_callback(FLAC__uint64* absolute_byte_offset)
{
    // Only for get_decode_position(): this stream is never sought in.
    *absolute_byte_offset = handed_;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

int64_t FLACDecodeInputPin::startOf(const FLACFrames::Frame& frame)
{
    return FLACChannelPlacers::startOf(frame, nominalBlock_);
}

void FLACDecodeInputPin::deliverFrame(const FLACFrames::Frame& given, const int16_t* const pcm[])
{
    FLACFrames::Frame frame = given;
    frame.start = startOf(given);
    const unsigned played = std::min(frame.channels, maxChannels);
    for (unsigned ch = 0; ch < played; ++ch)
        channelPin(ch, frame.start);
    // Once the pins are taken, so that the warning names the legs.
    noteChannels(frame.channels);
    for (unsigned ch = 0; ch < channelPins_.size(); ++ch) {
        LinearOutputPin* pin = channelPins_[ch];
        if (!pin)
            continue;
        if (RateConverter::validRate(frame.sampleRate))
            pin->setRate(frame.sampleRate);
        // A frame that lacks the channel keeps its leg's time in silence.
        pin->writeBlock(ch < played ? pcm[ch] : nullptr, frame.blockSize, frame.start);
    }
}

FLAC__StreamDecoderWriteStatus FLACDecodeInputPin::write_callback(const FLAC__Frame* frame,
                                                                  const FLAC__int32* const buffer[])
{
    const FLAC__FrameHeader& h = frame->header;
    FLACFrames::Frame f = FLACFrames::Frame::of(h);
    // One frame a packet: its header is where the packet begins.
    if (firstOfPacket_)
        f.readNumber(packetHead_.data(), packetHead_.size());
    firstOfPacket_ = false;
    const unsigned played = std::min(h.channels, maxChannels);
    pcm_.resize(size_t(played) * h.blocksize);
    const int16_t* pcm[maxChannels] = {};
    for (unsigned ch = 0; ch < played; ++ch) {
        int16_t* out = pcm_.data() + size_t(ch) * h.blocksize;
        flacTo16(buffer[ch], h.blocksize, h.bits_per_sample, out);
        pcm[ch] = out;
    }
    deliverFrame(f, pcm);
    framesHere_ = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FLACDecodeInputPin::startPool()
{
    // The workers start from the stream information alone, as libFLAC is
    // before its first frame.
    if (decodeThreads_ == 0 || pool_ || !haveStreamInfo_ || framesHere_ || currentInput_ || gaveUp_
        || !missingHandler_.empty() || get_state() != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC)
        return;
    // Bytes libFLAC holds would run on into the next packet: the frames
    // stay here until it holds none.
    FLAC__uint64 position = 0;
    if (!get_decode_position(&position) || position != handed_)
        return;
    pool_ = FLACDecodePool::create(streamInfo_, decodeThreads_);
    // Should that fail, the frames are decoded here after all.
    if (!pool_) {
        decodeThreads_ = 0;
        return;
    }
    // Channels to convert are placed and converted by the workers too,
    // with the pins' own placers: the pins only hand on what they made.
    bool converting = false;
    for (const LinearOutputPin* pin : channelPins_)
        converting = converting || (pin && pin->rate() != RateConverter::outputRate);
    if (!converting)
        return;
    std::vector<std::unique_ptr<PcmPlacer>> placers;
    for (LinearOutputPin* pin : channelPins_)
        placers.push_back(pin ? pin->lendPlacer() : nullptr);
    const std::unique_ptr<FLACChannelPlacers> refused =
        pool_->placeOnWorkers(std::make_unique<FLACChannelPlacers>(std::move(placers)));
    if (!refused)
        return;
    placers = refused->take();
    for (size_t ch = 0; ch < placers.size(); ++ch)
        if (channelPins_[ch])
            channelPins_[ch]->returnPlacer(std::move(placers[ch]));
}

void FLACDecodeInputPin::deliverPlaced(const FLACFrames& batch, const PlacedFrames& placed)
{
    size_t at[maxChannels] = {};
    for (size_t i = 0; i < batch.frames.size(); ++i) {
        const FLACFrames::Frame& f = batch.frames[i];
        // The channel pin as deliverFrame() makes it; what it places for a
        // channel that joins later is in the placed output already.
        for (unsigned ch = 0; ch < std::min(f.channels, maxChannels); ++ch)
            channelPin(ch, -1);
        noteChannels(f.channels);
        for (unsigned ch = 0; ch < channelPins_.size() && ch < maxChannels; ++ch)
            if (channelPins_[ch])
                placed.channels[ch].replay(uint32_t(i), at[ch], channelPins_[ch]->placed());
    }
}

void FLACDecodeInputPin::returnPlacers()
{
    if (!pool_ || !pool_->placing())
        return;
    std::vector<std::unique_ptr<PcmPlacer>> placers = pool_->takePlacers();
    for (size_t ch = 0; ch < placers.size() && ch < channelPins_.size(); ++ch)
        if (channelPins_[ch] && placers[ch])
            channelPins_[ch]->returnPlacer(std::move(placers[ch]));
}

void FLACDecodeInputPin::queuePacket()
{
    while (currentInput_) {
        pool_->addBytes(currentInput_->data + inputOffset_, currentInput_->length - inputOffset_);
        // The pieces of one packet are delivered together.
        inputOffset_ = currentInput_->length;
        takeNextPiece();
    }
    pool_->endPacket();
}

bool FLACDecodeInputPin::deliverDecoded(bool wait)
{
    const FLACFrames* batch = wait ? pool_->wait() : pool_->ready();
    if (!batch)
        return false;
    if (!gaveUp_) {
        if (batch->damaged)
            noteDamage();
        if (pool_->placing()) {
            deliverPlaced(*batch, pool_->placed());
        } else {
            for (const FLACFrames::Frame& f : batch->frames) {
                const int16_t* pcm[maxChannels] = {};
                for (unsigned ch = 0; ch < std::min(f.channels, maxChannels); ++ch)
                    pcm[ch] = batch->pcm.data() + f.offset + size_t(ch) * f.blockSize;
                deliverFrame(f, pcm);
            }
        }
        // What follows is dropped, as it is when libFLAC gives up here.
        if (batch->gaveUp)
            gaveUp_ = true;
    }
    pool_->release();
    return true;
}

void FLACDecodeInputPin::metadata_callback(const FLAC__StreamMetadata* metadata)
{
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || !channelPins_.empty())
        return;
    const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
    streamInfo_ = info;
    haveStreamInfo_ = true;
    const unsigned played = std::min(info.channels, maxChannels);
    for (unsigned ch = 0; ch < played && missingHandler_.empty(); ++ch) {
        LinearOutputPin* pin = channelPin(ch, 0);
        if (RateConverter::validRate(info.sample_rate))
            pin->setRate(info.sample_rate);
    }
    noteChannels(info.channels);
}

void FLACDecodeInputPin::error_callback(FLAC__StreamDecoderErrorStatus)
{
    // Before the stream information this is the Ogg mapping's prefix in
    // front of "fLaC"; after it, a damaged frame, which libFLAC skips.
    if (!channelPins_.empty())
        noteDamage();
}

FLACDecodeFilter::FLACDecodeFilter(const std::string& name, unsigned decodeThreads)
    : FilterNode(name, NodeType::Filter)
    , input_(new FLACDecodeInputPin(this, decodeThreads))
{
    addPin(input_);
}

} // namespace fg
