#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

class PlatformWavDevice;
class WavDataDelegate;

// Plays the owner's WavDataDelegate through an SDLPlatformWavDevice and
// reports the position in milliseconds (the delegate's start offset plus the
// audio requested so far) every 50 ms while playing.
//
// Threads: GUI thread only; the back-end keeps its audio thread apart.
// Ownership: owns the back-end; the delegate belongs to the owner, who sets
// it before start() and may delete it only after reset() or destruction,
// both of which close the stream.
class WavDevice : public QObject {
    Q_OBJECT

public:
    explicit WavDevice(QObject* parent = nullptr);
    ~WavDevice() override;

signals:
    void durationChanged(int steps, int seconds);
    void playComplete();
    void positionChanged(int p);

public slots:
    // Opens the stream if needed and starts the reports; false when the
    // stream cannot be opened. Throws std::logic_error without a delegate.
    bool start();
    // Pauses with the counters zeroed and stops the reports; the stream
    // stays open.
    void stop();
    void pause();
    void restart();
    // As stop(), then closes the stream.
    void reset();
    void setVolume(int v);
    void poll();

private:
    QTimer pollTimer;
    std::unique_ptr<PlatformWavDevice> backend;

public:
    WavDataDelegate* delegate = nullptr;
    // True while no position reports are wanted.
    bool stopped = true;
};
