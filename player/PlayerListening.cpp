// The player's listening tools: speed, volumes and the legs' mix,
// levelling, skipped silence, the selection and its loop, short replay.
#include "Player.h"

#include "PlayerDataDelegate.h"

#include "audio/WavDevice.h"
#include "recording/PcmStore.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {
// Pixels a press may move and still be a click, not a selection.
constexpr double dragPixels = 4.0;
// How far replay() steps back, in milliseconds.
constexpr int replayMs = 3000;
} // namespace

int Player::volume() const
{
    return m_wavDevice->volume();
}

// Hands the delegate the settings, the loop and the skips together. With no delegate nothing is
// lost: the members keep the values, and internalPlay() calls this again once it has made one.
// Loop bounds go from seconds to sample numbers, and a selection that is no longer usable lifts
// the loop.
void Player::applyListening()
{
    if (!m_delegate)
        return;
    m_delegate->setSettings(m_listening);
    double from = 0, to = 0;
    if (m_looping && selectionRange(&from, &to))
        m_delegate->setLoop(PlayerDataDelegate::Span {uint64_t(from * PcmStore::SampleRate),
                                                      uint64_t(to * PcmStore::SampleRate)});
    else
        m_delegate->setLoop(std::nullopt);
    m_delegate->setSkips(m_skipSilence ? m_silence.stretches() : std::vector<PlayerDataDelegate::Span> {});
}

void Player::setPlaybackRate(double r)
{
    // An infinite or NaN rate leaves the current one in force.
    if (!std::isfinite(r))
        return;
    m_listening.rate = ListeningSettings::clampRate(r);
    if (m_delegate)
        m_delegate->setSettings(m_listening);
}

void Player::setVolume(int v)
{
    m_wavDevice->setVolume(v);
}

void Player::setSkipSilence(bool on)
{
    m_skipSilence = on;
    // The map is not kept up while skipping is off, so it catches up here before applyListening()
    // hands over its stretches. Switched off, this returns at once and an empty list goes out
    // instead.
    updateSilence();
    applyListening();
}

void Player::setLevelling(bool on)
{
    m_listening.levelling = on;
    applyListening();
}

void Player::setBothEars(bool on)
{
    m_listening.bothEars = on;
    applyListening();
}

void Player::setSoloLeg(int leg)
{
    // Any number but 0 or 1 ends the solo, stored as -1.
    m_listening.solo = leg == 0 || leg == 1 ? leg : -1;
    applyListening();
}

void Player::setLegVolume(int leg, int percent)
{
    if (leg != 0 && leg != 1)
        return;
    m_listening.legVolume[leg] = ListeningSettings::clampLegVolume(percent);
    applyListening();
}

int Player::legVolume(int leg)
{
    return leg == 0 || leg == 1 ? m_listening.legVolume[leg] : 0;
}

void Player::setLegMuted(int leg, bool muted)
{
    if (leg != 0 && leg != 1)
        return;
    m_listening.legMuted[leg] = muted;
    applyListening();
}

bool Player::legMuted(int leg)
{
    return (leg == 0 || leg == 1) && m_listening.legMuted[leg];
}

// Puts the selection in order and cuts it to the decoded audio: dragged from 12 s back to 5 s with
// 10 s decoded, it gives 5 to 10. On false, the caller's values are left untouched.
bool Player::selectionRange(double* from, double* to)
{
    double f = 0, t = 0;
    selection(&f, &t);
    if (!std::isfinite(f) || !std::isfinite(t))
        return false;
    if (f > t)
        std::swap(f, t);
    f = std::max(f, 0.0);
    t = std::min(t, decodedLength());
    // Shorter than a tenth of a second is a slip of the mouse.
    if (t - f < 0.1)
        return false;
    *from = f;
    *to = t;
    return true;
}

// Looping turns on only with a usable selection. The end is exclusive, so a position exactly on it
// also goes back to the start.
void Player::setLooping(bool on)
{
    double from = 0, to = 0;
    m_looping = on && selectionRange(&from, &to);
    applyListening();
    if (m_looping && isActive()) {
        const double t = m_position * 0.001;
        if (t < from || t >= to)
            seekExact(from);
    }
}

void Player::clearListeningRange()
{
    // An empty selection is one that selectionRange() refuses, so a later applyListening() sets no
    // loop either.
    setSelection(0, 0);
    m_looping = false;
    if (m_delegate)
        m_delegate->setLoop(std::nullopt);
    update();
}

// Without a delegate or audio the request is dropped, whereas setPosition() would keep it as a
// pending seek.
void Player::seekExact(double seconds)
{
    if (!m_delegate || !hasAudio())
        return;
    setPosition(int(std::lround(std::clamp(seconds, 0.0, decodedLength()) * 1000)));
}

void Player::playSelection()
{
    double from = 0, to = 0;
    if (!selectionRange(&from, &to))
        return;
    if (m_state != PlaybackState::Playing)
        internalPlay();
    // internalPlay() may have only begun a download, or failed to open the sound device. The play
    // mode then stays as it was.
    if (!isActive())
        return;
    if (!m_looping) {
        // Pauses at the end of the selection, as playFor does.
        m_playMode = QStringLiteral("playFor");
        // checkStopPoints() pauses once the position is beyond this: a selection ending at 7.25 s
        // gives 7250. A looping selection gets no stop point, since it is meant to go round.
        m_stopAt = int(std::lround(to * 1000));
    }
    seekExact(from);
}

void Player::replay()
{
    // Taken before internalPlay(), which may itself move the position through a pending seek. At
    // 10000 ms the target is 7 s; at 2000 ms it is 0.
    const double target = std::max(0, m_position - replayMs) * 0.001;
    if (m_state != PlaybackState::Playing)
        internalPlay();
    if (isActive())
        seekExact(target);
}

// Runs with every position report, so the map grows along with the audio while a download is still
// arriving.
void Player::updateSilence()
{
    if (!m_skipSilence || !m_recording)
        return;
    // Each download makes a new Recording, and frames measured on the former one must not be mixed
    // with its audio.
    if (m_silenceOf.lock() != m_recording) {
        m_silence.clear();
        m_silenceOf = m_recording;
    }
    std::vector<std::shared_ptr<const PcmStore>> legs;
    for (int i = 0; i < m_recording->legCount(); ++i)
        legs.push_back(m_recording->leg(i));
    // The delegate is told only when the stretches changed. The end of the transfer matters as
    // well, as it lets a quiet run at the very end count.
    if (m_silence.update(legs, m_recording->transfer().ended) && m_delegate)
        m_delegate->setSkips(m_silence.stretches());
}

// Emits at most one signal per call, with the span in seconds, even when several skips were taken
// since the last report.
void Player::reportSkips()
{
    if (!m_delegate)
        return;
    PlayerDataDelegate::Span last;
    if (m_delegate->takeSkips(&last) > 0)
        emit silenceSkipped(double(last.from) / PcmStore::SampleRate, double(last.to) / PcmStore::SampleRate);
}

void Player::mousePressEvent(QMouseEvent* e)
{
    // A negative x means there is no press to judge on release, so a press outside the canvas or
    // with a modifier cannot reuse an older point.
    m_pressPos = QPointF(-1, -1);
    if ((controlFlags() & ControlHighlight) && e->modifiers() == Qt::NoModifier
        && canvasRect().contains(e->position().toPoint()))
        m_pressPos = e->position();
    Graph::mousePressEvent(e);
}

void Player::mouseReleaseEvent(QMouseEvent* e)
{
    Graph::mouseReleaseEvent(e);
    if (m_pressPos.x() < 0)
        return;
    const QPointF pressed = m_pressPos;
    m_pressPos = QPointF(-1, -1);
    // The distance is horizontal plus vertical: 2 right and 1 down is a click, 2 and 2 already a
    // drag.
    if ((e->position() - pressed).manhattanLength() < dragPixels) {
        // A click while selecting is allowed: it clears the selection and
        // seeks, as a click does without selecting.
        clearListeningRange();
        const QPointF w = widgetToWorld(pressed);
        emit clicked(w.x(), w.y());
    } else if (m_looping) {
        // The drag changed the selection, so the loop takes the new range, or ends if that is too
        // short.
        setLooping(true);
    }
}
