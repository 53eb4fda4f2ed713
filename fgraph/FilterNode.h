#pragma once

#include <string>
#include <vector>

namespace zev {
class Element;
}

namespace fg {

class Graph;
class Pin;

enum class NodeType : int {
    Null = 0,
    Reader = 1,
    Splitter = 2,
    Filter = 3,
    Mux = 4,
    Render = 5,
    Writer = 6,
};

const char* nodeTypeName(NodeType type);

// A processing node: owns its pins and belongs to one graph.
//
// Fixed pins are created by the node's constructor and added with addPin();
// pins discovered while data flows are added with announcePin(), which asks
// the graph (and its watch) to connect them on the spot. Single-threaded.
class FilterNode {
public:
    FilterNode(std::string name, NodeType type);
    virtual ~FilterNode();

    FilterNode(const FilterNode&) = delete;
    FilterNode& operator=(const FilterNode&) = delete;

    // Adds the pin like addPin() and returns whether the graph's watch took
    // charge of it. The node must belong to a graph.
    virtual bool announcePin(Pin* pin);
    virtual void dump(zev::Element& e) const;

    // Tells the graph's watch about a stream (GraphWatchDelegate::
    // streamWarning()); nothing happens outside a graph.
    void warn(Pin* pin, const std::string& text);

    // Takes ownership; Input pins go to the input list, others to the
    // output list.
    void addPin(Pin* pin);
    // First pin of that direction with exactly this name, or null.
    Pin* inputPin(const std::string& name) const;
    Pin* outputPin(const std::string& name) const;

    const std::vector<Pin*>& inputPins() const { return inputs_; }
    const std::vector<Pin*>& outputPins() const { return outputs_; }

    const std::string& name() const { return name_; }
    Graph* graph() const { return graph_; }
    NodeType type() const { return type_; }

private:
    friend class Graph;

    std::string name_;
    std::vector<Pin*> inputs_;
    std::vector<Pin*> outputs_;
    Graph* graph_ = nullptr;
    NodeType type_;
};

} // namespace fg
