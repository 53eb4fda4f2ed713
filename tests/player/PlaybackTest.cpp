// Playback: the automatic start, the download reports, seeks, bumps,
// clicks, the timed play modes and stopping.

#include "PlayerFixture.h"

#include "plot/VBarGraphCursor.h"

#include <QImage>
#include "tests/audio/AudioTestSupport.h"

#include <QUrl>

using playertest::PlayerFixture;
using playertest::SignalLog;

namespace {

// The fixture most tests below share. Handlers connected before load() run inside it, because the
// download reports arrive while load() waits; that is how a test acts in the middle of a download.
// The connections made by record() belong to one player, so a loop that calls renew() also clears
// events and calls record() again.
class Playback : public PlayerFixture {
protected:
    // Adds a local recording of one leg and returns when it is read.
    void load(double seconds, const QString& name = QStringLiteral("rec.ogg"))
    {
        player->add(writeMuLaw(name, seconds));
        // EXPECT rather than ASSERT: a download that does not finish marks the test as failed, but
        // the test goes on with its own checks.
        EXPECT_TRUE(waitForDownload());
    }
    // -1 stands for no delegate. It matches none of the expected offsets, so a missing delegate
    // shows as a failed comparison and not as a null dereference.
    int offset() const { return delegate() ? delegate()->startOffsetMs() : -1; }
    // Events in order: "play <url or empty>", "paused", and the download
    // reports as "<status> <percent>".
    void record()
    {
        QObject::connect(player.get(), &Player::downloading, player.get(),
                         [this](const QString&, const QString& s, int p) { events << s + u' ' + QString::number(p); });
        // Keeps what follows the last slash, so a path ending in /rec.ogg becomes "play rec.ogg"
        // on every machine. The empty URL reported on a stop becomes "play " with nothing behind
        // it, which the stop test looks for.
        QObject::connect(player.get(), &Player::nowPlaying, player.get(),
                         [this](const QString& u) { events << QStringLiteral("play ") + u.section(u'/', -1); });
        QObject::connect(player.get(), &Player::paused, player.get(), [this] { events << QStringLiteral("paused"); });
    }
    QStringList events;
};

} // namespace

TEST_F(Playback, StartsByItselfOnceMoreThanTheRequiredLengthIsDecoded)
{
    // Ten seconds has a waiting phase with buffering reports. Zero has none, so playback starts
    // with the first audio decoded.
    for (int minlength : {10, 0}) {
        SCOPED_TRACE(minlength);
        renew();
        events.clear();
        record();
        double atStart = -1;
        // The decoded length is taken inside the signal, at the moment of the start. Read after
        // load() it would be the whole 25 s and prove nothing.
        QObject::connect(player.get(), &Player::nowPlaying, player.get(), [&] { atStart = decoded(); });
        player->setMinPlayLength(minlength);
        load(25);

        const qsizetype play = events.indexOf("play rec.ogg");
        ASSERT_GE(play, 0) << events.join(", ").toStdString();
        // Strictly more than the required length: exactly ten seconds decoded would not be a
        // start.
        EXPECT_GT(atStart, minlength);
        const QStringList before = events.mid(0, play).filter("buffering");
        EXPECT_TRUE(events.mid(play).filter("buffering").isEmpty());
        if (minlength == 0) {
            EXPECT_TRUE(before.isEmpty());
            EXPECT_LT(atStart, 2.0);
            continue;
        }
        // One per block while waiting, growing up to the start; the block
        // after the last report brought the decoded length past ten.
        ASSERT_GE(before.size(), 8);
        int last = -1;
        for (const QString& b : before) {
            const int p = b.section(u' ', 1).toInt();
            EXPECT_GT(p, last);
            EXPECT_LE(p, 100);
            last = p;
        }
        // The percentage is the decoded part of the required length. With blocks of roughly a
        // second, the last report before ten seconds lies near 90, and 85 leaves some room for
        // where the blocks fall.
        EXPECT_GE(last, 85);
        EXPECT_EQ(events.last(), "complete 0");
        EXPECT_TRUE(player->isActive());
    }
}

TEST_F(Playback, ReportsProgressPerBlockThenCompletion)
{
    // Not a recording: nothing is decoded, so nothing else is reported.
    SignalLog log(player.get());
    player->add(write(QStringLiteral("blocks.ogg"), std::vector<uint8_t>(20000, 0)));
    ASSERT_TRUE(waitForDownload());
    // Percentages are rounded down from bytes received. Blocks of 8192 bytes, for instance, make
    // 40.96, 81.92 and then, with the short last block, 100. Completion is a report of its own and
    // carries 0.
    EXPECT_EQ(log.downloads(), (QStringList {"downloading 40", "downloading 81", "downloading 100", "complete 0"}));
    EXPECT_EQ(log.downloading[0][0].toString(), player->currentItem());
    EXPECT_EQ(item(0).percent, 100);
}

TEST_F(Playback, StreamsWithoutASizeAndDownloadsAgainToPlayAfterStop)
{
    auto server = serve(playertest::toByteArray(playertest::muLawRecording(12)), false);
    SignalLog log(player.get());
    player->add(server->url(QStringLiteral("/stream.ogg")));
    ASSERT_TRUE(waitUntil([&] { return !log.downloadsWith("complete").isEmpty(); }));
    const QStringList reports = log.downloads();
    // Without a total there is no percentage to give, so the reports say "streaming 0" instead of
    // "downloading". The two equal counts two lines on show that no streaming report carried
    // another number.
    EXPECT_EQ(reports.filter("downloading").size(), 0);
    EXPECT_GE(reports.filter("streaming 0").size(), 2);
    EXPECT_EQ(reports.filter("streaming").size(), reports.filter("streaming 0").size());
    EXPECT_EQ(item(0).percent, 0);
    EXPECT_TRUE(player->isActive());

    player->stop();
    // Counts the status signals whose one argument is exactly this text. It is still one after
    // stop(), so the stop itself fetches nothing; the play() that follows raises it to two.
    EXPECT_EQ(log.status.count({QVariant(QStringLiteral("Starting download"))}), 1);
    player->play();
    ASSERT_TRUE(waitUntil([&] { return log.downloadsWith("complete").size() == 2; }));
    EXPECT_EQ(log.status.count({QVariant(QStringLiteral("Starting download"))}), 2);
    EXPECT_TRUE(player->isActive());
    // The server is a local and goes when the test body ends, before the fixture does. Dropping
    // the player first keeps it from outliving the server it talks to.
    dropPlayer();
}

TEST_F(Playback, CompleteRecordingShorterThanRequiredPlaysAtItsEnd)
{
    // These lengths are below the default requirement of ten seconds, so the decoded length can't
    // trigger the start. The end of the download has to do it.
    for (double seconds : {2.0, 6.0, 9.0}) {
        SCOPED_TRACE(seconds);
        renew();
        events.clear();
        record();
        load(seconds);
        // Held back while it arrived, started once it was all there.
        ASSERT_GE(events.size(), 2);
        // The order matters: completion is reported first and the start follows from it.
        EXPECT_EQ(events.mid(events.size() - 2), (QStringList {"complete 0", "play rec.ogg"}));
        EXPECT_TRUE(events.filter("play").size() == 1);
        EXPECT_EQ(player->state(), PlaybackState::Playing);
    }
}

TEST_F(Playback, ReplayOfAShortCallShowsAllItsLegsAndEvents)
{
    // Two legs of two seconds and a status stream with two events: enough to show whether a second
    // reading replaces the first or adds to it.
    rec::RecordingWriter writer;
    writer.add(playertest::muLaw(2, 300));
    writer.add(playertest::muLaw(2, 500));
    writer.add(rec::EventStreamEncoder::status({{0.5, u"Ringing"}, {1.5, u"Hangup"}}));
    const QString url = write(QStringLiteral("short.ogg"), writer.bytes());
    player->add(url);
    ASSERT_TRUE(waitForDownload());
    ASSERT_TRUE(player->isActive());
    player->pause();
    player->gotoItem(url); // paused: nothing happens
    EXPECT_EQ(player->state(), PlaybackState::Paused);
    player->stop();
    // After a stop the same call reads the item again. Were the new audio appended to the old, the
    // durations below would be 4.0 and there would be four events.
    player->gotoItem(url);
    ASSERT_TRUE(waitForDownload());
    EXPECT_TRUE(player->isActive());
    ASSERT_NE(plot("call"), nullptr);
    ASSERT_NE(plot("call2"), nullptr);
    EXPECT_DOUBLE_EQ(plot("call")->store()->duration(), 2.0);
    EXPECT_DOUBLE_EQ(plot("call2")->store()->duration(), 2.0);
    ASSERT_NE(player->findPlot(QStringLiteral("status")), nullptr);
    EXPECT_EQ(player->recording()->events().size(), 2);
    // The legs, the events and the shading of what has not arrived, once.
    EXPECT_EQ(player->plots().size(), 4);

    // Drawn to its end, both legs: the second half of the second is green
    // (the first leg) below the middle and orange (the second) above it.
    player->pause();
    player->resize(600, 240);
    const QImage image = player->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect canvas = player->canvasRect();
    // Maps a time to a pixel column through the visible domain. With a view of 0 to 10 s on a
    // canvas 500 pixels wide, 1.5 s lies 75 pixels right of the canvas's left edge.
    const auto column = [&](double t) { return canvas.left() + int((t - player->fromDomain()) / (player->toDomain() - player->fromDomain()) * canvas.width()); };
    int green = 0, orange = 0;
    // Stops at 1.95 s, just short of the end at 2 s, so that the columns counted lie inside the
    // drawn audio.
    for (int x = column(1.5); x < column(1.95); ++x)
        for (int y = canvas.top(); y <= canvas.bottom(); ++y) {
            const QRgb c = image.pixel(x, y);
            // Each comparison adds 0 or 1, so these are pixel counts. The colours are matched by
            // ranges and not by exact values, which leaves room for shades at the edges of the
            // drawing.
            green += qGreen(c) > 90 && qRed(c) < 90 && qBlue(c) < 90;
            orange += qRed(c) > 180 && qGreen(c) > 110 && qGreen(c) < 200 && qBlue(c) < 80;
        }
    EXPECT_GT(green, 50);
    EXPECT_GT(orange, 50);
}

TEST_F(Playback, SeekBeyondTheDecodedAudioWaitsThereAndResumesAtTheTarget)
{
    record();
    bool sought = false;
    QList<int> lengths;
    double atResume = -1;
    QObject::connect(player.get(), &Player::downloading, player.get(), [&] {
        // Stands before the seek below, so the report that makes the seek is not recorded itself.
        // The list holds the required length as seen from the next report on.
        if (sought)
            lengths << player->minlength();
        // The seek is made from within a download report, once playback runs and 12 s are decoded,
        // so that 30 s is certain to lie beyond the audio. The flag keeps it to one seek.
        if (!sought && player->isActive() && decoded() >= 12) {
            sought = true;
            player->seek(30);
            // The position is the target at once, although nothing can be played there yet.
            EXPECT_EQ(player->position(), 30000);
        }
    });
    int nowPlayingAfterSeek = 0;
    QObject::connect(player.get(), &Player::nowPlaying, player.get(), [&] { nowPlayingAfterSeek += sought; });
    QObject::connect(player.get(), &Player::playing, player.get(), [&] {
        if (sought)
            atResume = decoded();
    });
    load(40);

    // The item plays on: the host is not told of it again.
    EXPECT_EQ(nowPlayingAfterSeek, 0);
    ASSERT_TRUE(sought);
    EXPECT_EQ(events.filter("paused").size(), 1);
    // While a seek waits, the required length is the target plus two seconds: 30 + 2 = 32.
    // Playback resumes at the first block past that, hence between 32 and 34 s below, and then the
    // length goes back to 10.
    EXPECT_TRUE(lengths.contains(32));
    EXPECT_GT(atResume, 32.0);
    EXPECT_LT(atResume, 34.0);
    EXPECT_EQ(offset(), 30000);
    EXPECT_EQ(player->pendingSeek(), 0);
    EXPECT_EQ(player->minlength(), 10);
    EXPECT_FALSE(!player->wavDevice()->isRunning());
}

TEST_F(Playback, BumpsMoveTenSecondsOnAndFiveBack)
{
    struct Row {
        int at;
        bool forward;
        int offset;  // where playback continues
        int pending; // or the seek that waits
    };
    // The item is complete, so targets are clamped to it and none has to wait. 3000 - 5000 becomes
    // 0, 3000 + 10000 is 13000, 7900 - 5000 is 2900, and 25000 + 10000 becomes 30000, the end.
    for (const Row& row : {Row {3000, false, 0, 0}, Row {3000, true, 13000, 0}, Row {7900, false, 2900, 0},
                           Row {25000, true, 30000, 0}}) {
        SCOPED_TRACE(row.at);
        renew();
        load(30);
        ASSERT_TRUE(player->isActive());
        QSignalSpy paused(player.get(), &Player::paused);
        // Past the end of the complete item, a bump goes to its end.
        report(row.at);
        row.forward ? player->bumpForward() : player->bumpBackward();
        EXPECT_EQ(player->pendingSeek(), row.pending);
        if (row.pending) {
            EXPECT_EQ(paused.size(), 1);
            EXPECT_EQ(player->minlength(), row.pending + 2);
        } else {
            EXPECT_EQ(offset(), row.offset);
            EXPECT_FALSE(!player->wavDevice()->isRunning());
        }
    }
}

TEST_F(Playback, ClicksSeekToTheMillisecondWhileActive)
{
    load(30);
    auto* cursor = static_cast<VBarGraphCursor*>(player->graphCursor());
    // Emits the widget's own signal in place of a mouse click. The first argument is the time in
    // seconds, and 7.9 has to arrive as 7900 ms, not rounded to a coarser step.
    emit player->clicked(7.9, 100.0);
    EXPECT_EQ(offset(), 7900);
    EXPECT_DOUBLE_EQ(cursor->position(), 7.9);
    emit player->scrollReleased(12.2);
    EXPECT_EQ(offset(), 12200);
    // Paused in a narrow view, the view stays as it is.
    player->pause();
    // Puts the position inside the narrow view first, which is 138 ms wide. A seek that centred
    // the view anew would move both edges checked below.
    player->seekMilliseconds(16528);
    player->setFromDomain(16.5);
    player->setToDomain(16.638);
    emit player->clicked(16.585, 0.0);
    EXPECT_EQ(player->position(), 16585);
    EXPECT_EQ(offset(), 16585);
    EXPECT_DOUBLE_EQ(cursor->position(), 16.585);
    EXPECT_DOUBLE_EQ(player->fromDomain(), 16.5);
    EXPECT_DOUBLE_EQ(player->toDomain(), 16.638);

    player->stop();
    // Once stopped there is no delegate to seek in. The click must neither create one nor leave a
    // seek waiting for the next start.
    emit player->clicked(5.0, 0.0);
    EXPECT_EQ(player->pendingSeek(), 0);
    EXPECT_EQ(delegate(), nullptr);
}

TEST_F(Playback, BumpsInQuickSuccessionAddUp)
{
    // The device reports the new place only at its next tick; each bump
    // counts from where the previous one went.
    load(120);
    report(1000);
    for (int i = 0; i < 10; ++i)
        player->bumpForward();
    // 1000 + 10 × 10000. Bumps counted from the last device report would all end at 11000. The
    // item is long enough that the end does not cut the sum short.
    EXPECT_EQ(offset(), 101000);
    EXPECT_EQ(player->position(), 101000);
    player->seekBy(-30500);
    EXPECT_EQ(offset(), 70500);
    // A negative target is taken as the start, for absolute seeks as well as for bumps.
    player->seekMilliseconds(-5);
    EXPECT_EQ(offset(), 0);
}

TEST_F(Playback, SeekPastTheEndOfACompleteItemEndsItInsteadOfStalling)
{
    struct Row {
        const char* name;
        bool paused;
    };
    for (const Row& row : {Row {"playing", false}, Row {"paused", true}}) {
        SCOPED_TRACE(row.name);
        renew();
        // Stopping at the end makes the end visible as Idle. In a repeating mode the item would
        // start again and the state would be Playing either way.
        player->setRepeatMode(Player::StopAtEnd);
        load(24.5);
        report(21384);
        if (row.paused)
            player->pause();
        // 21384 + 10000 is 31384, past the 24500 ms of the item, so the target becomes 24500. The
        // state stays what it was before the bump, paused or playing.
        player->bumpForward();
        // At the end, not waiting for audio that will never come.
        EXPECT_EQ(player->pendingSeek(), 0);
        EXPECT_EQ(player->state(), row.paused ? PlaybackState::Paused : PlaybackState::Playing);
        EXPECT_EQ(offset(), 24500);
        if (row.paused)
            player->play();
        // A late tick lands well past the end; it is the end all the same.
        report(24750);
        EXPECT_EQ(player->state(), PlaybackState::Idle);
        // And from there it plays again from the start.
        player->play();
        EXPECT_EQ(player->state(), PlaybackState::Playing);
        EXPECT_EQ(offset(), 0);
        // At the start there is nothing to go back to. The bump stays at 0 and must leave the
        // device running.
        player->bumpBackward();
        EXPECT_EQ(player->state(), PlaybackState::Playing);
        EXPECT_TRUE(player->wavDevice()->isRunning());
    }
}

TEST_F(Playback, SeekBackWhileStalledPlaysOn)
{
    bool done = false;
    QObject::connect(player.get(), &Player::downloading, player.get(), [&] {
        if (done || !player->isActive() || decoded() < 14)
            return;
        // Set before anything else, so the handler acts once. It also tells the check after load()
        // that the handler ran at all, since a failed ASSERT in a lambda leaves the lambda and not
        // the test.
        done = true;
        // Reporting a position equal to the decoded length is what stalls playback. Five seconds
        // back from there, at 9 s or later, the audio is already decoded, so playing can go on
        // without a wait.
        report(int(decoded() * 1000));
        ASSERT_EQ(player->state(), PlaybackState::Stalled);
        player->bumpBackward();
        EXPECT_EQ(player->state(), PlaybackState::Playing);
        EXPECT_TRUE(player->wavDevice()->isRunning());
    });
    load(30);
    EXPECT_TRUE(done);
}

TEST_F(Playback, APendingSeekPastTheEndOfWhatArrivedPlaysItsEnd)
{
    // playFor past the end of a recording that turns out shorter: playback
    // starts at its end once it is complete, instead of waiting for ever.
    const QString url = writeMuLaw(QStringLiteral("short.ogg"), 20);
    player->setRepeatMode(Player::StopAtEnd);
    // The stretch of 30 to 35 s lies wholly beyond the 20 s recording. The required 32 s can't be
    // reached, so the completed download has to settle the seek at 20000.
    player->playSegment(url, 30, 5);
    ASSERT_TRUE(waitForDownload());
    EXPECT_EQ(player->state(), PlaybackState::Playing);
    EXPECT_EQ(offset(), 20000);
    EXPECT_EQ(player->minlength(), 10);
}

TEST_F(Playback, RepeatModesDecideWhatFollowsTheEnd)
{
    struct Row {
        int mode;
        int items;
        int current;      // afterwards
        PlaybackState state;
        int completions;  // downloads reported complete in all
    };
    // A single repeated item is read again, hence two completions. Stopping at the end of one item
    // reads nothing more, while with a second item the player moves on and reads that. Repeating
    // one item starts it again from the audio it has, so one completion remains.
    const Row rows[] = {
        {Player::RepeatList, 1, 0, PlaybackState::Playing, 2},
        {Player::StopAtEnd, 1, 0, PlaybackState::Idle, 1},
        {Player::StopAtEnd, 2, 1, PlaybackState::Playing, 2},
        {Player::RepeatOne, 2, 0, PlaybackState::Playing, 1},
    };
    const QString a = writeMuLaw("a.ogg", 12), b = writeMuLaw("b.ogg", 12);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.mode << " with " << row.items);
        renew();
        player->setRepeatMode(row.mode);
        SignalLog log(player.get());
        load(12, QStringLiteral("a.ogg"));
        if (row.items == 2)
            player->add(b);
        // 50 ms before the end of 12 s already counts as the end, so the last report need not hit
        // the length exactly.
        report(11950);
        ASSERT_TRUE(waitForDownload());
        EXPECT_EQ(player->currentItem(), row.current ? b : a);
        EXPECT_EQ(player->state(), row.state);
        EXPECT_EQ(log.downloadsWith("complete").size(), row.completions);
        if (row.state == PlaybackState::Idle) {
            // Stopped at the start, the audio kept.
            EXPECT_EQ(log.playTime.last()[0].toString(), "0:00:00.000");
            EXPECT_EQ(log.playTime.last()[1].toString(), "0:00:12.000");
            EXPECT_NE(plot("call"), nullptr);
        } else {
            EXPECT_EQ(offset(), 0);
        }
    }
}

TEST_F(Playback, ClearDropsThePendingSeekAndThePlayMode)
{
    player->playSegment(writeMuLaw(QStringLiteral("long.ogg"), 40), 30, 5);
    // 30 + 2: the seek is waiting, so clear() has something to drop. The required length must
    // return to 10, or the next recording of 12 s would not start until it was complete.
    EXPECT_EQ(player->minlength(), 32);
    player->clear();
    EXPECT_EQ(player->minlength(), 10);
    EXPECT_EQ(player->stopAt(), 0);
    EXPECT_EQ(player->playMode(), "NormalMode");
    load(12);
    EXPECT_EQ(player->state(), PlaybackState::Playing);
    EXPECT_EQ(offset(), 0);
    // Past both zero and the five seconds of the dropped segment. A stop time of 0 means there is
    // none, so playback goes on.
    report(6000);
    EXPECT_EQ(player->state(), PlaybackState::Playing);
}

TEST_F(Playback, SeekWhilePausedJumpsTheCursorAndResumesThere)
{
    load(30);
    QSignalSpy positions(player->wavDevice(), &WavDevice::positionChanged);
    // Waits for real progress of the device, so there is old time and audio that the seek has to
    // discard.
    ASSERT_TRUE(waitUntil([&] { return !positions.isEmpty() && positions.last()[0].toInt() >= 1500; }));
    player->pause();
    SignalLog log(player.get());
    player->seek(5);
    auto* cursor = static_cast<VBarGraphCursor*>(player->graphCursor());
    EXPECT_EQ(cursor->position(), 5.0);
    ASSERT_FALSE(log.playTime.isEmpty());
    EXPECT_EQ(log.playTime.last()[0].toString(), "0:00:05.000");
    // The view is ten seconds wide: 5 s in its middle puts the left edge at 0.
    EXPECT_EQ(player->fromDomain(), 0.0); // the window centred on 5 s
    EXPECT_EQ(player->position(), 5000);

    // The time and the audio the device had taken before the pause are
    // forgotten: it resumes at the seek, not one and a half seconds after it.
    positions.clear();
    player->play();
    ASSERT_TRUE(waitUntil([&] { return !positions.isEmpty(); }));
    EXPECT_GE(positions.first()[0].toInt(), 5000);
    // Were the 1500 ms or more from before the pause still counted, the first report would be 6500
    // or later.
    EXPECT_LT(positions.first()[0].toInt(), 6000);
}

TEST_F(Playback, ResumingAfterCatchingUpWithTheDownloadSeeksBackToTheAudio)
{
    record();
    int stalledAt = -1;
    QObject::connect(player.get(), &Player::downloading, player.get(), [&] {
        if (stalledAt < 0 && player->isActive() && decoded() >= 14) {
            stalledAt = int(decoded() * 1000);
            // Playback reached the decoded end.
            emit player->wavDevice()->positionChanged(stalledAt);
            EXPECT_EQ(player->state(), PlaybackState::Stalled);
        }
    });
    load(30);
    ASSERT_GT(stalledAt, 0);
    EXPECT_EQ(events.filter("paused").size(), 1);
    // Unlike a resumed seek, playing on after a stall announces the item again: one report for the
    // first start and one for the resumption.
    EXPECT_EQ(events.filter("play").size(), 2);
    // On from where it stood (the decoded end of whole pages here).
    EXPECT_EQ(offset(), stalledAt / 1000 * 1000);
    EXPECT_FALSE(!player->wavDevice()->isRunning());
    EXPECT_EQ(player->state(), PlaybackState::Playing);
}

TEST_F(Playback, PlayForPausesAfterItsStretch)
{
    load(30);
    player->playFor(10, 5);
    EXPECT_EQ(player->playMode(), "playFor");
    EXPECT_EQ(offset(), 10000);
    QSignalSpy paused(player.get(), &Player::paused);
    // The stretch runs from 10 s to 15 s, and its last millisecond still belongs to it: a report
    // of 15000 plays on, 15050 pauses. The mode then ends, but the item stays active, so it can be
    // resumed.
    report(15000);
    EXPECT_EQ(paused.size(), 0);
    report(15050);
    EXPECT_EQ(paused.size(), 1);
    EXPECT_EQ(player->playMode(), "NormalMode");
    EXPECT_TRUE(player->isActive());
}

TEST_F(Playback, PlayForOnAnItemNotYetDecodedWaitsForItsStart)
{
    // playSegment of a new item: downloaded, started at the stretch, paused
    // after it.
    const QString url = writeMuLaw(QStringLiteral("seg.ogg"), 40);
    QList<int> lengths;
    QObject::connect(player.get(), &Player::downloading, player.get(), [&] { lengths << player->minlength(); });
    player->playSegment(url, 30, 5);
    ASSERT_TRUE(waitForDownload());
    EXPECT_EQ(player->currentItem(), url);
    // The very first report already sees the longer requirement, so the segment is set up before
    // the download reports anything. Otherwise playback could start at ten seconds.
    EXPECT_EQ(lengths.first(), 32);
    EXPECT_EQ(offset(), 30000);
    EXPECT_EQ(player->minlength(), 10);
    EXPECT_EQ(player->state(), PlaybackState::Playing);
    QSignalSpy paused(player.get(), &Player::paused);
    // The stretch ends at 30 + 5 = 35 s. 34950 is inside it and 35100 is past it.
    report(34950);
    EXPECT_EQ(paused.size(), 0);
    report(35100);
    EXPECT_EQ(player->playMode(), "NormalMode");
    EXPECT_EQ(paused.size(), 1);
    EXPECT_EQ(player->state(), PlaybackState::Paused);
    EXPECT_FALSE(player->wavDevice()->isRunning());
}

TEST_F(Playback, ScanListPlaysEachItemForItsSecondsInALoop)
{
    const QString a = writeMuLaw("a.ogg", 12), b = writeMuLaw("b.ogg", 12), c = writeMuLaw("c.ogg", 12);
    player->scanList(a + u',' + b + u',' + c, 5);
    ASSERT_TRUE(waitForDownload());
    EXPECT_EQ(player->playlistUrls(), (QStringList {a, b, c}));
    // Starting on a, five seconds of each item lead to b, c, back round to a, and to b. 4900 must
    // not move on and 5050 must. The checks after the loop rely on b being the current item.
    for (const QString& next : {b, c, a, b}) {
        ASSERT_TRUE(player->isActive());
        report(4900);
        report(5050);
        ASSERT_TRUE(waitForDownload());
        EXPECT_EQ(player->currentItem(), next);
    }

    // A new list without the playing item: it plays on, then leaves.
    player->scanList(a + u',' + c, 5);
    EXPECT_EQ(player->playlistUrls(), (QStringList {b, a, c}));
    EXPECT_TRUE(player->playlist().front().removeWhenLeft);
    report(5050);
    EXPECT_EQ(player->currentItem(), a);
    EXPECT_EQ(player->playlistUrls(), (QStringList {a, c}));

    // A new list with it: the rest follows on from where it stands.
    player->scanList(b + u',' + a + u',' + c, 5);
    EXPECT_EQ(player->playlistUrls(), (QStringList {a, c, b}));
    player->scanList(c + u',' + b, 5);
    EXPECT_EQ(player->playlistUrls(), (QStringList {a, c, b}));
    EXPECT_TRUE(player->playlist().front().removeWhenLeft);
}

TEST_F(Playback, ScanListStartsFromARememberedItemWhenThePlayingOneIsNotListed)
{
    const QString a = writeMuLaw("a.ogg", 12);
    player->add(a);
    player->add("x");
    player->add("y");
    // The playing a is not listed, x is dropped, and y is the item both lists share. The new list
    // is turned to begin at y, giving y, q, p behind a.
    player->scanList("p,y,q", 5);
    EXPECT_EQ(player->playlistUrls(), (QStringList {a, "y", "q", "p"}));
}

TEST_F(Playback, StopCancelsTheDownloadAndReportsNoCompletion)
{
    // Stopped while playing, and while still waiting for audio.
    for (bool playing : {true, false}) {
        SCOPED_TRACE(playing);
        renew();
        events.clear();
        record();
        bool done = false;
        QObject::connect(player.get(), &Player::downloading, player.get(), [&] {
            // With playing true this holds at the first report after the start, with false at the
            // first report of all. One handler so reaches both moments.
            if (!done && player->isActive() == playing) {
                done = true;
                player->stop();
            }
        });
        load(40);
        ASSERT_TRUE(done);
        EXPECT_TRUE(events.filter("complete").isEmpty()) << events.join(", ").toStdString();
        // A stop while playing adds a report with an empty URL to the one from the start. Before
        // the start the host was told of no item, so it is told of no end either.
        EXPECT_EQ(events.filter("play").size(), playing ? 2 : 0);
        if (playing) {
            EXPECT_EQ(events.filter("play").last(), "play ");
        }
        EXPECT_FALSE(player->isActive());
        EXPECT_EQ(player->downloadingItem(), "");
        // What was decoded stays.
        EXPECT_EQ(plot("call") != nullptr, playing);
    }
}

TEST_F(Playback, StopCancelsAnHttpDownload)
{
    auto server = serve(playertest::toByteArray(playertest::muLawRecording(40)), true, 2000);
    SignalLog log(player.get());
    player->add(server->url(QStringLiteral("/slow.ogg")));
    // Three reports in, the transfer is under way, so the stop has something to cancel.
    ASSERT_TRUE(waitUntil([&] { return log.downloading.size() >= 3; }));
    player->stop();
    EXPECT_EQ(player->downloadingItem(), "");
    // Lets the event loop run on, so that a completion already under way would still arrive and be
    // seen.
    settle(100);
    EXPECT_TRUE(log.downloadsWith("complete").isEmpty());
    dropPlayer();
}

TEST_F(Playback, SoundDeviceThatFailsIsTriedAgainWithAFreshDelegate)
{
    // The fixture's player was made with the working driver. It goes before the switch, and the
    // one used here is made after it.
    player.reset();
    audiotest::useDriver("no-such-driver");
    // Sets the driver back when the test body ends, also when an ASSERT returns early, so later
    // tests find the usual one.
    struct Restore {
        ~Restore() { audiotest::useDriver("dummy"); }
    } restore;
    player = std::make_unique<Player>();
    SignalLog log(player.get());
    int failures = 0;
    QObject::connect(player.get(), &Player::status, player.get(), [&](const QString& s) {
        // Counts failures only, as && skips the increment for other texts. At the second one the
        // driver becomes usable from inside the report, so the third try succeeds and the count
        // ends at exactly two.
        if (s == "Failed to start sound device" && ++failures == 2) {
            EXPECT_EQ(delegate(), nullptr);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        }
    });
    load(20);
    EXPECT_EQ(failures, 2);
    // Buffering is reported past 100 while the device fails.
    const QStringList buffering = log.downloadsWith("buffering");
    ASSERT_FALSE(buffering.isEmpty());
    // Decoding goes on while the device fails, so the decoded length outgrows the ten seconds it
    // is measured against and the percentage passes 100.
    EXPECT_GT(buffering.last().section(u' ', 1).toInt(), 100);
    EXPECT_TRUE(player->isActive());
    ASSERT_NE(delegate(), nullptr);
    EXPECT_EQ(delegate()->channels(), 1);
    dropPlayer();
}

TEST_F(Playback, WindowFollowsTheCursorUntilItsRightEdgeMeetsTheEnd)
{
    load(30);
    struct Step {
        int at;
        double from, to;
    };
    // The view is ten seconds wide around the cursor: 12 s gives 7 to 17. At 28 s it would be 23
    // to 33, and the right edge is held at 30. At 29 s the left edge stays at 23, as the right one
    // has met the end. Going back to 20 s restores the full width. The order of the steps matters,
    // since the third one tests a view that stands still.
    for (const Step& s : {Step {12000, 7, 17}, Step {28000, 23, 30}, Step {29000, 23, 30}, Step {20000, 15, 25}}) {
        report(s.at);
        // The decoded length is summed per block.
        EXPECT_NEAR(player->fromDomain(), s.from, 1e-9) << s.at;
        EXPECT_NEAR(player->toDomain(), s.to, 1e-9) << s.at;
    }
    EXPECT_NEAR(player->maxDomain(), 30.0, 1e-9);
}

TEST_F(Playback, TheEndOfACompleteItemMovesOnAndWrapsToItAgain)
{
    SignalLog log(player.get());
    load(12);
    ASSERT_TRUE(player->isActive());
    report(11950);
    ASSERT_TRUE(waitForDownload());
    // The only item, read anew and started again.
    EXPECT_EQ(log.downloadsWith("complete").size(), 2);
    // The pattern needs at least one character, so reports with an empty URL drop out and the
    // actual starts remain: the first and the one after wrapping.
    EXPECT_EQ(log.playing().filter(QRegularExpression(".+")).size(), 2);
    EXPECT_TRUE(player->isActive());
    EXPECT_EQ(offset(), 0);
}

TEST_F(Playback, CachedCopyIsReadTheSecondTime)
{
    auto server = serve(playertest::toByteArray(playertest::muLawRecording(12)));
    const QString cache = tmp.path() + QStringLiteral("/cache");
    player->setUseCache(true);
    player->setCacheDir(cache);
    SignalLog log(player.get());
    player->add(server->url(QStringLiteral("/cached.ogg")));
    ASSERT_TRUE(waitUntil([&] { return log.downloadsWith("complete").size() == 1; }));
    const QUrl url(server->url(QStringLiteral("/cached.ogg")));
    // The cache keeps copies by scheme, then host and port joined by an underscore, then the
    // file's name. The port comes from the test server, so the path is built from its URL.
    EXPECT_TRUE(QFileInfo::exists(cache + QStringLiteral("/http/%1_%2/cached.ogg").arg(url.host()).arg(url.port())));
    player->gotoNext(); // the same item again
    ASSERT_TRUE(waitForDownload());
    EXPECT_EQ(log.downloadsWith("complete").size(), 2); // read inside the call
    // The decisive check: two completed readings but one connection, so the second came from the
    // disk.
    EXPECT_EQ(server->connections, 1);
    EXPECT_TRUE(player->isActive());
    dropPlayer();
}

// A URL of a scheme the reader does not fetch stays in the playlist as it
// was given, and its download ends with the reason.
TEST_F(Playback, UnsupportedSchemeIsReportedForTheUrlAsGiven)
{
    SignalLog log(player.get());
    const QString url = QStringLiteral("htp://127.0.0.1:9/call.ogg");
    player->add(url);
    // A download that fails also ends with a "complete" report, so waiting for it works here too.
    // The status text is what tells the reason.
    ASSERT_TRUE(waitUntil([&] { return !log.downloadsWith("complete").isEmpty(); }));
    EXPECT_TRUE(log.status.contains({QVariant(QStringLiteral("unsupported URL scheme"))}));
    EXPECT_EQ(log.downloading.last()[0].toString(), url);
    EXPECT_EQ(player->currentItem(), url);
    dropPlayer();
}

// A Content-Length of 2^32 is no 0 (nor 100) percent: 44 MB of it are 1.
TEST_F(Playback, PercentagesOfTransfersPastFourGibibytes)
{
    const qint64 previous = QUrlReader::defaultMaxSize();
    // Eight GiB, above the four that the response declares, so that the size is not refused
    // outright. The shift needs the 64-bit operand, as 8 << 30 does not fit an int.
    QUrlReader::setDefaultMaxSize(qint64(8) << 30);
    TestServer server([](QTcpSocket* s, const QByteArray&) {
        // The length is 2^32, which is 0 when cut to 32 bits. 44000000 of 4294967296 bytes are
        // 1.02 percent, reported as 1. The server closes long before the declared length, which
        // spares the test the rest.
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n" + QByteArray(44000000, 'x'));
        s->disconnectFromHost();
    });
    SignalLog log(player.get());
    player->add(server.url(QStringLiteral("/long.ogg")));
    ASSERT_TRUE(waitUntil([&] { return !log.downloadsWith("complete").isEmpty(); }, 30000));
    const QStringList percents = log.downloadsWith("downloading");
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.first(), "downloading 0");
    EXPECT_EQ(percents.last(), "downloading 1");
    QUrlReader::setDefaultMaxSize(previous);
    dropPlayer();
}

TEST_F(Playback, InterimResponseAndLateOrStraySignals)
{
    TestServer server([](QTcpSocket* s, const QByteArray&) {
        // An interim response is followed by the final one on the same connection. The player
        // reports the wait and reads on; taking the 100 for the answer would end the download
        // without its body.
        s->write("HTTP/1.1 100 Continue\r\n\r\n");
        s->write(TestServer::response(200, "OK", QByteArray(100, 'x')));
    });
    SignalLog log(player.get());
    player->add(server.url(QStringLiteral("/wait.ogg")));
    ASSERT_TRUE(waitUntil([&] { return !log.downloadsWith("complete").isEmpty(); }));
    EXPECT_TRUE(log.status.contains({QVariant(QStringLiteral("Waiting on retrieval"))}));

    // With no download running, the download slots have nobody to speak of.
    log.downloading.clear();
    log.status.clear();
    player->downloadStatus(10, 100);
    player->downloadState(QStringLiteral("Connecting"));
    player->downloadWaiting();
    player->downloadComplete();
    EXPECT_TRUE(log.downloading.isEmpty());
    EXPECT_TRUE(log.status.isEmpty());
    dropPlayer();
}
