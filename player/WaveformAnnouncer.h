#pragma once

#include <QString>

#include <functional>

class Player;
class QAccessibleEvent;

// Tells a screen reader when what it reads of the player's waveform
// (PlayerAccessible) changed: the name when the item changes, the
// description when the current event or the selection does, and the value
// as the position moves.
//
// Playback moves the position at every report of the sound device; saying
// each would flood the reader, so playing through is said when it crosses
// a whole second; a jump (back, or a second or more ahead) and any move
// while not playing are said at once.
//
// refresh() compares and says what differs; the player calls it wherever
// one of them may have changed. It costs one check while no assistive
// technology listens. The events go to Qt's accessibility, or to an outlet
// set in its place (a test's: Qt's is off without an assistive technology,
// and under the offscreen platform always).
//
// Ownership: the player owns it. Threads: GUI thread only.
class WaveformAnnouncer {
public:
    explicit WaveformAnnouncer(Player& player);
    WaveformAnnouncer(const WaveformAnnouncer&) = delete;
    WaveformAnnouncer& operator=(const WaveformAnnouncer&) = delete;

    void refresh();

    using Outlet = std::function<void(QAccessibleEvent*)>;
    // Null for Qt's accessibility again.
    void setOutlet(Outlet outlet) { m_outlet = std::move(outlet); }

private:
    bool listening() const;
    void send(QAccessibleEvent& event);

    Player& m_player;
    Outlet m_outlet;
    bool m_synced = false; // the values below are what was last said
    QString m_name;
    QString m_description;
    int m_positionMs = 0;
};
