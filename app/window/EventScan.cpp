#include "app/window/EventScan.h"

#include "fgraph/Graph.h"
#include "reader/QUrlReader.h"
#include "recording/Recording.h"
#include "recording/RecordingAssembly.h"

#include <QCoreApplication>
#include <QMetaObject>

EventScan::EventScan(QObject* parent)
    : QObject(parent)
{
}

EventScan::~EventScan()
{
    cancel();
}

void EventScan::start(const QString& url)
{
    cancel();
    m_url = url;
    m_error.clear();
    m_recording = std::make_shared<Recording>();
    m_assembly = std::make_unique<RecordingAssembly>(m_recording);
    m_assembly->setEventsOnly(true);
    m_graph = std::make_unique<fg::Graph>(url.toLatin1().toStdString());
    auto* reader = new QUrlReader(nullptr, "reader");
    m_graph->addNode(reader);
    m_assembly->attach(*m_graph, reader->outputPin("output"));
    reader->setUrl(url);
    connect(reader, &QUrlReader::downloadState, this, &EventScan::onState);
    connect(reader, &QUrlReader::downloadComplete, this, &EventScan::onComplete);
    reader->start();
}

void EventScan::onState(const QString& text)
{
    // The reader's state names are progress; any other text is its error.
    bool state = text == u"Starting download";
    for (int s = 0; s <= 6 && !state; ++s)
        state = text == QUrlReader::stateName(s);
    if (!state)
        m_error = text;
}

void EventScan::onComplete()
{
    if (!m_recording)
        return;
    const QList<EventData> events = m_recording->events().events();
    const QString url = m_url;
    const QString error = m_error;
    // The reader is on the stack below this slot: its graph goes once it
    // has returned.
    release();
    emit finished(url, events, error);
}

void EventScan::cancel()
{
    if (!m_graph)
        return;
    if (QUrlReader* r = QUrlReader::fromNode(m_graph->node("reader"))) {
        disconnect(r, nullptr, this, nullptr);
        r->cancel();
    }
    release();
}

void EventScan::release()
{
    if (m_assembly)
        m_assembly->detach();
    if (m_graph)
        m_graph->watch = nullptr;
    struct Parts {
        std::unique_ptr<fg::Graph> graph;
        std::unique_ptr<RecordingAssembly> assembly;
        std::shared_ptr<Recording> recording;
    };
    auto parts = std::make_shared<Parts>(Parts {std::move(m_graph), std::move(m_assembly), std::move(m_recording)});
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [parts] {}, Qt::QueuedConnection);
}
