// The player's face (meta-object, properties, defaults), its playlist and
// its view operations.

#include "PlayerFixture.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QApplication>
#include <QWheelEvent>

#include "plot/VBarGraphCursor.h"

using playertest::PlayerFixture;
using playertest::SignalLog;

namespace {

// Renders one meta-method as access, kind, signature and parameter names, so that a plain string
// comparison covers them all. An unnamed parameter gives an empty name that still takes its place
// in the join: downloadStatus(int,int) ends in "(,)", and gotoIndex(int) ends in "()".
QString describe(const QMetaMethod& m)
{
    // Indexed directly by QMetaMethod::MethodType, so the order must stay that of the enum: Method
    // is 0, Signal 1, Slot 2, Constructor 3.
    static const char* kinds[] = {"method", "signal", "slot", "constructor"};
    // Indexed by QMetaMethod::Access in the same way: Private is 0, Protected 1, Public 2.
    static const char* access[] = {"private", "protected", "public"};
    QStringList names;
    for (const QByteArray& n : m.parameterNames())
        names << QString::fromLatin1(n);
    QString text = QStringLiteral("%1 %2 %3(%4)")
                       .arg(QLatin1String(access[m.access()]), QLatin1String(kinds[m.methodType()]),
                            QString::fromLatin1(m.methodSignature()), names.join(u','));
    // moc adds a cloned entry for a slot with default arguments, one for each shorter form it can
    // be called with. That is how updateCursor(int,bool) also shows up as updateCursor(int).
    if (m.attributes() & QMetaMethod::Cloned)
        text += QStringLiteral(" cloned");
    return text;
}

} // namespace

TEST(PlayerInterface, SignalsSlotsAndPropertiesInTheirOrderWithTheirNames)
{
    // The static meta-object is enough here, so the test needs neither a player nor the fixture.
    const QMetaObject& mo = Player::staticMetaObject;
    EXPECT_STREQ(mo.className(), "Player");
    EXPECT_STREQ(mo.superClass()->className(), "Graph");

    QStringList methods;
    // Starting at methodOffset() leaves out what Graph and its bases declare; only Player's own
    // methods are compared.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        methods << describe(mo.method(i));
    // moc numbers signals first, then slots, then invokable methods, each group in order of
    // declaration. The lists are compared as a whole, so moving a declaration or renaming a
    // parameter in the header fails this test just as removing a method does, and this list has to
    // change with it.
    const QStringList expected = {
        "public signal nowPlaying(QString)(item)",
        "public signal downloading(QString,QString,int)(item,status,percent)",
        "public signal status(QString)(s)",
        "public signal stopped()()",
        "public signal paused()()",
        "public signal playing()()",
        "public signal playTime(QString,QString)(now,total)",
        "public signal nextEvent(QString,QString)(t,e)",
        "public signal mouseOver(QString)(e)",
        "public signal mouseOut()()",
        "public signal silenceSkipped(double,double)(from,to)",
        "public signal noteAdded(int)(id)",
        "public signal noteChanged(int)(id)",
        "public signal noteRemoved(int)(id)",
        "public signal measured()()",
        "public signal wordsRecognised()()",
        "public slot clear()()",
        "public slot add(QString)(s)",
        "public slot remove(QString)(s)",
        "public slot gotoNext()()",
        "public slot gotoPrevious()()",
        "public slot gotoIndex(int)()",
        "public slot gotoItem(QString)()",
        "public slot scanList(QString,int)(urls,secs)",
        "public slot play()()",
        "public slot stop()()",
        "public slot pause()()",
        "public slot seek(int)(p)",
        "public slot bumpForward()()",
        "public slot bumpBackward()()",
        "public slot playFor(int,int)(start,dur)",
        "public slot playSegment(QString,int,int)(s,start,dur)",
        "public slot zoomIn()()",
        "public slot zoomOut()()",
        "public slot setWavformColor(QString)(c)",
        "public slot setDebugFilter(bool)(d)",
        "public slot downloadStatus(int,int)(,)",
        "public slot downloadState(QString)(s)",
        "public slot downloadComplete()()",
        "public slot downloadWaiting()()",
        "public slot updateCursor(int,bool)(,jump)",
        "public slot updateCursor(int)() cloned",
        "public slot setMinPlayLength(int)(l)",
        "public slot setUseCache(bool)(c)",
        "public slot setCacheDir(QString)(d)",
        "public slot setPlaybackRate(double)(r)",
        "public slot setVolume(int)(v)",
        "public slot setSkipSilence(bool)(on)",
        "public slot setLevelling(bool)(on)",
        "public slot setBothEars(bool)(on)",
        "public slot setSoloLeg(int)(leg)",
        "public slot setLooping(bool)(on)",
        "public slot setLegVolume(int,int)(leg,percent)",
        "public slot legVolume(int)(leg)",
        "public slot setLegMuted(int,bool)(leg,muted)",
        "public slot legMuted(int)(leg)",
        "public slot playSelection()()",
        "public slot replay()()",
        "public slot gotoNextEvent()()",
        "public slot gotoPreviousEvent()()",
        "public slot addNote(double,double,QString)(from,to,text)",
        "public slot changeNote(int,double,double,QString)(id,from,to,text)",
        "public slot removeNote(int)(id)",
        "public slot selectNote(int)(id)",
        "public slot gotoNextSilence()()",
        "public slot gotoPreviousSilence()()",
        "public slot gotoNextOvertalk()()",
        "public slot gotoPreviousOvertalk()()",
        "public slot searchWords(QString)(query)",
        "public slot recogniseWords()()",
        "public slot cancelRecognition()()",
        "protected slot timeClicked(double)(x)",
        // In-process only: no slots, so the control's interface lacks them.
        "public method seekMilliseconds(int)(ms)",
        "public method seekBy(int)(deltaMs)",
        "public method setRepeatMode(int)(mode)",
        "public method repeatMode()()",
        "public method fitWholeCall()()",
        "public method failureOf(QString)(url)",
        "public method statusEvents()()",
    };
    EXPECT_EQ(methods, expected);

    QStringList properties;
    // As with the methods, the offset skips inherited properties, and the position in the list
    // counts as well as the name and type.
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        properties << QStringLiteral("%1 %2%3").arg(QLatin1String(p.typeName()), QLatin1String(p.name()),
                                                    p.isWritable() ? "" : " read-only");
        EXPECT_TRUE(p.isStored() && p.isDesignable() && p.isScriptable()) << p.name();
    }
    EXPECT_EQ(properties, (QStringList {"int position read-only", "QString wavformColor", "bool debugFilter",
                                        "bool useCache", "QString cacheDir", "int minlength", "QString playMode",
                                        "QString currentItem read-only", "QString currentCdr read-only",
                                        "double playbackRate", "int volume", "bool skipSilence", "bool levelling",
                                        "bool bothEars", "int soloLeg", "bool looping", "QString notes",
                                        "QString measures read-only", "QString transcript"}));
}

TEST_F(PlayerFixture, StartsIdleWithItsDefaults)
{
    // A fresh player has an empty play mode, not "NormalMode"; that value is what clear() sets, as
    // RemoveAndClear checks.
    EXPECT_EQ(player->property("playMode").toString(), "");
    EXPECT_EQ(player->property("position").toInt(), 0);
    EXPECT_EQ(player->property("wavformColor").toString(), "green");
    EXPECT_EQ(player->property("minlength").toInt(), 10);
    EXPECT_FALSE(player->property("useCache").toBool());
    EXPECT_FALSE(player->property("debugFilter").toBool());
    // Only the end of the path is compared, as the part before it may differ between machines and
    // users.
    EXPECT_TRUE(player->property("cacheDir").toString().endsWith("/reccache"));
    EXPECT_EQ(player->property("currentItem").toString(), "");
    EXPECT_EQ(player->property("currentCdr").toString(), "");
    EXPECT_EQ(player->size(), QSize(450, 45));
    EXPECT_EQ(player->fromRange(), -32768.0);
    EXPECT_EQ(player->toRange(), 32768.0);
    EXPECT_EQ(player->fromDomain(), 0.0);
    EXPECT_EQ(player->toDomain(), 10.0);
    EXPECT_EQ(player->minDomain(), 0.0);
    EXPECT_EQ(int(player->drawFlags()), 0x91);
    EXPECT_EQ(int(player->controlFlags()), 0x8);
    EXPECT_EQ(player->domainLabel(), "Time");
    EXPECT_EQ(player->rangeLabel(), "Amplitude");
    EXPECT_EQ(player->title(), "Linear plot");
    EXPECT_NE(player->graphCursor(), nullptr);
    EXPECT_TRUE(player->testAttribute(Qt::WA_MouseTracking));

    // Setters only store; the values are taken up by the next download.
    EXPECT_TRUE(player->setProperty("minlength", 4));
    EXPECT_EQ(player->minlength(), 4);
    // The mode is kept as given, with no check against known names.
    EXPECT_TRUE(player->setProperty("playMode", "anything"));
    EXPECT_EQ(player->playMode(), "anything");
    // setProperty() returns false here because the property has no setter, in keeping with its
    // "read-only" entry in the interface test.
    EXPECT_FALSE(player->setProperty("currentItem", "x"));
}

// Missing files: each download fails on the event loop's next turn, which
// keeps these tests cheap.
class PlaylistTest : public PlayerFixture {
protected:
    // Adds the files one at a time and waits after each, so that the first item's failed download
    // has ended before the next add. For the later items no download starts, and the wait finds
    // nothing running.
    void addMissing(std::initializer_list<const char*> names)
    {
        for (const char* n : names) {
            player->add(tmp.path() + u'/' + QLatin1String(n));
            EXPECT_TRUE(waitForDownload());
        }
    }
    QString url(const char* n) const { return tmp.path() + u'/' + QLatin1String(n); }
    // The last path segment of the current item, which keeps the expectations short; it is empty
    // when there is no current item.
    QString current() const { return player->currentItem().section(u'/', -1); }
};

TEST_F(PlaylistTest, OnlyTheFirstItemOfAnEmptyListIsDownloadedWhenAdded)
{
    SignalLog log(player.get());
    addMissing({"a.ogg", "b.ogg", "c.ogg", "a.ogg", "A.ogg"});
    // Five adds leave four entries: the second "a.ogg" is dropped as a duplicate, while "A.ogg"
    // stays because URLs are compared with regard to case.
    EXPECT_EQ(player->playlistUrls(), (QStringList {url("a.ogg"), url("b.ogg"), url("c.ogg"), url("A.ogg")}));
    EXPECT_EQ(current(), "a.ogg");
    // The failed transfer's error, then its completion.
    ASSERT_EQ(log.status.size(), 1);
    EXPECT_TRUE(log.status[0][0].toString().contains("a.ogg"));
    // A failed download still ends in "complete", here with 0 percent, so "complete" alone does
    // not mean that data arrived.
    EXPECT_EQ(log.downloads(), QStringList {"complete 0"});
    EXPECT_EQ(log.downloading[0][0].toString(), url("a.ogg"));
    // The graph of the failed download stays with its item, while the others have none because
    // their download never began.
    EXPECT_NE(item(0).graph(), nullptr);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(item(i).graph(), nullptr);
}

TEST_F(PlaylistTest, GotoWrapsAroundTheEndPosition)
{
    // The log is made after the items are added, so the first download of a.ogg does not enter the
    // count below.
    addMissing({"a.ogg", "b.ogg", "c.ogg"});
    SignalLog log(player.get());
    struct Step {
        std::function<void(Player*)> go;
        const char* expected;
    };
    // The list behaves as a ring with one extra position past the end, where no item is current.
    // Stepping on from c.ogg passes over it to a.ogg, and stepping back from a.ogg passes over it
    // to c.ogg. An index out of range, 7 or -1, ends at the first item.
    const std::vector<Step> steps = {
        {[](Player* p) { p->gotoNext(); }, "b.ogg"},
        {[](Player* p) { p->gotoNext(); }, "c.ogg"},
        {[](Player* p) { p->gotoNext(); }, "a.ogg"},
        {[](Player* p) { p->gotoPrevious(); }, "c.ogg"},
        {[](Player* p) { p->gotoPrevious(); }, "b.ogg"},
        {[](Player* p) { p->gotoIndex(1); }, "b.ogg"},
        {[](Player* p) { p->gotoIndex(7); }, "a.ogg"},
        {[](Player* p) { p->gotoIndex(2); }, "c.ogg"},
        {[](Player* p) { p->gotoIndex(-1); }, "a.ogg"},
        {[](Player* p) { p->gotoItem(QStringLiteral("nowhere")); }, "a.ogg"},
        {[this](Player* p) { p->gotoItem(url("c.ogg")); }, "c.ogg"},
    };
    // Each step waits for its download to end, so that every transfer started gets to report its
    // "complete" before the next step switches items.
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].go(player.get());
        ASSERT_TRUE(waitForDownload());
        EXPECT_EQ(current(), steps[i].expected) << "step " << i;
    }
    // Each switch downloads the new item anew, and only it has a graph.
    EXPECT_EQ(log.downloadsWith("complete").size(), 10);
    // Nine of the eleven steps change the item. Two leave it where it was: gotoIndex(1) on b.ogg
    // and the unknown URL on a.ogg. The count of ten therefore means that just one of these two
    // downloads again.
    EXPECT_EQ(item(0).graph(), nullptr);
    EXPECT_NE(item(2).graph(), nullptr);
}

TEST_F(PlaylistTest, GotoPreviousWithoutCurrentItemPlaysTheLastOne)
{
    addMissing({"a.ogg", "b.ogg"});
    // Removing the current item leaves the list at its end position rather than on a neighbour, so
    // one step back from there reaches the last item, b.ogg.
    player->remove(url("a.ogg"));
    EXPECT_EQ(player->currentItem(), "");
    player->gotoPrevious();
    EXPECT_EQ(current(), "b.ogg");
}

TEST_F(PlaylistTest, RemoveAndClear)
{
    addMissing({"a.ogg", "b.ogg", "c.ogg"});
    // An unknown URL is ignored, and removing an item other than the current one leaves the
    // current one in place.
    player->remove(QStringLiteral("nowhere"));
    player->remove(url("b.ogg"));
    EXPECT_EQ(player->playlistUrls(), (QStringList {url("a.ogg"), url("c.ogg")}));
    EXPECT_EQ(current(), "a.ogg");

    // The current item goes with its graph; nothing else starts.
    player->remove(url("a.ogg"));
    EXPECT_EQ(player->playlistUrls(), QStringList {url("c.ogg")});
    EXPECT_EQ(player->currentItem(), "");
    EXPECT_EQ(player->downloadingItem(), "");
    // From the end position a step forward wraps to the first item, which is now c.ogg.
    player->gotoNext();
    EXPECT_EQ(current(), "c.ogg");

    // The mode is moved away from normal first, so that the check after clear() proves a reset.
    player->setPlayMode(QStringLiteral("ScanMode"));
    player->clear();
    EXPECT_TRUE(player->playlistUrls().isEmpty());
    EXPECT_EQ(player->currentItem(), "");
    EXPECT_EQ(player->playMode(), "NormalMode");
    // With an empty list there is nothing to wrap to, and the step has to leave the player without
    // a current item.
    player->gotoNext();
    EXPECT_EQ(player->currentItem(), "");
}

TEST_F(PlayerFixture, ZoomKeepsTheCursorOrThePointerInPlaceAndFitsTheWholeCall)
{
    player->add(writeMuLaw("zoom.ogg", 30));
    ASSERT_TRUE(waitForDownload());
    player->pause();
    // The call takes milliseconds while the cursor and the domain are in seconds, so 21250 becomes
    // 21.25. That value is exact in binary, which is why it can be compared with ==.
    player->seekMilliseconds(21250);
    // The cast is unchecked: it relies on the player's cursor being a VBarGraphCursor, and must
    // change along with that type.
    const auto* cursor = static_cast<const VBarGraphCursor*>(player->graphCursor());
    ASSERT_EQ(cursor->position(), 21.25);
    // Where the cursor stands in the view, as a share of its width.
    auto share = [&](double x) { return (x - player->fromDomain()) / (player->toDomain() - player->fromDomain()); };
    // With the view at 19.25 to 29.25 the cursor stands at (21.25 - 19.25) / 10 = 0.2 of the
    // width, well off the middle, so a zoom around the middle would show up as a changed share.
    player->setFromDomain(19.25);
    player->setToDomain(29.25);
    for (int i = 0; i < 15; ++i)
        player->zoomIn();
    // Each step halves the width, so fifteen of them give 10 / 32768, about 0.0003 seconds. The
    // same number of steps out must bring back both edges, with no drift from rounding beyond the
    // tolerance.
    EXPECT_NEAR(player->toDomain() - player->fromDomain(), 10.0 / (1 << 15), 1e-9);
    EXPECT_NEAR(share(21.25), 0.2, 1e-6);
    for (int i = 0; i < 15; ++i)
        player->zoomOut();
    EXPECT_NEAR(player->fromDomain(), 19.25, 1e-6);
    EXPECT_NEAR(player->toDomain(), 29.25, 1e-6);
    // Out of view, the middle of the view stays.
    player->setFromDomain(0.0);
    // The cursor at 21.25 is now outside 0 to 10, so the middle, 5, is held instead: halving the
    // width to 5 gives 2.5 to 7.5.
    player->setToDomain(10.0);
    player->zoomIn();
    EXPECT_NEAR(player->fromDomain(), 2.5, 1e-9);
    EXPECT_NEAR(player->toDomain(), 7.5, 1e-9);
    // Wider than the call it does not get.
    player->zoomOut();
    player->zoomOut();
    player->zoomOut();
    // Doubling from 5 gives 10, then 20, and the third step would give 40, but the width stops at
    // the 30 seconds of the call.
    EXPECT_EQ(player->zoomWidth(), 30.0);

    // The wheel zooms around the pointer.
    player->resize(600, 200);
    player->setFromDomain(10.0);
    player->setToDomain(20.0);
    (void)player->grab();
    // Read only after grab() has rendered the widget, which was never shown, at its new size; the
    // pixel arithmetic below depends on this rectangle.
    const QRect canvas = player->canvasRect();
    // A quarter of the way in rather than the centre, so that zooming around the pointer can be
    // told from zooming around the middle of the view.
    const int px = canvas.left() + canvas.width() / 4;
    // Converts the pointer's pixel to the time beneath it using the current view. With 10 to 20
    // shown, a quarter of the width is about 12.5, and that time must be the same after the zoom.
    auto under = [&] { return player->fromDomain() + (px - canvas.left()) * (player->toDomain() - player->fromDomain()) / canvas.width(); };
    const double before = under();
    // An angle delta of 120 is one notch of an ordinary wheel, turned away from the user.
    // sendEvent() delivers it before returning, so the event can live on the stack and the view
    // can be checked at once.
    QWheelEvent wheel(QPointF(px, canvas.center().y()), player->mapToGlobal(QPointF(px, canvas.center().y())), {}, {0, 120},
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(player.get(), &wheel);
    EXPECT_LT(player->toDomain() - player->fromDomain(), 10.0);
    EXPECT_NEAR(under(), before, 1e-9);
    // And the width it gave is the one the cursor updates keep.
    EXPECT_NEAR(player->zoomWidth(), player->toDomain() - player->fromDomain(), 1e-9);

    player->fitWholeCall();
    EXPECT_EQ(player->fromDomain(), 0.0);
    EXPECT_NEAR(player->toDomain(), 30.0, 1e-9);
    // With the whole call in view a seek has no need to scroll, so the left edge stays at 0.
    player->seek(25);
    EXPECT_EQ(player->fromDomain(), 0.0);
}

TEST_F(PlayerFixture, DownloadManagerLogsTheUrlAndHandsOverTheCacheSettings)
{
    // Because no reply ever comes, the transfer is still running when stop() is called further
    // down, and there is something to cancel.
    TestServer server([](QTcpSocket*, const QByteArray&) {}); // answers nothing
    // The name holds one character that Latin-1 has (u with diaeresis, byte FC) and one that it
    // lacks, which toLatin1() turns into "?". The graph's name and the log line carry this lossy
    // form, whereas the reader must get the URL unchanged.
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(server.port()) + QString::fromUtf8("M\xC3\xBCller\xE2\x98\xBA.ogg");
    const QString cache = tmp.path() + QStringLiteral("/cache");

    for (bool useCache : {false, true}) {
        SCOPED_TRACE(useCache);
        // Each pass uses its own player, so that the settings are in place before its first
        // download, which takes them up.
        Player p;
        p.setUseCache(useCache);
        p.setCacheDir(cache);
        testsupport::WarningLog warnings;
        p.add(url);
        // The graph is built within add() itself, so it can be inspected without running the event
        // loop.
        ASSERT_NE(p.playlist().front().graph(), nullptr);
        const fg::Graph* graph = p.playlist().front().graph();
        EXPECT_EQ(graph->name(), url.toLatin1().toStdString());
        EXPECT_NE(graph->name().find("M\xFCller?.ogg"), std::string::npos);
        // Only the first two lines are fixed; other warnings may follow them.
        EXPECT_EQ(warnings.lines.mid(0, 2), (QStringList {"Download manager", "url: " + QString::fromLatin1(url.toLatin1())}));
        QUrlReader* reader = QUrlReader::fromNode(graph->node("reader"));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->url(), url);
        EXPECT_EQ(reader->useCache(), useCache);
        // The directory is handed over only when caching is on; otherwise the reader's stays empty
        // although the player has one set.
        EXPECT_EQ(reader->cacheDir(), useCache ? cache : QString());

        // Cancelling ends the transfer, and says nothing of it.
        QSignalSpy downloading(&p, &Player::downloading);
        p.stop();
        EXPECT_EQ(p.downloadingItem(), "");
        // Lets the event loop run, so that a signal queued by the cancelled transfer would be
        // caught as well as one sent directly from stop().
        settle(50);
        EXPECT_EQ(downloading.size(), 0);
    }
}

// A recording that lost data says so once, as a status text, while it still
// plays (the loss became silence of its length).
TEST_F(PlayerFixture, DamageInARecordingIsToldOnceAsAStatus)
{
    std::vector<uint8_t> bytes = playertest::muLawRecording(20);
    // Two bad checksums in the middle: two lost pages, one warning.
    bytes[bytes.size() / 2] ^= 0x5a;
    // XOR with a nonzero mask is certain to change a byte, whatever it held. The distance of 3000
    // bytes puts the second change in another page.
    bytes[bytes.size() / 2 + 3000] ^= 0x5a;
    // Created before the item is added, so that no status sent during loading is missed.
    SignalLog log(player.get());
    player->add(write("damaged.ogg", bytes));
    ASSERT_TRUE(waitForDownload());
    QStringList statuses;
    for (const QList<QVariant>& a : log.status)
        statuses << a[0].toString();
    EXPECT_EQ(statuses.filter(QStringLiteral("damaged or missing")).size(), 1) << statuses.join(u'|').toStdString();
    // The length stays at 20 seconds because the lost pages are filled with silence; dropping them
    // would shorten the recording and shift all that follows.
    EXPECT_NEAR(decoded(), 20.0, 0.05);
}

// A host that calls in its first turn, before the event loop ran, still
// hears "init" first.
TEST_F(PlayerFixture, InitIsTheFirstEventWhateverTheHostDoesInItsFirstTurn)
{
    // Built directly and not through newPlayer(), which would already have delivered the posted
    // "init" before the test could listen.
    Player p;
    QStringList heard;
    QObject::connect(&p, &Player::status, [&](const QString& s) { heard << "status " + s; });
    QObject::connect(&p, &Player::stopped, [&] { heard << "stopped"; });
    p.add(writeMuLaw("a.ogg", 3));
    p.stop();
    settle(50);
    ASSERT_FALSE(heard.isEmpty());
    // Only the order is checked: whatever add() and stop() emit must come after "init", even if
    // they emit it before the event loop first turns.
    EXPECT_EQ(heard.first(), "status init") << heard.join(u'|').toStdString();
    // Once "init" has been brought forward, the posted call must not say it a second time.
    EXPECT_EQ(heard.filter("status init").size(), 1);
}

// A page's scan list beyond the limits is refused whole, with a word.
TEST_F(PlayerFixture, AScanListBeyondItsLimitsIsRefusedAndChangesNothing)
{
    player->add(writeMuLaw("a.ogg", 3));
    SignalLog log(player.get());
    // The text is 20000 commas, which would split into 20001 empty entries.
    player->scanList(QString(20000, u','), 5);
    // The item added before is still there and the mode has not become "ScanMode", so the refusal
    // comes before the list or the mode is touched.
    EXPECT_EQ(player->playlistUrls().size(), 1);
    EXPECT_NE(player->playMode(), "ScanMode");
    // The refusal is sent from within scanList(), as the test runs no event loop between the call
    // and this check.
    ASSERT_FALSE(log.status.isEmpty());
    EXPECT_TRUE(log.status.last()[0].toString().startsWith("scanList refused")) << log.status.last()[0].toString().toStdString();
}
