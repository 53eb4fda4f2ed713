/*
 * Feeds the sink placed audio through putConverted(), putSilence() or the pass-through branch of
 * place(), each adding to written_ what it hands on. Converter calls append to converted_, and
 * putConverted() empties it before anything later goes out. That order keeps the samples in
 * sequence.
 */
#include "PcmPlacer.h"

namespace fg {

bool PcmPlacer::setRate(uint32_t rate, Sink& sink)
{
    if (!RateConverter::validRate(rate))
        return false;
    if (rate == converter_.rate())
        return true;
    converter_.setRate(rate, converted_);
    putConverted(sink);
    return true;
}

void PcmPlacer::place(const TimeLine::Placement& p, const int16_t* pcm, Sink& sink)
{
    if (p.jumped)
        sink.jumped();
    if (p.silence) {
        // At 16000 Hz, 3200 samples exceed the 1600 the filter accepts as silence: its held tail
        // drains into converted_ and must precede the 1600 returned.
        const uint64_t after = converter_.silence(p.silence, converted_);
        putConverted(sink);
        putSilence(after, sink);
    }
    if (!p.keep)
        return;
    if (!pcm) {
        const uint64_t after = converter_.silence(p.keep, converted_);
        putConverted(sink);
        putSilence(after, sink);
    } else if (converter_.passThrough()) {
        written_ += p.keep;
        sink.put(pcm + p.skip, p.keep);
    } else {
        converter_.convert(pcm + p.skip, p.keep, converted_);
        putConverted(sink);
    }
}

void PcmPlacer::joinAt(int64_t start, uint64_t samples, Sink& sink)
{
    // Already past the mark, nothing is added; the unsigned difference cannot wrap.
    if (samples > written_)
        putSilence(samples - written_, sink);
    timeLine_.moveTo(start);
}

void PcmPlacer::end(Sink& sink)
{
    converter_.end(converted_);
    putConverted(sink);
}

void PcmPlacer::putConverted(Sink& sink)
{
    if (converted_.empty())
        return;
    written_ += converted_.size();
    sink.put(converted_.data(), converted_.size());
    converted_.clear();
}

void PcmPlacer::putSilence(uint64_t n, Sink& sink)
{
    written_ += n;
    sink.putSilence(n);
}

} // namespace fg
