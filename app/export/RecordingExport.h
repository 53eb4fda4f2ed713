#pragma once

#include "app/export/WavWriter.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class RecordingDownload;
class Recording;
class WavBackgroundWriter;

// Fetches and decodes one recording through the product's own download and
// assembly into a Recording, without a player and without sound, and writes
// what it decoded: the legs as WAV, the status events as JSON lines, a
// picture of the whole call as PNG (drawn by the plot views the player
// uses, in a widget of its own that is never shown).
//
// GUI thread only; run() spins the event loop until the transfer has ended.
// While it runs, a thread of its own may write the WAV (WavBackgroundWriter);
// it has ended when run() returns.
class RecordingExport : public QObject {
    Q_OBJECT

public:
    explicit RecordingExport(QObject* parent = nullptr);
    ~RecordingExport() override;

    // Downloads into and reads from this cache directory; none by default.
    void setCacheDir(const QString& dir) { m_cacheDir = dir; }
    // The WAV that writeWav() will be asked for: it is written while the
    // recording is decoded, and only completed by writeWav().
    // The WAV's audio is then kept no longer than it takes to write it:
    // memory stays flat in the call's length and nothing is spilled.
    void setWavPath(const QString& path) { m_wavPath = path; }
    // What the WAV, the events and the picture hold of the call: all of it
    // by default, or a clip, redacted or not. Before run().
    void setEdit(const FrameEdit& edit) { m_edit = edit; }
    const FrameEdit& edit() const { return m_edit; }
    // writePng() will be asked for: the legs keep their summaries.
    void setPictureWanted(bool wanted) { m_pictureWanted = wanted; }
    // The whole legs are read once decoded (the call's measures): the
    // audio is kept after the WAV has it.
    void setWholeLegsWanted(bool wanted) { m_wholeLegsWanted = wanted; }
    // Worker threads that decode FLAC streams beside the GUI thread (and,
    // above 0, one for each Speex stream); by default
    // defaultDecodeThreads(), 0 for none.
    void setDecodeThreads(unsigned threads) { m_decodeThreads = threads; }
    // A worker a core, up to as many as keep up with the GUI thread that
    // stores what they decode; none on a single core.
    static unsigned defaultDecodeThreads();

    // Transfers and decodes `url` to its end. False, with errorString(),
    // when the transfer failed (the reader's text) or gave no voice.
    bool run(const QString& url);
    // Ends a run() in progress from a slot its event loop calls: the
    // transfer is cancelled and run() returns false.
    void cancel();
    QString errorString() const { return m_error; }

    // The recording of the last run, or null before one.
    const std::shared_ptr<Recording>& recording() const { return m_recording; }
    // "call", then "call2" when the recording has a second leg.
    Legs legs() const;
    // The events inside the clip.
    int eventCount() const;
    // Seconds of the longer leg.
    double duration() const;
    // Frames of the longer leg, and those of them the outputs hold.
    uint64_t callFrames() const;
    uint64_t clipFrames() const { return m_edit.outputFrames(callFrames()); }

    bool writeWav(const QString& path, QString* error);
    bool writeEvents(const QString& path, QString* error) const;
    // The picture of the clip (the whole call by default), in the player
    // window's look, with the redacted spans covered, its
    // text, marks and lines scaled by lookScale().
    bool writePng(const QString& path, QSize size, QString* error);
    static double lookScale(QSize size);
    // The same picture of any recording.
    static bool writePicture(const std::shared_ptr<Recording>& recording, const QString& path, QSize size,
                             QString* error, const FrameEdit& edit = {});

signals:
    // After each block: the share transferred when the size is known
    // (percent -1 while streaming) and the seconds of the first leg decoded.
    void progress(int percent, double decodedSeconds);

private:
    void onProgress(qint64 done, qint64 total);
    void onComplete();
    void streamWav();
    void abandonWavStream();

    QString m_cacheDir;
    // The download shares the recording; both go before the WAV writers'
    // thread would read a leg no longer there (it shares the legs too).
    std::shared_ptr<Recording> m_recording;
    std::shared_ptr<RecordingDownload> m_download;
    QString m_wavPath;
    FrameEdit m_edit;
    bool m_pictureWanted = true;
    bool m_wholeLegsWanted = false;
    unsigned m_decodeThreads = defaultDecodeThreads();
    std::unique_ptr<WavWriter> m_wav;
    std::unique_ptr<WavBackgroundWriter> m_wavThread;
    qsizetype m_wavChannels = 0;
    bool m_wavAbandoned = false;
    QString m_error;
    int m_percent = -1;
    bool m_complete = false;
    bool m_cancelled = false;
    QObject* m_waiting = nullptr; // the loop run() is in, if any
};
