#pragma once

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
};

} // namespace fg
