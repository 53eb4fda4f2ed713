#include "app/export/RecordingExport.h"

#include "app/export/EventLines.h"
#include "app/export/OutputFile.h"
#include "app/export/WavBackgroundWriter.h"
#include "download/RecordingDownload.h"
#include "plot/Graph.h"
#include "plot/PlotPalette.h"
#include "plot/RecordingView.h"
#include "reader/QUrlReader.h"
#include "recording/PcmStore.h"
#include "recording/Recording.h"
#include "recording/RecordingAssembly.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

int percentOf(qint64 done, qint64 total)
{
    if (total <= 0)
        return 0;
    return int(std::clamp<qint64>(done * 100 / total, 0, 100));
}

} // namespace

unsigned RecordingExport::defaultDecodeThreads()
{
    // More workers than this only wait for the GUI thread.
    constexpr int enough = 4;
    const int cores = QThread::idealThreadCount();
    return cores < 2 ? 0u : unsigned(std::min(cores, enough));
}

RecordingExport::RecordingExport(QObject* parent)
    : QObject(parent)
{
}

RecordingExport::~RecordingExport()
{
    abandonWavStream();
}

bool RecordingExport::run(const QString& url)
{
    abandonWavStream();
    m_wavAbandoned = false;
    m_error.clear();
    m_percent = -1;
    m_complete = false;
    m_cancelled = false;

    m_recording = std::make_shared<Recording>();
    // Export never plays: a WAV streamed out need not be kept. Into a pipe
    // it is written at the end (streamWav()), from the whole legs.
    const QFileInfo wavTarget(m_wavPath);
    if (!m_wavPath.isEmpty() && !m_wholeLegsWanted && !(wavTarget.exists() && !wavTarget.isFile()))
        m_recording->setStreamingOnly(m_pictureWanted);
    RecordingDownload::Options options;
    options.cacheDir = m_cacheDir;
    // Nothing listens while it decodes, so the audio may come in batches.
    options.decodeThreads = m_decodeThreads;
    m_download = std::make_shared<RecordingDownload>(url, m_recording, options);
    connect(m_download.get(), &RecordingDownload::progress, this, &RecordingExport::onProgress);
    connect(m_download.get(), &RecordingDownload::finished, this, &RecordingExport::onComplete);
    m_download->start();
    if (!m_complete && !m_cancelled) {
        QEventLoop loop;
        m_waiting = &loop;
        loop.exec();
        m_waiting = nullptr;
    }
    if (m_wavThread)
        m_wavThread->stop();

    if (m_cancelled) {
        // What was streamed so far is removed with the writer.
        abandonWavStream();
        m_error = QStringLiteral("cancelled");
        return false;
    }
    const DownloadOutcome& outcome = m_download->outcome();
    if (outcome.kind == DownloadOutcome::Kind::TransferFailed) {
        m_error = outcome.reason;
        return false;
    }
    if (m_percent >= 0 && m_percent < 100) {
        m_error = QStringLiteral("the transfer ended at %1 percent").arg(m_percent);
        return false;
    }
    if (!m_recording->hasVoice()) {
        m_error = DownloadOutcome::noVoice().reason;
        return false;
    }
    return true;
}

void RecordingExport::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    if (m_download)
        m_download->cancel();
    if (m_waiting)
        QMetaObject::invokeMethod(m_waiting, "quit", Qt::QueuedConnection);
}

void RecordingExport::onProgress(qint64 done, qint64 total)
{
    if (total >= 0)
        m_percent = percentOf(done, total);
    streamWav();
    emit progress(total >= 0 ? m_percent : -1, m_recording->duration());
}

void RecordingExport::onComplete()
{
    m_complete = true;
    if (m_waiting)
        QMetaObject::invokeMethod(m_waiting, "quit", Qt::QueuedConnection);
}

void RecordingExport::streamWav()
{
    if (m_wavPath.isEmpty() || m_wavAbandoned)
        return;
    const Legs decoded = legs();
    if (m_wavThread) {
        if (decoded.size() == m_wavChannels)
            m_wavThread->wake();
        else
            abandonWavStream(); // a leg came late: the file is written at the end
        return;
    }
    // Every stream announces itself on a recording's first pages, so once
    // the first leg holds a second of audio the legs are all there.
    if (decoded.isEmpty() || WavWriter::settledFrames({decoded.first()}) == 0)
        return;
    // A pipe cannot go back to the header, and must not see a file that is
    // then abandoned.
    const QFileInfo target(m_wavPath);
    if (target.exists() && !target.isFile()) {
        m_wavAbandoned = true;
        return;
    }
    m_wav = std::make_unique<WavWriter>(m_wavPath);
    m_wav->setEdit(m_edit);
    if (!m_wav->open(int(decoded.size()))) {
        // writeWav() tries again and reports why.
        abandonWavStream();
        return;
    }
    m_wavChannels = decoded.size();
    m_wavThread = std::make_unique<WavBackgroundWriter>(*m_wav, decoded);
}

void RecordingExport::abandonWavStream()
{
    m_wavThread.reset();
    m_wav.reset();
    m_wavAbandoned = true;
}

Legs RecordingExport::legs() const
{
    Legs out;
    if (m_recording) {
        for (int i = 0; i < m_recording->legCount(); ++i)
            out.append(m_recording->leg(i));
    }
    return out;
}

int RecordingExport::eventCount() const
{
    if (!m_recording)
        return 0;
    int n = 0;
    for (const EventData& e : m_recording->events().events())
        n += EventLines::inClip(e.time, m_edit.clip()) ? 1 : 0;
    return n;
}

uint64_t RecordingExport::callFrames() const
{
    return WavWriter::frameCount(legs());
}

double RecordingExport::duration() const
{
    return m_recording ? m_recording->longestDuration() : 0.0;
}

bool RecordingExport::writeWav(const QString& path, QString* error)
{
    if (m_wavThread)
        m_wavThread->stop();
    const Legs decoded = legs();
    if (m_wav && path == m_wavPath && decoded.size() == m_wavChannels) {
        const bool ok = m_wav->finish(decoded);
        if (!ok)
            *error = m_wav->errorString();
        abandonWavStream();
        return ok;
    }
    abandonWavStream();
    for (const auto& leg : decoded) {
        if (leg->discardedChunks() > 0) {
            // Streamed out and let go: a leg that began late stopped the stream.
            *error = QStringLiteral("a leg began after the WAV was already being written; its audio was not kept");
            return false;
        }
    }
    return WavWriter::write(path, decoded, error, m_edit);
}

bool RecordingExport::writeEvents(const QString& path, QString* error) const
{
    static const EventList none;
    return EventLines::write(path, m_recording ? m_recording->events() : none, m_edit, callFrames(), error);
}

double RecordingExport::lookScale(QSize size)
{
    // The default picture is the unit; a bigger one grows its text, marks
    // and lines with the side that grew least, so that nothing outgrows
    // the picture.
    const double scale = std::min(size.width() / 1200.0, size.height() / 240.0);
    return std::max(scale, 1.0);
}

bool RecordingExport::writePng(const QString& path, QSize size, QString* error)
{
    static const std::shared_ptr<Recording> none = std::make_shared<Recording>();
    return writePicture(m_recording ? m_recording : none, path, size, error, m_edit);
}

bool RecordingExport::writePicture(const std::shared_ptr<Recording>& recording, const QString& path, QSize size,
                                   QString* error, const FrameEdit& edit)
{
    const double length = recording->longestDuration();
    // A clip is drawn on the call's own time axis, over its span alone.
    const double from = std::min(double(edit.clip().begin) / 8000.0, length);
    const double to = edit.clip().end == FrameSpan::toTheEnd ? length
                                                             : std::min(double(edit.clip().end) / 8000.0, length);
    const double scale = lookScale(size);
    const PlotPalette palette = PlotPalette::light();
    // The player window's look: time against amplitude with the legs and
    // the events as it places them, a time axis, lane labels, and no
    // scrollbar, whose overview would only repeat the call.
    Graph view;
    QFont font = view.font();
    font.setPixelSize(int(std::lround(12 * scale)));
    view.setFont(font);
    view.setLookScale(scale);
    view.setTimeAxis(true);
    view.setCanvasColor(palette.canvas.name());
    view.setFromRange(-32768.0);
    view.setToRange(32768.0);
    view.setRangeLabel(QStringLiteral("Amplitude"));
    view.setTitle(QStringLiteral("Linear plot"));
    view.setMinDomain(0.0);
    RecordingView::addAll(view, recording, palette.firstLeg);
    view.setDrawFlags(Graph::DrawAxis | Graph::DrawLegend | Graph::DrawDomainLabel);
    view.setDomainLabel(QStringLiteral("Time"));
    view.resize(size);
    view.setMaxDomain(length);
    view.setFromDomain(from);
    view.setToDomain(to > from ? to : length);
    view.setOverviewDirty();

    // Opaque, so that the file holds no alpha channel.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    view.render(&image);
    if (!edit.redactions().empty()) {
        // The picture of a redacted copy must not show the shape of what
        // was taken out: its spans are covered from edge to edge of the
        // canvas, in the canvas's own colour, with a grey hatch.
        QPainter painter(&image);
        const QRect canvas = view.canvasRect();
        painter.setClipRect(canvas);
        for (const FrameSpan& r : edit.redactions()) {
            const double x0 = view.domainToWidgetX(double(r.begin) / 8000.0);
            const double x1 = view.domainToWidgetX(double(r.end) / 8000.0);
            const QRectF band(QPointF(std::floor(x0), canvas.top()), QPointF(std::ceil(x1), canvas.bottom() + 1));
            painter.fillRect(band, palette.canvas);
            painter.fillRect(band, QBrush(QColor(128, 128, 128), Qt::BDiagPattern));
        }
    }

    OutputFile file(path);
    if (!file.open()) {
        *error = file.errorString();
        return false;
    }
    // Light compression: a big picture of an hour is written in a fraction
    // of the time, for a file a little larger.
    if (!image.save(file.device(), "PNG", 80)) {
        *error = QStringLiteral("cannot encode the picture");
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
