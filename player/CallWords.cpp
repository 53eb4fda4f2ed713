/*
 * Keeps one transcript with a weak reference to the recording it belongs to, and hands it out only
 * while that recording is the current one. Words come in two ways, parsed from the host's JSON or
 * found by a recogniser run, and both ways write the transcript and its owner together. json() and
 * searchJson() read through transcript(), so neither shows another call's words. A run goes from
 * recognise() through progress signals to finished(), with m_recognising remembering the recording
 * it was started on.
 */
#include "CallWords.h"

#include "HostEvents.h"

#include "recording/Recording.h"
#include "recording/SoundsLike.h"
#include "speech/LocalRecogniser.h"
#include "speech/Pronunciations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

const Transcript& noWords()
{
    // Static because transcript() returns it by reference, so it must outlive the call.
    static const Transcript none;
    return none;
}

// Milliseconds, as every other time the control gives.
double seconds(double s)
{
    // 12.3456 becomes 12.346.
    return std::round(s * 1000.0) / 1000.0;
}

} // namespace

CallWords::CallWords(HostEvents& events, std::function<std::shared_ptr<Recording>()> current, Entry entry)
    : m_events(events)
    , m_current(std::move(current))
    , m_entry(std::move(entry))
{
}

// Defined here, where LocalRecogniser is complete: the header only declares it, and unique_ptr
// needs the whole type to delete it.
CallWords::~CallWords() = default;

const Transcript& CallWords::transcript() const
{
    // r is tested first: with no call open and m_of expired, both pointers are null and would
    // compare equal.
    const std::shared_ptr<Recording> r = m_current();
    return r && m_of.lock() == r ? m_transcript : noWords();
}

QString CallWords::json() const
{
    return QString::fromUtf8(transcript().toJson());
}

bool CallWords::setJson(const QString& text, QString* error)
{
    const std::shared_ptr<Recording> r = m_current();
    if (!r) {
        *error = QStringLiteral("no call is open");
        return false;
    }
    std::optional<Transcript> t = Transcript::fromJson(text.toUtf8(), error);
    if (!t)
        return false;
    // A recogniser run already going for this recording is not stopped, and its result will
    // replace these words.
    m_transcript = std::move(*t);
    m_of = r;
    return true;
}

QString CallWords::searchJson(const QString& query) const
{
    // The query's phones from the recogniser's own dictionary, so that
    // they compare with the phones it heard.
    const QStringList tokens = Transcript::searchTokens(query);
    // Stays empty unless the query is a single token; several words are searched by their text
    // alone.
    SoundsLike like;
    if (SearchBySound && tokens.size() == 1)
        like = SoundsLike(Pronunciations::standard().of(tokens.front()));
    QJsonArray hits;
    for (const Transcript::Hit& h : transcript().search(query, &like)) {
        QJsonObject hit {
            { QStringLiteral("leg"), h.leg },
            { QStringLiteral("from"), seconds(h.start) },
            { QStringLiteral("to"), seconds(h.end) },
            { QStringLiteral("text"), h.text },
        };
        if (h.soundsLike)
            hit.insert(QStringLiteral("sounds"), true);
        hits.append(hit);
    }
    return QString::fromUtf8(QJsonDocument(hits).toJson(QJsonDocument::Compact));
}

bool CallWords::recognise(QString* why)
{
    const std::shared_ptr<Recording> r = m_current();
    if (!r) {
        *why = QStringLiteral("no call is open");
        return false;
    }
    if (!r->isComplete()) {
        *why = QStringLiteral("the call has not arrived whole yet");
        return false;
    }
    if (isRecognising()) {
        *why = QStringLiteral("words are being recognised already");
        return false;
    }
    // Made and connected once, then reused: connecting again on a later run would report each
    // signal twice.
    if (!m_recogniser) {
        m_recogniser = std::make_unique<LocalRecogniser>();
        LocalRecogniser* source = m_recogniser.get();
        QObject::connect(source, &TranscriptSource::finished, source, [this](const Transcript& t) {
            m_entry([this, t] { finished(t); });
        });
        QObject::connect(source, &TranscriptSource::failed, source, [this](const QString& error) {
            m_entry([this, error] { m_events.status(QStringLiteral("recognition failed: ") + error); });
        });
        QObject::connect(source, &TranscriptSource::cancelled, source, [this] {
            m_entry([this] { m_events.status(QStringLiteral("recognition cancelled")); });
        });
        QObject::connect(source, &TranscriptSource::progress, source, [this](double share) {
            // The reviewer moved on: the words of a call left are not worth
            // a core.
            if (m_recognising.lock() != m_current()) {
                m_recogniser->cancel();
                return;
            }
            // A tenth at a time: the host's status line, not a meter.
            const int tenths = int(share * 10);
            // A share of 0.37 gives 3, sent as 30%; 0.39 gives 3 again and is dropped.
            if (tenths == m_reportedTenths)
                return;
            m_reportedTenths = tenths;
            m_entry([this, tenths] {
                m_events.status(QStringLiteral("recognising words %1%").arg(tenths * 10));
            });
        });
    }
    if (!m_recogniser->isAvailable(why))
        return false;
    // No tenth is -1, so a new run's first report is sent even at 0%.
    m_reportedTenths = -1;
    if (!m_recogniser->start(r)) {
        *why = QStringLiteral("the recogniser did not start");
        return false;
    }
    m_recognising = r;
    return true;
}

void CallWords::cancel()
{
    if (m_recogniser)
        m_recogniser->cancel();
}

bool CallWords::isRecognising() const
{
    return m_recogniser && m_recogniser->isRunning();
}

void CallWords::finished(const Transcript& transcript)
{
    // Null once the recording has been let go; then, or when another is current, the words are
    // dropped without an event.
    const std::shared_ptr<Recording> r = m_recognising.lock();
    m_recognising.reset();
    if (!r || r != m_current())
        return;
    m_transcript = transcript;
    m_of = r;
    m_events.wordsRecognised();
}
