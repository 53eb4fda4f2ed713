#include "app/window/PlayerStatusBar.h"

#include "plot/TimeText.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QSet>
#include <QStatusBar>

#include <algorithm>

PlayerStatusBar::PlayerStatusBar(QStatusBar* bar)
    : QObject(bar)
    , m_bar(bar)
    , m_stateLabel(new QLabel(bar))
    , m_time(new QLabel(bar))
    , m_remaining(new QLabel(bar))
    , m_progress(new QProgressBar(bar))
{
    m_stateLabel->setObjectName(QStringLiteral("state"));
    m_time->setObjectName(QStringLiteral("time"));
    // A label's accessible name is its text, which is what a screen reader
    // should read ("Playing"); the description says what it is.
    m_stateLabel->setAccessibleDescription(tr("Player state"));
    m_time->setAccessibleDescription(tr("Play time and length"));
    m_stateLabel->setTextFormat(Qt::PlainText);
    m_time->setTextFormat(Qt::PlainText);
    m_progress->setAccessibleName(tr("Download"));
    setTimeText(QStringLiteral("0:00:00.000 / 0:00:00.000"));
    m_progress->setObjectName(QStringLiteral("download"));
    m_progress->setMaximumWidth(240);
    m_progress->setTextVisible(true);
    m_progress->hide();
    bar->addPermanentWidget(m_stateLabel);
    bar->addPermanentWidget(m_progress);
    bar->addPermanentWidget(m_time);
    m_remaining->setObjectName(QStringLiteral("remaining"));
    m_remaining->setAccessibleDescription(tr("Time left"));
    m_remaining->setTextFormat(Qt::PlainText);
    m_remaining->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for any time under ten hours: the bar is not laid out anew as it
    // counts down.
    m_remainingFit.minimumWidth = m_remaining->fontMetrics().horizontalAdvance(QStringLiteral("\u22120:00:00.000")) + 8;
    setFittedText(m_remaining, QString(), m_remainingFit);
    bar->addPermanentWidget(m_remaining);
    setState(State::Stopped);
}

bool PlayerStatusBar::isTransferState(const QString& status)
{
    static const QSet<QString> states {
        QStringLiteral("Starting download"), QStringLiteral("Unconnected"), QStringLiteral("HostLookup"),
        QStringLiteral("Connecting"),        QStringLiteral("Sending"),     QStringLiteral("Reading"),
        QStringLiteral("Connected"),         QStringLiteral("Closing"),     QStringLiteral("Waiting on retrieval"),
    };
    return states.contains(status);
}

QString PlayerStatusBar::stateText() const
{
    switch (m_state) {
    case State::Stopped: return tr("Stopped");
    case State::Buffering:
        return m_buffering >= 0 ? tr("Buffering %1%").arg(std::min(m_buffering, 100)) : tr("Buffering");
    case State::Playing: return tr("Playing");
    case State::Paused: return tr("Paused");
    case State::Waiting: return tr("Waiting for audio");
    case State::Failed: return tr("Failed");
    }
    return QString();
}

QString PlayerStatusBar::timeText() const
{
    return m_time->text();
}

void PlayerStatusBar::setTimeText(const QString& text)
{
    setFittedText(m_time, text, m_timeFit);
}

void PlayerStatusBar::setFittedText(QLabel* label, const QString& text, Fit& fit)
{
    // Twenty times a second while playing: a text that did not change is
    // not set again (the label would be laid out and painted anew).
    if (fit.measured && text == label->text() && label->font() == fit.font)
        return;
    label->setText(text);
    // A label of fixed size does not lay the status bar out anew when its
    // text changes. Its size is that of the text with every digit at its
    // widest, measured again only when the text's shape (its length, where
    // the digits are) changes.
    QString shape = text;
    for (QChar& c : shape) {
        if (c.isDigit())
            c = u'0';
    }
    if (fit.measured && shape == fit.shape && label->font() == fit.font)
        return;
    fit.measured = true;
    fit.shape = shape;
    fit.font = label->font();
    const QFontMetrics fm(fit.font);
    QChar digit = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d) {
        if (fm.horizontalAdvance(QChar(d)) > fm.horizontalAdvance(digit))
            digit = QChar(d);
    }
    shape.replace(u'0', digit);
    const QMargins margins = label->contentsMargins();
    const int width = fm.horizontalAdvance(shape) + margins.left() + margins.right() + 2 * label->margin() + 2;
    label->setFixedSize(std::max(width, fit.minimumWidth), label->sizeHint().height());
}

void PlayerStatusBar::setState(State state)
{
    const bool changed = state != m_state;
    m_state = state;
    m_stateLabel->setText(stateText());
    if (changed)
        emit stateChanged(state);
}

void PlayerStatusBar::showMessage(const QString& text)
{
    m_message = text;
    m_bar->showMessage(text);
}

void PlayerStatusBar::notify(const QString& text)
{
    m_bar->showMessage(text, NoteMs);
}

void PlayerStatusBar::startItem()
{
    m_buffering = -1;
    m_eta.reset();
    if (m_state == State::Failed)
        setState(State::Stopped);
    m_bar->clearMessage();
    m_message.clear();
}

void PlayerStatusBar::setFailure(const QString& reason)
{
    m_progress->hide();
    showMessage(reason);
    setState(State::Failed);
}

void PlayerStatusBar::playing()
{
    m_buffering = -1;
    setState(State::Playing);
}

void PlayerStatusBar::paused()
{
    setState(State::Paused);
}

void PlayerStatusBar::stopped()
{
    setState(State::Stopped);
}

void PlayerStatusBar::nowPlaying(const QString& item)
{
    if (item.isEmpty() && m_state != State::Failed)
        setState(State::Stopped);
}

void PlayerStatusBar::showPlayTime(const QString& now, const QString& total)
{
    setTimeText(QStringLiteral("%1 / %2").arg(now, total));
    const double n = ControlClient::secondsOf(now), t = ControlClient::secondsOf(total);
    setFittedText(m_remaining, n >= 0 && t > 0 ? QStringLiteral("\u2212") + TimeText::clock(std::max(t - n, 0.0), 3) : QString(),
                  m_remainingFit);
}

QString PlayerStatusBar::remainingText() const
{
    return m_remaining->text();
}

void PlayerStatusBar::status(const QString& text)
{
    if (text == u"init")
        return;
    // A connection state is over by the time it could be read.
    if (!isTransferState(text))
        showMessage(text);
}

void PlayerStatusBar::downloading(ControlClient::DownloadStatus status, int percent)
{
    using Status = ControlClient::DownloadStatus;
    if (status == Status::Complete) {
        m_progress->hide();
        m_buffering = -1;
        if (m_state == State::Buffering)
            setState(State::Stopped);
        else
            m_stateLabel->setText(stateText());
        return;
    }
    // The bar is the transfer's; how much of the audio needed to start is
    // there rides along in the state, rather than making the bar jump.
    if (status == Status::Buffering) {
        m_buffering = percent;
        if (m_state == State::Stopped || m_state == State::Buffering)
            setState(State::Buffering);
        else if (m_state == State::Paused || m_state == State::Waiting)
            // Paused by the player itself, at the end of what has arrived.
            setState(State::Waiting);
    } else if (status == Status::Streaming) {
        m_progress->setRange(0, 0); // no size known: a busy bar
    } else {
        m_progress->setRange(0, 100);
        m_progress->setValue(std::clamp(percent, 0, 100));
        if (!m_clock.isValid())
            m_clock.start();
        m_eta.add(std::clamp(percent, 0, 100), m_clock.elapsed());
    }
    if (m_state == State::Stopped && status != Status::Buffering)
        setState(State::Buffering);
    m_stateLabel->setText(stateText());
    updateProgressText();
    m_progress->show();
}

void PlayerStatusBar::updateProgressText()
{
    const bool streaming = m_progress->maximum() == 0;
    QString text = streaming ? tr("Streaming") : tr("Downloading %p%");
    const double left = streaming || !m_clock.isValid() ? -1 : m_eta.secondsLeft(m_clock.elapsed());
    if (left >= 1) {
        // Whole seconds, as a clock reads: "0:45", "1:02:03".
        const qint64 s = qint64(left + 0.5);
        const QString clock = s >= 3600 ? QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'))
                                        : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
        text += tr(", %1 left").arg(clock);
    }
    if (m_state == State::Buffering && m_buffering >= 0)
        text += tr(", buffering %1%").arg(std::min(m_buffering, 100));
    m_progress->setFormat(text);
}
