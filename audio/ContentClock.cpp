/*
 * Records rendered pieces in a ring, overwriting the oldest when full, and searches it backwards
 * to turn an output frame into a content frame.
 */
#include "ContentClock.h"

void ContentClock::reset(uint64_t content)
{
    m_count = 0;
    m_next = 0;
    m_start = double(content);
}

void ContentClock::mark(uint64_t out, uint64_t count, double content, double slope)
{
    if (count == 0)
        return;
    m_pieces[m_next] = {out, count, content, slope};
    m_next = (m_next + 1) % Pieces;
    if (m_count < Pieces)
        ++m_count;
}

double ContentClock::contentAt(uint64_t out) const
{
    if (m_count == 0)
        return m_start;
    // Newest first: the device reads near the end of what was rendered.
    for (size_t i = 0; i < m_count; ++i) {
        const Piece& p = m_pieces[(m_next + Pieces - 1 - i) % Pieces];
        if (p.out <= out) {
            // For a piece at 1000 with count 100, content 500 and slope 2, frame 1030 gives 560
            // and frame 1200 stops at 700.
            const uint64_t into = out - p.out < p.count ? out - p.out : p.count;
            return p.content + double(into) * p.slope;
        }
    }
    return m_pieces[(m_next + Pieces - m_count) % Pieces].content;
}
