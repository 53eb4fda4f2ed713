#include "Player.h"

#include "ItemDownload.h"
#include "PlayerDataDelegate.h"

#include "audio/WavDevice.h"
#include "plot/EventPlot.h"
#include "plot/LinearPlot.h"
#include "plot/VBarGraphCursor.h"

#include <QDir>

namespace {
constexpr double fullRange = 32768.0;
constexpr double eventBand = 13107.0;
constexpr double eventGap = 1000.0;
} // namespace

Player::Player(QWidget* parent, Qt::WindowFlags f)
    : Graph(parent, f)
    , m_currentEntry(m_playlist.end())
    , m_downloadEntry(m_playlist.end())
    , m_cacheDir(QDir::home().path() + QStringLiteral("/reccache"))
    , m_downloadManager(this)
{
    setAttribute(Qt::WA_MouseTracking);

    m_fromRange = -fullRange;
    m_fromDomain = 0.0;
    m_toRange = fullRange;
    m_toDomain = 10.0;
    setDomainLabel(QStringLiteral("Time"));
    setRangeLabel(QStringLiteral("Amplitude"));
    setTitle(QStringLiteral("Linear plot"));
    setMinDomain(0.0);
    setDrawFlags(DrawAxis | DrawCursor | DrawScrollBar);
    setControlFlags(ControlZoom);
    m_playCursor = std::make_unique<VBarGraphCursor>(0.0);
    setGraphCursor(m_playCursor.get());

    m_wavDevice = new WavDevice(this);

    // The cloned form of updateCursor(int, bool): no jump.
    connect(m_wavDevice, SIGNAL(positionChanged(int)), this, SLOT(updateCursor(int)));
    connect(this, &Graph::clicked, this, &Player::timeClicked);
    connect(this, &Graph::scrollReleased, this, &Player::timeClicked);

    resize(450, 45);

    emit status(QStringLiteral("init"));
}

Player::~Player()
{
    internalStop();
    for (Entry e = m_playlist.begin(); e != m_playlist.end(); ++e)
        releaseDownload(e);
    releaseDelegate();
    setGraphCursor(nullptr);
}

void Player::mouseMoveEvent(QMouseEvent* e)
{
    Graph::mouseMoveEvent(e);
}

// Playlist positions

Player::Entry Player::nextEntry(Entry e)
{
    return e == m_playlist.end() ? m_playlist.begin() : std::next(e);
}

Player::Entry Player::previousEntry(Entry e)
{
    return e == m_playlist.begin() ? m_playlist.end() : std::prev(e);
}

Player::Entry Player::findEntry(const QString& url)
{
    for (Entry e = m_playlist.begin(); e != m_playlist.end(); ++e)
        if (e->url == url)
            return e;
    return m_playlist.end();
}

LinearPlot* Player::callPlot(const QString& name) const
{
    return dynamic_cast<LinearPlot*>(findPlot(name));
}

PlayerDataDelegate* Player::delegate() const
{
    return static_cast<PlayerDataDelegate*>(m_wavDevice->delegate);
}

QStringList Player::playlistUrls() const
{
    QStringList urls;
    for (const PlaylistItem& item : m_playlist)
        urls << item.url;
    return urls;
}

QString Player::downloadingItem() const
{
    return m_downloadEntry == m_playlist.end() ? QString() : m_downloadEntry->url;
}

// Properties

int Player::minlength() const
{
    return requiredLength();
}

QString Player::currentItem() const
{
    return m_currentEntry == m_playlist.end() ? QString() : m_currentEntry->url;
}

QString Player::currentCdr() const
{
    return m_currentEntry == m_playlist.end() ? QString() : m_currentEntry->cdr;
}

void Player::setWavformColor(const QString& c)
{
    m_wavformColor = c;
}

void Player::setDebugFilter(bool d)
{
    m_debugFilter = d;
}

void Player::setMinPlayLength(int l)
{
    m_minPlayLength = l;
}

void Player::setUseCache(bool c)
{
    m_useCache = c;
}

void Player::setCacheDir(const QString& d)
{
    m_cacheDir = d;
}

// Items and downloads

void Player::releaseDownload(Entry entry)
{
    if (entry == m_playlist.end() || !entry->download)
        return;
    if (m_downloadEntry == entry) {
        // Its completion will never reach us now: it counts as arrived.
        m_downloadEntry = m_playlist.end();
        m_cancelled = false;
    }
    std::shared_ptr<ItemDownload> download = std::move(entry->download);
    download->detach(this);
    // Freed here unless a reader still on the stack holds it.
}

void Player::discardCurrentDownload()
{
    if (m_currentEntry == m_playlist.end())
        return;
    releaseDownload(m_currentEntry);
    m_currentEntry->percent = 0;
    clearPlots();
}

void Player::eraseEntry(Entry entry)
{
    releaseDownload(entry);
    if (m_currentEntry == entry)
        m_currentEntry = m_playlist.end();
    if (m_downloadEntry == entry)
        m_downloadEntry = m_playlist.end();
    m_playlist.erase(entry);
}

void Player::resetVerticalWindow()
{
    m_fromRange = -fullRange;
    setMaxDomain(m_zoomWidth);
}

void Player::playItem(Entry entry)
{
    if (entry == m_currentEntry && m_active)
        return;
    internalStop();
    resetVerticalWindow();

    if (m_currentEntry != m_playlist.end()) {
        Entry left = m_currentEntry;
        discardCurrentDownload();
        if (left->removeWhenLeft && left != entry)
            eraseEntry(left);
    }
    if (entry == m_playlist.end())
        entry = m_playlist.begin();
    m_currentEntry = entry;
    if (entry != m_playlist.end() && entry->percent < 100)
        download(entry);
    // Nothing after download(): a local file was read inside it.
}

void Player::add(const QString& s)
{
    if (findEntry(s) != m_playlist.end())
        return;
    const bool wasEmpty = m_playlist.empty();
    m_playlist.emplace_back(s);
    if (wasEmpty)
        playItem(m_playlist.begin());
}

void Player::remove(const QString& s)
{
    Entry entry = findEntry(s);
    if (entry == m_playlist.end())
        return;
    if (entry == m_downloadEntry)
        cancelDownload();
    if (entry == m_currentEntry) {
        stop();
        discardCurrentDownload();
        resetVerticalWindow();
        update();
    }
    eraseEntry(entry);
}

void Player::clear()
{
    internalStop();
    m_playMode = QStringLiteral("NormalMode");
    discardCurrentDownload();
    while (!m_playlist.empty())
        eraseEntry(m_playlist.begin());
    m_currentEntry = m_downloadEntry = m_playlist.end();
    playItem(m_playlist.end());
}

void Player::gotoNext()
{
    playItem(nextEntry(m_currentEntry));
}

void Player::gotoPrevious()
{
    if (m_currentEntry == m_playlist.begin())
        playItem(m_playlist.empty() ? m_playlist.end() : std::prev(m_playlist.end()));
    else
        playItem(previousEntry(m_currentEntry));
}

void Player::gotoIndex(int n)
{
    Entry e = m_playlist.begin();
    if (n < 0)
        e = m_playlist.end();
    for (int i = 0; i < n && e != m_playlist.end(); ++i)
        ++e;
    playItem(e);
}

void Player::gotoItem(const QString& s)
{
    Entry e = findEntry(s);
    if (e != m_playlist.end())
        playItem(e);
}

// View

EventPlot* Player::addEventPlot(const QString& name)
{
    const double b = m_fromRange;
    auto* plot = new EventPlot(b + eventGap, eventBand, name, Qt::red);
    addPlot(plot);
    m_fromRange = b - eventBand - eventGap;
    return plot;
}

void Player::zoomIn()
{
    m_zoomWidth *= 0.5;
    m_toDomain = m_fromDomain + m_zoomWidth;
    repaint();
}

void Player::zoomOut()
{
    m_zoomWidth *= 2;
    if (m_zoomWidth > m_maxDomain)
        m_zoomWidth = m_maxDomain;
    m_toDomain = m_fromDomain + m_zoomWidth;
    repaint();
}
