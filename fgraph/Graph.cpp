/*
 * Runs connected pins in passes until nothing more can be done. connect() checks both ends, lets
 * the consumer make the connection and records the pair; process() walks the recorded pairs,
 * producer before consumer, so data can cross several connections in one pass when they were made
 * in the order it flows. Timers are another way to make pins ready: advanceClock() only marks
 * them, and their work waits for the next process().
 */
#include "Graph.h"

#include "Connection.h"
#include "FilterNode.h"
#include "GraphWatchDelegate.h"
#include "Pin.h"

#include <algorithm>
#include <stdexcept>

namespace fg {

Graph::Graph(std::string name)
    : name_(std::move(name))
{
}

Graph::~Graph()
{
    for (auto& [name, node] : nodes_)
        delete node;
    nodes_.clear();
    for (ConnectionEntry& e : connections_)
        delete e.connection;
    connections_.clear();
    timers_.clear();
}

bool Graph::pinAdded(FilterNode* node, Pin* pin)
{
    return watch ? watch->pinAdded(node, pin) : false;
}

void Graph::streamWarning(Pin* pin, const std::string& text)
{
    // The splitter and a decoder may both notice the same loss.
    if (!warned_.insert({pin, text}).second)
        return;
    if (watch)
        watch->streamWarning(pin, text);
}

bool Graph::addNode(FilterNode* node)
{
    auto it = nodes_.find(node->name());
    if (it != nodes_.end() && it->second)
        return false;
    nodes_[node->name()] = node;
    node->graph_ = this;
    return true;
}

FilterNode* Graph::node(const std::string& name) const
{
    auto it = nodes_.find(name);
    return it == nodes_.end() ? nullptr : it->second;
}

bool Graph::connect(Pin* producer, Pin* consumer, bool skipTypeCheck)
{
    if (producer->direction() == PinDirection::Input)
        throw std::runtime_error("Input pin as source");
    if (consumer->direction() == PinDirection::Output)
        throw std::runtime_error("Output pin as destination");

    FilterNode* out = producer->node();
    FilterNode* in = consumer->node();
    const bool outStranger = !out || out->graph() != this;
    const bool inStranger = !in || in->graph() != this;
    if (outStranger || inStranger) {
        std::string text = "Attempt to connect graph to unowned filter:\n";
        if (outStranger)
            text += " Output Filter " + (out ? out->name() : std::string()) + " doesn't belong to " + name_ + "\n";
        if (inStranger)
            text += " Input Filter " + (in ? in->name() : std::string()) + " doesn't belong to " + name_;
        throw std::runtime_error(text);
    }

    // Only the type names are compared, not the rest of the media types.
    if (!skipTypeCheck && producer->mediaType().name != consumer->mediaType().name)
        throw std::runtime_error("Output media type '" + producer->mediaType().name + "' does not match input type '"
                                 + consumer->mediaType().name + "'");

    // A pin has at most one connection; a second one would orphan the first
    // pool while samples of it are still in flight.
    if (producer->connection() || consumer->connection())
        throw std::runtime_error("Pin already connected: "
                                 + (producer->connection() ? producer->fullName() : consumer->fullName()));

    // A consumer that returns true without having a connection counts as refusing, so no null
    // connection is recorded.
    if (!consumer->acceptConnection(producer) || !consumer->connection())
        return false;

    connections_.push_back({producer, consumer, consumer->connection()});
    return true;
}

ProcessResult Graph::process()
{
    if (connections_.empty()) {
        if (watch)
            watch->onPass(this);
        return ProcessResult::NoConnections;
    }

    for (;;) {
        unsigned failed = 0;
        unsigned worked = 0;
        size_t ended = 0;
        if (watch)
            watch->onPass(this);

        // By index: the watch may append connections while pins run.
        for (size_t i = 0; i < connections_.size(); ++i) {
            // Copied out, since an append while a pin runs can move the vector's entries.
            Pin* producer = connections_[i].producer;
            Pin* consumer = connections_[i].consumer;

            if (producer->ready() && producer->state() != PinState::EndOfData) {
                producer->process();
                ++worked;
            }
            if (producer->state() == PinState::EndOfData) {
                ++ended;
                // Woken on each pass after its producer ended, so the consumer can use up what is
                // queued and end too.
                if (consumer->state() != PinState::EndOfData)
                    consumer->setReady(true);
            } else if (producer->state() == PinState::Failed) {
                ++failed;
                if (watch)
                    watch->pinError(this, producer);
            }

            if (consumer->ready() && consumer->state() != PinState::EndOfData) {
                consumer->process();
                ++worked;
            }
            if (consumer->state() == PinState::EndOfData) {
                ++ended;
            } else if (consumer->state() == PinState::Failed) {
                ++failed;
                if (watch)
                    watch->pinError(this, consumer);
            }
        }

        // Looked at after the whole pass, so the other connections have had their turn and each
        // failed pin has been reported.
        if (failed)
            return ProcessResult::Failed;
        // Tested before the ends: a pass that runs the last pin to its end did work and gets past
        // this, but a further call finds only ended pins and returns Stalled.
        if (!worked)
            return ProcessResult::Stalled;
        // Two ends per connection: 3 connections need 6, and those added during this pass count as
        // well.
        if (ended >= 2 * connections_.size()) {
            if (watch)
                watch->onPass(this);
            return ProcessResult::AllEnded;
        }
    }
}

void Graph::advanceClock(uint64_t now)
{
    clock_ = now;
    size_t due = 0;
    // The list is sorted by wake time, so the due waiters stand at its front. One for 100 wakes at
    // 101, not at 100, and then leaves the list; to wake again it must be added again.
    while (due < timers_.size() && timers_[due].wakeTime < now) {
        Pin* p = timers_[due].pin;
        if (p->state() != PinState::EndOfData)
            p->setReady(true);
        ++due;
    }
    timers_.erase(timers_.begin(), timers_.begin() + due);
}

void Graph::endTimers()
{
    // Taken off the list before ending it: ending a clock source calls
    // back into this function.
    while (!timers_.empty()) {
        Pin* p = timers_.front().pin;
        timers_.erase(timers_.begin());
        p->setState(PinState::EndOfData);
    }
}

void Graph::addTimer(Pin* pin, uint64_t wakeTime)
{
    // With waiters at 10, 20 and 30, a new one for 20 goes in just before the 30, which keeps the
    // order advanceClock() relies on.
    auto at = std::upper_bound(timers_.begin(), timers_.end(), wakeTime,
                               [](uint64_t t, const TimerEntry& e) { return t < e.wakeTime; });
    timers_.insert(at, {pin, wakeTime});
}

} // namespace fg
