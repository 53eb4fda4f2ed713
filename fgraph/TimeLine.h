#pragma once

#include <cstddef>
#include <cstdint>

namespace fg {

// Where the decoded blocks of one stream go on the call's time line, counted
// in the stream's own samples from the start of the call.
//
// A block that begins after the end of what has been placed leaves a gap,
// which is filled with silence; a block that begins before it (a repeated
// page, or an encoder's lead-in before the start) loses its front, or all of
// it. A jump either way of more than maxJumpSeconds, or a gap once
// maxSilenceSeconds of silence have been filled in, is taken for a broken
// clock rather than lost or repeated data: the block follows on directly and
// the time line moves by the jump, so that a single bad time stamp cannot
// lose the rest of the stream or fill memory with silence.
//
// Plain arithmetic on one stream's positions; not thread-safe.
class TimeLine {
public:
    static constexpr int64_t maxJumpSeconds = 600;
    static constexpr int64_t maxSilenceSeconds = 3600;

    struct Placement {
        uint64_t silence = 0; // samples of silence before the block
        size_t skip = 0;      // samples dropped from the block's front
        size_t keep = 0;      // samples placed after those
        bool jumped = false;  // the clock jumped and was not followed
    };

    // A block of `n` samples whose first sample is at `start`, at `rate`
    // samples per second.
    Placement place(int64_t start, size_t n, uint32_t rate);
    // A block that follows on from the one before.
    Placement follow(size_t n);
    // The stream's last block, which ends at `end`: it follows on and is cut
    // short there (encoders pad their last packet). A block that ends short
    // of `end` leaves a gap (lost data before it) and is placed as place()
    // would.
    Placement placeLast(int64_t end, size_t n, uint32_t rate = 8000);

    // The stream position `position` is where placing goes on: a channel
    // that joins a stream later, with its silence up to there already in.
    void moveTo(int64_t position)
    {
        shift_ = position - end_;
        placed_ = true;
    }

    // The stream position up to which blocks have been placed.
    int64_t end() const { return end_ + shift_; }
    bool placedAny() const { return placed_; }

private:
    // Placed positions, in the time line's own count: 0 is the start of
    // the call.
    int64_t end_ = 0;
    // Stream position of the time line's 0, moved by every jump that is not
    // followed.
    int64_t shift_ = 0;
    double silenceSeconds_ = 0;
    bool placed_ = false;
};

} // namespace fg
