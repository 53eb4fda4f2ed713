/*
 * Translates between typed C++ and a control whose members are reached by name. Outgoing calls
 * pass through ControlHost, and the untyped result becomes a string, number or flag. Incoming
 * events arrive in onControlEvent(), which picks the signal by the event's name and converts the
 * arguments. No state of the control is kept here, so a read asks the control again each time.
 */
#include "app/host/ControlClient.h"

#include "plot/FormatTime.h"
#include "plot/TimeText.h"
#include "sonatrix/SonatrixConstants.h"

ControlClient::ControlClient(ControlHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_inProcess(host)
{
    connect(&m_host, &ControlHost::controlEvent, this, &ControlClient::onControlEvent);
}

// The signal goes out before the return, so a listener hears of the refusal before the caller sees
// false.
bool ControlClient::call(const QString& method, const QVariantList& args)
{
    const ControlHost::Result r = m_host.call(method, args);
    if (!r.ok())
        emit callFailed(method, r.hr);
    return r.ok();
}

// A failure here, as in the other property reads, raises no callFailed(): without a control the
// invalid QVariant just turns into an empty string, 0 or false.
QString ControlClient::currentItem() const
{
    return m_host.get(QStringLiteral("currentItem")).value.toString();
}

QString ControlClient::measures() const
{
    return m_host.get(QStringLiteral("measures")).value.toString();
}

QString ControlClient::transcript() const
{
    return m_host.get(QStringLiteral("transcript")).value.toString();
}

// A failed search gives a null string after callFailed(); a caller that must tell it from an empty
// answer has to listen for the signal.
QString ControlClient::searchWords(const QString& query)
{
    const ControlHost::Result r = m_host.call(QStringLiteral("searchWords"), { query });
    if (!r.ok()) {
        emit callFailed(QStringLiteral("searchWords"), r.hr);
        return QString();
    }
    return r.value.toString();
}

QString ControlClient::notes() const
{
    return m_host.get(QStringLiteral("notes")).value.toString();
}

int ControlClient::addNote(double from, double to, const QString& text)
{
    const ControlHost::Result r = m_host.call(QStringLiteral("addNote"), { from, to, text });
    if (!r.ok())
        emit callFailed(QStringLiteral("addNote"), r.hr);
    return r.value.toInt();
}

bool ControlClient::selection(double* from, double* to) const
{
    // The two zeros are places for the control to write into: ControlHost returns the argument
    // list as the call left it. When this returns false, the caller's variables are untouched.
    const ControlHost::Result r = m_host.call(QStringLiteral("selection"), { 0.0, 0.0 });
    if (!r.ok() || r.arguments.size() != 2)
        return false;
    *from = r.arguments.at(0).toDouble();
    *to = r.arguments.at(1).toDouble();
    return true;
}

double ControlClient::playbackRate() const
{
    return m_host.get(QStringLiteral("playbackRate")).value.toDouble();
}

bool ControlClient::looping() const
{
    return m_host.get(QStringLiteral("looping")).value.toBool();
}

int ControlClient::volume() const
{
    return m_host.get(QStringLiteral("volume")).value.toInt();
}

// Raises no callFailed(), so 0 can mean a failed call as well as a volume of 0.
int ControlClient::legVolume(int leg)
{
    return m_host.call(QStringLiteral("legVolume"), { leg }).value.toInt();
}

// Tries the play time's long form first, then the shorter one, where "1:02.5" gives 62.5. A
// relative time is refused, since it names no position by itself.
double ControlClient::secondsOf(const QString& text)
{
    const double formatted = formattedSeconds(text);
    if (formatted >= 0)
        return formatted;
    // An event's time is printed shorter ("1:02.5").
    TimeText::Typed t;
    return TimeText::parse(text, &t) && !t.relative ? t.seconds : -1.0;
}

void ControlClient::onControlEvent(const QString& name, const QVariantList& args)
{
    // value() gives an invalid QVariant for a missing argument, so a short list reads as empty
    // text or 0 instead of going out of range.
    const auto text = [&](int i) { return args.value(i).toString(); };
    if (name == QLatin1String(SONATRIX_EVENT_PLAY_TIME)) {
        emit playTime(secondsOf(text(0)), secondsOf(text(1)));
        emit playTimeText(text(0), text(1));
    } else if (name == QLatin1String(SONATRIX_EVENT_DOWNLOADING)) {
        static const std::pair<const char*, DownloadStatus> statuses[] = {
            { SONATRIX_DOWNLOAD_DOWNLOADING, DownloadStatus::Downloading },
            { SONATRIX_DOWNLOAD_STREAMING, DownloadStatus::Streaming },
            { SONATRIX_DOWNLOAD_BUFFERING, DownloadStatus::Buffering },
            { SONATRIX_DOWNLOAD_COMPLETE, DownloadStatus::Complete },
        };
        const QString word = text(1);
        // Inside the loop `status` is the table's value and hides the signal of that name. A word
        // that matches no row raises no signal.
        for (const auto& [spelled, status] : statuses) {
            if (word == QLatin1String(spelled)) {
                emit downloading(text(0), status, args.value(2).toInt());
                break;
            }
        }
    } else if (name == QLatin1String(SONATRIX_EVENT_NOW_PLAYING)) {
        emit nowPlaying(text(0));
    } else if (name == QLatin1String(SONATRIX_EVENT_STATUS)) {
        emit status(text(0));
    } else if (name == QLatin1String(SONATRIX_EVENT_PLAYING)) {
        emit playing();
    } else if (name == QLatin1String(SONATRIX_EVENT_PAUSED)) {
        emit paused();
    } else if (name == QLatin1String(SONATRIX_EVENT_STOPPED)) {
        emit stopped();
    } else if (name == QLatin1String(SONATRIX_EVENT_NEXT_EVENT)) {
        // An event without a readable time is dropped, whereas the play time above passes its -1
        // on.
        const double seconds = secondsOf(text(0));
        if (seconds >= 0)
            emit nextEvent(seconds, text(1));
    } else if (name == QLatin1String(SONATRIX_EVENT_MOUSE_OVER)) {
        emit mouseOver(text(0));
    } else if (name == QLatin1String(SONATRIX_EVENT_MOUSE_OUT)) {
        emit mouseOut();
    } else if (name == QLatin1String(SONATRIX_EVENT_SILENCE_SKIPPED)) {
        emit silenceSkipped(args.value(0).toDouble(), args.value(1).toDouble());
    } else if (name == QLatin1String(SONATRIX_EVENT_MEASURED)) {
        emit measured();
    } else if (name == QLatin1String(SONATRIX_EVENT_WORDS_RECOGNISED)) {
        emit wordsRecognised();
    } else if (name == QLatin1String(SONATRIX_EVENT_NOTE_ADDED)) {
        emit noteAdded(args.value(0).toInt());
    } else if (name == QLatin1String(SONATRIX_EVENT_NOTE_CHANGED)) {
        emit noteChanged(args.value(0).toInt());
    } else if (name == QLatin1String(SONATRIX_EVENT_NOTE_REMOVED)) {
        emit noteRemoved(args.value(0).toInt());
    }
}

