#pragma once

#include "MediaType.h"
#include "PinState.h"
#include "Sample.h"

#include <cstdint>
#include <string>

namespace zev {
class Element;
}

namespace fg {

class Connection;
class FilterNode;

// A typed end of a connection, owned by its node.
//
// An output pin produces: takeSample() gives it an empty sample of its
// connection's pool, deliverSample() hands the filled sample to the
// consumer. An input pin consumes: takeSample() gives it the oldest filled
// sample, releaseSample() returns it to the pool. When a list runs dry the
// pin records why in its state; progress on the other side sets its
// `ready` flag, and the graph's scheduler then calls process(), which
// dispatches on the state to onTimer(), onIO() or onProcess().
//
// Pins are used from the graph's thread only and take no locks.
class Pin {
public:
    Pin(std::string name, FilterNode* node, PinDirection direction, PinState initialState);
    virtual ~Pin();

    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

    virtual const MediaType& mediaType() const = 0;
    // Asked of an input pin by Graph::connect(); an input pin that accepts
    // creates the Connection here (with new; the graph takes it over). The
    // default refuses.
    virtual bool acceptConnection(Pin* source);
    // "<node name>:<pin name>"
    virtual std::string fullName() const;
    virtual void dump(zev::Element& e) const;

    virtual void onTimer();
    virtual void onIO();
    virtual void onProcess();
    // Called by setState() on entering EndOfData.
    virtual void onEndOfData();
    // Called on both pins when their Connection has been created.
    virtual void onConnected(Pin* peer);
    // An input pin that handles each piece of a packet larger than its
    // samples on its own, so that a packet of any size reaches it piece by
    // piece instead of all at once. The default wants the pieces together.
    virtual bool takesPacketPieces() const { return false; }

    const std::string& name() const { return name_; }
    FilterNode* node() const { return node_; }
    PinDirection direction() const { return direction_; }
    bool isInput() const { return direction_ == PinDirection::Input; }
    bool isOutput() const { return direction_ == PinDirection::Output; }
    PinState state() const { return state_; }
    Connection* connection() const { return connection_; }
    Pin* peer() const { return peer_; }

    bool ready() const { return ready_; }
    void setReady(bool ready) { ready_ = ready; }
    bool clockSource() const { return clockSource_; }
    void setClockSource(bool clockSource) { clockSource_ = clockSource; }
    const std::string& errorText() const { return errorText_; }
    void setErrorText(const std::string& text) { errorText_ = text; }

    uint32_t bytesIn() const { return bytesIn_; }
    uint32_t bytesOut() const { return bytesOut_; }
    uint32_t samplesIn() const { return samplesIn_; }
    uint32_t samplesOut() const { return samplesOut_; }
    uint32_t procs() const { return procs_; }

    // Stores the state; EndOfData is terminal and runs onEndOfData() once,
    // wakes the peer of an output pin and ends the graph's timers for a
    // clock source. Processing also marks the pin ready.
    void setState(PinState s);

    // The scheduler's dispatcher.
    void process();

    // Input: oldest filled sample. Output: an empty sample to fill. Null
    // when unconnected or when the list is empty (the pin then waits).
    Sample* takeSample();
    // Output pins only.
    void deliverSample(Sample* sample);
    // Input pins only.
    void releaseSample(Sample* sample);

protected:
    // Records a wait without the effects of setState(); EndOfData stays.
    void setStateDirect(PinState s)
    {
        if (state_ != PinState::EndOfData)
            state_ = s;
    }

private:
    friend class Connection;

    uint32_t bytesIn_ = 0;
    uint32_t bytesOut_ = 0;
    uint32_t samplesIn_ = 0;
    uint32_t samplesOut_ = 0;
    uint32_t procs_ = 0;
    PinDirection direction_;
    FilterNode* node_;
    std::string name_;
    Connection* connection_ = nullptr;
    Pin* peer_ = nullptr;
    PinState state_;
    bool ready_ = false;
    bool clockSource_ = false;
    std::string errorText_;
};

} // namespace fg
