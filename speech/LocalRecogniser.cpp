/*
 * Runs recognition on a worker thread and reports it from a timer on the object's own thread.
 * start() checks the recording and hands its legs to run(), which feeds them to the recogniser and
 * leaves one outcome under the mutex. collect() polls for that outcome, joins the worker and emits
 * the signal that ends the run. A start that fails its checks takes the same way out, without a
 * worker.
 */
#include "LocalRecogniser.h"

#include "recording/PcmStore.h"
#include "recording/Recording.h"
#include "speech/Recogniser.h"
#include "speech/Upsampler.h"

#include <cmath>

LocalRecogniser::LocalRecogniser(QObject* parent)
    : TranscriptSource(parent)
    , m_modelDirectory(Recogniser::defaultModelDirectory())
    , m_collector(new QTimer(this))
    , m_recogniser(std::make_unique<Recogniser>())
{
    m_collector->setInterval(50);
    connect(m_collector, &QTimer::timeout, this, &LocalRecogniser::collect);
}

LocalRecogniser::~LocalRecogniser()
{
    // The flag must come before the join, or the wait would last for the rest of the recording.
    // Destroying a thread still joinable would end the program.
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

bool LocalRecogniser::isAvailable(QString* why) const
{
    return Recogniser::isAvailable(m_modelDirectory, why);
}

bool LocalRecogniser::start(const std::shared_ptr<Recording>& recording)
{
    if (m_running)
        return false;
    // Set before the checks, since a refusal is also a run: start() returns true and failed()
    // follows from the timer. False means only that a run is already going on.
    m_running = true;
    m_permille = -1;
    m_reported = -1;
    QString why;
    if (!isAvailable(&why)) {
        fail(why);
        return true;
    }
    if (!recording || !recording->isComplete()) {
        fail(QStringLiteral("the recording has not arrived in full yet"));
        return true;
    }
    if (!recording->hasVoice()) {
        fail(QStringLiteral("the recording holds no voice"));
        return true;
    }
    std::vector<std::shared_ptr<PcmStore>> legs;
    for (int i = 0; i < recording->legCount(); ++i)
        legs.push_back(recording->leg(i));
    // Cleared before the thread exists, or an earlier run's cancel would stop this one. The
    // assignment to m_worker below needs the old thread joined, which collect() does before it
    // clears m_running.
    m_cancel = false;
    m_collector->start();
    m_worker = std::thread([this, legs = std::move(legs)]() mutable { run(std::move(legs)); });
    return true;
}

void LocalRecogniser::cancel()
{
    // Only a request: m_running stays true until collect() has the outcome, so a start() right
    // after a cancel is refused.
    if (m_running)
        m_cancel = true;
}

void LocalRecogniser::fail(const QString& error)
{
    auto outcome = std::make_unique<Outcome>();
    outcome->error = error;
    leave(std::move(outcome));
    m_collector->start();
}

void LocalRecogniser::leave(std::unique_ptr<Outcome> outcome)
{
    std::lock_guard lock(m_outcomeMutex);
    m_outcome = std::move(outcome);
}

void LocalRecogniser::collect()
{
    std::unique_ptr<Outcome> outcome;
    {
        // The lock covers just the move, so no slot runs while it is held.
        std::lock_guard lock(m_outcomeMutex);
        outcome = std::move(m_outcome);
    }
    // Read after the outcome, so that the last share comes before it.
    const int permille = m_permille.load();
    if (permille != m_reported && (!outcome || !outcome->cancelled)) {
        m_reported = permille;
        emit progress(permille / 1000.0);
    }
    if (!outcome)
        return;
    m_collector->stop();
    // The worker left the outcome last and is ending.
    if (m_worker.joinable())
        m_worker.join();
    // Cleared before the signals, so that a slot connected to one of them can start the next run.
    m_running = false;
    if (outcome->cancelled)
        emit cancelled();
    else if (!outcome->error.isEmpty())
        emit failed(outcome->error);
    else
        emit finished(outcome->transcript);
}

// The worker.
void LocalRecogniser::run(std::vector<std::shared_ptr<PcmStore>> legs)
{
    auto outcome = std::make_unique<Outcome>();
    auto post = [this, &outcome] {
        // An error outranks a cancel. A cancel that arrives after the last leg but before this
        // line still discards the finished transcript.
        outcome->cancelled = m_cancel && outcome->error.isEmpty();
        leave(std::move(outcome));
    };
    Recogniser& recogniser = *m_recogniser;
    if (!recogniser.isOpen() && !recogniser.open(m_modelDirectory)) {
        outcome->error = recogniser.errorString();
        post();
        return;
    }

    // Progress counts 8 kHz samples over all legs: with two legs of 80000 samples, the end of the
    // first gives 80000 * 1000 / 160000 = 500 thousandths.
    uint64_t total = 0;
    std::vector<size_t> chunks;
    for (const auto& leg : legs) {
        chunks.push_back(leg->chunkCount());
        for (size_t c = 0; c < chunks.back(); ++c)
            total += leg->chunkSamples(c);
    }
    uint64_t done = 0;
    Upsampler upsampler;
    std::vector<short> upsampled;
    for (size_t l = 0; l < legs.size() && !m_cancel; ++l) {
        const PcmStore& leg = *legs[l];
        recogniser.begin();
        bool ok = true;
        for (size_t c = 0; c < chunks[l] && ok && !m_cancel; ++c) {
            const unsigned n = leg.chunkSamples(c);
            upsampled.clear();
            upsampler.process(leg.chunkData(c), n, &upsampled);
            leg.release(c);
            // The flush joins the last chunk's samples, so that the leg's tail is fed before
            // finish() decodes the phrase still open.
            if (c + 1 == chunks[l])
                upsampler.flush(&upsampled);
            // In tenths of a second, so that a cancel is heard after the
            // phrase being decoded.
            constexpr size_t piece = Recogniser::SampleRate / 10;
            for (size_t at = 0; at < upsampled.size() && ok && !m_cancel; at += piece)
                ok = recogniser.feed(upsampled.data() + at, std::min(piece, upsampled.size() - at));
            done += n;
            m_permille = total ? int(done * 1000 / total) : 1000;
        }
        if (!ok) {
            outcome->error = recogniser.errorString();
            break;
        }
        recogniser.finish();
        // A leg without chunks gets here too and is entered with no words, which marks it as
        // listened to.
        outcome->transcript.setWords(int(l), recogniser.takeWords());
        outcome->transcript.setAlternatives(int(l), recogniser.takeAlternatives());
    }
    post();
}
