#include "app/window/ResumePositions.h"

#include "app/host/ControlClient.h"

#include <QCryptographicHash>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int offerMs = 10000;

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
    m_offer->setFlat(true);
    m_offer->hide();
    bar->addPermanentWidget(m_offer);
    connect(m_offer, &QPushButton::clicked, this, [this] {
        m_offer->hide();
        m_control.seek(int(m_offered));
    });
    connect(&m_control, &ControlClient::playTime, this, [this](double now, double total) {
        // A time that does not read counts as 0.
        m_position = std::max(now, 0.0);
        m_length = std::max(total, 0.0);
    });
    connect(&m_control, &ControlClient::nowPlaying, this, &ResumePositions::onNowPlaying);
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

void ResumePositions::onNowPlaying(const QString& url)
{
    if (url == m_url || url.isEmpty())
        return;
    save();
    m_url = url;
    m_position = m_length = 0.0;
    offerFor(url);
}

void ResumePositions::offerFor(const QString& url)
{
    m_offered = stored(url);
    if (m_offered < MarginSeconds) {
        m_offer->hide();
        return;
    }
    m_offer->setText(tr("Resume at %1").arg(clock(m_offered)));
    m_offer->setToolTip(tr("Go on where this recording was left"));
    m_offer->show();
    QTimer::singleShot(offerMs, m_offer, &QWidget::hide);
}
