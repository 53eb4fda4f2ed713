#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Which content frame the sound device plays at a given output frame, when
// the output is stretched, looped or skips: each rendered piece of output
// is marked with the content frame it starts at and the content frames it
// advances per output frame (the tempo, or 0 for silence). The device's
// count of output frames then reads back as content time.
//
// Keeps the last pieces only: enough for the few buffers between what was
// rendered and what the device reports. Threads: none of its own; the
// caller serialises marking and reading.
class ContentClock {
public:
    void reset(uint64_t content);
    void mark(uint64_t out, uint64_t count, double content, double slope);
    // Content frame at output frame `out`; output beyond what was rendered
    // reads as the end of the last piece.
    double contentAt(uint64_t out) const;

private:
    struct Piece {
        uint64_t out = 0;
        uint64_t count = 0;
        double content = 0.0;
        double slope = 0.0;
    };
    static constexpr size_t Pieces = 256;
    std::array<Piece, Pieces> m_pieces {};
    size_t m_count = 0; // pieces kept, newest at (m_next - 1)
    size_t m_next = 0;
    double m_start = 0.0;
};
