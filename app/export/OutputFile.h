#pragma once

#include <QFile>
#include <QString>

// A file the program writes that appears under its name complete or not at
// all: it is written beside its target under a temporary name and renamed
// over it by commit(); an output that is dropped, or fails on the way,
// leaves the target as it was. A target that exists and is not a regular
// file (a pipe, a device) is written directly.
//
// Unlike QSaveFile it does not wait for the data to reach the disk: an
// hour-long WAV would spend longer in that wait than in being decoded, and
// the recording it was made from is still there.
class OutputFile {
public:
    explicit OutputFile(const QString& path);
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool open();
    QIODevice* device() { return &m_file; }
    // False when anything written was lost or the rename failed.
    bool commit();
    QString errorString() const { return m_error; }

private:
    bool fail(const QString& why);

    QString m_path;
    QString m_temporary; // empty when writing straight into the target
    QFile m_file;
    QString m_error;
    bool m_failed = false;
};
