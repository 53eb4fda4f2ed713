#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fg {

class Connection;
class FilterNode;
class GraphWatchDelegate;
class Pin;

// Why process() returned.
enum class ProcessResult {
    NoConnections, // nothing to run
    AllEnded,      // every pin of every connection is at EndOfData
    Stalled,       // a pass did no work: waits for new data or a free sample
    Failed,        // a pin is in Failed; reported through the watch
};

// Owns the nodes (by unique name) and the connections of one filter graph
// and schedules its pins.
//
// The graph never runs by itself: its source calls process() after handing
// data to its output pin. Each pass calls every ready pin, connection by
// connection in order of creation, until a pass does no work, a pin has
// failed or everything has ended. Nodes and connections added by the watch
// during a pass take part in that same pass.
//
// Single-threaded and not re-entrant: no pin handler or watch may call
// process(). Exceptions thrown by pins or by the watch are not caught.
class Graph {
public:
    explicit Graph(std::string name);
    // Deletes the nodes (ascending by name), then the connections.
    virtual ~Graph();

    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // Called by FilterNode::announcePin(); asks the watch.
    virtual bool pinAdded(FilterNode* node, Pin* pin);
    // Called by FilterNode::warn(); tells the watch, once per pin and text.
    void streamWarning(Pin* pin, const std::string& text);

    // Takes ownership of the node under its name and returns true. A taken
    // name leaves the new node unowned and outside the graph (false); the
    // caller keeps it.
    bool addNode(FilterNode* node);
    FilterNode* node(const std::string& name) const;

    // Checks the request, lets the consumer create the connection and
    // records it. Throws std::runtime_error on misuse; returns false when
    // the consumer refuses.
    bool connect(Pin* producer, Pin* consumer, bool skipTypeCheck);

    ProcessResult process();

    // Sets the clock and wakes timer waiters due strictly before `now`.
    void advanceClock(uint64_t now);
    // Ends every timer waiter.
    void endTimers();
    // Adds a waiter, after any with the same wake time.
    void addTimer(Pin* pin, uint64_t wakeTime);

    const std::string& name() const { return name_; }
    uint64_t clock() const { return clock_; }
    size_t connectionCount() const { return connections_.size(); }
    const std::map<std::string, FilterNode*>& nodes() const { return nodes_; }

    // Set once by the owner before data arrives; not owned.
    GraphWatchDelegate* watch = nullptr;

private:
    struct ConnectionEntry {
        Pin* producer;
        Pin* consumer;
        Connection* connection;
    };
    struct TimerEntry {
        Pin* pin;
        uint64_t wakeTime;
    };

    std::string name_;
    std::map<std::string, FilterNode*> nodes_;
    std::vector<ConnectionEntry> connections_;
    uint64_t clock_ = 0;
    std::vector<TimerEntry> timers_;
    std::set<std::pair<const Pin*, std::string>> warned_;
};

} // namespace fg
