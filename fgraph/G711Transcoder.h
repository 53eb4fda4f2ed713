#pragma once

#include "FilterNode.h"
#include "LinearOutputPin.h"
#include "MediaType.h"
#include "Pin.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fg {

// Takes the bytes of a G.711 stream at 8000 Hz, one packet per sample (a
// packet may come in several samples, marked `continued`), expands them by
// the node's table and hands them to the output with the packet's granule
// position. When the first sample only identifies the stream, skipFirst
// drops it unconverted. Owned by its node; graph thread only.
class G711InputPin : public Pin {
public:
    G711InputPin(FilterNode* node, MediaType type, const std::array<int16_t, 256>& table, bool skipFirst);

    const MediaType& mediaType() const override { return type_; }
    // 32 samples of half the output connection's buffer size, or of 12288
    // bytes when the output is not connected yet.
    bool acceptConnection(Pin* source) override;
    void onProcess() override;
    void onEndOfData() override;
    // Each byte is a sample of its own: a packet of any size is expanded
    // piece by piece.
    bool takesPacketPieces() const override { return true; }

    void setOutput(LinearOutputPin* output) { output_ = output; }
    bool skipFirst() const { return skipFirst_; }
    void setSkipFirst(bool skip) { skipFirst_ = skip; }

private:
    MediaType type_;
    const std::array<int16_t, 256>& table_;
    LinearOutputPin* output_ = nullptr;
    bool skipFirst_;
    std::vector<int16_t> pcm_;
};

// G.711 bytes in ("audio/ulaw", "audio/alaw"), "audio/linear" 16-bit PCM at
// 8000 Hz out on the pin "output", placed on the time line by the granule
// positions (a lost page becomes silence).
class G711Transcoder : public FilterNode {
public:
    G711Transcoder(const std::string& name, MediaType inputType, const std::array<int16_t, 256>& table,
                   bool skipFirst);

    G711InputPin* input() const { return input_; }
    LinearOutputPin* output() const { return output_; }

private:
    G711InputPin* input_;
    LinearOutputPin* output_;
};

} // namespace fg
