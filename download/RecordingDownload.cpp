/*
 * Wires a URL reader into a filter graph whose output the assembly turns into a Recording, then
 * judges how the transfer ended. The constructor does all the wiring, so start() only sets the
 * reader going. Its signals are forwarded until downloadComplete reaches onComplete(), which
 * settles the outcome, decides on the cache copy and emits finished(). cancel() cuts this path at
 * both ends, the assembly and the signals.
 */
#include "download/RecordingDownload.h"

#include "fgraph/Graph.h"
#include "fgraph/OggSplitter.h"
#include "reader/QUrlReader.h"
#include "recording/Recording.h"
#include "recording/RecordingAssembly.h"

#include <QCoreApplication>
#include <QMetaObject>

RecordingDownload::RecordingDownload(const QString& url, std::shared_ptr<Recording> recording)
    : RecordingDownload(url, std::move(recording), Options {})
{
}

RecordingDownload::RecordingDownload(const QString& url, std::shared_ptr<Recording> recording, const Options& options)
    : m_url(url)
    , m_recording(std::move(recording))
    , m_assembly(std::make_unique<RecordingAssembly>(m_recording))
    , m_graph(std::make_unique<fg::Graph>(url.toLatin1().toStdString()))
    , m_eventsOnly(options.eventsOnly)
{
    qWarning("Download manager");
    qWarning("url: %s", qUtf8Printable(QString::fromLatin1(url.toLatin1())));
    m_assembly->setEventsOnly(options.eventsOnly);
    m_assembly->setDecodeThreads(options.decodeThreads);
    m_assembly->setOrigin(options.startOffset > 0 ? options.origin : 0);
    m_assembly->setJoined([this] { emit joined(); });
    auto* r = new QUrlReader(nullptr, "reader");
    m_graph->addNode(r);
    m_assembly->attach(*m_graph, r->outputPin("output"));
    r->setUrl(url);
    // The reader keeps no copy of a part, though it may read one from a copy.
    if (options.startOffset > 0)
        r->setStartOffset(options.startOffset, options.head);
    if (!options.cacheDir.isEmpty()) {
        r->setCacheDir(options.cacheDir);
        r->setUseCache(true);
        // Only what decoded as a recording is kept: a server may answer 200
        // with an error page.
        r->setCacheCopyAwaitsOwner(true);
    }

    Recording* rec = m_recording.get();
    // These connections come before the ones below because Qt runs slots in connection order: a
    // finished() handler then finds the recording already ended.
    if (options.startOffset <= 0) {
        connect(r, &QUrlReader::downloadStatus, this, [rec](qint64 done, qint64 total) { rec->setProgress(done, total); });
        connect(r, &QUrlReader::downloadComplete, this, [this, r] { m_recording->setEnded(r->errorString()); });
    }
    connect(r, &QUrlReader::downloadStatus, this, &RecordingDownload::progress);
    connect(r, &QUrlReader::downloadState, this, &RecordingDownload::stateText);
    connect(r, &QUrlReader::provisionalResponse, this, &RecordingDownload::waiting);
    connect(r, &QUrlReader::downloadComplete, this, &RecordingDownload::onComplete);
}

RecordingDownload::~RecordingDownload()
{
    m_graph->watch = nullptr;
    m_graph.reset();
}

void RecordingDownload::releaseLater(std::shared_ptr<RecordingDownload> download)
{
    if (!download)
        return;
    download->cancel();
    // The empty lambda only carries the reference, dropped once the queued call is done, after the
    // emitting reader has left the stack.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [last = std::move(download)] {}, Qt::QueuedConnection);
}

QUrlReader* RecordingDownload::reader() const
{
    return QUrlReader::fromNode(m_graph->node("reader"));
}

void RecordingDownload::start()
{
    if (QUrlReader* r = reader())
        r->start();
}

void RecordingDownload::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_assembly->detach();
    if (QUrlReader* r = reader()) {
        // Disconnecting first keeps anything r->cancel() emits from reaching onComplete(), so
        // m_finished stays as it was. The constructor's lambdas go too, as they have this object
        // as context.
        disconnect(r, nullptr, this, nullptr);
        r->cancel();
    }
}

bool RecordingDownload::foundOggStream() const
{
    // The cast gives null for a missing node as well, so no splitter counts as no stream.
    const auto* splitter = dynamic_cast<const fg::OggSplitter*>(m_graph->node("ogg"));
    return splitter && splitter->input() && !splitter->input()->streamPins().empty();
}

DownloadOutcome RecordingDownload::contentOutcome() const
{
    if (m_eventsOnly ? m_recording->hasEventStream() : m_recording->legCount() > 0)
        return DownloadOutcome::complete();
    // A text file, a WAV file or an empty one frames no page at all.
    if (!foundOggStream())
        return DownloadOutcome::notOgg();
    // With no leg and no status stream, an Ogg file is complete for an events-only download but
    // NoVoice for a full one.
    return m_eventsOnly ? DownloadOutcome::complete() : DownloadOutcome::noVoice();
}

void RecordingDownload::onComplete()
{
    // State and outcome are set before finished() is emitted, so its slots can read both.
    m_finished = true;
    QUrlReader* r = reader();
    const QString error = r ? r->errorString() : QString();
    m_outcome = error.isEmpty() ? contentOutcome() : DownloadOutcome::transferFailed(error);
    // Decided apart from the outcome: an events-only download of an Ogg file without a status
    // stream or leg is Complete, yet passes false here.
    if (r && r->cacheCopyAwaitsOwner())
        r->keepCacheCopy(m_recording->legCount() > 0 || m_recording->hasEventStream());
    emit finished(m_outcome);
}
