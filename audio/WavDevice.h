#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

class PlatformWavDevice;
class WavDataDelegate;

// Plays its WavDataDelegate through an SDLPlatformWavDevice and reports the
// position in milliseconds (the delegate's start offset plus the audio
// requested so far) every 50 ms while playing.
//
// Threads: GUI thread only; the back-end keeps its audio thread apart.
// Ownership: owns the back-end and the delegate. A delegate is replaced or
// released only with the stream closed, so the audio thread never reads a
// deleted one.
class WavDevice : public QObject {
    Q_OBJECT

public:
    explicit WavDevice(QObject* parent = nullptr);
    ~WavDevice() override;

    // Takes the delegate to play from now on; the stream of the previous
    // one is closed first.
    void setDelegate(std::unique_ptr<WavDataDelegate> delegate);
    WavDataDelegate* delegate() const { return m_delegate.get(); }
    // Closes the stream and deletes the delegate.
    void releaseDelegate();
    // Whether position reports are wanted: started and neither paused nor
    // stopped since.
    bool isRunning() const { return m_running; }
    int volume() const { return m_volume; }

signals:
    void positionChanged(int p);

public slots:
    // Opens the stream if needed and starts the reports; false when the
    // stream cannot be opened. Throws std::logic_error without a delegate.
    bool start();
    // Pauses with the counters zeroed and stops the reports; the stream
    // stays open, and falls asleep (see SDLPlatformWavDevice) unless it is
    // started again within a quarter of a second, as a seek does.
    void stop();
    // Stops the reports and puts the stream to sleep where it stands.
    void pause();
    // Goes on after pause() or stop(), reports included.
    void restart();
    // As stop(), then closes the stream.
    void reset();
    // Master volume: a linear gain in percent, 0 to 100.
    void setVolume(int v);
    void poll();

private:
    QTimer m_pollTimer;
    QTimer m_sleepTimer;
    QTimer m_wakeTimer; // while the back-end wakes from a close under way
    std::unique_ptr<PlatformWavDevice> m_backend;
    std::unique_ptr<WavDataDelegate> m_delegate;
    bool m_running = false;
    int m_volume = 100;
};
