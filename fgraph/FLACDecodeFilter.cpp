#include "FLACDecodeFilter.h"

#include "Connection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace fg {

namespace {
constexpr unsigned inputPoolSize = 90;
constexpr unsigned inputBufferSize = 12288;
constexpr unsigned largestBlock = 65535;

// Brings samples of any width the format allows (4 to 32 bits) to 16 bits.
// The pool's buffers are byte arrays aligned for 16-bit words.
void to16(const FLAC__int32* in, unsigned n, unsigned bits, uint8_t* data)
{
    auto* out = reinterpret_cast<int16_t*>(data);
    if (bits == 16) {
        for (unsigned i = 0; i < n; ++i)
            out[i] = static_cast<int16_t>(in[i]);
    } else if (bits > 16) {
        const unsigned shift = bits - 16;
        for (unsigned i = 0; i < n; ++i)
            out[i] = static_cast<int16_t>(in[i] >> shift);
    } else {
        const unsigned shift = 16 - bits;
        for (unsigned i = 0; i < n; ++i)
            out[i] = static_cast<int16_t>(static_cast<uint32_t>(in[i]) << shift);
    }
}
} // namespace

FLACDecodeOutputPin::FLACDecodeOutputPin(const std::string& name, FilterNode* node, MediaType type,
                                         FLACDecodeInputPin* input)
    : Pin(name, node, PinDirection::Output, PinState::WaitSampleIn)
    , type_(std::move(type))
    , input_(input)
{
}

void FLACDecodeOutputPin::onProcess()
{
    input_->resume();
}

bool FLACDecodeOutputPin::accepting() const
{
    return connection() && connection()->bufferSize() >= 2 && peer()->state() != PinState::EndOfData;
}

bool FLACDecodeOutputPin::reserve(size_t count)
{
    while (hand_.size() < count) {
        Sample* s = takeSample();
        if (!s)
            return false;
        hand_.push_back(s);
    }
    return true;
}

Sample* FLACDecodeOutputPin::nextSample()
{
    if (hand_.empty())
        return takeSample();
    Sample* s = hand_.front();
    hand_.erase(hand_.begin());
    return s;
}

FLACDecodeInputPin::FLACDecodeInputPin(FilterNode* node)
    : Pin("input", node, PinDirection::Input, PinState::WaitSampleIn)
    , type_ {"application/flac", 4, 0, 0}
{
    init();
}

FLACDecodeInputPin::~FLACDecodeInputPin() = default;

bool FLACDecodeInputPin::acceptConnection(Pin* source)
{
    new Connection(inputPoolSize, inputBufferSize, source, this);
    return true;
}

bool FLACDecodeInputPin::hasInput() const
{
    return currentInput_ || (connection() && connection()->hasFilled());
}

bool FLACDecodeInputPin::decoderStopped() const
{
    return get_state() >= FLAC__STREAM_DECODER_END_OF_STREAM;
}

bool FLACDecodeInputPin::outputsHaveRoom()
{
    for (FLACDecodeOutputPin* pin : channelPins_) {
        if (!pin || !pin->accepting())
            continue;
        const unsigned framesPerSample = pin->connection()->bufferSize() / 2;
        const unsigned pieces = (maxBlockSize_ + framesPerSample - 1) / framesPerSample;
        if (!pin->reserve(pieces))
            return false;
    }
    return true;
}

void FLACDecodeInputPin::onProcess()
{
    busy_ = true;
    if (!hasInput())
        takeSample(); // finds nothing and leaves the pin waiting for input
    // A packet that has been handed to libFLAC only in part still counts
    // as input: libFLAC asks for at most its buffer's worth at a time.
    while (state() != PinState::Failed && state() != PinState::EndOfData && hasInput()) {
        if (!outputsHaveRoom())
            break; // a channel pin calls resume() when a sample comes back
        const bool ok = process_single();
        if (!missingHandler_.empty())
            break;
        if (!ok || decoderStopped()) {
            setState(PinState::EndOfData);
            break;
        }
    }
    busy_ = false;
    if (!missingHandler_.empty()) {
        const std::string name = std::move(missingHandler_);
        missingHandler_.clear();
        throw std::runtime_error("No handler for pin: " + name);
    }
    if (state() == PinState::EndOfData)
        onEndOfData();
}

void FLACDecodeInputPin::onEndOfData()
{
    // Inside libFLAC: onProcess() comes back here once it has returned.
    if (busy_ || finished_)
        return;
    finished_ = true;
    flush();
    finish();
    for (FLACDecodeOutputPin* pin : channelPins_)
        if (pin)
            pin->setState(PinState::EndOfData);
}

void FLACDecodeInputPin::resume()
{
    if (hasInput() && state() != PinState::EndOfData)
        setReady(true);
}

FLAC__StreamDecoderReadStatus FLACDecodeInputPin::read_callback(FLAC__byte buffer[], size_t* bytes)
{
    if (!currentInput_) {
        currentInput_ = takeSample();
        if (!currentInput_) {
            // libFLAC wants more than a whole packet: a malformed stream.
            *bytes = 0;
            setState(PinState::EndOfData);
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }
        inputOffset_ = 0;
    }
    const size_t n = std::min<size_t>(*bytes, currentInput_->length - inputOffset_);
    if (n)
        std::memcpy(buffer, currentInput_->data + inputOffset_, n);
    *bytes = n;
    inputOffset_ += static_cast<unsigned>(n);
    if (inputOffset_ >= currentInput_->length) {
        Sample* done = currentInput_;
        currentInput_ = nullptr;
        inputOffset_ = 0;
        releaseSample(done);
    }
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus FLACDecodeInputPin::write_callback(const FLAC__Frame* frame,
                                                                  const FLAC__int32* const buffer[])
{
    const FLAC__FrameHeader& h = frame->header;
    const uint64_t first = h.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
        ? h.number.sample_number
        : uint64_t(h.number.frame_number) * h.blocksize;
    const uint64_t step = h.sample_rate ? 1000000u / h.sample_rate : 0;
    // Channels the stream information did not announce have no pin.
    const size_t channels = std::min<size_t>(h.channels, channelPins_.size());
    for (size_t ch = 0; ch < channels; ++ch) {
        FLACDecodeOutputPin* pin = channelPins_[ch];
        if (!pin || !pin->accepting())
            continue;
        const unsigned framesPerSample = pin->connection()->bufferSize() / 2;
        for (unsigned offset = 0; offset < h.blocksize;) {
            Sample* s = pin->nextSample();
            if (!s) {
                std::fputs("No samples for FLAC output!\n", stdout);
                break;
            }
            const unsigned n = std::min(h.blocksize - offset, framesPerSample);
            to16(buffer[ch] + offset, n, h.bits_per_sample, s->data);
            s->frames = n;
            s->length = 2 * n;
            s->position = (first + offset) * step;
            pin->deliverSample(s);
            offset += n;
        }
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FLACDecodeInputPin::metadata_callback(const FLAC__StreamMetadata* metadata)
{
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || !channelPins_.empty())
        return;
    const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
    maxBlockSize_ = info.max_blocksize ? std::min(info.max_blocksize, largestBlock) : largestBlock;
    channelPins_.assign(info.channels, nullptr);
    for (unsigned i = 0; i < info.channels; ++i) {
        // Every block is delivered as 16-bit samples, whatever the stream's width.
        auto* pin = new FLACDecodeOutputPin("ch" + std::to_string(i), node(),
                                            MediaType {"audio/linear", 1, 16, static_cast<int32_t>(info.sample_rate)},
                                            this);
        channelPins_[i] = pin;
        if (!node()->announcePin(pin)) {
            missingHandler_ = pin->name();
            return;
        }
    }
}

void FLACDecodeInputPin::error_callback(FLAC__StreamDecoderErrorStatus)
{
    // libFLAC finds its way back to the next frame by itself.
}

FLACDecodeFilter::FLACDecodeFilter(const std::string& name)
    : FilterNode(name, NodeType::Filter)
    , input_(new FLACDecodeInputPin(this))
{
    addPin(input_);
}

} // namespace fg
