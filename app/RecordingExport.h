#pragma once

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class EventPlot;
class LinearPlot;
class Player;
class WavBackgroundWriter;
class WavWriter;

// Fetches and decodes one recording through the player's own download and
// decoding, without ever starting the sound device, and writes what it
// decoded: the legs as WAV, the status events as JSON lines, the player's
// picture of the whole call as PNG.
//
// Owns a hidden Player for its lifetime; the plots it hands out belong to
// that player. GUI thread only; run() spins the event loop until the
// transfer has ended. While it runs, a thread of its own may write the WAV
// (WavBackgroundWriter); it has ended when run() returns.
class RecordingExport : public QObject {
    Q_OBJECT

public:
    explicit RecordingExport(QObject* parent = nullptr);
    ~RecordingExport() override;

    // Downloads into and reads from this cache directory; none by default.
    void setCacheDir(const QString& dir);
    // The WAV that writeWav() will be asked for: it is written while the
    // recording is decoded, and only completed by writeWav().
    void setWavPath(const QString& path) { m_wavPath = path; }

    // Transfers and decodes `url` to its end. False, with errorString(),
    // when the transfer failed (the reader's text) or gave no voice.
    bool run(const QString& url);
    // Ends a run() in progress from a slot its event loop calls: the
    // transfer is cancelled and run() returns false.
    void cancel();
    QString errorString() const { return m_error; }

    // "call", then "call2" when the recording has a second leg.
    QList<const LinearPlot*> legs() const;
    // Null when the recording has no status stream.
    const EventPlot* events() const;
    int eventCount() const;
    // Seconds of the longer leg.
    double duration() const;

    bool writeWav(const QString& path, QString* error);
    bool writeEvents(const QString& path, QString* error) const;
    bool writePng(const QString& path, QSize size, QString* error);

    Player* player() const { return m_player.get(); }

signals:
    // After each block: the share transferred when the size is known
    // (percent -1 while streaming) and the seconds of the first leg decoded.
    void progress(int percent, double decodedSeconds);

private:
    void onDownloading(const QString& item, const QString& status, int percent);
    void onStatus(const QString& text);
    void streamWav();
    void abandonWavStream();

    // Declared before the WAV writers: their thread reads the player's
    // legs, so it goes first.
    std::unique_ptr<Player> m_player;
    QString m_wavPath;
    std::unique_ptr<WavWriter> m_wav;
    std::unique_ptr<WavBackgroundWriter> m_wavThread;
    qsizetype m_wavChannels = 0;
    bool m_wavAbandoned = false;
    QString m_url;
    QString m_error;
    QString m_failure; // the reader's error text, once one came
    int m_percent = -1;
    bool m_complete = false;
    bool m_cancelled = false;
    QObject* m_waiting = nullptr; // the loop run() is in, if any
};
