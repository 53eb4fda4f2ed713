#pragma once

#include "recording/EventData.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ControlClient;
class EventListPanel;
class EventScan;
class QAction;
class QLabel;
class QWidget;

// The window's way through a call by its events and times: the event list
// panel (filled from the player's own recording where the control shares
// the window's process, else by reading the recording's events apart, and
// from the control's nextEvent as the cursor passes them), the current
// event in the status bar while playing, the keys for the next and
// previous event (N and P, Ctrl+Right and Ctrl+Left) and copying the play
// position as text (Ctrl+Shift+C); the window's jump to a typed time goes
// through jumpTo().
//
// It moves the control only through the window's `seek`, and hears it
// through the client's typed events. Its widgets and actions are children
// of the window given; GUI thread only. The client must outlive it.
class EventNavigator : public QObject {
    Q_OBJECT

public:
    // N and P land this long before the event, so that it is heard coming.
    static constexpr double LeadInSeconds = 1.0;
    // The current event's text in the status bar, at most (pixels).
    static constexpr int MaxEventTextWidth = 320;

    // Seeks the control to `ms` and returns the second it lands on.
    using Seek = std::function<double(int ms)>;

    // The current recording's events come from the control itself where it
    // shares this process (its in-process interface), else from reading
    // the recording apart.
    EventNavigator(QWidget* window, ControlClient& control, Seek seek);
    ~EventNavigator() override;

    EventListPanel* panel() const { return m_panel; }
    QLabel* statusLabel() const { return m_status; }
    QList<QAction*> actions() const;

    double position() const { return m_position; }
    double length() const { return m_length; }
    // Seeks the control there (to the millisecond in this process, else to
    // the whole second before it).
    void jumpTo(double seconds);
    void nextEvent();
    void previousEvent();
    // "h:mm:ss.mmm" of the play position, also put on the clipboard.
    QString copyPosition();
    // The window's current item changed, or failed (`failure` its reason):
    // the panel shows that item's events, or why it has none, and never
    // those of the item before.
    void showItem(const QString& url, const QString& failure);

signals:
    void positionCopied(const QString& text);

private:
    QAction* makeAction(QAnyStringView name);
    void onNowPlaying(const QString& url);
    void onDownloading(const QString& item);
    void onPlayTime(double now, double total);
    void onNextEvent(double seconds, const QString& text);
    void setPlaying(bool playing);
    void showCurrent();
    double highlightAt() const;
    void jumpToEvent(int index);
    // Takes the control's list when it has grown; false without one.
    bool refreshEvents();

    QWidget* m_window;
    ControlClient& m_control;
    Seek m_seek;
    EventListPanel* m_panel = nullptr;
    EventScan* m_scan = nullptr;
    QLabel* m_status = nullptr;
    std::optional<EventData> m_shownEvent; // the event the label tells
    QList<QAction*> m_actions;
    QString m_url;
    double m_position = 0.0;
    double m_length = 0.0;
    bool m_playing = false;
    // The event last stepped to and where the control then stood: a seek
    // may land on the whole second before the event, so the next step goes
    // on from the event rather than from that second.
    int m_stepped = -1;
    double m_steppedAt = -1.0;
};
