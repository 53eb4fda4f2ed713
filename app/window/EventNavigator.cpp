#include "app/window/EventNavigator.h"

#include "app/host/ControlClient.h"
#include "app/window/EventListPanel.h"
#include "app/window/EventScan.h"
#include "app/window/KeyMap.h"
#include "app/window/PlainText.h"
#include "plot/TimeText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cmath>

EventNavigator::EventNavigator(QWidget* window, ControlClient& control, Seek seek)
    : QObject(window)
    , m_window(window)
    , m_control(control)
    , m_seek(std::move(seek))
{
    m_panel = new EventListPanel(window);
    m_panel->setObjectName(QStringLiteral("eventPanel"));
    connect(m_panel, &EventListPanel::jumpRequested, this, &EventNavigator::jumpTo);
    m_scan = new EventScan(this);
    connect(m_scan, &EventScan::finished, this, [this](const QString& url, const QList<EventData>& events) {
        if (url != m_url)
            return;
        // Events heard from the control meanwhile are among these.
        m_panel->setEvents(events);
        m_panel->setPosition(m_position);
    });
    m_status = new QLabel(window);
    m_status->setObjectName(QStringLiteral("currentEvent"));
    // An event's text is the recording's, shown as it is.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAccessibleDescription(tr("Current event"));

    connect(makeAction(u"nextEvent"), &QAction::triggered, this, &EventNavigator::nextEvent);
    connect(makeAction(u"previousEvent"), &QAction::triggered, this, &EventNavigator::previousEvent);
    connect(makeAction(u"copyPosition"), &QAction::triggered, this, &EventNavigator::copyPosition);

    connect(&control, &ControlClient::nowPlaying, this, &EventNavigator::onNowPlaying);
    connect(&control, &ControlClient::downloading, this, &EventNavigator::onDownloading);
    connect(&control, &ControlClient::playing, this, [this] { setPlaying(true); });
    connect(&control, &ControlClient::paused, this, [this] { setPlaying(false); });
    connect(&control, &ControlClient::stopped, this, [this] { setPlaying(false); });
    connect(&control, &ControlClient::playTime, this, &EventNavigator::onPlayTime);
    connect(&control, &ControlClient::nextEvent, this, &EventNavigator::onNextEvent);
}

EventNavigator::~EventNavigator() = default;

QAction* EventNavigator::makeAction(QAnyStringView name)
{
    QAction* a = KeyMap::makeAction(m_window, name);
    m_actions.append(a);
    return a;
}

QList<QAction*> EventNavigator::actions() const
{
    return m_actions;
}

void EventNavigator::onNowPlaying(const QString& url)
{
    m_playing = !url.isEmpty();
    if (m_playing && url != m_url) {
        m_url = url;
        m_stepped = -1;
        m_panel->clear();
        // Read apart (a second transfer) only where the control cannot
        // give its own list.
        if (!refreshEvents())
            m_scan->start(url);
    }
    showCurrent();
}

void EventNavigator::showItem(const QString& url, const QString& failure)
{
    if (url != m_url) {
        m_url = url;
        m_stepped = -1;
        m_panel->clear();
        // Events come from the event loop: the control may be on another
        // item by now, and its events are not this one's.
        if (!url.isEmpty() && failure.isEmpty() && m_control.currentItem() == url && !refreshEvents())
            m_scan->start(url);
    }
    m_panel->setNote(failure);
    showCurrent();
}

void EventNavigator::onDownloading(const QString& item)
{
    // Each block decoded may have brought events.
    if (!m_url.isEmpty() && item == m_url && refreshEvents())
        m_panel->setPosition(highlightAt());
}

void EventNavigator::setPlaying(bool playing)
{
    m_playing = playing;
    showCurrent();
}

void EventNavigator::onPlayTime(double now, double total)
{
    if (now >= 0)
        m_position = now;
    if (total >= 0)
        m_length = total;
    m_panel->setPosition(highlightAt());
    showCurrent();
}

void EventNavigator::onNextEvent(double seconds, const QString& text)
{
    // Keeps the list whole where the recording could not be read for it.
    m_panel->addEvent(seconds, text);
    m_panel->setPosition(highlightAt());
    showCurrent();
}

bool EventNavigator::refreshEvents()
{
    QList<EventData> events;
    if (!m_control.inProcess().statusEvents(&events))
        return false;
    if (events.size() > m_panel->events().size())
        m_panel->setEvents(events);
    return true;
}

double EventNavigator::highlightAt() const
{
    // Between the second a step landed on and its event, the event stepped
    // to is the one meant.
    if (m_stepped >= 0 && m_stepped < m_panel->events().size()) {
        const double t = m_panel->events()[m_stepped].time;
        if (m_position >= m_steppedAt && m_position < t)
            return t;
    }
    return m_position;
}

void EventNavigator::showCurrent()
{
    const EventData* e = m_playing ? m_panel->currentEvent() : nullptr;
    // Asked on every play time; the text is made only when the event changed.
    if (bool(e) == m_shownEvent.has_value() && (!e || (e->time == m_shownEvent->time && e->text == m_shownEvent->text)))
        return;
    m_shownEvent = e ? std::optional<EventData>(*e) : std::nullopt;
    if (!e) {
        m_status->clear();
        m_status->setToolTip(QString());
        m_status->setAccessibleName(QString());
        return;
    }
    const QString text = QString(e->text).replace(u'\n', QStringLiteral(" / "));
    const QString at = QStringLiteral(" @ ") + TimeText::eventTime(e->time);
    // A long event text is cut short here, so that it cannot widen the
    // status bar and with it the window; the whole of it is in the tooltip
    // and read out.
    m_status->setText(m_status->fontMetrics().elidedText(text, Qt::ElideRight, MaxEventTextWidth) + at);
    m_status->setToolTip(PlainText::toolTip(text + at));
    m_status->setAccessibleName(text + at);
}

void EventNavigator::jumpTo(double seconds)
{
    const int ms = int(std::llround(std::clamp(seconds, 0.0, 2e6) * 1000));
    const double landed = m_seek(ms);
    // Where the control now stands; its playTime saying so may come later
    // (a host hears the control's events queued), and a key pressed before
    // then goes on from here.
    m_position = m_length > 0 ? std::min(landed, m_length) : landed;
    m_panel->setPosition(highlightAt());
}

void EventNavigator::jumpToEvent(int index)
{
    if (index < 0 || index >= m_panel->events().size())
        return;
    const double t = m_panel->events()[index].time;
    const double lead = std::max(t - LeadInSeconds, 0.0);
    m_stepped = index;
    // At the latest the whole second before the lead-in's start.
    m_steppedAt = std::floor(lead);
    jumpTo(lead);
}

void EventNavigator::nextEvent()
{
    const bool fromStep = m_stepped >= 0 && std::abs(m_position - m_steppedAt) < 1.5;
    jumpToEvent(fromStep ? m_stepped + 1 : m_panel->nextAfter(m_position, 0.0));
}

void EventNavigator::previousEvent()
{
    const bool fromStep = m_stepped >= 0 && std::abs(m_position - m_steppedAt) < 1.5;
    // A second into an event, the previous one is the one before it.
    jumpToEvent(fromStep ? m_stepped - 1 : m_panel->previousBefore(m_position, 1.0));
}

QString EventNavigator::copyPosition()
{
    const QString text = TimeText::clock(m_position, 3);
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(text);
    emit positionCopied(text);
    return text;
}
