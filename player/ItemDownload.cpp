/*
 * Builds the graph for one recording and turns the reader's signals into the recording's progress
 * and end. The constructor needs its order: the reader joins the graph, the assembly attaches to
 * its output, then the URL is set and the signals are connected. The reader is found again by its
 * node name instead of being kept as a member.
 */
#include "ItemDownload.h"

#include "PlaylistItem.h"

#include "fgraph/Graph.h"
#include "fgraph/OggSplitter.h"
#include "reader/QUrlReader.h"
#include "recording/Recording.h"
#include "recording/RecordingAssembly.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSet>

namespace {

// What the reader says of a transfer that is going well; any other text it
// passes on is the error that ends a failed one.
bool isStateText(const QString& text)
{
    static const QSet<QString> states = [] {
        QSet<QString> s {QStringLiteral("Starting download")};
        for (int state = 0; state <= 6; ++state)
            s.insert(QUrlReader::stateName(state));
        return s;
    }();
    return states.contains(text);
}

} // namespace

fg::Graph* PlaylistItem::graph() const
{
    return download ? download->graph() : nullptr;
}

ItemDownload::ItemDownload(const QString& url, std::shared_ptr<Recording> recording)
    : recording_(std::move(recording))
    , assembly_(std::make_unique<RecordingAssembly>(recording_))
    , graph_(std::make_unique<fg::Graph>(url.toLatin1().toStdString()))
{
    auto* reader = new QUrlReader(nullptr, "reader");
    graph_->addNode(reader);
    assembly_->attach(*graph_, reader->outputPin("output"));
    reader->setUrl(url);
    followTransfer();
}

ItemDownload::~ItemDownload()
{
    // Cleared first, so nothing a node does while the graph is destroyed can reach the watch.
    graph_->watch = nullptr;
    graph_.reset();
}

QUrlReader* ItemDownload::reader() const
{
    return QUrlReader::fromNode(graph_->node("reader"));
}

void ItemDownload::followTransfer()
{
    QUrlReader* r = reader();
    Recording* recording = recording_.get();
    QObject::connect(r, &QUrlReader::downloadStatus, r,
                     [recording](auto done, auto total) { recording->setProgress(done, total); });
    QObject::connect(r, &QUrlReader::downloadState, r, [this](const QString& text) {
        if (!isStateText(text))
            failure_ = text;
    });
    // failure_ is still empty here unless downloadState brought an error text, so empty means the
    // transfer ended well.
    QObject::connect(r, &QUrlReader::downloadComplete, r, [this] { recording_->setEnded(failure_); });
}

bool ItemDownload::foundOggStream() const
{
    const auto* splitter = dynamic_cast<const fg::OggSplitter*>(graph_->node("ogg"));
    return splitter && splitter->input() && !splitter->input()->streamPins().empty();
}

QString ItemDownload::contentFailure() const
{
    if (recording_->legCount() > 0)
        return QString();
    // A text file, a WAV file or an empty one frames no page at all.
    if (!foundOggStream())
        return QStringLiteral("not an Ogg recording");
    return QStringLiteral("no voice stream");
}

void ItemDownload::start()
{
    if (QUrlReader* r = reader())
        r->start();
}

void ItemDownload::detach(QObject* receiver)
{
    if (detached_)
        return;
    detached_ = true;
    assembly_->detach();
    if (QUrlReader* r = reader()) {
        // Removes just the receiver's connections. Those made in followTransfer() have the reader
        // itself as receiver, so they stay in place for the recording.
        QObject::disconnect(r, nullptr, receiver, nullptr);
        r->cancel();
    }
}

ItemDownload::Hold::~Hold()
{
    // Another owner keeps the graph alive, so a plain release is enough. The last reference moves
    // into a queued call whose lambda does nothing; destroying that lambda frees the download.
    // Without an application object it is freed right here.
    if (!download_ || download_.use_count() > 1)
        return;
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [last = std::move(download_)] {}, Qt::QueuedConnection);
}
