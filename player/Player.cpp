/*
 * Keeps the playlist and ties its current item to a download, a recording and the plots drawn of
 * it. The goto methods change items through playItem(), which stops playback, lets go of the old
 * item's download, sound, plots and recording in that order, and then downloads the new item
 * unless it is complete. m_currentEntry and m_downloadEntry are iterators into the playlist, so
 * both must be moved off an item before it is erased. Signals run host code that may call back or
 * delete the player; playItem() and hoverMarkerAt() therefore check a QPointer before they go on.
 */
#include "Player.h"

#include "DownloadManager.h"
#include "ItemDownload.h"
#include "PlayerDataDelegate.h"

#include "audio/WavDevice.h"
#include "plot/EventPlot.h"
#include "plot/RecordingView.h"
#include "plot/VBarGraphCursor.h"

#include <QDir>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
// One past the largest 16-bit sample, so the window from minus to plus this holds every one.
constexpr double fullRange = 32768.0;
} // namespace

const char* playbackStateName(PlaybackState state)
{
    switch (state) {
    case PlaybackState::Idle: return "Idle";
    case PlaybackState::Buffering: return "Buffering";
    case PlaybackState::Playing: return "Playing";
    case PlaybackState::Paused: return "Paused";
    case PlaybackState::Stalled: return "Stalled";
    }
    return "?";
}

// end() stands for no item. add() appends without renewing these iterators, so the playlist's type
// must keep them valid, end() included, when items are added.
Player::Player(QWidget* parent, Qt::WindowFlags f)
    : Graph(parent, f)
    , m_currentEntry(m_playlist.end())
    , m_downloadEntry(m_playlist.end())
    , m_cacheDir(QDir::home().path() + QStringLiteral("/reccache"))
{
    // Without tracking, Qt sends move events only while a button is down, and markers would not
    // react to hovering.
    setAttribute(Qt::WA_MouseTracking);

    setFromRange(-fullRange);
    setFromDomain(0.0);
    setToRange(fullRange);
    setToDomain(10.0);
    setDomainLabel(QStringLiteral("Time"));
    setRangeLabel(QStringLiteral("Amplitude"));
    setTitle(QStringLiteral("Linear plot"));
    setMinDomain(0.0);
    setDrawFlags(DrawAxis | DrawCursor | DrawScrollBar);
    setTimeAxis(true);
    setControlFlags(ControlZoom);
    m_playCursor = std::make_unique<VBarGraphCursor>(0.0);
    setGraphCursor(m_playCursor.get());

    m_wavDevice = new WavDevice(this);

    connect(m_wavDevice, &WavDevice::positionChanged, this, &Player::positionReported);
    connect(this, &Graph::clicked, this, &Player::timeClicked);
    connect(this, &Graph::scrollReleased, this, &Player::timeClicked);

    resize(450, 45);

    // Nobody can listen to a constructor: a host connects right after it.
    QMetaObject::invokeMethod(this, [this] { emit status(QStringLiteral("init")); }, Qt::QueuedConnection);
}

Player::~Player()
{
    internalStop();
    for (Entry e = m_playlist.begin(); e != m_playlist.end(); ++e)
        releaseDownload(e);
    releaseDelegate();
    if (m_recording)
        m_recording->setObserver(nullptr);
    // m_playCursor dies before the Graph base, which must not be left pointing at it.
    setGraphCursor(nullptr);
}

// Playlist positions

Player::Entry Player::nextEntry(Entry e)
{
    // Walks a ring with end() as one stop: after the last item comes end(), and after end() the
    // first.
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

double Player::decodedLength() const
{
    return m_recording ? m_recording->duration() : 0.0;
}

bool Player::hasAudio() const
{
    return m_recording && m_recording->legCount() > 0;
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

bool Player::isActive() const
{
    return m_state == PlaybackState::Playing || m_state == PlaybackState::Paused || m_state == PlaybackState::Stalled;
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
    // A leg already shown takes the colour too: a host that follows the
    // desktop's palette changes it while a call is on screen.
    if (Plot* call = findPlot(Recording::legName(0))) {
        QColor colour;
        colour.setNamedColor(c);
        call->setColour(colour);
        update();
    }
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
    // A new setting may be refused anew, so the one-time mark is cleared first.
    m_cacheRefusalTold = false;
    if (cacheRefused())
        tellCacheRefused();
}

void Player::setCacheDir(const QString& d)
{
    m_cacheDir = d;
    m_cacheRefusalTold = false;
    if (cacheRefused())
        tellCacheRefused();
}

bool Player::cacheRefused() const
{
    return m_useCache && downloadCacheDir().isEmpty();
}

void Player::tellCacheRefused()
{
    m_cacheRefusalTold = true;
    emit status(QStringLiteral("Not caching: %1 is outside the allowed cache directories").arg(m_cacheDir));
}

// Views

void Player::Views::legAdded(int index)
{
    QColor colour;
    colour.setNamedColor(m_player->wavformColor());
    RecordingView::addLeg(*m_player, m_player->m_recording, index, colour);
}

void Player::Views::eventStreamAdded()
{
    RecordingView::addEvents(*m_player, m_player->m_recording);
}

void Player::Views::warningAdded(const QString& text)
{
    emit m_player->status(text);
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
    // Taken out of the item first, so that whatever detach() sets off already finds it without a
    // download.
    std::shared_ptr<ItemDownload> download = std::move(entry->download);
    download->detach(this);
    // Freed here unless a reader still on the stack holds it.
}

void Player::discardCurrentDownload()
{
    if (m_currentEntry == m_playlist.end())
        return;
    releaseDownload(m_currentEntry);
    // playItem() downloads only items below 100, so zero makes a return to this item fetch it
    // again.
    m_currentEntry->percent = 0;
    // The sound stream must not outlive what it plays in this player.
    releaseDelegate();
    clearListeningRange();
    clearPlots();
    // What was drawn of the item goes from the screen too, overview
    // included.
    setOverviewDirty();
    update();
    // The recording may have other owners and must not go on calling this player.
    if (m_recording)
        m_recording->setObserver(nullptr);
    m_recording.reset();
    m_passedEvent = -1;
    // Said while leaving the item would run a host's handler in the middle
    // of the switch; the marker simply is no longer there.
    m_hoveredEvent = -1;
    m_position = 0;
    m_playCursor->setPosition(0.0);
}

void Player::eraseEntry(Entry entry)
{
    releaseDownload(entry);
    if (m_currentEntry == entry)
        m_currentEntry = m_playlist.end();
    // Still needed after releaseDownload(), which returns early for an item that has no download.
    if (m_downloadEntry == entry)
        m_downloadEntry = m_playlist.end();
    m_playlist.erase(entry);
}

void Player::resetVerticalWindow()
{
    setFromRange(-fullRange);
    // Despite the method's name this resets the time axis's limit too, to the current zoom width.
    setMaxDomain(m_zoomWidth);
}

void Player::playItem(Entry entry)
{
    if (entry == m_currentEntry && isActive())
        return;
    internalStop();
    resetVerticalWindow();

    if (m_currentEntry != m_playlist.end()) {
        Entry left = m_currentEntry;
        // Remembered now because discardCurrentDownload() drops the recording.
        const bool shown = m_recording != nullptr;
        discardCurrentDownload();
        if (left->removeWhenLeft && left != entry)
            eraseEntry(left);
        if (shown) {
            // The time shown was the item left.
            QPointer<Player> alive(this);
            // The host's handler may delete the player, hence the check before any member is
            // touched again.
            reportPlayTime();
            if (!alive)
                return;
        }
    }
    // end() asks for the first item; with an empty playlist begin() is end() too, and no item
    // becomes current.
    if (entry == m_playlist.end())
        entry = m_playlist.begin();
    m_currentEntry = entry;
    if (entry != m_playlist.end() && entry->percent < 100)
        download(entry);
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
        // Erased before the report, so a handler that looks at the playlist no longer finds the
        // item.
        eraseEntry(entry);
        reportPlayTime();
        return;
    }
    eraseEntry(entry);
}

void Player::clear()
{
    internalStop();
    // Nothing of an earlier playFor or seek waits for the next item.
    m_playMode = QStringLiteral("NormalMode");
    m_stopAt = 0;
    m_pendingSeek = 0;
    m_pendingSeekMs = 0;
    m_scanFailures = 0;
    discardCurrentDownload();
    while (!m_playlist.empty())
        eraseEntry(m_playlist.begin());
    m_currentEntry = m_downloadEntry = m_playlist.end();
    playItem(m_playlist.end());
    reportPlayTime();
}

void Player::gotoNext()
{
    playItem(nextEntry(m_currentEntry));
}

void Player::gotoPrevious()
{
    // previousEntry() of the first item is end(), which playItem() would turn back into the first,
    // so the step to the last item is made here.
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
    // With three items, 2 selects the third; 3 or a negative index ends at end(), so playItem()
    // selects the first.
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

QString Player::failure() const
{
    return m_currentEntry == m_playlist.end() ? QString() : m_currentEntry->failure;
}

void Player::gotoNextEvent()
{
    if (!m_recording)
        return;
    const double now = position() / 1000.0;
    for (const EventData& e : m_recording->events().events()) {
        // Seeking rounds to whole milliseconds: an event at 1.2344 s is reached at 1.234. Without
        // the half millisecond it would count as ahead again and the next call would not get past
        // it.
        if (e.time > now + 0.0005) {
            seekMilliseconds(int(std::llround(e.time * 1000)));
            return;
        }
    }
}

void Player::gotoPreviousEvent()
{
    if (!m_recording)
        return;
    const double now = position() / 1000.0;
    const QList<EventData>& events = m_recording->events().events();
    for (auto e = events.crbegin(); e != events.crend(); ++e) {
        // The half second lets repeated calls step back while playing. With events at 10 and 12 s,
        // a call at 12.3 goes to 10, and one at 12.6 goes to 12.
        if (e->time < now - 0.5) {
            seekMilliseconds(int(std::llround(e->time * 1000)));
            return;
        }
    }
}

QVariantList Player::statusEvents() const
{
    // Each event is a pair of time and text. The outer QVariant keeps it one element; appending
    // the bare list would splice its two values into the result.
    QVariantList out;
    if (m_recording)
        for (const EventData& e : m_recording->events().events())
            out.append(QVariant(QVariantList {e.time, e.text}));
    return out;
}

QString Player::failureOf(const QString& url) const
{
    for (const PlaylistItem& item : m_playlist)
        if (item.url == url)
            return item.failure;
    return QString();
}

// View

void Player::zoomAround(double width, double anchor)
{
    const double from = fromDomain();
    const double shown = toDomain() - from;
    m_zoomWidth = width;
    m_fitWhole = false;
    // Keeps the anchor at the same share of the view: for 0 to 10 with anchor 4 and width 5, the
    // share is 0.4 and the view becomes 2 to 7. An empty view has no share, so the middle is used.
    const double share = shown > 0 ? (anchor - from) / shown : 0.5;
    const double newFrom = anchor - share * width;
    setFromDomain(newFrom);
    setToDomain(newFrom + width);
    repaint();
}

// The keys zoom around the play cursor while it is in view, else around the
// middle of the view.
static double zoomAnchor(double from, double to, double cursor)
{
    return cursor >= from && cursor <= to ? cursor : (from + to) * 0.5;
}

void Player::zoomIn()
{
    zoomAround(m_zoomWidth * 0.5, zoomAnchor(fromDomain(), toDomain(), m_playCursor->position()));
}

void Player::zoomOut()
{
    double width = m_zoomWidth * 2;
    if (width > maxDomain())
        width = maxDomain();
    zoomAround(width, zoomAnchor(fromDomain(), toDomain(), m_playCursor->position()));
}

void Player::fitWholeCall()
{
    // Never zero wide, even before any audio is decoded.
    const double len = std::max(decodedLength(), 0.001);
    m_zoomWidth = len;
    m_fitWhole = true;
    setFromDomain(0.0);
    setToDomain(len);
    repaint();
}

// Markers under the pointer

void Player::mouseMoveEvent(QMouseEvent* e)
{
    Graph::mouseMoveEvent(e);
    hoverMarkerAt(e->position().toPoint());
}

void Player::leaveEvent(QEvent* e)
{
    Graph::leaveEvent(e);
    if (m_hoveredEvent >= 0) {
        m_hoveredEvent = -1;
        emit mouseOut();
    }
}

void Player::hoverMarkerAt(QPoint pos)
{
    auto* markers = dynamic_cast<EventPlot*>(findPlot(QStringLiteral("status")));
    qsizetype now = -1;
    if (markers && canvasRect().contains(pos)) {
        // Plot values are scaled and shifted, then mapped to the widget; the inverse leads from
        // the pointer back to time and plot value.
        const QTransform toPlot = (QTransform(1, 0, 0, markers->scale(), 0, markers->offset()) * worldToWidget()).inverted();
        const QPointF p = toPlot.map(QPointF(pos));
        // The time one pixel spans, making the hit area four pixels to either side whatever the
        // zoom.
        const double dx = std::fabs(toPlot.map(QPointF(1, 0)).x() - toPlot.map(QPointF(0, 0)).x());
        if (markers->hitTest(QRectF(p.x() - 4 * dx, p.y(), 8 * dx, 1), nullptr))
            now = markers->hoverIndex();
    }
    if (now == m_hoveredEvent)
        return;
    QPointer<Player> alive(this);
    if (m_hoveredEvent >= 0) {
        // Cleared before the signal, so a handler that comes back here does not send mouseOut
        // twice.
        m_hoveredEvent = -1;
        emit mouseOut();
        if (!alive)
            return;
    }
    // Checked again because the handler may have changed the item, and with it the events.
    if (now >= 0 && m_recording && now < m_recording->events().size()) {
        m_hoveredEvent = now;
        emit mouseOver(m_recording->events().at(now).text);
    }
}

void Player::wheelEvent(QWheelEvent* e)
{
    if ((e->modifiers() & Qt::ShiftModifier) || !(controlFlags() & ControlZoom)) {
        Graph::wheelEvent(e);
        return;
    }
    int delta = e->angleDelta().y();
    if (delta == 0)
        delta = e->angleDelta().x();
    if (delta == 0)
        return;
    const double anchor = widgetToWorld(e->position()).x();
    const double shown = toDomain() - fromDomain();
    // A fifth per notch of 120, finer wheels in proportion.
    double width = shown * std::pow(0.8, delta / 120.0);
    // From a view of 10 s, a delta of 120 gives 8 s and -120 gives 12.5 s. The upper limit is
    // lifted to 0.001 because std::clamp needs it no lower than the floor.
    width = std::clamp(width, 0.001, std::max(maxDomain(), 0.001));
    if (std::isfinite(anchor))
        zoomAround(width, anchor);
    e->accept();
}
