#pragma once

#include "FilterNode.h"
#include "MediaType.h"
#include "Pin.h"

#include <cstdint>

namespace fg {

// G.711 mu-law expansion, computed rather than looked up.
inline int16_t decodeULaw(uint8_t b)
{
    static constexpr int16_t bias[8] = {0, 132, 396, 924, 1980, 4092, 8316, 16764};
    const uint8_t u = static_cast<uint8_t>(~b);
    const int segment = (u >> 4) & 0x7;
    const int magnitude = ((u & 0x0F) << (segment + 3)) + bias[segment];
    return static_cast<int16_t>((u & 0x80) ? -magnitude : magnitude);
}

class ULaw2LinearOutputPin : public Pin {
public:
    explicit ULaw2LinearOutputPin(FilterNode* node);
    const MediaType& mediaType() const override { return type_; }

private:
    MediaType type_;
};

// Converts one filled input sample per dispatch into one output sample of
// twice the length. When the first sample only identifies the stream,
// skipFirst drops it unconverted.
class ULaw2LinearInputPin : public Pin {
public:
    ULaw2LinearInputPin(FilterNode* node, ULaw2LinearOutputPin* output, bool skipFirst);
    const MediaType& mediaType() const override { return type_; }
    bool acceptConnection(Pin* source) override;
    void onProcess() override;
    void onEndOfData() override;

    bool skipFirst() const { return skipFirst_; }
    void setSkipFirst(bool skip) { skipFirst_ = skip; }

private:
    MediaType type_;
    ULaw2LinearOutputPin* output_;
    bool skipFirst_;
};

// "audio/ulaw" bytes in, "audio/linear" 16-bit PCM out, sample for sample.
class ULaw2LinearTranscoder : public FilterNode {
public:
    explicit ULaw2LinearTranscoder(const std::string& name, bool skipFirst = false);

    ULaw2LinearInputPin* input() const { return input_; }
    ULaw2LinearOutputPin* output() const { return output_; }

private:
    ULaw2LinearOutputPin* output_;
    ULaw2LinearInputPin* input_;
};

} // namespace fg
