#pragma once

#include <string>

namespace fg {

class FilterNode;
class Graph;
class Pin;

// Observer of one graph, set by the graph's owner and not owned by it.
class GraphWatchDelegate {
public:
    virtual ~GraphWatchDelegate() = default;

    // A node announced a new pin; the watch may add nodes and connect the
    // pin, and returns true when it took charge of it. Runs inside the
    // announcing node's processing: it must not run the graph.
    virtual bool pinAdded(FilterNode* node, Pin* pin) = 0;
    // At the start of every pass, and once more when every pin has ended.
    virtual void onPass(Graph* graph) = 0;
    // Once per failed pin in a pass.
    virtual void pinError(Graph* graph, Pin* pin) = 0;
    // Something a listener should hear of about one stream: data that was
    // lost to damage, channels that are not played. `pin` is the stream's
    // pin as the splitter announced it (a decoder names its input's peer);
    // `text` is a short sentence about it, without the stream's name. Each
    // pin and text comes at most once per graph (Graph::streamWarning()).
    // Runs inside the noticing node's processing: it must not run the graph.
    virtual void streamWarning(Pin* pin, const std::string& text)
    {
        (void)pin;
        (void)text;
    }
};

} // namespace fg
