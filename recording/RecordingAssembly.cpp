#include "RecordingAssembly.h"

#include "CdrStream.h"
#include "EventQueueNode.h"
#include "LinearQueueNode.h"
#include "PcmStore.h"
#include "Recording.h"

#include "fgraph/FLACDecodeFilter.h"
#include "fgraph/FileWriter.h"
#include "fgraph/Graph.h"
#include "fgraph/OggSplitter.h"
#include "fgraph/Pin.h"
#include "fgraph/SpeexDecoder.h"
#include "fgraph/ULaw2LinearTranscoder.h"

#include <QtDebug>

#include <exception>

RecordingAssembly::RecordingAssembly(std::shared_ptr<Recording> recording)
    : m_recording(std::move(recording))
{
}

RecordingAssembly::~RecordingAssembly() = default;

bool RecordingAssembly::attach(fg::Graph& graph, fg::Pin* source)
{
    auto* ogg = new fg::OggSplitter("ogg");
    if (!graph.addNode(ogg)) {
        delete ogg;
        return false;
    }
    graph.watch = this;
    return source && graph.connect(source, ogg->input(), false);
}

void RecordingAssembly::detach()
{
    m_detached = true;
}

bool RecordingAssembly::pinAdded(fg::FilterNode* node, fg::Pin* pin)
{
    if (m_detached || !node || !pin || !node->graph())
        return false;
    // The decoders run this from inside their processing and libFLAC's
    // callbacks: nothing may be thrown back at them.
    try {
        return take(node->graph(), pin);
    } catch (const std::exception& e) {
        qWarning("Download manager: %s left unconnected: %s", pin->fullName().c_str(), e.what());
    } catch (...) {
        qWarning("Download manager: %s left unconnected", pin->fullName().c_str());
    }
    // A decoder's channel must not be refused (the FLAC decoder would fail
    // the whole stream for it); anything else is simply not taken.
    return pin->mediaType().name == "audio/linear";
}

bool RecordingAssembly::take(fg::Graph* graph, fg::Pin* pin)
{
    const std::string& type = pin->mediaType().name;
    if (m_eventsOnly)
        return type == "application/x-zev-status" && takeStatus(graph, pin);
    if (type == "application/flac")
        return takeDecoder(graph, pin, true);
    if (type == "application/speex")
        return takeDecoder(graph, pin, false);
    if (type == "application/ulaw")
        return takeULaw(graph, pin);
    if (type == "audio/linear")
        return takeLinear(graph, pin);
    if (type == "application/x-zev-status")
        return takeStatus(graph, pin);
    if (type == "application/x-zev-cdr") {
        takeCdr(graph, pin);
        return false;
    }
    return false;
}

void RecordingAssembly::ignore(const fg::Pin* pin, const char* why)
{
    qWarning("Download manager: %s left unconnected: %s", pin->fullName().c_str(), why);
}

bool RecordingAssembly::hang(fg::Graph* graph, fg::Pin* pin, fg::FilterNode* node, bool skipTypeCheck)
{
    if (!graph->addNode(node)) {
        delete node;
        return false;
    }
    fg::Pin* input = node->inputPin("input");
    return input && graph->connect(pin, input, skipTypeCheck);
}

bool RecordingAssembly::legsTaken() const
{
    return m_recording->legCount() >= Recording::MaxLegs;
}

bool RecordingAssembly::takeDecoder(fg::Graph* graph, fg::Pin* pin, bool flac)
{
    if (legsTaken()) {
        ignore(pin, "both voice channels are taken");
        return false;
    }
    const std::string base = flac ? "FLACDecode" : "speexdec";
    std::string name = base;
    if (graph->node(name))
        name = base + "2";
    if (graph->node(name)) {
        ignore(pin, "no decoder left for a further voice stream");
        return false;
    }
    fg::FilterNode* decoder = flac ? static_cast<fg::FilterNode*>(new fg::FLACDecodeFilter(name))
                                   : static_cast<fg::FilterNode*>(new fg::SpeexDecoder(name));
    return hang(graph, pin, decoder, false);
}

bool RecordingAssembly::takeULaw(fg::Graph* graph, fg::Pin* pin)
{
    if (legsTaken()) {
        ignore(pin, "both voice channels are taken");
        return false;
    }
    const bool first = m_recording->legCount() == 0;
    const std::string transcoderName = first ? "ulaw2linear" : "ulaw2linear2";
    const std::string queueName = first ? "queue" : "queue2";
    if (graph->node(transcoderName) || graph->node(queueName)) {
        ignore(pin, "its nodes are taken");
        return false;
    }
    // The stream's first packet only names it.
    auto* transcoder = new fg::ULaw2LinearTranscoder(transcoderName, true);
    if (!hang(graph, pin, transcoder, true))
        return false;
    const std::shared_ptr<PcmStore> leg = m_recording->addLeg();
    return hang(graph, transcoder->output(), new LinearQueueNode(queueName, leg), false);
}

bool RecordingAssembly::takeLinear(fg::Graph* graph, fg::Pin* pin)
{
    if (legsTaken()) {
        ignore(pin, "both voice channels are taken");
        return true;
    }
    const std::string queueName = m_recording->legCount() == 0 ? "queue" : "queue2";
    if (graph->node(queueName)) {
        ignore(pin, "its queue is taken");
        return true;
    }
    const std::shared_ptr<PcmStore> leg = m_recording->addLeg();
    hang(graph, pin, new LinearQueueNode(queueName, leg), false);
    return true;
}

bool RecordingAssembly::takeStatus(fg::Graph* graph, fg::Pin* pin)
{
    if (graph->node("status")) {
        ignore(pin, "a status stream is taken already");
        return false;
    }
    // The stream's first packet only names it.
    if (!hang(graph, pin, new EventQueueNode("status", m_recording, true), false))
        return false;
    m_recording->setEventStream();
    return true;
}

void RecordingAssembly::takeCdr(fg::Graph* graph, fg::Pin* pin)
{
    if (graph->node("cdr")) {
        ignore(pin, "a call detail record stream is taken already");
        return;
    }
    hang(graph, pin, new fg::FileWriter("cdr", new CdrStream(m_recording), pin->mediaType(), true), true);
}

void RecordingAssembly::onPass(fg::Graph*) {}

std::string RecordingAssembly::pinErrorReport(const fg::Pin* pin)
{
    return "Pin error: " + pin->errorText() + "\n samples_in: " + std::to_string(pin->samplesIn())
        + "\n samples_out: " + std::to_string(pin->samplesOut()) + "\n procs: " + std::to_string(pin->procs()) + "\n";
}

void RecordingAssembly::pinError(fg::Graph*, fg::Pin* pin)
{
    if (pin)
        qWarning("%s", pinErrorReport(pin).c_str());
}
