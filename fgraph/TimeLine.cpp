/*
 * Turns a block's time stamp into silence to insert, samples to drop and samples to keep, while
 * advancing the running end position. The calls depend on their order, since each result is
 * measured from where the previous block ended.
 */
#include "TimeLine.h"

#include <algorithm>

namespace fg {

TimeLine::Placement TimeLine::place(int64_t start, size_t n, uint32_t rate)
{
    Placement p;
    // In 128 bits: time stamps come from the data and may be anything.
    __int128 d = static_cast<__int128>(start) - shift_ - end_;
    const __int128 maxJump = static_cast<__int128>(maxJumpSeconds) * (rate ? rate : 1);
    // At 8000 Hz the limit is 4,800,000 samples; backwards, the block's own length is allowed on
    // top.
    const bool tooFar = d > maxJump || -d > maxJump + static_cast<__int128>(n);
    const double gapSeconds = static_cast<double>(d) / (rate ? rate : 1);
    const bool tooMuchSilence = d > 0 && silenceSeconds_ + gapSeconds > static_cast<double>(maxSilenceSeconds);
    if (tooFar || tooMuchSilence) {
        // Shifts by at most what a 64-bit position can hold: d came from
        // two of them.
        shift_ = static_cast<int64_t>(static_cast<__int128>(shift_) + d);
        // With the shift moved by d, this block starts exactly at end_, and later stamps from the
        // same clock line up too.
        d = 0;
        p.jumped = true;
    }
    if (d >= 0) {
        p.silence = static_cast<uint64_t>(d);
        p.keep = n;
        silenceSeconds_ += static_cast<double>(d) / (rate ? rate : 1);
        end_ += static_cast<int64_t>(d) + static_cast<int64_t>(n);
    } else {
        // With d = -100 and n = 160, 100 samples are skipped and 60 kept; at d = -500 the whole
        // block goes.
        p.skip = static_cast<size_t>(std::min<__int128>(-d, static_cast<__int128>(n)));
        p.keep = n - p.skip;
        end_ += static_cast<int64_t>(p.keep);
    }
    placed_ = true;
    return p;
}

TimeLine::Placement TimeLine::follow(size_t n)
{
    Placement p;
    p.keep = n;
    end_ += static_cast<int64_t>(n);
    placed_ = true;
    return p;
}

TimeLine::Placement TimeLine::placeLast(int64_t end, size_t n, uint32_t rate)
{
    const __int128 room = static_cast<__int128>(end) - shift_ - end_;
    if (room > static_cast<__int128>(n))
        return place(end - static_cast<int64_t>(n), n, rate);
    Placement p;
    // Here the tail is cut, not the front: room for 100 of 160 samples keeps the first 100, and
    // negative room keeps none.
    p.keep = static_cast<size_t>(std::clamp<__int128>(room, 0, static_cast<__int128>(n)));
    end_ += static_cast<int64_t>(p.keep);
    placed_ = true;
    return p;
}

} // namespace fg
