#pragma once

#include "SilenceMap.h"

#include "audio/ListeningSettings.h"
#include "audio/PlaybackProcessor.h"

#include <functional>
#include <memory>
#include <optional>

class PlayerDataDelegate;
class QObject;
class Recording;
class WavDevice;

// The sound of the current recording: the wave device, the data delegate
// that plays the recording's legs through it, and the listening tools
// handed to that delegate (speed, volumes and the legs' mix, levelling,
// the loop, and the silences skipped).
//
// Ownership: owns the wave device (a Qt child of the given parent, as the
// device reports to the GUI thread), which owns the delegate while it
// plays; shares the recording's legs through the delegate. The listening
// settings outlive any one recording.
// Threads: GUI thread only; the device's audio thread reads the delegate.
class SoundOutput {
public:
    using Span = PlaybackProcessor::Span;

    explicit SoundOutput(QObject* deviceParent);
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    WavDevice* device() const { return m_device; }
    PlayerDataDelegate* delegate() const { return m_delegate; }
    bool isOpen() const { return m_delegate != nullptr; }

    // A delegate over the recording's legs, with the listening settings;
    // true once the device started playing it. On failure nothing is open.
    bool open(const std::shared_ptr<Recording>& recording);
    // Closes the sound stream and releases the delegate.
    void close();
    // Moves what the open delegate plays to `ms`; the device forgets what
    // it had taken, and plays on from there when `run` (else stays stopped).
    void seek(int ms, bool run);
    int startOffsetMs() const;

    const ListeningSettings& listening() const { return m_listening; }
    void setRate(double rate);
    int volume() const;
    void setVolume(int volume);
    void setLevelling(bool on);
    void setBothEars(bool on);
    void setSoloLeg(int leg);
    void setLegVolume(int leg, int percent);
    int legVolume(int leg) const;
    void setLegMuted(int leg, bool muted);
    bool legMuted(int leg) const;

    bool skipSilence() const { return m_skipSilence; }
    void setSkipSilence(bool on, const std::shared_ptr<Recording>& recording);
    const SilenceMap& silenceMap() const { return m_silence; }
    // Measures what the recording's legs gained since the last call, when
    // silences are skipped.
    void updateSilence(const std::shared_ptr<Recording>& recording);
    // The last skip taken since the last call, if any.
    std::optional<Span> takeSkip();

    // Where the loop to play comes from (in samples; nullopt for none):
    // asked whenever the settings reach the delegate, and by refreshLoop().
    void setLoopSource(std::function<std::optional<Span>()> source) { m_loopSource = std::move(source); }
    void refreshLoop();

private:
    // Hands the settings, the loop and the skips to the delegate.
    void apply();

    WavDevice* m_device = nullptr;
    PlayerDataDelegate* m_delegate = nullptr; // owned by the device
    ListeningSettings m_listening;
    std::function<std::optional<Span>()> m_loopSource;
    bool m_skipSilence = false;
    SilenceMap m_silence;
    std::weak_ptr<Recording> m_silenceOf;
};
