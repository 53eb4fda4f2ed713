#include "PacketDecoderPin.h"

#include "Connection.h"
#include "LinearOutputPin.h"
#include "Sample.h"

namespace fg {

void PacketDecoderPin::onProcess()
{
    if (!connection() || !connection()->hasFilled()) {
        takeSample();
        return;
    }
    while (state() != PinState::Failed && connection()->hasFilled()) {
        if (outputPin_ && outputPin_->hasPending())
            return; // the output pin wakes this pin once its PCM is out
        if (deliverDecoded(false))
            continue;
        if (!canTakePacket()) {
            deliverDecoded(true);
            continue;
        }
        Sample* s = takeSample();
        if (!s)
            continue;
        const bool header = awaitingHeader();
        // An Ogg granule of -1 means "no packet ends on this page".
        const int64_t granule = static_cast<int64_t>(s->position);
        if (s->continued || !packet_.empty()) {
            if (packet_.empty())
                packetAfterGap_ = s->discontinuity;
            packet_.insert(packet_.end(), s->data, s->data + s->length);
            if (!s->continued) {
                handlePacket(packet_.data(), packet_.size(), granule, packetAfterGap_, s->endOfStream);
                packet_.clear();
            }
        } else {
            handlePacket(s->data, s->length, granule, s->discontinuity, s->endOfStream);
        }
        releaseSample(s);
        if (state() == PinState::EndOfData)
            return; // that was the last one, and the output is finishing
        if (header)
            return;
    }
    if (outputPin_)
        outputPin_->flush();
}

} // namespace fg
