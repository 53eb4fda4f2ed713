#pragma once

#include <QString>

// What the player's parts tell the host: one method per event of the
// control. The player implements it by posting each event to its outbox,
// so a part raises an event the moment it knows of it and the host hears
// it once the call is done.
class HostEvents {
public:
    virtual ~HostEvents() = default;
    virtual void nowPlaying(const QString& item) = 0;
    virtual void downloading(const QString& item, const QString& status, int percent) = 0;
    virtual void status(const QString& text) = 0;
    virtual void stopped() = 0;
    virtual void paused() = 0;
    virtual void playing() = 0;
    virtual void playTime(const QString& now, const QString& total) = 0;
    virtual void nextEvent(const QString& time, const QString& text) = 0;
    virtual void mouseOver(const QString& text) = 0;
    virtual void mouseOut() = 0;
    virtual void silenceSkipped(double from, double to) = 0;
    virtual void noteAdded(int id) = 0;
    virtual void noteChanged(int id) = 0;
    virtual void noteRemoved(int id) = 0;
    virtual void wordsRecognised() = 0;
};
