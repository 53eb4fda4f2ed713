#include "ReaderFixture.h"

#include <QFile>
#include <QTimer>

#include <sys/stat.h>

using ReaderFileTest = ReaderFixture;

// How the download manager finds the reader again to cancel it: by the
// node name, then through the meta-object cast.
TEST(QUrlReaderNode, IsFoundAgainThroughTheGraphAndTheMetaObjectCast)
{
    Download d;
    fg::FilterNode* node = d.graph->node("reader");
    EXPECT_EQ(QUrlReader::fromNode(node), d.reader);
    EXPECT_EQ(QUrlReader::fromNode(d.graph->node("ogg")), nullptr);
    EXPECT_EQ(qobject_cast<fg::FilterNode*>(static_cast<QObject*>(d.reader)), node);
    EXPECT_EQ(node->type(), fg::NodeType::Reader);
    const fg::Pin* out = node->outputPin("output");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->state(), fg::PinState::WaitIO);
    EXPECT_EQ(out->mediaType().name, "application/ogg");
}

// The same data named four ways: a file URL, an absolute path, a path
// relative to the working directory, and a plain path with characters that
// a URL would take for a fragment and a query.
TEST_F(ReaderFileTest, DeliversAFileInBlocksOfAtMost8192WithAStatusPerBlock)
{
    const QByteArray data = pattern(20000);
    const QString path = writeFile("rec.ogg", data);
    const QString odd = writeFile("call #2?.ogg", data);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(tmp.path());
    for (const QString& url : {QUrl::fromLocalFile(path).toString(), path, QStringLiteral("rec.ogg"), odd}) {
        SCOPED_TRACE(url.toStdString());
        Download d;
        d.fetch(url);
        EXPECT_EQ(d.log, QStringList({"status 8192 20000", "status 16384 20000", "status 20000 20000", "complete"}));
        EXPECT_EQ(d.sink->in->blocks, (std::vector<uint32_t> {8192, 8192, 3616}));
        EXPECT_EQ(d.sink->in->bytes, data);
        EXPECT_EQ(d.sink->in->ends, 1) << "the end of data reaches the consumer";
    }
    QDir::setCurrent(previous);
}

TEST_F(ReaderFileTest, EmptyFileEndsTheStreamWithoutStatus)
{
    Download d;
    d.fetch(writeFile("empty.ogg", {}));
    EXPECT_EQ(d.log, QStringList {"complete"});
    EXPECT_EQ(d.sink->in->ends, 1);
}

TEST_F(ReaderFileTest, PathsThatAreNotRegularFilesFailLikeMissingOnes)
{
    const QString dir = tmp.path() + "/dir";
    QDir().mkdir(dir);
    const QString fifo = tmp.path() + "/fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    for (const QString& path : {tmp.path() + "/missing.ogg", dir, fifo, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        Download d;
        d.fetch(path, 2000);
        ASSERT_EQ(d.log.size(), 2) << d.dump();
        EXPECT_TRUE(d.log[0].startsWith("state Cannot open " + path)) << d.dump();
        EXPECT_EQ(d.log[1], "complete");
        EXPECT_TRUE(d.sink->in->bytes.isEmpty());
    }
}

// start() only sets the transfer going: not a byte is read nor a signal
// emitted before the event loop runs.
TEST_F(ReaderFileTest, StartReturnsBeforeAnythingHappens)
{
    for (const QString& path : {writeFile("rec.ogg", pattern(20000)), tmp.path() + "/missing.ogg"}) {
        SCOPED_TRACE(path.toStdString());
        Download d;
        d.reader->setUrl(path);
        d.reader->start();
        EXPECT_TRUE(d.log.isEmpty()) << d.dump();
        EXPECT_TRUE(d.sink->in->blocks.empty());
        ASSERT_TRUE(waitUntil([&d] { return d.completes > 0; }));
    }
}

// A large file is read a slice at a time, the event loop running between
// slices: a timer set going before start() fires long before the end.
TEST_F(ReaderFileTest, ALargeFileLeavesTheEventLoopRunningBetweenSlices)
{
    const qsizetype size = 4 * 1024 * 1024;
    const QString path = writeFile("rec.ogg", pattern(size));
    Download d;
    qint64 seenByTimer = -1;
    QTimer::singleShot(0, d.reader, [&] { seenByTimer = d.sink->in->total; });
    d.fetch(path);
    EXPECT_GE(seenByTimer, 0);
    EXPECT_LE(seenByTimer, 128 * 1024) << "at most a slice or two before the timer's turn";
    EXPECT_EQ(d.sink->in->total, size);
    EXPECT_EQ(d.log.last(), "complete");
}

// A cancel from a slot of the reader's signal, or from an event the loop
// processes between slices, ends the reading at once: nothing more enters
// the graph, and the transfer ends as failed.
TEST_F(ReaderFileTest, CancelEndsTheReadingEarly)
{
    const qsizetype size = 40 * 8192;
    const QString path = writeFile("rec.ogg", pattern(size));
    for (const bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "from the event loop" : "in the status slot");
        Download d;
        QUrlReader* r = d.reader;
        QObject::connect(r, &QUrlReader::downloadStatus, r, [r, queued](qint64 done, qint64) {
            if (done != 8192)
                return;
            if (queued)
                QTimer::singleShot(0, r, &QUrlReader::cancel);
            else
                r->cancel();
        });
        d.fetch(path);
        const QStringList tail {"state Request aborted", "complete"};
        EXPECT_EQ(d.log.mid(d.log.size() - 2), tail) << d.dump();
        EXPECT_EQ(d.log.count("complete"), 1);
        if (queued) {
            EXPECT_GT(d.sink->in->bytes.size(), 0);
            EXPECT_LT(d.sink->in->bytes.size(), size);
            EXPECT_EQ(d.sink->in->bytes, pattern(size).left(d.sink->in->bytes.size()));
        } else {
            EXPECT_EQ(d.log.first(), "status 8192 327680");
            EXPECT_EQ(d.sink->in->bytes.size(), 0);
        }
    }
}

// Slots and events run while a file is read; one of them may delete the
// graph and the reader with it. Run under ASan this shows any touch of
// freed memory.
TEST_F(ReaderFileTest, GraphDestroyedWhileTheFileIsReadStopsTheReading)
{
    const QString path = writeFile("rec.ogg", pattern(40 * 8192));
    enum class When { InStatusSlot, FromEventLoop, InCompleteSlot };
    for (When when : {When::InStatusSlot, When::FromEventLoop, When::InCompleteSlot}) {
        SCOPED_TRACE(int(when));
        Download d;
        auto destroy = [&d] { d.graph.reset(); };
        QUrlReader* r = d.reader;
        QObject context;
        if (when == When::InCompleteSlot) {
            QObject::connect(r, &QUrlReader::downloadComplete, &context, destroy);
        } else {
            QObject::connect(r, &QUrlReader::downloadStatus, &context, [&](qint64 done, qint64) {
                if (done != 16384)
                    return;
                if (when == When::FromEventLoop)
                    QTimer::singleShot(0, &context, destroy);
                else
                    destroy();
            });
        }
        r->setUrl(path);
        r->start();
        EXPECT_TRUE(waitUntil([&d] { return !d.graph; }));
        settle(20);
        if (when == When::InCompleteSlot) {
            EXPECT_EQ(d.log.last(), "complete");
        } else {
            EXPECT_FALSE(d.log.contains("complete"));
        }
        if (when == When::InStatusSlot) {
            EXPECT_EQ(d.log.last(), "status 16384 327680") << d.dump();
        }
    }
}

// Past 2^31 bytes the counts go on whole (a sparse file, read to its end).
TEST_F(ReaderFileTest, AFileLargerThanTwoGibibytesIsReadToItsEnd)
{
    const qint64 size = (qint64(1) << 31) + 20000;
    const QString path = tmp.path() + "/long.ogg";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
    }
    Download d;
    d.sink->in->keepBytes = false;
    d.reader->setMaxSize(size);
    qint64 lastDone = 0;
    qint64 lastTotal = 0;
    int statuses = 0;
    QObject::disconnect(d.reader, &QUrlReader::downloadStatus, nullptr, nullptr);
    QObject::connect(d.reader, &QUrlReader::downloadStatus, d.reader, [&](qint64 done, qint64 total) {
        lastDone = done;
        lastTotal = total;
        ++statuses;
    });
    d.fetch(path, 120000);
    EXPECT_EQ(lastDone, size);
    EXPECT_EQ(lastTotal, size);
    EXPECT_EQ(statuses, (size + 8191) / 8192);
    EXPECT_EQ(d.sink->in->total, size);
    EXPECT_TRUE(d.states.isEmpty()) << d.dump();
}
