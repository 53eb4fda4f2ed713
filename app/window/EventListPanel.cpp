/*
 * Keeps a call's events sorted by time and shows them as rows that can be filtered, highlighted
 * and clicked. The rest leans on that order: row i of the list stands for m_events[i], m_current
 * is an index into both, and the searches stop at their first match. Every change of the events
 * goes through setEvents(), which sorts, drops the highlight and rebuilds the rows, so the owner
 * has to call setPosition() again afterwards. The filter only hides rows and so leaves the indices
 * valid.
 */
#include "app/window/EventListPanel.h"

#include "app/window/PlainText.h"
#include "plot/TimeText.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int indexRole = Qt::UserRole;

} // namespace

EventListPanel::EventListPanel(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 0, 0, 0);
    auto* heading = new QLabel(tr("Events (click to jump; N and P step through them)"), this);
    heading->setWordWrap(true);
    column->addWidget(heading);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("eventFilter"));
    m_filter->setPlaceholderText(tr("Filter events"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setAccessibleName(tr("Filter events"));
    m_filter->setAccessibleDescription(tr("Shows only the events whose text holds what is typed; Escape goes back to the waveform"));
    connect(m_filter, &QLineEdit::textChanged, this, &EventListPanel::applyFilter);
    column->addWidget(m_filter);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("events"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({tr("Time"), tr("Event")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setAccessibleName(tr("Events"));
    m_list->setAccessibleDescription(tr("The call's status events in time order; Enter jumps to the one selected"));
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(true);
    connect(m_list, &QTreeWidget::itemClicked, this, &EventListPanel::activated);
    connect(m_list, &QTreeWidget::itemActivated, this, &EventListPanel::activated);
    column->addWidget(m_list, 1);
    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("eventsNote"));
    // A failure's reason comes from the recording or its server.
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_empty->setEnabled(false);
    column->addWidget(m_empty);
    // Comes last because it uses the list, the filter box and the note label; it leaves "No
    // events" showing.
    rebuild();
}

void EventListPanel::setEvents(const QList<EventData>& events)
{
    m_events = events;
    // Stable, so that events at the same time keep the order they were given in.
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](const EventData& a, const EventData& b) { return a.time < b.time; });
    // The row it stood for is about to be deleted. Were the old index kept, setPosition() could
    // find it unchanged and return without highlighting the new row.
    m_current = -1;
    rebuild();
}

void EventListPanel::addEvent(double time, const QString& text)
{
    for (const EventData& e : std::as_const(m_events)) {
        // Equal to within half a millisecond: 12.3401 and 12.3404 with the same text are one
        // event, 12.340 and 12.341 are two.
        if (std::abs(e.time - time) < 0.0005 && e.text == text)
            return;
    }
    QList<EventData> events = m_events;
    events.append({time, text});
    setEvents(events);
}

void EventListPanel::clear()
{
    setEvents({});
}

void EventListPanel::rebuild()
{
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < m_events.size(); ++i) {
        const EventData& e = m_events[i];
        // One row per event; the lines of events at one time side by side.
        auto* item = new QTreeWidgetItem({TimeText::eventTime(e.time), QString(e.text).replace(u'\n', QStringLiteral(" / "))});
        item->setData(0, indexRole, i);
        // Read out as one: what happened, then when.
        const QString spoken = QStringLiteral("%1, %2").arg(item->text(1), TimeText::clock(e.time, 3));
        item->setData(0, Qt::AccessibleTextRole, spoken);
        item->setData(1, Qt::AccessibleTextRole, spoken);
        item->setToolTip(1, PlainText::toolTip(e.text));
        items.append(item);
    }
    m_list->addTopLevelItems(items);
    // New rows start out visible, so the filter still standing in the box has to be applied to
    // them.
    applyFilter();
}

void EventListPanel::applyFilter()
{
    const QString needle = m_filter->text().trimmed();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        const EventData& e = m_events[item->data(0, indexRole).toInt()];
        // A filter of nothing but spaces shows every row. The event's own text is searched, not
        // the row's, so the " / " shown for a line break is not found.
        item->setHidden(!needle.isEmpty() && !e.text.contains(needle, Qt::CaseInsensitive));
    }
    updateNote();
}

void EventListPanel::setNote(const QString& note)
{
    m_note = note;
    updateNote();
}

QString EventListPanel::noteText() const
{
    // isHidden() asks about the label itself, so the answer holds even while the panel is not on
    // screen, when isVisible() would be false.
    return m_empty->isHidden() ? QString() : m_empty->text();
}

void EventListPanel::updateNote()
{
    // Says why the list is empty: no events, the item's failure, or a
    // filter nothing matches.
    QString text;
    if (m_events.isEmpty())
        text = m_note.isEmpty() ? tr("No events") : m_note;
    else if (visibleCount() == 0)
        text = tr("No event matches");
    m_empty->setText(text);
    m_empty->setVisible(!text.isEmpty());
}

QString EventListPanel::filterText() const
{
    return m_filter->text();
}

void EventListPanel::setFilterText(const QString& text)
{
    m_filter->setText(text);
}

int EventListPanel::visibleCount() const
{
    int n = 0;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        n += !m_list->topLevelItem(i)->isHidden();
    return n;
}

void EventListPanel::setPosition(double seconds)
{
    // Ends on the last event reached, or -1 when all lie later: with events at 1, 5 and 5,
    // position 5 gives index 2. The half millisecond absorbs rounding in the times.
    int at = -1;
    while (at + 1 < m_events.size() && m_events[at + 1].time <= seconds + 0.0005)
        ++at;
    if (at == m_current)
        return;
    if (QTreeWidgetItem* was = m_current >= 0 ? m_list->topLevelItem(m_current) : nullptr) {
        for (int c = 0; c < 2; ++c) {
            QFont f = was->font(c);
            f.setBold(false);
            was->setFont(c, f);
        }
    }
    m_current = at;
    if (QTreeWidgetItem* now = at >= 0 ? m_list->topLevelItem(at) : nullptr) {
        for (int c = 0; c < 2; ++c) {
            QFont f = now->font(c);
            f.setBold(true);
            now->setFont(c, f);
        }
        // Selected as well: the highlight follows the palette, and the row
        // scrolls into view.
        m_list->setCurrentItem(now);
        m_list->scrollToItem(now);
    } else {
        m_list->setCurrentItem(nullptr);
    }
}

const EventData* EventListPanel::currentEvent() const
{
    // The pointer leads into m_events, so it must not be kept across a change of the events.
    return m_current >= 0 && m_current < m_events.size() ? &m_events[m_current] : nullptr;
}

int EventListPanel::nextAfter(double seconds, double slack) const
{
    for (int i = 0; i < m_events.size(); ++i) {
        // Strictly later: with a slack of 0 an event exactly at the position is passed over, so
        // stepping moves on.
        if (m_events[i].time > seconds + slack)
            return i;
    }
    return -1;
}

int EventListPanel::previousBefore(double seconds, double slack) const
{
    for (int i = int(m_events.size()) - 1; i >= 0; --i) {
        // Searched from the end for the latest match. At 10.5 with a slack of 1, an event at 10 is
        // not before 9.5, so an earlier one is returned.
        if (m_events[i].time < seconds - slack)
            return i;
    }
    return -1;
}

void EventListPanel::activated(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const int i = item->data(0, indexRole).toInt();
    // Only the time is sent out; the highlight moves when the owner answers with setPosition().
    if (i >= 0 && i < m_events.size())
        emit jumpRequested(m_events[i].time);
}
