#pragma once

#include "fgraph/FilterNode.h"
#include "fgraph/MediaType.h"
#include "fgraph/Pin.h"

#include <memory>
#include <string>

class Recording;

// Ends an event stream ("application/x-zev-" and the node's name): each
// sample is one event, UTF-16 text timed by its position in 1/8000 s,
// appended to the recording's events. The first sample may only identify
// the stream; skipFirst drops it.
//
// Shares the recording, so it outlives the node. Graph thread only.
class EventQueueNode : public fg::FilterNode {
public:
    class EventQueueInputPin : public fg::Pin {
    public:
        EventQueueInputPin(fg::FilterNode* node, std::shared_ptr<Recording> recording, bool skipFirst);

        const fg::MediaType& mediaType() const override { return type_; }
        bool acceptConnection(fg::Pin* source) override;
        void onProcess() override;

        bool skipFirst() const { return skipFirst_; }
        void setSkipFirst(bool skip) { skipFirst_ = skip; }

    private:
        fg::MediaType type_;
        std::shared_ptr<Recording> recording_;
        bool skipFirst_;
    };

    EventQueueNode(const std::string& name, std::shared_ptr<Recording> recording, bool skipFirst = false);

    EventQueueInputPin* input() const { return input_; }

private:
    EventQueueInputPin* input_;
};
