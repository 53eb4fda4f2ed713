/*
 * Joins a waveform widget to the parts that load, play, draw and annotate recordings. A host call,
 * mouse event or device report typically opens an Outbox::Scope and passes the work to the
 * session, loader, view, sound output or annotations. These report back through Events, which
 * wraps the news in a closure and posts it to the outbox, from where the Qt signal is emitted. The
 * loader's current recording is the shared input for event steps, measures, notes and silence
 * skipping. The parts refer to each other, so the order in which they are built and destroyed
 * matters.
 */
#include "Player.h"

#include "CallShape.h"
#include "CallAnnotations.h"
#include "CallView.h"
#include "EventSteps.h"
#include "HostEvents.h"
#include "ItemLoader.h"
#include "Outbox.h"
#include "PlaybackSession.h"
#include "PlayerAccessible.h"
#include "SoundOutput.h"
#include "SpanSteps.h"
#include "WaveformAnnouncer.h"

#include "audio/WavDevice.h"
#include "plot/RecordingView.h"
#include "recording/CallMeasures.h"

#include <QAccessible>
#include <QDir>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWheelEvent>

#include <limits>

namespace {
// Half the height of the amplitude axis, which runs from -32768 to 32768. The span plots are given
// the same value as the axis, so a change here must reach both.
constexpr double fullRange = 32768.0;
} // namespace

// The host's events, posted to the outbox and emitted from there.
class Player::Events : public HostEvents {
public:
    // Runs while the Player is still being constructed, so it may only store the references and
    // must not call into the player.
    Events(Player& player, Outbox& outbox)
        : m_player(player)
        , m_outbox(outbox)
    {
    }
    void nowPlaying(const QString& item) override
    {
        // The closure runs later, so it captures the text by value; a captured reference to the
        // argument could dangle by then.
        post([=](Player& p) { emit p.nowPlaying(item); });
        announce();
    }
    // News of a transfer that was cancelled or left before it is delivered
    // is dropped, as the transfer says nothing more once cut off.
    void downloading(const QString& item, const QString& status, int percent) override
    {
        // The serial is read now and compared again on delivery. News posted under serial 7 is
        // emitted only if the loader still reports 7; if a new transfer has made it 8, the signal
        // is left out, though the announcer's refresh still runs.
        const quint64 transfer = m_player.m_loader->transferSerial();
        post([=](Player& p) {
            if (p.m_loader->transferSerial() == transfer)
                emit p.downloading(item, status, percent);
        });
        announce();
    }
    void status(const QString& text) override
    {
        post([=](Player& p) { emit p.status(text); });
        announce();
    }
    void stopped() override { post([](Player& p) { emit p.stopped(); }); }
    void paused() override { post([](Player& p) { emit p.paused(); }); }
    void playing() override { post([](Player& p) { emit p.playing(); }); }
    void playTime(const QString& now, const QString& total) override
    {
        post([=](Player& p) { emit p.playTime(now, total); });
        announce();
    }
    void nextEvent(const QString& time, const QString& text) override
    {
        post([=](Player& p) { emit p.nextEvent(time, text); });
    }
    void mouseOver(const QString& text) override { post([=](Player& p) { emit p.mouseOver(text); }); }
    void mouseOut() override { post([](Player& p) { emit p.mouseOut(); }); }
    void silenceSkipped(double from, double to) override
    {
        post([=](Player& p) { emit p.silenceSkipped(from, to); });
    }
    void noteAdded(int id) override { post([=](Player& p) { emit p.noteAdded(id); }); }
    void noteChanged(int id) override { post([=](Player& p) { emit p.noteChanged(id); }); }
    void noteRemoved(int id) override { post([=](Player& p) { emit p.noteRemoved(id); }); }
    void wordsRecognised() override { post([](Player& p) { emit p.wordsRecognised(); }); }

private:
    // The screen reader hears of a change after the host, when what it
    // reads back is the state the host was told of: the item, the
    // position, the events decoded so far.
    void announce()
    {
        post([](Player& p) { p.m_announcer->refresh(); });
    }

    template <class F>
    void post(F emitter)
    {
        // The pointer is copied into a local because naming m_player in the closure would capture
        // this Events object instead. As it stands the closure depends on the Player alone.
        Player* p = &m_player;
        m_outbox.post([p, emitter] { emitter(*p); });
    }

    Player& m_player;
    Outbox& m_outbox;
};

// Members are initialised in the order the class declares them, whatever the order of this list,
// so the declarations must keep it: the outbox before the events that post to it, the playlist,
// sound and view before the session, and the session before the loader. The lambdas that use
// m_loader and m_outbox only store this here and look the member up when they are called.
Player::Player(QWidget* parent, Qt::WindowFlags f)
    : Graph(parent, f)
    , m_outbox(std::make_unique<Outbox>(this))
    , m_events(std::make_unique<Events>(*this, *m_outbox))
    , m_playlist(std::make_unique<Playlist>())
    , m_sound(std::make_unique<SoundOutput>(this))
    , m_view(std::make_unique<CallView>(*this, *m_events,
                                        [this](int draw, int control) { storeFlags(draw, control); }))
    , m_session(std::make_unique<PlaybackSession>(*m_playlist, *m_sound, *m_view, *m_events))
    , m_loader(std::make_unique<ItemLoader>(this, *m_playlist, *m_session, *m_view, *m_sound, *m_events))
    , m_annotations(std::make_unique<CallAnnotations>(
          *m_events, *m_view, [this] { return m_loader->recording(); },
          [this](const std::function<void()>& step) {
              // Lets the annotations run a step with the outbox held open, just as it is for a
              // call made through one of the Player's own methods.
              const Outbox::Scope scope(*m_outbox);
              step();
          }))
    , m_announcer(std::make_unique<WaveformAnnouncer>(*this))
    , m_shape(std::make_unique<CallShape>([this] { measuresReady(); }))
{
    PlayerAccessible::install();
    // Tab and a click both reach the waveform, which is where the
    // reviewer's keys belong.
    setFocusPolicy(Qt::StrongFocus);

    // Nobody can listen to a constructor: a host connects right after it,
    // and hears this first whatever it calls meanwhile.
    m_events->status(QStringLiteral("init"));

    // The session and the loader need each other. The session is built first, without a loader,
    // and gets the pointer here before anything can be played.
    m_session->setLoader(m_loader.get());
    m_loader->cache().setCacheDir(QDir::home().path() + QStringLiteral("/reccache"));
    // The callback ignores its argument and asks for the directory on each call, so it follows a
    // later setCacheDir() instead of keeping the default set above.
    m_loader->cache().setConfinement([this](const QString&) { return downloadCacheDir(); });
    // The entry points for transfer news, given by position: progress, state text, waiting,
    // finished. They take the same steps as the public slots downloadStatus(), downloadState(),
    // downloadWaiting() and downloadComplete(), so a step added to one belongs in its twin too.
    m_loader->setEntry({
        [this](qint64 done, qint64 total) {
            Outbox::Scope scope(*m_outbox);
            m_loader->progress(done, total);
        },
        [this](const QString& text) {
            Outbox::Scope scope(*m_outbox);
            m_loader->stateText(text);
        },
        [this] {
            Outbox::Scope scope(*m_outbox);
            m_loader->waiting();
        },
        [this] {
            Outbox::Scope scope(*m_outbox);
            // The loader finishes first, and only then is its recording read for the shape to
            // follow. The other way round, the shape would be given whatever the loader held
            // before finishing.
            m_loader->finished();
            m_shape->follow(m_loader->recording());
        },
    });
    // The span is worked out each time it is asked for, because both the selection in the view and
    // the decoded length can change while an item plays.
    m_sound->setLoopSource([this] { return m_view->loopSpan(m_loader->decodedLength()); });

    // Without mouse tracking Qt sends move events only while a button is held, and
    // mouseMoveEvent() could not report what the pointer hovers over.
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

    // With the player as context object, the lambda runs in the player's thread and the connection
    // ends when either side is destroyed. It opens its own scope because a device report does not
    // come in through a Player method.
    connect(m_sound->device(), &WavDevice::positionChanged, this, [this](int ms) {
        Outbox::Scope scope(*m_outbox);
        m_session->positionReported(ms);
    });
    // Both signals lead to timeClicked(). It takes only the time, as Qt lets a slot accept fewer
    // arguments than its signal carries.
    connect(this, &Graph::clicked, this, &Player::timeClicked);
    connect(this, &Graph::scrollReleased, this, &Player::timeClicked);

    resize(450, 45);
}

// Takes the player apart in a fixed order: stop playback while every part still exists, let the
// loader release what it holds, drop the outbox, then delete the parts, those that refer to others
// first.
Player::~Player()
{
    {
        // The inner block ends the scope before the outbox is reset below; a scope that outlived
        // its outbox would refer to a deleted object.
        Outbox::Scope scope(*m_outbox);
        m_session->internalStop();
    }
    // A download's reader may be on the stack below a receiver that
    // deletes the player.
    m_loader->releaseAll();
    // Nothing is delivered any more: the receivers are being torn down.
    m_outbox.reset();
    // The annotations go first because they use the view and ask m_loader for the recording. The
    // loader refers to the session, sound and view, the session to the sound and view, and the
    // sound's loop source reads the view, which therefore goes last.
    m_annotations.reset();
    m_loader.reset();
    m_session.reset();
    m_sound.reset();
    m_view.reset();
    // Qt's accessibility cache forgets an interface when its object's
    // destroyed() fires, but a host may have cut every connection of the
    // player (disconnect()), that one included: the next widget at this
    // address would then read as this dead one.
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(this))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

// Properties

int Player::position() const { return m_session->position(); }
QString Player::wavformColor() const { return m_view->wavformColor(); }
bool Player::debugFilter() const { return m_loader->cache().debugFilter(); }
bool Player::useCache() const { return m_loader->cache().useCache(); }
QString Player::cacheDir() const { return m_loader->cache().cacheDir(); }
QString Player::downloadCacheDir() const { return m_loader->cache().cacheDir(); }
int Player::minlength() const { return m_session->requiredLength(); }
QString Player::playMode() const { return m_session->plan().text; }
void Player::setPlayMode(const QString& mode) { m_session->plan().setText(mode); }
QString Player::currentItem() const { return m_playlist->currentUrl(); }
// The current entry is dereferenced only after hasCurrent() confirms there is one; otherwise the
// result is an empty string.
QString Player::currentCdr() const { return m_playlist->hasCurrent() ? m_playlist->current()->cdr : QString(); }
double Player::playbackRate() const { return m_sound->listening().rate; }
int Player::volume() const { return m_sound->volume(); }
bool Player::skipSilence() const { return m_sound->skipSilence(); }
bool Player::levelling() const { return m_sound->listening().levelling; }
bool Player::bothEars() const { return m_sound->listening().bothEars; }
int Player::soloLeg() const { return m_sound->listening().solo; }
bool Player::looping() const { return m_view->looping(); }
const ListeningSettings& Player::listening() const { return m_sound->listening(); }
const SilenceMap& Player::silenceMap() const { return m_sound->silenceMap(); }

// Inspection

PlaybackState Player::state() const { return m_session->state(); }
// Handed on by reference, without taking a share. A caller that needs the recording beyond the
// next change of item must copy the pointer.
const std::shared_ptr<Recording>& Player::recording() const { return m_loader->recording(); }
QStringList Player::playlistUrls() const { return m_playlist->urls(); }
bool Player::isActive() const { return m_session->isActive(); }
int Player::pendingSeek() const { return m_session->plan().seekSeconds(); }
int Player::stopAt() const { return m_session->plan().stopAt; }
double Player::zoomWidth() const { return m_view->zoomWidth(); }
QString Player::downloadingItem() const { return m_loader->downloadingItem(); }
WavDevice* Player::wavDevice() const { return m_sound->device(); }
PlayerDataDelegate* Player::dataDelegate() const { return m_sound->delegate(); }
const Playlist::Items& Player::playlist() const { return m_playlist->items(); }
QString Player::failure() const { return m_loader->failure(); }
QString Player::failureOf(const QString& url) const { return m_playlist->failureOf(url); }
int Player::repeatMode() const { return m_playlist->repeatMode(); }
void Player::setAccessibilityOutlet(std::function<void(QAccessibleEvent*)> outlet)
{
    m_announcer->setOutlet(std::move(outlet));
}

// Each event becomes a two-element list, time and then text. The inner list is wrapped in a
// QVariant because append() given a plain QVariantList would add its elements one by one and
// flatten the result. Without a recording the list is empty.
QVariantList Player::statusEvents() const
{
    QVariantList out;
    if (const std::shared_ptr<Recording>& r = m_loader->recording())
        for (const EventData& e : r->events().events())
            out.append(QVariant(QVariantList {e.time, e.text}));
    return out;
}

// The face: every call holds the outbox open while the parts work.

void Player::seekMilliseconds(int ms)
{
    const Outbox::Scope scope(*m_outbox);
    m_session->seekMilliseconds(ms);
}

void Player::seekBy(int deltaMs)
{
    const Outbox::Scope scope(*m_outbox);
    m_session->seekBy(deltaMs);
}

void Player::setRepeatMode(int mode) { m_playlist->setRepeatMode(mode); }
void Player::setSkipFailedItems(bool on) { m_loader->setSkipFailed(on); }
void Player::fitWholeCall() { m_view->fitWholeCall(m_loader->callLength()); }

void Player::clear()
{
    const Outbox::Scope scope(*m_outbox);
    m_loader->clear();
}

void Player::add(const QString& s)
{
    const Outbox::Scope scope(*m_outbox);
    m_loader->add(s);
}

void Player::remove(const QString& s)
{
    const Outbox::Scope scope(*m_outbox);
    m_loader->remove(s);
}

void Player::gotoNext()
{
    const Outbox::Scope scope(*m_outbox);
    m_loader->gotoNext();
}

void Player::gotoPrevious()
{
    const Outbox::Scope scope(*m_outbox);
    m_loader->gotoPrevious();
}

void Player::gotoIndex(int n)
{
    const Outbox::Scope scope(*m_outbox);
    m_loader->gotoIndex(n);
}

void Player::gotoItem(const QString& url)
{
    const Outbox::Scope scope(*m_outbox);
    m_loader->gotoItem(url);
}

void Player::scanList(const QString& urls, int secs)
{
    const Outbox::Scope scope(*m_outbox);
    m_session->scanList(urls, secs);
}

void Player::play()
{
    const Outbox::Scope scope(*m_outbox);
    m_session->play();
}

void Player::stop()
{
    const Outbox::Scope scope(*m_outbox);
    m_session->stop();
}

void Player::pause()
{
    const Outbox::Scope scope(*m_outbox);
    m_session->pause();
}

void Player::seek(int p)
{
    const Outbox::Scope scope(*m_outbox);
    m_session->seek(p);
}

void Player::bumpForward()
{
    const Outbox::Scope scope(*m_outbox);
    // The step forward is twice the step back, 10000 against 5000, so two calls of bumpBackward()
    // ask for as much as one call of bumpForward().
    m_session->bump(10000);
}

void Player::bumpBackward()
{
    const Outbox::Scope scope(*m_outbox);
    m_session->bump(-5000);
}

void Player::playFor(int start, int dur)
{
    const Outbox::Scope scope(*m_outbox);
    m_session->playFor(start, dur);
}

void Player::playSegment(const QString& s, int start, int dur)
{
    const Outbox::Scope scope(*m_outbox);
    m_session->playSegment(s, start, dur);
}

void Player::zoomIn() { m_view->zoomIn(); }
void Player::zoomOut() { m_view->zoomOut(); }
void Player::setWavformColor(const QString& c) { m_view->setWavformColor(c); }
void Player::setDebugFilter(bool d) { m_loader->cache().setDebugFilter(d); }
// Counts arrive here as int, while the loader's own callback carries qint64, so a count above
// 2147483647 fits only through that callback.
void Player::downloadStatus(int done, int total)
{
    const Outbox::Scope scope(*m_outbox);
    m_loader->progress(done, total);
}

void Player::downloadState(const QString& s)
{
    const Outbox::Scope scope(*m_outbox);
    m_loader->stateText(s);
}

// Keeps the order of the loader's finished callback: the shape follows the recording only after
// the loader has finished with it.
void Player::downloadComplete()
{
    const Outbox::Scope scope(*m_outbox);
    m_loader->finished();
    m_shape->follow(m_loader->recording());
}

void Player::downloadWaiting()
{
    const Outbox::Scope scope(*m_outbox);
    m_loader->waiting();
}

void Player::updateCursor(int pos, bool jump)
{
    const Outbox::Scope scope(*m_outbox);
    m_session->updateCursor(pos, jump);
}

void Player::setMinPlayLength(int l) { m_session->setMinPlayLength(l); }
void Player::setUseCache(bool c)
{
    const Outbox::Scope scope(*m_outbox);
    m_loader->cache().setUseCache(c);
}

void Player::setCacheDir(const QString& d)
{
    const Outbox::Scope scope(*m_outbox);
    m_loader->cache().setCacheDir(d);
}

void Player::setPlaybackRate(double r) { m_sound->setRate(r); }
void Player::setVolume(int v) { m_sound->setVolume(v); }
// The open recording goes along with the switch, and it may be null when no item is loaded.
void Player::setSkipSilence(bool on) { m_sound->setSkipSilence(on, m_loader->recording()); }
void Player::setLevelling(bool on) { m_sound->setLevelling(on); }
void Player::setBothEars(bool on) { m_sound->setBothEars(on); }
void Player::setSoloLeg(int leg) { m_sound->setSoloLeg(leg); }
void Player::setLooping(bool on)
{
    const Outbox::Scope scope(*m_outbox);
    m_session->setLooping(on);
}

void Player::setLegVolume(int leg, int percent) { m_sound->setLegVolume(leg, percent); }
int Player::legVolume(int leg) { return m_sound->legVolume(leg); }
void Player::setLegMuted(int leg, bool muted) { m_sound->setLegMuted(leg, muted); }
bool Player::legMuted(int leg) { return m_sound->legMuted(leg); }
void Player::playSelection()
{
    const Outbox::Scope scope(*m_outbox);
    m_session->playSelection();
}

void Player::replay()
{
    const Outbox::Scope scope(*m_outbox);
    m_session->replay();
}

// Nothing is sought when there is no recording or no further event. The test is on the optional
// and not on its value, because an event at 0 ms is a valid target that a plain test for zero
// would lose.
void Player::gotoNextEvent()
{
    const Outbox::Scope scope(*m_outbox);
    if (const std::shared_ptr<Recording>& r = m_loader->recording())
        if (const std::optional<int> ms = EventSteps::next(r->events(), m_session->position()))
            m_session->seekMilliseconds(*ms);
}

void Player::gotoPreviousEvent()
{
    const Outbox::Scope scope(*m_outbox);
    if (const std::shared_ptr<Recording>& r = m_loader->recording())
        if (const std::optional<int> ms = EventSteps::previous(r->events(), m_session->position()))
            m_session->seekMilliseconds(*ms);
}

void Player::gotoNextSilence() { stepThroughSpans(false, true); }
void Player::gotoPreviousSilence() { stepThroughSpans(false, false); }
void Player::gotoNextOvertalk() { stepThroughSpans(true, true); }
void Player::gotoPreviousOvertalk() { stepThroughSpans(true, false); }

// Serves all four silence and overtalk steps. The chosen spans are reduced to their start times,
// and SpanSteps picks the one to seek to from the current position. With no measures for the open
// call, or no span in that direction, the position stays as it is.
void Player::stepThroughSpans(bool overtalk, bool forward)
{
    const Outbox::Scope scope(*m_outbox);
    const std::shared_ptr<const CallMeasures> m = callMeasures();
    if (!m)
        return;
    std::vector<double> starts;
    if (overtalk) {
        for (const CallMeasures::Overtalk& o : m->overtalks)
            starts.push_back(o.span.from);
    } else {
        for (const CallMeasures::Span& s : m->silences)
            starts.push_back(s.from);
    }
    const int now = m_session->position();
    if (const std::optional<int> ms = forward ? SpanSteps::next(starts, now) : SpanSteps::previous(starts, now))
        m_session->seekMilliseconds(*ms);
}

// An empty string means that the open call has no measures yet; once there are some, even an empty
// JSON document gives non-empty text.
QString Player::measures() const
{
    const std::shared_ptr<const CallMeasures> m = callMeasures();
    return m ? QString::fromUtf8(QJsonDocument(m->toJson()).toJson(QJsonDocument::Compact)) : QString();
}

// Looks the result up by the recording that is open now, so measures worked out for a call already
// left are not returned for the one that replaced it.
std::shared_ptr<const CallMeasures> Player::callMeasures() const
{
    return m_shape->measuresOf(m_loader->recording());
}

bool Player::spansLane() const
{
    return m_view->spansLane();
}

// The view remembers the switch even when no measures exist yet, and measuresReady() then adds the
// lane when they arrive.
void Player::setSpansLane(bool on)
{
    m_view->setSpansLane(on);
    const std::shared_ptr<const CallMeasures> m = callMeasures();
    // The plot is added only once, when the lane is wanted, measured and not there yet. In the
    // other cases showSpans() is told whether to show it, so switching off and on again does not
    // add a second one.
    if (on && m && !findPlot(QStringLiteral("spans")))
        RecordingView::addSpans(*this, m, fullRange);
    else
        RecordingView::showSpans(*this, on, fullRange);
}

// Called back by the shape when a result is ready, outside any host call, hence the scope of its
// own.
void Player::measuresReady()
{
    const Outbox::Scope scope(*m_outbox);
    // A result for a call already left is kept, not told.
    const std::shared_ptr<const CallMeasures> m = callMeasures();
    if (!m)
        return;
    // Covers a lane switched on before the measures existed. If setSpansLane() has already added
    // the plot, it is found here and not added twice.
    if (m_view->spansLane() && !findPlot(QStringLiteral("spans"))) {
        RecordingView::addSpans(*this, m, fullRange);
        setOverviewDirty();
        update();
    }
    // Posted after the lane has been added, so a host that reacts to the signal finds both the
    // measures and the plot in place.
    m_outbox->post([this] { emit measured(); });
}

void Player::timeClicked(double x)
{
    const Outbox::Scope scope(*m_outbox);
    // The second argument says whether the time lies in the visible range, both ends included.
    // With 20 to 30 on view, 25 and 30 give true and 35 gives false.
    m_session->clicked(x, x >= fromDomain() && x <= toDomain());
}

// Notes

namespace {

// The note a host's call describes, or the reason it cannot be one.
std::optional<Note> hostNote(double from, double to, const QString& text, QString* error)
{
    // Both times are converted and checked before either is used, since reading an empty optional
    // is undefined. Only the range is checked here: the order of the two times and the text go
    // into the note as given.
    const std::optional<qint64> f = NoteList::milliseconds(from);
    const std::optional<qint64> t = NoteList::milliseconds(to);
    if (!f || !t) {
        *error = QStringLiteral("a time is not a number of seconds from 0 to %1").arg(NoteList::MaxMs / 1000);
        return std::nullopt;
    }
    Note n;
    n.fromMs = *f;
    n.toMs = *t;
    n.text = text;
    return n;
}

} // namespace

QString Player::notes() const { return m_annotations->notes.json(); }
// Null when no call is open, so callers must test it before looking up a note, as changeNote() and
// selectNote() do.
const NoteList* Player::noteList() const { return m_annotations->notes.list(); }
bool Player::canUndoNotes() const { return m_annotations->notes.canUndo(); }
QByteArray Player::notesWebVtt() const { return m_annotations->notes.webVtt(); }
int Player::noteAt(QPoint pos) const { return m_view->noteAt(pos); }

void Player::setNotes(const QString& json)
{
    const Outbox::Scope scope(*m_outbox);
    QString error;
    if (!m_annotations->notes.setJson(json, &error))
        m_events->status(QStringLiteral("notes refused: ") + error);
}

// Hands a refusal back through the result and the error text, without a status event, as do
// insertNote(), updateNote() and deleteNote(). setNotes(), addNote(), changeNote(), removeNote()
// and selectNote() announce theirs as status text instead.
bool Player::setNotesJson(const QString& json, QString* error)
{
    const Outbox::Scope scope(*m_outbox);
    return m_annotations->notes.setJson(json, error);
}

int Player::insertNote(const Note& note, QString* error)
{
    const Outbox::Scope scope(*m_outbox);
    return m_annotations->notes.add(note, error);
}

bool Player::updateNote(const Note& note, QString* error)
{
    const Outbox::Scope scope(*m_outbox);
    return m_annotations->notes.change(note, error);
}

bool Player::deleteNote(int id, QString* error)
{
    const Outbox::Scope scope(*m_outbox);
    return m_annotations->notes.remove(id, error);
}

bool Player::undoNotes()
{
    const Outbox::Scope scope(*m_outbox);
    return m_annotations->notes.undo();
}

int Player::addNote(double from, double to, const QString& text)
{
    const Outbox::Scope scope(*m_outbox);
    QString error;
    // Zero means refused. It stays zero when hostNote() rejects a time and is returned by the list
    // when that rejects the note, so the single test below covers both, with the reason in error.
    int id = 0;
    if (const std::optional<Note> n = hostNote(from, to, text, &error))
        id = m_annotations->notes.add(*n, &error);
    if (id == 0)
        m_events->status(QStringLiteral("addNote refused: ") + error);
    return id;
}

bool Player::changeNote(int id, double from, double to, const QString& text)
{
    const Outbox::Scope scope(*m_outbox);
    QString error;
    const NoteList* list = m_annotations->notes.list();
    // Points into the list itself, so it is read only before change() is called.
    const Note* old = list ? list->find(id) : nullptr;
    if (!list) {
        error = QStringLiteral("no call is open");
    } else if (!old) {
        error = QStringLiteral("there is no note %1").arg(id);
    } else if (std::optional<Note> n = hostNote(from, to, text, &error)) {
        n->id = id;
        // The host's call has no way to give a tag or a colour. Both are copied from the old note,
        // or changing its text would reset them.
        n->tag = old->tag;
        n->colour = old->colour;
        // A refusal by the list leaves this chain like the failures above it, and all of them end
        // in the one status event below.
        if (m_annotations->notes.change(*n, &error))
            return true;
    }
    m_events->status(QStringLiteral("changeNote refused: ") + error);
    return false;
}

bool Player::removeNote(int id)
{
    const Outbox::Scope scope(*m_outbox);
    QString error;
    if (m_annotations->notes.remove(id, &error))
        return true;
    m_events->status(QStringLiteral("removeNote refused: ") + error);
    return false;
}

bool Player::selectNote(int id)
{
    const Outbox::Scope scope(*m_outbox);
    const NoteList* list = m_annotations->notes.list();
    const Note* n = list ? list->find(id) : nullptr;
    if (!n) {
        const QString why = list ? QStringLiteral("there is no note %1").arg(id) : QStringLiteral("no call is open");
        m_events->status(QStringLiteral("selectNote refused: ") + why);
        return false;
    }
    // Copied out so that the note is not read again for the seek, after the view and the sound
    // output have been called.
    const qint64 from = n->fromMs;
    m_view->select(n->from(), n->to());
    // Comes after the selection because the loop source reads the view; refreshed earlier, the
    // sound would work from the previous selection.
    m_sound->refreshLoop();
    // Note times are 64-bit while a seek takes an int. A start of 3000000000 ms is held at
    // 2147483647 ms, just under 25 days, where a bare cast could turn negative.
    m_session->seekMilliseconds(int(std::min<qint64>(from, std::numeric_limits<int>::max())));
    return true;
}

// The mouse

void Player::mousePressEvent(QMouseEvent* e)
{
    // The flag marks a press that may begin a selection: highlighting is on, no modifier key is
    // held and the pointer is inside the canvas. The view is told before the base class acts, and
    // mouseReleaseEvent() later asks it whether the press became a click or a drag.
    m_view->pressed(e->position(), (controlFlags() & ControlHighlight) && e->modifiers() == Qt::NoModifier
                                       && canvasRect().contains(e->position().toPoint()));
    Graph::mousePressEvent(e);
}

void Player::mouseReleaseEvent(QMouseEvent* e)
{
    const Outbox::Scope scope(*m_outbox);
    // The base class handles the release first, so whatever it does to the selection is done
    // before the view classifies the release.
    Graph::mouseReleaseEvent(e);
    QPointF pressed;
    const CallView::Release release = m_view->released(e->position(), &pressed);
    if (release == CallView::Release::Click) {
        // A click while selecting is allowed: it clears the selection and
        // seeks, as a click does without selecting.
        m_view->clearSelection();
        m_sound->refreshLoop();
        // Uses the point where the button went down, which released() filled in, so a slight slip
        // of the hand before letting go does not shift the time.
        const QPointF w = widgetToWorld(pressed);
        // Emitted directly and not posted, so timeClicked() runs at once and opens a second scope
        // inside this one. Scopes on the outbox must therefore be able to nest.
        emit clicked(w.x(), w.y());
    } else if (release == CallView::Release::Drag && m_view->looping()) {
        // Looping is already on here. It is applied again because the drag has just changed the
        // selection that the loop span is taken from.
        m_session->setLooping(true);
    }
    m_announcer->refresh();
}

void Player::mouseMoveEvent(QMouseEvent* e)
{
    const Outbox::Scope scope(*m_outbox);
    Graph::mouseMoveEvent(e);
    m_view->hoverAt(e->position().toPoint());
}

void Player::leaveEvent(QEvent* e)
{
    const Outbox::Scope scope(*m_outbox);
    Graph::leaveEvent(e);
    m_view->pointerLeft();
}

void Player::wheelEvent(QWheelEvent* e)
{
    // With Shift held, or with zooming switched off, the wheel keeps the base class's behaviour.
    if ((e->modifiers() & Qt::ShiftModifier) || !(controlFlags() & ControlZoom)) {
        Graph::wheelEvent(e);
        return;
    }
    int delta = e->angleDelta().y();
    // Some wheels and touchpads report sideways movement only, so the horizontal angle stands in
    // when the vertical one is zero. If both are zero there is no direction to zoom in, and the
    // view is not called.
    if (delta == 0)
        delta = e->angleDelta().x();
    if (delta == 0)
        return;
    m_view->wheel(delta, widgetToWorld(e->position()).x());
    // An accepted event is not passed on to the parent widget, so an enclosing scroll area does
    // not scroll while the waveform zooms.
    e->accept();
}

void Player::paintEvent(QPaintEvent* e)
{
    Graph::paintEvent(e);
    // Drawn however the focus came: the style's focus rectangle shows only
    // after a key moved the focus, and a click is how most reach the
    // waveform.
    if (hasFocus()) {
        // Created after the base class has painted, so the frame lies on top, and confined to this
        // block, so painting has ended before the announcer is refreshed.
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 to each side of its line, so the rectangle is drawn 1 inside the
        // edge. In a widget of 450 by 45 it runs from (1, 1) to (449, 44) and the stroke just
        // fills to the border; without the inset its outer half would be clipped.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    // What the host changed on the widget directly (the selection, through
    // the plot's slots) shows up here first.
    m_announcer->refresh();
}

// Words

QString Player::transcript() const { return m_annotations->words.json(); }
const Transcript& Player::words() const { return m_annotations->words.transcript(); }
bool Player::isRecognisingWords() const { return m_annotations->words.isRecognising(); }

void Player::setTranscript(const QString& json)
{
    const Outbox::Scope scope(*m_outbox);
    QString error;
    if (!m_annotations->words.setJson(json, &error))
        m_events->status(QStringLiteral("transcript refused: ") + error);
}

QString Player::searchWords(const QString& query)
{
    return m_annotations->words.searchJson(query);
}

void Player::recogniseWords()
{
    const Outbox::Scope scope(*m_outbox);
    QString why;
    // A refusal is told at once as status text. When recognition does start, nothing is reported
    // from here; the host hears of the words through wordsRecognised().
    if (!m_annotations->words.recognise(&why))
        m_events->status(QStringLiteral("recogniseWords: ") + why);
}

void Player::cancelRecognition()
{
    const Outbox::Scope scope(*m_outbox);
    m_annotations->words.cancel();
}
