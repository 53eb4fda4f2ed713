#pragma once

#include "Pin.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fg {

class LinearOutputPin;

// The input side a packet decoder shares: each sample is one packet, or a
// piece of one (a packet larger than a sample comes in pieces, the last
// without `continued`, and is put together here); PCM still pending on the
// output holds the input back until the output wakes this pin; the first
// header is served alone, so whoever takes the output announced for it gets
// its first PCM in the next service. A decoder that decodes elsewhere hands
// on what is decoded before each further packet.
//
// Owned by its node; graph thread only.
class PacketDecoderPin : public Pin {
public:
    using Pin::Pin;

    void onProcess() override;

protected:
    // One whole packet; `granule` is that of the page it ends on (-1 when
    // no packet ends there), `afterGap` that data was lost before it.
    virtual void handlePacket(const uint8_t* data, size_t size, int64_t granule, bool afterGap, bool last) = 0;
    // The stream's first header is still awaited.
    virtual bool awaitingHeader() const = 0;
    // For a decoder whose packets are decoded elsewhere (a worker): hands
    // on the oldest decoded PCM that is ready, or with `wait` the oldest
    // given away at all, waiting for it; false when there was none. Run
    // before each packet, so that the output keeps up with the input.
    virtual bool deliverDecoded(bool /*wait*/) { return false; }
    // Whether a further packet can be taken now; when not, the oldest
    // decoded PCM is waited for first.
    virtual bool canTakePacket() const { return true; }

    // Created by the derived pin once its header is read.
    LinearOutputPin* outputPin_ = nullptr;

private:
    std::vector<uint8_t> packet_;
    bool packetAfterGap_ = false;
};

} // namespace fg
