/*
 * Builds the decoding graph behind an Ogg splitter while the streams of the file become known.
 * Each new pin comes to pinAdded() and is sorted by media type in take(): a compressed voice
 * stream gets a decoder, whose own output later comes back the same way as audio/linear and is
 * then joined to a queue that fills a leg. Legs are counted in m_legsTaken as they are promised,
 * not as audio arrives, which fixes their order. The record of which stream feeds which leg serves
 * the wording of warnings. After detach() no pin is taken and no stream warning is passed on.
 */
#include "RecordingAssembly.h"

#include "CdrStream.h"
#include "EventQueueNode.h"
#include "LinearQueueNode.h"
#include "PcmStore.h"
#include "Recording.h"

#include "fgraph/ALaw2LinearTranscoder.h"
#include "fgraph/FLACDecodeFilter.h"
#include "fgraph/FileWriter.h"
#include "fgraph/Graph.h"
#include "fgraph/LinearOutputPin.h"
#include "fgraph/OggSplitter.h"
#include "fgraph/OpusDecodeFilter.h"
#include "fgraph/Pin.h"
#include "fgraph/SpeexDecoder.h"
#include "fgraph/ULaw2LinearTranscoder.h"

#include <QtDebug>

#include <exception>
#include <utility>

RecordingAssembly::RecordingAssembly(std::shared_ptr<Recording> recording)
    : m_recording(std::move(recording))
{
}

RecordingAssembly::~RecordingAssembly() = default;

bool RecordingAssembly::attach(fg::Graph& graph, fg::Pin* source)
{
    // The splitter's name matters: isSplitterPin() and streamWarning() recognise it by "ogg".
    auto* ogg = new fg::OggSplitter("ogg");
    if (!graph.addNode(ogg)) {
        delete ogg;
        return false;
    }
    // The watch is set before the source is connected, so that no pin announced from then on is
    // missed. With a null source the answer is false, but the splitter and the watch stay in
    // place.
    graph.watch = this;
    return source && graph.connect(source, ogg->input(), false);
}

void RecordingAssembly::detach()
{
    // The graph keeps its watch pointer; this flag is what makes pinAdded() and streamWarning()
    // return early.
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
    // Here voice and call detail streams are passed over without a warning, since leaving them out
    // is intended and nothing is lost to the listener.
    if (m_eventsOnly)
        return type == "application/x-zev-status" && takeStatus(graph, pin);
    if (type == "application/flac")
        return takeDecoder(graph, pin, true);
    if (type == "application/speex")
        return takeDecoder(graph, pin, false);
    if (type == "application/opushead")
        return takeOpus(graph, pin);
    if (type == "application/ulaw")
        return takeG711(graph, pin, false);
    if (type == "application/alaw")
        return takeG711(graph, pin, true);
    if (type == "audio/linear")
        return takeLinear(graph, pin);
    if (type == "application/x-zev-status")
        return takeStatus(graph, pin);
    if (type == "application/x-zev-cdr") {
        takeCdr(graph, pin);
        return false;
    }
    // A decoder's further outputs are its own business; a stream of the
    // file is not.
    if (isSplitterPin(pin))
        notPlayed(pin, "of a kind not known",
                  QStringLiteral("a stream of the unknown kind \"%1\" is not played").arg(QString::fromStdString(pin->name())));
    return false;
}

bool RecordingAssembly::isSplitterPin(const fg::Pin* pin)
{
    return pin && pin->isOutput() && pin->node() && pin->node()->name() == "ogg";
}

void RecordingAssembly::notPlayed(const fg::Pin* pin, const char* why, const QString& told)
{
    ignore(pin, why);
    // The debug channel is for developers: whoever listens is told as well.
    m_recording->addWarning(told);
}

void RecordingAssembly::ignore(const fg::Pin* pin, const char* why)
{
    qWarning("Download manager: %s left unconnected: %s", pin->fullName().c_str(), why);
}

bool RecordingAssembly::hang(fg::Graph* graph, fg::Pin* pin, fg::FilterNode* node, bool skipTypeCheck)
{
    // A node the graph refuses is still ours and is deleted here. Once accepted it stays in the
    // graph even if the connection fails, and its name stays taken. A caller must therefore not
    // use the node after a false answer, as it may be gone.
    if (!graph->addNode(node)) {
        delete node;
        return false;
    }
    fg::Pin* input = node->inputPin("input");
    return input && graph->connect(pin, input, skipTypeCheck);
}

bool RecordingAssembly::legsTaken() const
{
    return m_legsTaken >= Recording::MaxLegs;
}

std::shared_ptr<PcmStore> RecordingAssembly::nextLeg()
{
    // A recording that already has this leg, filled by another assembly for instance, gets its
    // samples in the same store; only a missing leg is added. Callers check legsTaken() first, as
    // past the last leg this returns null.
    const int index = m_legsTaken++;
    return index < m_recording->legCount() ? m_recording->leg(index) : m_recording->addLeg();
}

void RecordingAssembly::chainMet()
{
    // A reserved leg counts as taken before its decoder has any output, so the callback waits for
    // it: with two legs taken, the first queue to meet gives 1 against 2 and nothing happens, the
    // second gives 2 and it runs. It is moved out before the call, so it runs once at most.
    if (++m_chainsMet == m_legsTaken && m_joined)
        std::exchange(m_joined, nullptr)();
}

bool RecordingAssembly::takeDecoder(fg::Graph* graph, fg::Pin* pin, bool flac)
{
    if (legsTaken()) {
        notPlayed(pin, "both voice channels are taken", "a third voice stream is not played");
        return false;
    }
    const std::string base = flac ? "FLACDecode" : "speexdec";
    std::string name = base;
    // The second stream of a kind gets the suffix, as in "FLACDecode2"; a FLAC and a Speex stream
    // side by side both keep the plain name.
    if (graph->node(name))
        name = base + "2";
    if (graph->node(name)) {
        notPlayed(pin, "no decoder left for a further voice stream", "a third voice stream is not played");
        return false;
    }
    fg::FilterNode* decoder = flac ? static_cast<fg::FilterNode*>(new fg::FLACDecodeFilter(name, m_decodeThreads))
                                   : static_cast<fg::FilterNode*>(new fg::SpeexDecoder(name, m_decodeThreads));
    if (!hang(graph, pin, decoder, false))
        return false;
    // Reserved only after the decoder is connected, so that a failed connection does not use up a
    // leg.
    reserveLeg(pin);
    return true;
}

void RecordingAssembly::reserveLeg(const fg::Pin* stream)
{
    // The decoder announces its output only once it has read the stream's
    // header, perhaps after a later stream has taken its leg: the leg is
    // taken now, so that the legs come in the order of the streams.
    const int index = m_legsTaken;
    // The index is read before nextLeg() moves the count on. The name is kept for warnings; the
    // reservation waits for takeLinear() to claim it.
    m_streamLegs[stream].append(Recording::legName(index));
    m_reserved[stream] = {nextLeg(), index};
}

bool RecordingAssembly::takeOpus(fg::Graph* graph, fg::Pin* pin)
{
    if (legsTaken()) {
        notPlayed(pin, "both voice channels are taken", "a third voice stream is not played");
        return false;
    }
    const std::string name = graph->node("opusdec") ? "opusdec2" : "opusdec";
    if (graph->node(name)) {
        notPlayed(pin, "no decoder left for a further voice stream", "a third voice stream is not played");
        return false;
    }
    if (!hang(graph, pin, new fg::OpusDecodeFilter(name), false))
        return false;
    reserveLeg(pin);
    return true;
}

bool RecordingAssembly::takeG711(fg::Graph* graph, fg::Pin* pin, bool aLaw)
{
    if (legsTaken()) {
        notPlayed(pin, "both voice channels are taken", "a third voice stream is not played");
        return false;
    }
    // Unlike the decoders above, names here follow the leg and not the kind: an A-law stream that
    // comes after a FLAC one becomes "alaw2linear2" with "queue2". The whole chain down to the
    // queue is built at once, so no leg has to be reserved.
    const bool first = m_legsTaken == 0;
    const std::string base = aLaw ? "alaw2linear" : "ulaw2linear";
    const std::string transcoderName = first ? base : base + "2";
    const std::string queueName = first ? "queue" : "queue2";
    if (graph->node(transcoderName) || graph->node(queueName)) {
        notPlayed(pin, "its nodes are taken", "a third voice stream is not played");
        return false;
    }
    // The stream's first packet only names it.
    fg::G711Transcoder* transcoder = nullptr;
    if (aLaw)
        transcoder = new fg::ALaw2LinearTranscoder(transcoderName, true);
    else
        transcoder = new fg::ULaw2LinearTranscoder(transcoderName, true);
    if (!hang(graph, pin, transcoder, true))
        return false;
    // From here the leg is used up, even if the queue cannot be connected below.
    m_streamLegs[pin].append(Recording::legName(m_legsTaken));
    const std::shared_ptr<PcmStore> leg = nextLeg();
    if (m_origin)
        transcoder->output()->setOrigin(m_origin);
    return hang(graph, transcoder->output(), queueNode(queueName, leg), false);
}

LinearQueueNode* RecordingAssembly::queueNode(const std::string& name, const std::shared_ptr<PcmStore>& leg)
{
    // The graph goes before the recording, but a weak reference costs
    // nothing and keeps that an owner's concern.
    std::weak_ptr<Recording> recording = m_recording;
    std::weak_ptr<PcmStore> weakLeg = leg;
    // The callback holds the recording and the leg weakly and does nothing once either is gone.
    // The last argument turns the transfer's start from seconds into samples: 60 gives 480000.
    auto* node = new LinearQueueNode(name, leg, [recording, weakLeg] {
        const auto r = recording.lock();
        const auto l = weakLeg.lock();
        if (!r || !l)
            return;
        // The leg is looked up by identity to find its name. The limit is told in MiB of 16-bit
        // samples: the default of 1073741824 samples reads as 2048.
        for (int i = 0; i < r->legCount(); ++i)
            if (r->leg(i) == l)
                r->addWarning(QStringLiteral("%1: longer than the limit of %2 MiB of audio; the rest is not kept")
                                  .arg(Recording::legName(i))
                                  .arg(l->sampleLimit() * sizeof(short) >> 20));
    }, uint64_t(m_origin) * PcmStore::SampleRate);
    // This captures the assembly by bare pointer, so it must outlive every call the input makes.
    node->input()->setMet([this] { chainMet(); });
    return node;
}

bool RecordingAssembly::takeLinear(fg::Graph* graph, fg::Pin* pin)
{
    // The reservation is filed under the splitter's pin, while this pin belongs to the decoder, so
    // streamOf() has to lead back first.
    const auto reserved = m_reserved.find(streamOf(pin));
    if (reserved != m_reserved.end()) {
        // The decoder's first channel gets the leg its stream was given.
        const Reserved r = reserved->second;
        // A reservation serves one channel. For a lone stereo stream the first output takes leg 0
        // and "queue"; the second finds no reservation and goes on below to leg 1 and "queue2".
        // The values are copied out before, since erasing ends the iterator.
        m_reserved.erase(reserved);
        setOriginOf(pin);
        hang(graph, pin, queueNode(r.index == 0 ? "queue" : "queue2", r.leg), false);
        return true;
    }
    // From here on the answer is true even when the channel is not connected, because refusing it
    // could fail the decoder's whole stream, its good channel included.
    if (legsTaken()) {
        notPlayed(pin, "both voice channels are taken", "a third voice channel is not played");
        return true;
    }
    const std::string queueName = m_legsTaken == 0 ? "queue" : "queue2";
    if (graph->node(queueName)) {
        notPlayed(pin, "its queue is taken", "a third voice channel is not played");
        return true;
    }
    m_streamLegs[streamOf(pin)].append(Recording::legName(m_legsTaken));
    const std::shared_ptr<PcmStore> leg = nextLeg();
    setOriginOf(pin);
    hang(graph, pin, queueNode(queueName, leg), false);
    return true;
}

bool RecordingAssembly::takeStatus(fg::Graph* graph, fg::Pin* pin)
{
    if (graph->node("status")) {
        notPlayed(pin, "a status stream is taken already", "a second status stream is not read");
        return false;
    }
    // The stream's first packet only names it.
    if (!hang(graph, pin, new EventQueueNode("status", m_recording, true), false))
        return false;
    // Noted only once connected; warnings about this stream then begin with "events: ".
    m_streamLegs[pin].append(QStringLiteral("events"));
    m_recording->setEventStream();
    return true;
}

void RecordingAssembly::setOriginOf(fg::Pin* pin) const
{
    // A pin of another class is left as it is, and so is any pin when the transfer starts at 0.
    if (auto* linear = dynamic_cast<fg::LinearOutputPin*>(pin); linear && m_origin)
        linear->setOrigin(m_origin);
}

void RecordingAssembly::takeCdr(fg::Graph* graph, fg::Pin* pin)
{
    // A transfer from part way in leaves the record to the one from the
    // start (its pages lie anywhere).
    if (m_origin)
        return;
    if (graph->node("cdr")) {
        notPlayed(pin, "a call detail record stream is taken already", "a second call detail record is not kept");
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
    // Goes to the debug channel only; the recording gets no warning from here.
    if (pin)
        qWarning("%s", pinErrorReport(pin).c_str());
}

const fg::Pin* RecordingAssembly::streamOf(const fg::Pin* pin)
{
    // A decoder's output: the stream is what its input is connected to.
    fg::FilterNode* node = pin ? pin->node() : nullptr;
    // An input pin, or an output whose node has no connected input, comes back unchanged.
    fg::Pin* input = node && pin->isOutput() ? node->inputPin("input") : nullptr;
    return input && input->peer() ? input->peer() : pin;
}

QString RecordingAssembly::streamName(const fg::Pin* stream) const
{
    // A stream that feeds both legs reads as "call and call2". One that was never taken is called
    // by its pin's name, and a null one simply "a stream".
    const auto it = m_streamLegs.find(stream);
    if (it != m_streamLegs.end() && !it->second.isEmpty())
        return it->second.join(QStringLiteral(" and "));
    if (!stream)
        return QStringLiteral("a stream");
    return QStringLiteral("the stream \"%1\"").arg(QString::fromStdString(stream->name()));
}

void RecordingAssembly::streamWarning(fg::Pin* pin, const std::string& text)
{
    if (m_detached)
        return;
    // Both ways out end in addWarning(), which keeps each text once, so a node repeating itself
    // about one stream is heard once, while the same trouble on the other leg has another prefix
    // and is told too.
    const QString told = QString::fromStdString(text);
    // The splitter's input speaks of the whole file.
    if (pin && pin->isInput() && pin->node() && pin->node()->name() == "ogg") {
        m_recording->addWarning(told);
        return;
    }
    // The nodes name the splitter's pin already.
    m_recording->addWarning(streamName(pin) + QStringLiteral(": ") + told);
}
