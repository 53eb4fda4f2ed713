#pragma once

#include "app/export/FrameEdit.h"
#include "app/export/OutputFile.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class PcmStore;

// The legs of a call, shared with whatever else reads them.
using Legs = QList<std::shared_ptr<const PcmStore>>;

// Writes call legs as a PCM WAV file: 8000 Hz, 16-bit little-endian, one
// channel per leg (at most two: the first leg left, the second right), a
// shorter leg padded with silence to the length of the longer one. The file
// appears under its name complete or not at all (OutputFile).
//
// The audio may be appended while the legs still grow: append() takes the
// frames that lie in full chunks of every leg, and finish() the rest, then
// sets the header's sizes. Such a writer needs a seekable target.
//
// A FrameEdit given before open() cuts and redacts what is written: the
// file then holds the clip's frames, and its header counts those.
//
// Threads: append() may run on a thread other than the legs' writer, as the
// one reader PcmStore allows; everything else, and append() too, one call
// at a time.
class WavWriter {
public:
    explicit WavWriter(const QString& path);

    // Before open(); by default every frame is written as it is.
    void setEdit(const FrameEdit& edit) { m_edit = edit; }

    // Begins the file for `channels` legs (1 or 2). With the final number
    // of frames known (of the file, the clip's when cut) the header is right from the start and the target
    // may be a pipe; otherwise finish() goes back to it.
    bool open(int channels, int64_t knownFrames = -1);
    bool seekable() const { return m_seekable; }
    // Writes the frames from framesWritten() up to those ready in every leg.
    bool append(const Legs& legs);
    uint64_t framesWritten() const { return m_written; }
    // Writes the rest and puts the file in place.
    bool finish(const Legs& legs);
    QString errorString() const { return m_error; }

    // The frames of the longest leg.
    static uint64_t frameCount(const Legs& legs);
    // The frames that lie in full chunks of every leg; they never change.
    static uint64_t settledFrames(const Legs& legs);

    // Writes the whole file in one go.
    static bool write(const QString& path, const Legs& legs, QString* error, const FrameEdit& edit = {});

private:
    bool writeFrames(const Legs& legs, uint64_t end);
    bool writeHeader(uint64_t frames);
    bool put(const int16_t* frames, size_t count);
    bool fail(const QString& why);

    OutputFile m_file;
    FrameEdit m_edit;
    int m_channels = 0;
    bool m_seekable = false;
    bool m_failed = false;
    uint64_t m_written = 0;
    std::vector<int16_t> m_block;
    QString m_error;
};
