// Once the connections exist, a stream flowing through the graph allocates
// nothing: the pools are recycled.

#include "TestNodes.h"

#include "fgraph/ULaw2LinearTranscoder.h"

#include <gtest/gtest.h>

// The replacement functions pair malloc with free throughout.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// The operators below replace the global ones for the whole program, so this flag limits the count
// to the measured stretch and leaves out setup and the test framework.
std::atomic<bool> counting {false};
std::atomic<long> allocations {0};
}

void* operator new(std::size_t n)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be mistaken for exhausted memory; asking for one byte
    // avoids that.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    // Forwards to the single-object form, so an array is counted once.
    return operator new(n);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using namespace fg;
using namespace fgtest;

// Counts bytes without storing them.
class CountingSink : public FilterNode {
public:
    struct In : Pin {
        In(FilterNode* n)
            : Pin("input", n, PinDirection::Input, PinState::WaitSampleIn)
        {
        }
        const MediaType& mediaType() const override { return type; }
        bool acceptConnection(Pin* source) override
        {
            new Connection(15, 81920, source, this);
            return true;
        }
        void onProcess() override
        {
            if (Sample* s = takeSample()) {
                bytes += s->length;
                // Handing the sample back lets its pool use it again for later blocks.
                releaseSample(s);
            }
        }
        MediaType type {"audio/linear", 1, 16, 8000};
        uint64_t bytes = 0;
    };
    CountingSink()
        : FilterNode("queue", NodeType::Writer)
    {
        addPin(in = new In(this));
    }
    In* in;
};

TEST(Allocation, NonePerSampleOnceConnected)
{
    Graph g("g");
    auto* src = new TestSource("src", "application/ulaw");
    auto* ulaw = new ULaw2LinearTranscoder("ulaw2linear");
    auto* sink = new CountingSink;
    g.addNode(src);
    g.addNode(ulaw);
    g.addNode(sink);
    ASSERT_TRUE(g.connect(src->out, ulaw->inputPin("input"), true));
    ASSERT_TRUE(g.connect(ulaw->outputPin("output"), sink->in, false));

    // Allocated before counting starts, so the test's own buffer is not measured.
    const std::vector<uint8_t> block(8192, 0x55);
    const int blocks = 2000; // about 16 MB of mu-law
    // There is no warm-up: the very first block is counted, so connecting must already have set up
    // what the stream needs.
    counting = true;
    for (int i = 0; i < blocks; ++i) {
        // The second argument is the running byte total including this block: 8192, then 16384,
        // and so on.
        src->push(block, uint64_t(i + 1) * block.size());
        src->out->setReady(false);
        g.process();
    }
    src->out->setState(PinState::EndOfData);
    g.process();
    // Switched off before the checks, which may allocate themselves.
    counting = false;

    EXPECT_EQ(allocations.load(), 0);
    // Each mu-law byte decodes to one 16-bit sample, so 16,384,000 bytes in give 32,768,000 out.
    // This also shows that data really flowed while nothing was allocated.
    EXPECT_EQ(sink->in->bytes, uint64_t(blocks) * block.size() * 2);
    EXPECT_EQ(sink->in->state(), PinState::EndOfData);
}

} // namespace
