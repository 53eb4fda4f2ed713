/*
 * Gathers the legs, events, warnings and transfer state of one recording, and tells the observer,
 * when one is set, of new legs, events and warnings. Each is stored before the observer hears of
 * it, so it can be read back from inside the call. Legs are only ever added at the end, so an
 * index once given keeps its leg.
 */
#include "Recording.h"

#include "PcmStore.h"

#include <algorithm>

Recording::Recording()
    : m_sampleLimit(PcmStore::DefaultSampleLimit)
{
}

Recording::~Recording() = default;

std::shared_ptr<PcmStore> Recording::leg(int i) const
{
    return i >= 0 && i < legCount() ? m_legs[size_t(i)] : nullptr;
}

QString Recording::legName(int i)
{
    return i == 0 ? QStringLiteral("call") : QStringLiteral("call%1").arg(i + 1);
}

std::shared_ptr<PcmStore> Recording::addLeg()
{
    if (legCount() >= MaxLegs)
        return nullptr;
    m_legs.push_back(std::make_shared<PcmStore>());
    m_legs.back()->setSampleLimit(m_sampleLimit);
    // Both settings go in before the leg is handed out, because PcmStore takes the streaming mode
    // only before the first append.
    if (m_streaming)
        m_legs.back()->setStreamingOnly(m_streamingSummaries);
    if (m_observer)
        m_observer->legAdded(legCount() - 1);
    return m_legs.back();
}

double Recording::duration() const
{
    return m_legs.empty() ? 0.0 : m_legs.front()->duration();
}

double Recording::longestDuration() const
{
    double longest = 0.0;
    for (const auto& leg : m_legs)
        longest = std::max(longest, leg->duration());
    return longest;
}

bool Recording::hasVoice() const
{
    return std::any_of(m_legs.begin(), m_legs.end(), [](const auto& leg) { return leg->sampleCount() > 0; });
}

void Recording::appendEvent(double time, const QString& text)
{
    // With several transfers the same event can arrive twice; when merge() returns false the
    // observer is not told.
    if (!m_spanned)
        m_events.append(time, text);
    else if (!m_events.merge(time, text))
        return;
    if (m_observer)
        m_observer->eventAdded();
}

void Recording::setEventStream()
{
    if (m_eventStream)
        return;
    m_eventStream = true;
    if (m_observer)
        m_observer->eventStreamAdded();
}

void Recording::appendCdr(const char* data, qsizetype size)
{
    m_cdr.append(data, size);
}

void Recording::addWarning(const QString& text)
{
    if (m_warnings.contains(text))
        return;
    m_warnings.append(text);
    if (m_observer)
        m_observer->warningAdded(text);
}

void Recording::setProgress(qint64 done, qint64 total)
{
    m_transfer.done = done;
    m_transfer.total = total;
}

void Recording::setEnded(const QString& error)
{
    m_transfer.ended = true;
    m_transfer.error = error;
}

double Recording::heldAhead(double t) const
{
    // Playback follows the first leg, as duration() does.
    if (m_legs.empty() || !(t >= 0))
        return 0;
    // The test above turns away NaN too, since it fails every comparison. With t = 2.5 the sample
    // is 20000; if the span ends at 24000 the answer is 0.5.
    const uint64_t at = uint64_t(t * PcmStore::SampleRate);
    const uint64_t end = m_legs.front()->heldEnd(at);
    return end > at ? double(end - at) / PcmStore::SampleRate : 0.0;
}
