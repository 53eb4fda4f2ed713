#include "app/window/ResumePositions.h"

#include "app/host/ControlClient.h"

#include <QCryptographicHash>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>

#include <algorithm>
#include <cmath>

namespace {

// A settings key per URL: URLs hold characters QSettings treats as paths.
QString key(const QString& url)
{
    return QStringLiteral("positions/")
        + QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString clock(double s)
{
    const int t = int(s);
    return QStringLiteral("%1:%2:%3").arg(t / 3600).arg(t / 60 % 60, 2, 10, QLatin1Char('0')).arg(t % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

ResumePositions::ResumePositions(ControlClient& control, QStatusBar* bar, QObject* parent)
    : QObject(parent)
    , m_control(control)
{
    m_offer = new QPushButton(bar);
    m_offer->setObjectName(QStringLiteral("resume"));
    m_offer->setFocusPolicy(Qt::TabFocus);
    m_offer->hide();
    bar->addPermanentWidget(m_offer);
    connect(m_offer, &QPushButton::clicked, this, &ResumePositions::resume);
    connect(&m_control, &ControlClient::playTime, this, &ResumePositions::onPlayTime);
    connect(&m_control, &ControlClient::nowPlaying, this, &ResumePositions::follow);
    // The control starts fetching the next item before it plays it, or
    // fails it: the item before is left then.
    connect(&m_control, &ControlClient::downloading, this, [this](const QString& item) { follow(item); });
}

ResumePositions::~ResumePositions()
{
    save();
}

double ResumePositions::stored(const QString& url)
{
    return QSettings().value(key(url), 0.0).toDouble();
}

void ResumePositions::save()
{
    if (m_url.isEmpty())
        return;
    QSettings settings;
    // Played to the end, or hardly begun: next time starts at the start.
    if (m_position < MarginSeconds || (m_length > 0 && m_position > m_length - MarginSeconds))
        settings.remove(key(m_url));
    else
        settings.setValue(key(m_url), m_position);
}

bool ResumePositions::resume()
{
    if (m_offer->isHidden())
        return false;
    m_offer->hide();
    const int ms = int(std::llround(m_offered * 1000));
    if (!m_control.inProcess().seekMilliseconds(ms))
        m_control.seek(ms / 1000);
    return true;
}

void ResumePositions::onPlayTime(double now, double total)
{
    if (total > 0)
        m_length = total;
    // A stop reports 0:00 on the way to the next item or after S: where the
    // reviewer was is what is worth keeping.
    if (now <= 0)
        return;
    // Moved on: by a jump, or played up to the place offered.
    if (!m_offer->isHidden() && (std::abs(now - m_position) > 1.5 || now >= m_offered))
        m_offer->hide();
    m_position = now;
}

void ResumePositions::follow(const QString& url)
{
    if (url == m_url)
        return;
    save();
    m_url = url;
    m_position = m_length = 0.0;
    offerFor(url);
}

void ResumePositions::offerFor(const QString& url)
{
    m_offered = url.isEmpty() ? 0.0 : stored(url);
    if (m_offered < MarginSeconds) {
        m_offer->hide();
        return;
    }
    m_offer->setText(tr("Resume at %1").arg(clock(m_offered)));
    m_offer->setToolTip(tr("Go on where this recording was left (Ctrl+R)"));
    m_offer->setAccessibleDescription(m_offer->toolTip());
    m_offer->show();
}
