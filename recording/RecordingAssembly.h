#pragma once

#include "fgraph/GraphWatchDelegate.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class LinearQueueNode;
class PcmStore;
class Recording;

namespace fg {
class FilterNode;
class Graph;
class Pin;
} // namespace fg

// Completes the decoding graph of one recording while it arrives, into a
// Recording: for each pin the splitter or a decoder announces, hangs behind
// it what its media type asks for. The one place that knows the stream
// kinds:
//   "application/speex"        -> SpeexDecoder "speexdec" (then "speexdec2")
//   "application/flac"         -> FLACDecodeFilter "FLACDecode" ("FLACDecode2")
//   "application/ulaw"         -> ULaw2LinearTranscoder "ulaw2linear" ("ulaw2linear2")
//   "application/alaw"         -> ALaw2LinearTranscoder "alaw2linear" ("alaw2linear2")
//   "application/opushead"     -> OpusDecodeFilter "opusdec" ("opusdec2")
//   "audio/linear"             -> LinearQueueNode "queue" ("queue2") into a leg
//   "application/x-zev-status" -> EventQueueNode "status" into the events
//   "application/x-zev-cdr"    -> FileWriter "cdr" into the call detail record
// A recording has at most two legs, "call" and "call2", whatever decodes
// them, in the order their streams begin: a decoded stream's first leg is
// taken when its decoder is hung, the second channel of a FLAC stream gets
// the next free leg when it appears. A stream that would need a third leg,
// a second status or cdr stream, a third decoder of one kind, or a stream of
// a kind not known is left unconnected with one warning line on the debug
// channel and one of the recording's warnings ("a third voice stream is not
// played", "a second status stream is not read", ...). Nothing thrown while attaching leaves pinAdded(): the stream
// is logged and ignored. What the nodes report of a stream (lost data,
// channels not played, a header that cannot be used) becomes one of the
// recording's warnings, "<legs>: <text>", named by the legs the stream
// feeds ("call", "call2", "call and call2").
//
// Ownership: the graph's owner keeps the assembly at least as long as the
// graph; the assembly shares the recording, which the nodes it hangs share
// as well. Runs inside the announcing node's processing on the GUI thread:
// it only adds nodes and connections and never runs the graph.
class RecordingAssembly : public fg::GraphWatchDelegate {
public:
    explicit RecordingAssembly(std::shared_ptr<Recording> recording);
    ~RecordingAssembly() override;

    // Hangs the splitter "ogg" behind `source` (the bytes of the recording)
    // and becomes the graph's watch. False when the graph refuses either.
    bool attach(fg::Graph& graph, fg::Pin* source);
    // From now on every announced pin is left alone.
    void detach();
    // Takes the status stream alone and leaves every other stream
    // unconnected (the splitter then pages nothing of them in): a reading
    // of a recording's events that decodes no voice.
    void setEventsOnly(bool eventsOnly) { m_eventsOnly = eventsOnly; }
    bool detached() const { return m_detached; }
    // FLAC streams are decoded on this many worker threads besides the
    // graph's (FLACDecodePool), and each Speex stream on one of its own
    // when it is above 0 (SpeexDecodeWorker); 0, the default, decodes on
    // the graph's thread. With threads the decoded audio lags behind the transfer by
    // a few seconds until the stream ends: for reading a whole recording,
    // not for playing one while it arrives. Set before data arrives.
    void setDecodeThreads(unsigned threads) { m_decodeThreads = threads; }

    // The transfer begins part way into the recording, `seconds` into the
    // call (whole seconds): every voice chain places its audio from there
    // on into the recording's legs (taking the legs a transfer from the
    // start made, or making them in the same order), the events are merged
    // into those the recording holds, and no call detail record is read.
    // Set before data arrives.
    void setOrigin(uint32_t seconds) { m_origin = seconds; }
    // Called once when every voice chain of this transfer has met audio
    // the legs hold already (another transfer of the recording got there
    // first): what this one would decode from there on is decoded. From
    // inside the graph's run: note it, never run or free the graph.
    void setJoined(std::function<void()> joined) { m_joined = std::move(joined); }

    const std::shared_ptr<Recording>& recording() const { return m_recording; }

    bool pinAdded(fg::FilterNode* node, fg::Pin* pin) override;
    void onPass(fg::Graph* graph) override;
    void pinError(fg::Graph* graph, fg::Pin* pin) override;
    void streamWarning(fg::Pin* pin, const std::string& text) override;

    // The text pinError() writes.
    static std::string pinErrorReport(const fg::Pin* pin);

private:
    bool take(fg::Graph* graph, fg::Pin* pin);
    bool takeDecoder(fg::Graph* graph, fg::Pin* pin, bool flac);
    bool takeOpus(fg::Graph* graph, fg::Pin* pin);
    bool takeG711(fg::Graph* graph, fg::Pin* pin, bool aLaw);
    bool takeLinear(fg::Graph* graph, fg::Pin* pin);
    // The queue that ends a voice chain; says once when its leg is full.
    LinearQueueNode* queueNode(const std::string& name, const std::shared_ptr<PcmStore>& leg);
    bool takeStatus(fg::Graph* graph, fg::Pin* pin);
    void takeCdr(fg::Graph* graph, fg::Pin* pin);
    bool legsTaken() const;
    // The next leg this transfer feeds: the recording's own where another
    // transfer made it, else a new one.
    std::shared_ptr<PcmStore> nextLeg();
    void reserveLeg(const fg::Pin* stream);
    void chainMet();
    // The transfer's origin for a decoder's output.
    void setOriginOf(fg::Pin* pin) const;
    // Adds the node and connects the pin to its "input"; a node the graph
    // did not take is deleted and the pin left alone (false).
    static bool hang(fg::Graph* graph, fg::Pin* pin, fg::FilterNode* node, bool skipTypeCheck);
    static void ignore(const fg::Pin* pin, const char* why);
    // Leaves the stream unconnected and tells the recording, `told`, once.
    void notPlayed(const fg::Pin* pin, const char* why, const QString& told);
    static bool isSplitterPin(const fg::Pin* pin);
    // The splitter's pin of the stream that feeds `pin` through its
    // decoder, or `pin` itself.
    static const fg::Pin* streamOf(const fg::Pin* pin);
    QString streamName(const fg::Pin* stream) const;

    std::shared_ptr<Recording> m_recording;
    // The legs each stream feeds, by the splitter's pin.
    std::map<const fg::Pin*, QStringList> m_streamLegs;
    // Legs taken for decoded streams whose decoder has not announced its
    // first channel yet.
    struct Reserved {
        std::shared_ptr<PcmStore> leg;
        int index = 0;
    };
    std::map<const fg::Pin*, Reserved> m_reserved;
    bool m_detached = false;
    bool m_eventsOnly = false;
    unsigned m_decodeThreads = 0;
    uint32_t m_origin = 0;
    // Legs this transfer feeds, and the chains that met held audio.
    int m_legsTaken = 0;
    int m_chainsMet = 0;
    std::function<void()> m_joined;
};
