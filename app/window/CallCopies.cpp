/*
 * Writes copies of a call by running the program's export command in a child process and reporting
 * its end through a signal. Both save methods refuse while m_process is set, build the argument
 * list and hand it to run(), which starts the child and returns. The finished handler clears
 * m_process again, which is what allows the next copy.
 */
#include "app/window/CallCopies.h"

#include "recording/NoteFormats.h"
#include "recording/NoteList.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// Always three decimals with a point, whatever the locale: 12.3456 becomes "12.346".
QString seconds(double s)
{
    return QString::number(s, 'f', 3);
}

// "<dir>/<name without suffix>.<suffix>"
QString beside(const QString& wav, const char* suffix)
{
    // Only the last suffix is dropped: "/a/call.v2.wav" with ".notes.json" gives
    // "/a/call.v2.notes.json".
    const QFileInfo info(wav);
    return info.path() + u'/' + info.completeBaseName() + QLatin1String(suffix);
}

} // namespace

CallCopies::CallCopies(QObject* parent)
    : QObject(parent)
    , m_program(QCoreApplication::applicationFilePath())
{
}

CallCopies::~CallCopies()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(2000);
    }
}

QList<std::pair<double, double>> CallCopies::spansTagged(const QList<Note>& notes, const QString& tag)
{
    QList<std::pair<double, double>> out;
    for (const Note& n : notes)
        if (!n.isPoint() && n.tag == tag)
            out.append({ n.from(), n.to() });
    return out;
}

bool CallCopies::saveClip(const QString& url, double from, double to, const QList<Note>& notes, const QString& wav,
                          QString* why)
{
    // Checked before the notes are written, so a refused call leaves the files on disk untouched.
    if (m_process) {
        *why = tr("a copy is still being written");
        return false;
    }
    // The notes inside the clip, their times from its start.
    NoteList all;
    for (const Note& n : notes)
        all.add(n);
    // Rounded to the nearest millisecond like the times given to the export, so that notes and
    // sound are cut at the same points.
    const QList<Note> inside = all.within(qint64(std::llround(from * 1000)), qint64(std::llround(to * 1000)));
    QFile file(beside(wav, ".notes.json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(NoteFormats::toJson(inside)) < 0) {
        *why = file.errorString();
        return false;
    }
    file.close();
    return run({ QStringLiteral("export"), url, QStringLiteral("--from"), seconds(from), QStringLiteral("--to"),
                 seconds(to), QStringLiteral("--wav"), wav },
               why);
}

bool CallCopies::saveRedacted(const QString& url, const QList<std::pair<double, double>>& spans, const QString& wav,
                              QString* why)
{
    if (m_process) {
        *why = tr("a copy is still being written");
        return false;
    }
    // Without a span there would be no --redact argument, and the copy would hold the whole call
    // unsilenced.
    if (spans.isEmpty()) {
        *why = tr("no note of that tag has a span");
        return false;
    }
    QStringList args { QStringLiteral("export"), url, QStringLiteral("--wav"), wav, QStringLiteral("--events"),
                       beside(wav, ".events.jsonl") };
    for (const auto& [from, to] : spans)
        args << QStringLiteral("--redact") << seconds(from) + u'-' + seconds(to);
    return run(args, why);
}

bool CallCopies::run(const QStringList& arguments, QString* why)
{
    m_process = new QProcess(this);
    // A sound device or a display are of no use to the copy.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    m_process->setProcessEnvironment(env);
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        QProcess* p = m_process;
        // Cleared before finished() is emitted, so that a slot may start the next copy at once.
        // The process is deleted later because this runs inside its own signal.
        m_process = nullptr;
        const QString out = QString::fromUtf8(p->readAllStandardOutput()).trimmed();
        const QString err = QString::fromUtf8(p->readAllStandardError()).trimmed();
        p->deleteLater();
        const bool ok = status == QProcess::NormalExit && code == 0;
        // On failure only the last line of the error output is passed on; the trimming above keeps
        // a closing line break from making that line empty.
        emit finished(ok, ok ? out : (err.isEmpty() ? tr("the copy could not be written") : err.section(u'\n', -1)));
    });
    m_process->start(m_program, arguments);
    // Blocks for up to five seconds. A child that does not start is reported here through *why,
    // not through finished().
    if (!m_process->waitForStarted(5000)) {
        *why = m_process->errorString();
        delete m_process;
        m_process = nullptr;
        return false;
    }
    return true;
}
