/*
 * Keeps a node's pins in two lists, one per direction, and passes news about them to the graph the
 * node belongs to. Fixed pins and pins found while data flows both go through addPin(); the second
 * kind is then offered to the graph's watch. The graph pointer is null until Graph::addNode() sets
 * it, and until then announcements and warnings reach nobody.
 */
#include "FilterNode.h"

#include "Element.h"
#include "Graph.h"
#include "Pin.h"

namespace fg {

const char* nodeTypeName(NodeType type)
{
    switch (type) {
    case NodeType::Null: return "(null)";
    case NodeType::Reader: return "Reader";
    case NodeType::Splitter: return "Splitter";
    case NodeType::Filter: return "Filter";
    case NodeType::Mux: return "Mux";
    case NodeType::Render: return "Render";
    case NodeType::Writer: return "Writer";
    }
    return "(null)";
}

FilterNode::FilterNode(std::string name, NodeType type)
    : name_(std::move(name))
    , type_(type)
{
}

FilterNode::~FilterNode()
{
    for (Pin* p : inputs_)
        delete p;
    for (Pin* p : outputs_)
        delete p;
}

bool FilterNode::announcePin(Pin* pin)
{
    // Added first, so the pin is already listed under its node when the watch looks at it, and the
    // node owns it even when the result is false.
    addPin(pin);
    return graph_ ? graph_->pinAdded(this, pin) : false;
}

void FilterNode::warn(Pin* pin, const std::string& text)
{
    if (graph_)
        graph_->streamWarning(pin, text);
}

void FilterNode::dump(zev::Element& e) const
{
    auto& m = e.map();
    m["name"] = zev::Element(name_);
    m["type"] = zev::Element(nodeTypeName(type_));

    // insert() keeps an entry that is already there; the pins of this dump
    // are then not recorded under that key.
    zev::Element inputs;
    inputs.list();
    m.insert({"inputPins", inputs});
    zev::Element outputs;
    outputs.list();
    m.insert({"outputPins", outputs});

    for (const Pin* p : inputs_) {
        zev::Element pe;
        p->dump(pe);
        inputs.list().push_back(pe);
    }
    for (const Pin* p : outputs_) {
        zev::Element pe;
        p->dump(pe);
        outputs.list().push_back(pe);
    }
}

void FilterNode::addPin(Pin* pin)
{
    if (pin->isInput())
        inputs_.push_back(pin);
    else
        outputs_.push_back(pin);
}

static Pin* findPin(const std::vector<Pin*>& pins, const std::string& name)
{
    // In order of adding, so among pins of the same name the earliest is found.
    for (Pin* p : pins)
        if (p->name() == name)
            return p;
    return nullptr;
}

Pin* FilterNode::inputPin(const std::string& name) const
{
    return findPin(inputs_, name);
}

Pin* FilterNode::outputPin(const std::string& name) const
{
    return findPin(outputs_, name);
}

} // namespace fg
