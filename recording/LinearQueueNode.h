#pragma once

#include "fgraph/FilterNode.h"
#include "fgraph/MediaType.h"
#include "fgraph/Pin.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class PcmStore;

// Ends a voice chain: writes the 16-bit PCM it receives into a leg's store
// from sample `from` on (0, the start of the call, unless the transfer
// began part way into the recording), one sample per dispatch, and keeps
// nothing itself. When the store first drops samples (its limit),
// `truncated` is called once. When what arrives is held by the leg already
// (another transfer of the same recording got there first: the chain has
// written and then met held audio, or has met nothing but held audio for a
// second), `met` is called once; what follows is dropped all the same.
//
// Shares the store, so the store outlives the node. Graph thread only.
class LinearQueueNode : public fg::FilterNode {
public:
    class LinearQueueInputPin : public fg::Pin {
    public:
        LinearQueueInputPin(fg::FilterNode* node, std::shared_ptr<PcmStore> store, std::function<void()> truncated,
                            uint64_t from);
        void setMet(std::function<void()> met) { met_ = std::move(met); }

        const fg::MediaType& mediaType() const override { return type_; }
        bool acceptConnection(fg::Pin* source) override;
        void onProcess() override;

    private:
        fg::MediaType type_;
        std::shared_ptr<PcmStore> store_;
        std::function<void()> truncated_;
        std::function<void()> met_;
        uint64_t at_;
        uint64_t written_ = 0;
        uint64_t skipped_ = 0;
    };

    LinearQueueNode(const std::string& name, std::shared_ptr<PcmStore> store, std::function<void()> truncated = {},
                    uint64_t from = 0);

    LinearQueueInputPin* input() const { return input_; }

private:
    LinearQueueInputPin* input_;
};
