#pragma once

#include "recording/Note.h"

#include <QList>
#include <QObject>
#include <QString>

#include <utility>

class QProcess;

// Copies of part of the call the reviewer keeps: the selection as a clip
// (a WAV of the span, and its notes as JSON with times from the clip's
// start, beside it as "<name>.notes.json"), or the call with the spans of
// the notes of one tag silenced (a WAV, and its events with the redacted
// spans listed, "<name>.events.jsonl"). Both are written by the program's
// own `export` in a child process, so the window stays responsive and the
// copy is exactly what the command line writes; the recording itself is
// never changed.
//
// One copy at a time. A child of the window; GUI thread only.
class CallCopies : public QObject {
    Q_OBJECT

public:
    explicit CallCopies(QObject* parent = nullptr);
    ~CallCopies() override;

    // The program whose `export` writes the copies: this one unless set.
    void setProgram(const QString& path) { m_program = path; }

    // False, with *why, when a copy is still being written or the notes'
    // file cannot be written; the copy's end comes as finished().
    bool saveClip(const QString& url, double from, double to, const QList<Note>& notes, const QString& wav, QString* why);
    bool saveRedacted(const QString& url, const QList<std::pair<double, double>>& spans, const QString& wav,
                      QString* why);

    // The spans of the notes tagged `tag` (points have none), in the
    // forms `--redact` takes.
    static QList<std::pair<double, double>> spansTagged(const QList<Note>& notes, const QString& tag);

signals:
    // `message` the export's summary, or its error.
    void finished(bool ok, const QString& message);

private:
    bool run(const QStringList& arguments, QString* why);

    QString m_program;
    QProcess* m_process = nullptr;
};
