/*
 * Turns each pin announcement into the next stretch of a filter graph. pinAdded() guards and
 * catches, attach() picks a branch by the media type's name, and the branch adds its nodes through
 * hang(). A FLAC or Speex stream gets just a decoder; the decoder's output comes back through
 * pinAdded() as "audio/linear", where attachLinear() adds plot and queue. Mu-law gets its whole
 * chain at once. No counter tells which channel is next: that is read from the plots the player
 * has and the node names the graph has.
 */
#include "DownloadGraphWatch.h"

#include "EventQueueNode.h"
#include "LinearQueueNode.h"
#include "Player.h"
#include "PlaylistItem.h"

#include "fgraph/FLACDecodeFilter.h"
#include "fgraph/FileWriter.h"
#include "fgraph/Graph.h"
#include "fgraph/Pin.h"
#include "fgraph/SpeexDecoder.h"
#include "fgraph/ULaw2LinearTranscoder.h"
#include "plot/EventPlot.h"
#include "plot/LinearPlot.h"

#include <QColor>
#include <QtDebug>

#include <exception>
#include <memory>
#include <sstream>

namespace {
// Where the two legs of a call sit when they share the range.
constexpr double legScale = 0.5;
constexpr double legOffset = 15000.0;
} // namespace

DownloadGraphWatch::DownloadGraphWatch(Player* player, PlaylistItem* item)
    : player(player)
    , item(item)
{
}

void DownloadGraphWatch::detach()
{
    player = nullptr;
    item = nullptr;
}

bool DownloadGraphWatch::pinAdded(fg::FilterNode* node, fg::Pin* pin)
{
    // The null player and item left by detach() end here as well. A node in no graph is turned
    // down because the new nodes go into the announcing node's own graph.
    if (!player || !item || !node || !pin || !node->graph())
        return false;
    // The decoders run this from inside their processing and libFLAC's
    // callbacks: nothing may be thrown back at them.
    try {
        return attach(node->graph(), pin);
    } catch (const std::exception& e) {
        qWarning("Download manager: %s left unconnected: %s", pin->fullName().c_str(), e.what());
    } catch (...) {
        qWarning("Download manager: %s left unconnected", pin->fullName().c_str());
    }
    // A decoder's channel must not be refused (the FLAC decoder would fail
    // the whole stream for it); anything else is simply not taken.
    return pin->mediaType().name == "audio/linear";
}

bool DownloadGraphWatch::attach(fg::Graph* graph, fg::Pin* pin)
{
    const std::string& type = pin->mediaType().name;
    if (type == "application/flac")
        return attachDecoder(graph, pin, true);
    if (type == "application/speex")
        return attachDecoder(graph, pin, false);
    if (type == "application/ulaw")
        return attachULaw(graph, pin);
    if (type == "audio/linear")
        return attachLinear(graph, pin);
    if (type == "application/x-zev-status")
        return attachStatus(graph, pin);
    if (type == "application/x-zev-cdr") {
        attachCdr(graph, pin);
        return false;
    }
    return false;
}

void DownloadGraphWatch::ignore(const fg::Pin* pin, const char* why)
{
    qWarning("Download manager: %s left unconnected: %s", pin->fullName().c_str(), why);
}

bool DownloadGraphWatch::hang(fg::Graph* graph, fg::Pin* pin, fg::FilterNode* node, bool skipTypeCheck)
{
    // The graph owns the node once addNode() has taken it, hence the delete only on refusal. If
    // the connect fails instead, the node stays in the graph and its name stays taken.
    if (!graph->addNode(node)) {
        delete node;
        return false;
    }
    fg::Pin* input = node->inputPin("input");
    return input && graph->connect(pin, input, skipTypeCheck);
}

bool DownloadGraphWatch::attachDecoder(fg::Graph* graph, fg::Pin* pin, bool flac)
{
    if (player->findPlot(QStringLiteral("call")) && player->findPlot(QStringLiteral("call2"))) {
        ignore(pin, "both voice channels are taken");
        return false;
    }
    // The node name serves as the counter, separately for each kind: the first FLAC stream gets
    // "FLACDecode", the next "FLACDecode2", and with both there a third is ignored, while a Speex
    // stream can still take "speexdec".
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

void DownloadGraphWatch::styleLeg(LinearPlot* plot, bool first)
{
    if (first) {
        QColor colour;
        colour.setNamedColor(player->wavformColor());
        plot->setColour(colour);
        return;
    }
    // At half scale plus 15000 the second leg's samples, -32768 to 32767, cover -1384 to 31383.5;
    // "call" at minus 15000 covers -31384 to 1383.5. Both fit the player's window of -32768 to
    // 32768, with a narrow overlap around zero.
    plot->setColour(Qt::red);
    plot->setScale(legScale);
    plot->setOffset(legOffset);
    if (Plot* call = player->findPlot(QStringLiteral("call"))) {
        call->setScale(legScale);
        call->setOffset(-legOffset);
    }
}

bool DownloadGraphWatch::attachULaw(fg::Graph* graph, fg::Pin* pin)
{
    const bool first = !player->findPlot(QStringLiteral("call"));
    if (!first && player->findPlot(QStringLiteral("call2"))) {
        ignore(pin, "both voice channels are taken");
        return false;
    }
    const std::string transcoderName = first ? "ulaw2linear" : "ulaw2linear2";
    const std::string queueName = first ? "queue" : "queue2";
    // A name can be taken with no plot there: had an earlier connect failed, hang() would have
    // left the transcoder in the graph while its plot was freed.
    if (graph->node(transcoderName) || graph->node(queueName)) {
        ignore(pin, "its nodes are taken");
        return false;
    }

    // Both stay in smart pointers until the transcoder is hung, so a failure there frees them, the
    // queue before the plot it points to.
    auto plot = std::make_unique<LinearPlot>(first ? QStringLiteral("call") : QStringLiteral("call2"));
    auto queue = std::make_unique<LinearQueueNode>(queueName, plot.get());
    // The stream's first packet only names it.
    auto* transcoder = new fg::ULaw2LinearTranscoder(transcoderName, true);
    styleLeg(plot.get(), first);
    if (!hang(graph, pin, transcoder, true))
        return false;
    // The player takes the plot before the graph takes the queue, since the queue writes to the
    // plot without owning it; hang() deletes the queue itself if the graph refuses it.
    player->addPlot(plot.release());
    return hang(graph, transcoder->output(), queue.release(), false);
}

// Answers true on every path, even with nothing hung, because a decoder takes false as a refusal
// of its channel.
bool DownloadGraphWatch::attachLinear(fg::Graph* graph, fg::Pin* pin)
{
    const bool first = !player->findPlot(QStringLiteral("call"));
    if (!first && player->findPlot(QStringLiteral("call2"))) {
        ignore(pin, "both voice channels are taken");
        return true;
    }
    const std::string queueName = first ? "queue" : "queue2";
    if (graph->node(queueName)) {
        ignore(pin, "its queue is taken");
        return true;
    }
    auto* plot = new LinearPlot(first ? QStringLiteral("call") : QStringLiteral("call2"));
    styleLeg(plot, first);
    player->addPlot(plot);
    hang(graph, pin, new LinearQueueNode(queueName, plot), false);
    return true;
}

bool DownloadGraphWatch::attachStatus(fg::Graph* graph, fg::Pin* pin)
{
    if (graph->node("status")) {
        ignore(pin, "a status stream is taken already");
        return false;
    }
    EventPlot* plot = player->addEventPlot(QStringLiteral("status"));
    if (!plot)
        return false;
    // The stream's first packet only names it.
    return hang(graph, pin, new EventQueueNode("status", plot, true), false);
}

void DownloadGraphWatch::attachCdr(fg::Graph* graph, fg::Pin* pin)
{
    if (graph->node("cdr")) {
        ignore(pin, "a call detail record stream is taken already");
        return;
    }
    hang(graph, pin, new fg::FileWriter("cdr", new std::ostringstream, pin->mediaType(), true), true);
}

// Attaching happens when pins are announced, so a pass needs nothing.
void DownloadGraphWatch::onPass(fg::Graph*) {}

std::string DownloadGraphWatch::pinErrorReport(const fg::Pin* pin)
{
    return "Pin error: " + pin->errorText() + "\n samples_in: " + std::to_string(pin->samplesIn())
        + "\n samples_out: " + std::to_string(pin->samplesOut()) + "\n procs: " + std::to_string(pin->procs()) + "\n";
}

void DownloadGraphWatch::pinError(fg::Graph*, fg::Pin* pin)
{
    if (pin)
        qWarning("%s", pinErrorReport(pin).c_str());
}
