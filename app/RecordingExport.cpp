#include "app/RecordingExport.h"

#include "app/EventLines.h"
#include "app/OutputFile.h"
#include "app/WavBackgroundWriter.h"
#include "app/WavWriter.h"
#include "player/Player.h"
#include "plot/EventPlot.h"
#include "plot/LinearPlot.h"
#include "reader/QUrlReader.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QSet>

#include <algorithm>
#include <climits>

namespace {

// What the reader says of a transfer that is going well; any other text
// it passes on is the error that ends a failed one.
bool isStateText(const QString& text)
{
    static const QSet<QString> states = [] {
        QSet<QString> s { QStringLiteral("init"), QStringLiteral("Starting download"),
                          QStringLiteral("Waiting on retrieval") };
        for (int state = 0; state <= 6; ++state)
            s.insert(QUrlReader::stateName(state));
        return s;
    }();
    return states.contains(text);
}

} // namespace

RecordingExport::RecordingExport(QObject* parent)
    : QObject(parent)
    , m_player(std::make_unique<Player>())
{
    // No length of audio is ever enough: the player never starts playing
    // by itself, and nothing here asks it to.
    m_player->setMinPlayLength(INT_MAX);
    connect(m_player.get(), &Player::downloading, this, &RecordingExport::onDownloading);
    connect(m_player.get(), &Player::status, this, &RecordingExport::onStatus);
}

RecordingExport::~RecordingExport()
{
    abandonWavStream();
}

void RecordingExport::setCacheDir(const QString& dir)
{
    m_player->setCacheDir(dir);
    m_player->setUseCache(!dir.isEmpty());
}

bool RecordingExport::run(const QString& url)
{
    m_url = url;
    m_error.clear();
    m_failure.clear();
    m_percent = -1;
    m_complete = false;
    m_cancelled = false;

    // A local file is read to its end inside add(); anything else arrives
    // from the event loop.
    m_player->add(url);
    if (!m_complete && !m_cancelled) {
        QEventLoop loop;
        m_waiting = &loop;
        loop.exec();
        m_waiting = nullptr;
    }
    if (m_wavThread)
        m_wavThread->stop();

    if (m_cancelled) {
        m_error = QStringLiteral("cancelled");
        return false;
    }
    if (!m_failure.isEmpty()) {
        m_error = m_failure;
        return false;
    }
    if (m_percent >= 0 && m_percent < 100) {
        m_error = QStringLiteral("the transfer ended at %1 percent").arg(m_percent);
        return false;
    }
    const QList<const LinearPlot*> decoded = legs();
    const bool voice = std::any_of(decoded.begin(), decoded.end(),
                                   [](const LinearPlot* leg) { return leg->chunkCount() > 0; });
    if (!voice) {
        m_error = QStringLiteral("no voice stream");
        return false;
    }
    return true;
}

void RecordingExport::cancel()
{
    m_cancelled = true;
    m_player->stop();
    if (m_waiting)
        QMetaObject::invokeMethod(m_waiting, "quit", Qt::QueuedConnection);
}

void RecordingExport::onDownloading(const QString& item, const QString& status, int percent)
{
    if (item != m_url)
        return;
    if (status == u"complete") {
        m_complete = true;
        if (m_waiting)
            QMetaObject::invokeMethod(m_waiting, "quit", Qt::QueuedConnection);
        return;
    }
    if (status == u"downloading")
        m_percent = percent;
    if (status == u"downloading" || status == u"streaming") {
        streamWav();
        const LinearPlot* call = legs().value(0);
        emit progress(status == u"downloading" ? percent : -1, call ? call->duration() : 0.0);
    }
}

void RecordingExport::streamWav()
{
    if (m_wavPath.isEmpty() || m_wavAbandoned)
        return;
    const QList<const LinearPlot*> decoded = legs();
    if (m_wavThread) {
        if (decoded.size() == m_wavChannels)
            m_wavThread->wake();
        else
            abandonWavStream(); // a leg came late: the file is written at the end
        return;
    }
    // Every stream announces itself on a recording's first pages, so once
    // the first leg holds a second of audio the legs are all there.
    if (decoded.isEmpty() || WavWriter::settledFrames({ decoded.first() }) == 0)
        return;
    // A pipe cannot go back to the header, and must not see a file that is
    // then abandoned.
    const QFileInfo target(m_wavPath);
    if (target.exists() && !target.isFile()) {
        m_wavAbandoned = true;
        return;
    }
    m_wav = std::make_unique<WavWriter>(m_wavPath);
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

void RecordingExport::onStatus(const QString& text)
{
    if (!isStateText(text))
        m_failure = text;
}

QList<const LinearPlot*> RecordingExport::legs() const
{
    QList<const LinearPlot*> out;
    for (const char* name : { "call", "call2" }) {
        if (auto* leg = dynamic_cast<const LinearPlot*>(m_player->findPlot(QLatin1String(name))))
            out.append(leg);
    }
    return out;
}

const EventPlot* RecordingExport::events() const
{
    return dynamic_cast<const EventPlot*>(m_player->findPlot(QStringLiteral("status")));
}

int RecordingExport::eventCount() const
{
    const EventPlot* plot = events();
    return plot ? int(plot->events().size()) : 0;
}

double RecordingExport::duration() const
{
    double longest = 0;
    for (const LinearPlot* leg : legs())
        longest = std::max(longest, leg->duration());
    return longest;
}

bool RecordingExport::writeWav(const QString& path, QString* error)
{
    if (m_wavThread)
        m_wavThread->stop();
    const QList<const LinearPlot*> decoded = legs();
    if (m_wav && path == m_wavPath && decoded.size() == m_wavChannels) {
        const bool ok = m_wav->finish(decoded);
        if (!ok)
            *error = m_wav->errorString();
        abandonWavStream();
        return ok;
    }
    abandonWavStream();
    return WavWriter::write(path, decoded, error);
}

bool RecordingExport::writeEvents(const QString& path, QString* error) const
{
    return EventLines::write(path, events(), error);
}

bool RecordingExport::writePng(const QString& path, QSize size, QString* error)
{
    Player& p = *m_player;
    const double length = duration();
    // The seconds at both ends and which leg is which; no scrollbar, whose
    // overview would only repeat the whole call.
    p.setDrawFlags(Graph::DrawAxis | Graph::DrawLegend | Graph::DrawDomainLabel);
    p.setDomainLabel(QStringLiteral("Time (s)"));
    p.resize(size);
    p.setMaxDomain(length);
    p.setFromDomain(0.0);
    p.setToDomain(length);
    p.setOverviewDirty();

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    p.render(&image);

    OutputFile file(path);
    if (!file.open()) {
        *error = file.errorString();
        return false;
    }
    if (!image.save(file.device(), "PNG")) {
        *error = QStringLiteral("cannot encode the picture");
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
