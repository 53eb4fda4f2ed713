#pragma once

#include "fgraph/GraphWatchDelegate.h"

#include <string>

class LinearPlot;
class Player;
struct PlaylistItem;

namespace fg {
class FilterNode;
class Pin;
} // namespace fg

// Completes a download graph while the recording arrives: for each pin the
// splitter or a decoder announces, hangs behind it what its media type
// asks for (a decoder, the mu-law transcoder, a PCM queue into a waveform
// plot, an event queue into an event plot, or the call detail record
// writer), and logs failed pins.
//
// Voice channels: the first becomes the plot "call" fed by "queue", the
// second "call2" fed by "queue2", the two then sharing the vertical range
// at half scale. A stream that would need a third channel, a second
// status or cdr stream, or a third decoder of one kind is left unconnected
// with one warning line. Nothing thrown while attaching leaves pinAdded():
// the stream is logged and ignored.
//
// Ownership: one watch per graph, released together with it (ItemDownload);
// the player and the item outlive the watch until detach() turns it away.
// Runs inside the announcing node's processing on the GUI thread: it only
// adds nodes, connections and plots and never runs the graph.
class DownloadGraphWatch : public fg::GraphWatchDelegate {
public:
    DownloadGraphWatch(Player* player, PlaylistItem* item);

    bool pinAdded(fg::FilterNode* node, fg::Pin* pin) override;
    void onPass(fg::Graph* graph) override;
    void pinError(fg::Graph* graph, fg::Pin* pin) override;

    // From now on every announced pin is left alone.
    void detach();

    // The text pinError() writes.
    static std::string pinErrorReport(const fg::Pin* pin);

    Player* player;
    PlaylistItem* item;

private:
    bool attach(fg::Graph* graph, fg::Pin* pin);
    bool attachDecoder(fg::Graph* graph, fg::Pin* pin, bool flac);
    bool attachULaw(fg::Graph* graph, fg::Pin* pin);
    bool attachLinear(fg::Graph* graph, fg::Pin* pin);
    bool attachStatus(fg::Graph* graph, fg::Pin* pin);
    void attachCdr(fg::Graph* graph, fg::Pin* pin);
    // The first leg in the player's waveform colour; a second one red and
    // above it, "call" then halved to share the range.
    void styleLeg(LinearPlot* plot, bool first);
    // Adds the node and connects the pin to its "input"; a node the graph
    // did not take is deleted and the pin left alone (false).
    static bool hang(fg::Graph* graph, fg::Pin* pin, fg::FilterNode* node, bool skipTypeCheck);
    static void ignore(const fg::Pin* pin, const char* why);
};
