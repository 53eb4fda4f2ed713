#pragma once

// A download graph (a reader and a byte sink behind it) with a log of the
// reader's signals in the order they came, and a fixture with a scratch
// directory for files and the cache.

#include "ByteSink.h"
#include "reader/QUrlReader.h"

#include "fgraph/Graph.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include "Wait.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <memory>

struct Download {
    Download()
        : graph(std::make_unique<fg::Graph>("test"))
        , reader(new QUrlReader(nullptr, "reader"))
        , sink(new ByteSink("ogg"))
    {
        graph->addNode(reader);
        graph->addNode(sink);
        graph->connect(reader->outputPin("output"), sink->inputPin("input"), false);
        QObject::connect(reader, &QUrlReader::downloadStatus, reader,
                         [this](qint64 done, qint64 total) { log << QStringLiteral("status %1 %2").arg(done).arg(total); });
        QObject::connect(reader, &QUrlReader::downloadState, reader, [this](const QString& s) {
            log << "state " + s;
            states << s;
        });
        QObject::connect(reader, &QUrlReader::downloadComplete, reader, [this] {
            log << QStringLiteral("complete");
            ++completes;
        });
        QObject::connect(reader, &QUrlReader::provisionalResponse, reader,
                         [this] { log << QStringLiteral("provisional"); });
    }

    void useCache(const QString& dir)
    {
        reader->setCacheDir(dir);
        reader->setUseCache(true);
    }

    // Starts the transfer and waits for its end, and a little longer for
    // anything that should not come after it.
    void fetch(const QString& url, int timeoutMs = 10000)
    {
        reader->setUrl(url);
        reader->start();
        ASSERT_TRUE(waitUntil([this] { return completes > 0; }, timeoutMs)) << dump();
        settle(20);
    }

    // Starts the transfer and deletes the graph, reader and all, from the
    // slot of the first signal whose log line starts with `trigger`; waits
    // for that, and a little longer for anything that should not follow.
    void destroyGraphOn(const QString& trigger, const QString& url)
    {
        QObject context;
        qsizetype linesAtReset = -1;
        QPointer<QUrlReader> watched(reader);
        const auto check = [this, trigger, &linesAtReset](const QString& line) {
            if (graph && line.startsWith(trigger)) {
                linesAtReset = log.size();
                graph.reset();
            }
        };
        QObject::connect(reader, &QUrlReader::downloadState, &context, [=](const QString& s) { check("state " + s); });
        QObject::connect(reader, &QUrlReader::downloadStatus, &context, [=](qint64, qint64) { check("status"); });
        QObject::connect(reader, &QUrlReader::downloadComplete, &context, [=] { check("complete"); });
        reader->setUrl(url);
        reader->start();
        EXPECT_TRUE(waitUntil([this] { return !graph; }, 10000)) << dump();
        settle(50);
        // Deleted inside the slot of the trigger, there and then, and silent
        // from then on.
        ASSERT_GT(linesAtReset, 0) << dump();
        EXPECT_TRUE(log.at(linesAtReset - 1).startsWith(trigger)) << dump();
        EXPECT_TRUE(watched.isNull());
        EXPECT_EQ(log.size(), linesAtReset) << dump();
    }

    QStringList statusLines() const { return log.filter(QRegularExpression(QStringLiteral("^status "))); }
    std::string dump() const { return log.join(u'\n').toStdString(); }

    std::unique_ptr<fg::Graph> graph;
    QUrlReader* reader;
    ByteSink* sink;
    QStringList log;
    QStringList states;
    int completes = 0;
};

class ReaderFixture : public ::testing::Test {
protected:
    // Every file below the directory.
    static QStringList filesUnder(const QString& dir)
    {
        QStringList files;
        QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    QString writeFile(const QString& name, const QByteArray& data) const
    {
        const QString path = tmp.path() + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }

    // Bytes that show a block out of place.
    static QByteArray pattern(qsizetype size)
    {
        QByteArray b(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            b[i] = char((i * 7) ^ (i >> 8));
        return b;
    }

    // Scratch space for the tests' files, with the cache directory inside.
    QTemporaryDir tmp {QDir::tempPath() + QStringLiteral("/sonatrix_reader_XXXXXX")};
    QString cacheDir = tmp.path() + QStringLiteral("/cache");
};
