#pragma once

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QString>

class Player;
class QObject;

// The player's waveform as a screen reader reads it: a slider over the
// call. Its name says whose call it is ("Waveform, <url>"), its value is
// the play position in seconds (as text "h:mm:ss.mmm"), its range the
// decoded length, and its description the current status event and the
// selection. Setting the value seeks.
//
// Everything is read from the player when asked, so the interface holds no
// state of its own; WaveformAnnouncer tells the screen reader when what it
// reads here changed.
//
// Ownership: created by Qt's accessibility cache through factory(), which
// deletes it with the player.
// Threads: GUI thread only.
class PlayerAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit PlayerAccessible(Player* player);

    // Registers factory() with QAccessible, once per process.
    static void install();
    // The interface for a Player (or a subclass of it), else null.
    static QAccessibleInterface* factory(const QString& className, QObject* object);

    // What the name and the description read for `player`, also for the
    // announcer to compare with what it said last.
    static QString nameOf(const Player& player);
    static QString descriptionOf(const Player& player);
    // The last status event at or before the play position, as
    // "Hold @ 0:13.277" (lines of merged events joined by " / "); empty
    // before the first.
    static QString currentEventOf(const Player& player);

    QString text(QAccessible::Text t) const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    Player* player() const;
};
