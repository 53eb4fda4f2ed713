#pragma once

#include "audio/PcmSource.h"

#include <memory>

class PcmStore;

// The legs of a recording as a PcmSource: read in place from the legs'
// chunks through PcmStore's reader rule, so the audio thread may read
// while the download appends.
//
// Chunks it has read past are released (PcmStore::release()), so a long
// call's pages leave memory as it plays.
//
// Ownership: shares the legs. Threads: any one reader thread.
class LegSource : public PcmSource {
public:
    LegSource(std::shared_ptr<const PcmStore> first, std::shared_ptr<const PcmStore> second);

    int legCount() const override;
    // The longer leg's, so that neither leg's end is cut off.
    uint64_t framesFrom(uint64_t frame) const override;
    void read(int leg, uint64_t frame, short* out, unsigned count) const override;

private:
    std::shared_ptr<const PcmStore> m_legs[2];
    mutable size_t m_reading[2] = {0, 0}; // the chunk each leg is read in
};
