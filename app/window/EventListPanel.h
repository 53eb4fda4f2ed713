#pragma once

#include "recording/EventData.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// The window's list of a call's status events: time and text, the one the
// play position has reached highlighted, a filter box that keeps the rows
// whose text holds what is typed (any letter case), and a click or Enter on
// a row to jump there. It also answers which event comes next or before a
// position, for the keys that step through them.
//
// Holds copies of the events; knows nothing of the control. GUI thread only.
class EventListPanel : public QWidget {
    Q_OBJECT

public:
    explicit EventListPanel(QWidget* parent = nullptr);

    void setEvents(const QList<EventData>& events);
    // Adds one event heard while playing, unless the list has it already.
    void addEvent(double time, const QString& text);
    void clear();
    const QList<EventData>& events() const { return m_events; }

    // Highlights the last event at or before `seconds`.
    void setPosition(double seconds);
    // The index of the highlighted event, -1 before the first.
    int currentIndex() const { return m_current; }
    // The event the position has reached, or null.
    const EventData* currentEvent() const;

    // The first event after `seconds` (more than `slack` after it, since a
    // jump lands on a whole second before the event), and the last one
    // before; -1 when there is none.
    int nextAfter(double seconds, double slack) const;
    int previousBefore(double seconds, double slack) const;

    QString filterText() const;
    void setFilterText(const QString& text);
    // Rows shown under the filter.
    int visibleCount() const;
    // What the panel says while it has no row to show: `note` (the item's
    // failure) or "No events" without events, "No event matches" when the
    // filter hides them all; empty while rows show.
    void setNote(const QString& note);
    QString noteText() const;
    QLineEdit* filterBox() const { return m_filter; }
    QTreeWidget* list() const { return m_list; }

signals:
    // A row was clicked or activated: its event's time.
    void jumpRequested(double seconds);

private:
    void rebuild();
    void applyFilter();
    void updateNote();
    void activated(QTreeWidgetItem* item);

    QList<EventData> m_events;
    int m_current = -1;
    QLineEdit* m_filter = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QString m_note;
};
