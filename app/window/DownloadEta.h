#pragma once

#include <QtGlobal>

#include <deque>

// How long the rest of a transfer will take, from how its percentage moved
// over the last seconds: the host hears only a percentage, never a rate. The
// rate is taken over a sliding window, so that a link that slows down shows
// in the figure within seconds and a fast first burst promises nothing for
// long. Until the percentage has moved by at least a point over at least a
// second there is nothing to tell.
//
// Plain arithmetic; the owner's thread.
class DownloadEta {
public:
    static constexpr qint64 windowMs = 15000;

    void reset() { m_samples.clear(); }
    // The transfer stood at `percent` at `ms` (any steady clock).
    void add(int percent, qint64 ms);
    // Seconds left at `ms`; negative while it cannot be told.
    double secondsLeft(qint64 ms) const;

private:
    struct Sample {
        qint64 ms;
        int percent;
    };
    std::deque<Sample> m_samples;
};
