/*
 * Expands one-byte G.711 samples to 16-bit PCM by table lookup and passes them to a
 * LinearOutputPin, which places them in time. The input pin does the work and stops while the
 * output has PCM waiting for a free sample; the output pin makes it ready again once that is
 * written out.
 */
#include "G711Transcoder.h"

#include "Connection.h"

namespace fg {

namespace {
constexpr unsigned inputPoolSize = 32;
constexpr unsigned unconnectedInputBuffer = 12288;
} // namespace

G711InputPin::G711InputPin(FilterNode* node, MediaType type, const std::array<int16_t, 256>& table, bool skipFirst)
    : Pin("input", node, PinDirection::Input, PinState::WaitSampleIn)
    , type_(std::move(type))
    , table_(table)
    , skipFirst_(skipFirst)
{
}

bool G711InputPin::acceptConnection(Pin* source)
{
    const Connection* out = output_ ? output_->connection() : nullptr;
    // Each byte expands to two, so input samples get half the output's size: 4096 bytes there give
    // 2048 here.
    const unsigned size = out && out->bufferSize() >= 2 ? out->bufferSize() / 2 : unconnectedInputBuffer;
    new Connection(inputPoolSize, size, source, this);
    // Decoding allocates nothing per sample.
    pcm_.reserve(size);
    return true;
}

void G711InputPin::onProcess()
{
    while (!output_->hasPending()) {
        Sample* in = takeSample();
        if (!in)
            break;
        if (skipFirst_) {
            skipFirst_ = false;
        } else {
            pcm_.resize(in->length);
            const uint8_t* src = in->data;
            for (uint32_t i = 0; i < in->length; ++i)
                pcm_[i] = table_[src[i]];
            // -1 tells the output that this piece has no time stamp of its own.
            const int64_t end = in->continued ? -1 : static_cast<int64_t>(in->position);
            output_->writePacket(pcm_.data(), pcm_.size(), end, in->discontinuity, in->endOfStream);
        }
        releaseSample(in); // the last one ends the input, and the output with it
        if (state() == PinState::EndOfData)
            return;
    }
    // A part-filled output sample goes out only when no input waits; otherwise the next input can
    // still fill it.
    if (!connection() || !connection()->hasFilled())
        output_->flush();
}

void G711InputPin::onEndOfData()
{
    output_->finish();
}

G711Transcoder::G711Transcoder(const std::string& name, MediaType inputType, const std::array<int16_t, 256>& table,
                               bool skipFirst)
    : FilterNode(name, NodeType::Filter)
    , input_(new G711InputPin(this, std::move(inputType), table, skipFirst))
    , output_(new LinearOutputPin("output", this, input_))
{
    // onProcess() uses output_ without a check, so it must be set before data flows.
    input_->setOutput(output_);
    addPin(output_);
    addPin(input_);
}

} // namespace fg
