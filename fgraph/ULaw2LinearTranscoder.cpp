/*
 * Expands mu-law bytes to 16-bit linear samples between an input and an output pin. The input pin
 * does the work: it takes a sample, decodes it into one taken from the output pin, delivers that
 * and releases its own. End of data is handed on through the output pin's state.
 */
#include "ULaw2LinearTranscoder.h"

#include "Connection.h"

#include <algorithm>
#include <cstring>

namespace fg {

namespace {
constexpr unsigned inputPoolSize = 32;
constexpr unsigned unconnectedInputBuffer = 12288;
}

ULaw2LinearOutputPin::ULaw2LinearOutputPin(FilterNode* node)
    : Pin("output", node, PinDirection::Output, PinState::WaitSampleIn)
    , type_ {"audio/linear", 1, 16, 8000}
{
}

ULaw2LinearInputPin::ULaw2LinearInputPin(FilterNode* node, ULaw2LinearOutputPin* output, bool skipFirst)
    : Pin("input", node, PinDirection::Input, PinState::WaitSampleIn)
    , type_ {"audio/ulaw", 1, 8, 8000}
    , output_(output)
    , skipFirst_(skipFirst)
{
}

bool ULaw2LinearInputPin::acceptConnection(Pin* source)
{
    // One byte in becomes two out, so an output buffer of 8192 bytes gives input buffers of 4096.
    // The output must be connected first for this to apply.
    const unsigned size = output_->connection() ? output_->connection()->bufferSize() / 2 : unconnectedInputBuffer;
    new Connection(inputPoolSize, size, source, this);
    return true;
}

void ULaw2LinearInputPin::onProcess()
{
    Sample* in = takeSample();
    if (!in)
        return;
    if (skipFirst_) {
        skipFirst_ = false;
        releaseSample(in);
        return;
    }
    // Without a free output sample the input is not kept for later: it is released below
    // undecoded.
    if (Sample* out = output_->takeSample()) {
        // A consumer with smaller buffers than twice ours gets what fits.
        const uint32_t n = std::min(in->length, out->capacity / 2);
        const uint8_t* src = in->data;
        int16_t pcm;
        for (uint32_t i = 0; i < n; ++i) {
            pcm = decodeULaw(src[i]);
            std::memcpy(out->data + 2 * i, &pcm, 2);
        }
        // In bytes: 160 input bytes make a length of 320.
        out->length = 2 * n;
        out->position = in->position;
        out->frames = in->frames;
        output_->deliverSample(out);
    }
    releaseSample(in);
}

void ULaw2LinearInputPin::onEndOfData()
{
    output_->setState(PinState::EndOfData);
}

ULaw2LinearTranscoder::ULaw2LinearTranscoder(const std::string& name, bool skipFirst)
    : FilterNode(name, NodeType::Filter)
    , output_(new ULaw2LinearOutputPin(this))
    , input_(new ULaw2LinearInputPin(this, output_, skipFirst))
{
    addPin(output_);
    addPin(input_);
}

} // namespace fg
