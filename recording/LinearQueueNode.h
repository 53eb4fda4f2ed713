#pragma once

#include "fgraph/FilterNode.h"
#include "fgraph/MediaType.h"
#include "fgraph/Pin.h"

#include <functional>
#include <memory>
#include <string>

class PcmStore;

// Ends a voice chain: appends the 16-bit PCM it receives to a leg's store,
// one sample per dispatch, and keeps nothing itself. When the store first
// drops samples (its limit), `truncated` is called once.
//
// Shares the store, so the store outlives the node. Graph thread only.
class LinearQueueNode : public fg::FilterNode {
public:
    class LinearQueueInputPin : public fg::Pin {
    public:
        LinearQueueInputPin(fg::FilterNode* node, std::shared_ptr<PcmStore> store, std::function<void()> truncated);

        const fg::MediaType& mediaType() const override { return type_; }
        bool acceptConnection(fg::Pin* source) override;
        void onProcess() override;

    private:
        fg::MediaType type_;
        std::shared_ptr<PcmStore> store_;
        std::function<void()> truncated_;
    };

    LinearQueueNode(const std::string& name, std::shared_ptr<PcmStore> store, std::function<void()> truncated = {});

    LinearQueueInputPin* input() const { return input_; }

private:
    LinearQueueInputPin* input_;
};
