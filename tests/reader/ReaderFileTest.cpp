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

// The same file named three ways: a file URL, an absolute path and a path
// relative to the working directory.
TEST_F(ReaderFileTest, DeliversAFileInBlocksOfAtMost8192WithAStatusPerBlock)
{
    const QByteArray data = pattern(20000);
    const QString path = writeFile("rec.ogg", data);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(tmp.path());
    for (const QString& url : {QUrl::fromLocalFile(path).toString(), path, QStringLiteral("rec.ogg")}) {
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

// A cancel from a slot of the reader's signal, or from an event the loop
// processes between blocks, ends the loop at once: nothing more enters the
// graph, and the transfer ends as failed.
TEST_F(ReaderFileTest, CancelEndsTheFileLoopEarly)
{
    const QString path = writeFile("rec.ogg", pattern(5 * 8192));
    struct Case {
        const char* name;
        bool queued;
        qsizetype bytesPushed;
    };
    for (const Case& c : {Case {"in the status slot", false, 0}, Case {"from the event loop", true, 8192}}) {
        SCOPED_TRACE(c.name);
        Download d;
        QUrlReader* r = d.reader;
        QObject::connect(r, &QUrlReader::downloadStatus, r, [r, &c](int done, int) {
            if (done != 8192)
                return;
            if (c.queued)
                QTimer::singleShot(0, r, &QUrlReader::cancel);
            else
                r->cancel();
        });
        d.fetch(path);
        EXPECT_EQ(d.log, QStringList({"status 8192 40960", "state Request aborted", "complete"}));
        EXPECT_EQ(d.sink->in->bytes.size(), c.bytesPushed);
    }
}

// The loop runs slots and events between blocks; one of them may delete
// the graph and the reader with it. Run under ASan this shows any touch
// of freed memory.
TEST_F(ReaderFileTest, GraphDestroyedWhileTheFileLoopRunsStopsTheLoop)
{
    const QString path = writeFile("rec.ogg", pattern(5 * 8192));
    enum class When { InStatusSlot, FromEventLoop, InCompleteSlot };
    for (When when : {When::InStatusSlot, When::FromEventLoop, When::InCompleteSlot}) {
        SCOPED_TRACE(int(when));
        Download d;
        auto destroy = [&d] { d.graph.reset(); };
        QUrlReader* r = d.reader;
        auto* context = new QObject;
        if (when == When::InCompleteSlot) {
            QObject::connect(r, &QUrlReader::downloadComplete, context, destroy);
        } else {
            QObject::connect(r, &QUrlReader::downloadStatus, context, [=](int done, int) {
                if (done != 16384)
                    return;
                if (when == When::FromEventLoop)
                    QTimer::singleShot(0, context, destroy);
                else
                    destroy();
            });
        }
        r->setUrl(path);
        r->start();
        delete context;
        EXPECT_EQ(d.graph, nullptr);
        const QString last = when == When::InCompleteSlot ? QStringLiteral("complete") : QStringLiteral("status 16384 40960");
        EXPECT_EQ(d.log.last(), last) << d.dump();
    }
}
