#pragma once

#include "fgraph/FilterNode.h"
#include "fgraph/MediaType.h"
#include "fgraph/Pin.h"

#include <QStringList>

#include <memory>
#include <string>

class Recording;

// Ends an event stream ("application/x-zev-" and the node's name): each
// sample is one event, UTF-16 text timed by its position in 1/8000 s,
// appended to the recording's events. The first sample may only identify
// the stream; skipFirst drops it.
//
// Events that share a page but do not end it have no position of their
// own (-1, which is also what the splitter makes of a negative one): they
// wait for the next one that has (the page's), or at the end of the stream
// take the last one, so that the events stay in time order.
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
        void onEndOfData() override;

        bool skipFirst() const { return skipFirst_; }
        void setSkipFirst(bool skip) { skipFirst_ = skip; }

    private:
        fg::MediaType type_;
        void appendWaiting(double time);

        std::shared_ptr<Recording> recording_;
        bool skipFirst_;
        // Events that wait for a position.
        QStringList waiting_;
        double lastTime_ = 0;
    };

    EventQueueNode(const std::string& name, std::shared_ptr<Recording> recording, bool skipFirst = false);

    EventQueueInputPin* input() const { return input_; }

private:
    EventQueueInputPin* input_;
};
