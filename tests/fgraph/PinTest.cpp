// Producer/consumer protocol on one connection: wake-ups, back-pressure and
// the way end of data travels.

#include "TestNodes.h"

#include <gtest/gtest.h>

using namespace fg;
using namespace fgtest;

namespace {

// The pool's size matters to the tests: with two samples, one push leaves a sample free and the
// second takes the last. A failed connect stops a test before its body runs.
struct PairFixture : ::testing::Test {
    // A source and a sink with a pool of two samples.
    void SetUp() override
    {
        source = new TestSource();
        sink = new TestSink("sink", "test/bytes", 2, 16);
        graph.addNode(source);
        graph.addNode(sink);
        ASSERT_TRUE(graph.connect(source->out, sink->in, false));
    }
    Graph graph {"pair"};
    TestSource* source = nullptr;
    TestSink* sink = nullptr;
};

TEST(PinBasics, NewPinsWaitForInputWhateverTheirDirection)
{
    TestSource source;
    TestSink sink;
    EXPECT_EQ(source.out->state(), PinState::WaitSampleIn);
    EXPECT_EQ(sink.in->state(), PinState::WaitSampleIn);
    EXPECT_FALSE(source.out->ready());
}

TEST(PinBasics, EndOfDataIsTerminalAndEndsOnce)
{
    TestSource source;
    source.out->setState(PinState::EndOfData);
    // Ignored, since no state follows EndOfData. The second end below must not call the end
    // handler again either, so the count stays at 1.
    source.out->setState(PinState::Processing);
    source.out->setState(PinState::EndOfData);
    EXPECT_EQ(source.out->state(), PinState::EndOfData);
    EXPECT_EQ(source.out->endCalls, 1);
    EXPECT_FALSE(source.out->ready());
}

TEST(PinBasics, NamesAndLookups)
{
    TestSink queue("queue");
    EXPECT_EQ(queue.in->fullName(), "queue:input");
    TestSource source("src");
    // Lookups go by direction as well as name: "output" exists, but not among the inputs.
    EXPECT_EQ(source.inputPin("output"), nullptr);
    EXPECT_EQ(source.outputPin("output"), source.out);
}

TEST(PinBasics, UnconnectedPinsTakeNothing)
{
    TestSource source;
    EXPECT_EQ(source.out->takeSample(), nullptr);
    // Without a connection there is no pool to wait for, so the failed take must not move the pin
    // to WaitSampleOut.
    EXPECT_EQ(source.out->state(), PinState::WaitSampleIn);
}

TEST_F(PairFixture, LastFreeSampleLeavesProducerWaitingAndOnlyFirstReleaseWakesIt)
{
    EXPECT_TRUE(source->push({1}));
    EXPECT_EQ(source->out->state(), PinState::Processing);
    EXPECT_TRUE(source->out->ready());
    // Clears the flag by hand, so that a later ready flag can only come from the step being
    // checked.
    source->out->setReady(false);

    EXPECT_TRUE(source->push({2}));
    EXPECT_EQ(source->out->state(), PinState::WaitSampleOut);
    EXPECT_FALSE(source->out->ready()) << "delivering the last free sample must not mark the producer ready";
    EXPECT_FALSE(source->push({3}));

    Sample* a = sink->in->takeSample();
    sink->in->releaseSample(a);
    EXPECT_TRUE(source->out->ready()) << "the first sample back into an empty free list wakes the producer";
    source->out->setReady(false);

    // The free list goes from one sample to two here. Only the step from none to one may wake the
    // producer, as it was waiting for just that.
    Sample* b = sink->in->takeSample();
    sink->in->releaseSample(b);
    EXPECT_FALSE(source->out->ready()) << "no second wake-up while free samples remain";
}

TEST_F(PairFixture, DeliveryWakesOnlyAWaitingConsumer)
{
    EXPECT_EQ(sink->in->state(), PinState::WaitSampleIn);
    source->push({1});
    EXPECT_TRUE(sink->in->ready());

    // A consumer in Processing is not waiting for input, so the new sample is queued without
    // marking the pin ready.
    sink->in->setState(PinState::Processing);
    sink->in->setReady(false);
    source->push({2});
    EXPECT_FALSE(sink->in->ready());
}

TEST_F(PairFixture, RecycledSampleIsResetButKeepsFrames)
{
    Sample* s = source->out->takeSample();
    s->length = 5;
    s->position = 77;
    s->frames = 9;
    s->endOfStream = true;
    source->out->deliverSample(s);
    sink->in->releaseSample(sink->in->takeSample());
    // Released samples go to the back of the free list, so the pool's other sample has to be taken
    // first before `s` comes round again.
    source->out->deliverSample(source->out->takeSample()); // the other sample of the pool
    Sample* again = source->out->takeSample();
    ASSERT_EQ(again, s);
    EXPECT_EQ(again->length, 0u);
    EXPECT_EQ(again->position, 0u);
    EXPECT_FALSE(again->endOfStream);
    // The one field that recycling leaves alone; whoever fills a sample must not expect it to
    // start at zero.
    EXPECT_EQ(again->frames, 9u);
}

TEST_F(PairFixture, EndOfDataReachesConsumerOnlyAfterItsQueueIsDrained)
{
    source->push({1});
    source->push({2});
    source->out->setState(PinState::EndOfData);
    // The consumer is woken although its state has not changed yet, since it must run to empty the
    // queue before it can end.
    EXPECT_TRUE(sink->in->ready());

    sink->in->releaseSample(sink->in->takeSample());
    EXPECT_NE(sink->in->state(), PinState::EndOfData);
    EXPECT_EQ(sink->in->endCalls, 0);

    sink->in->releaseSample(sink->in->takeSample());
    EXPECT_EQ(sink->in->state(), PinState::EndOfData);
    EXPECT_EQ(sink->in->endCalls, 1);
}

TEST_F(PairFixture, EmptyQueueEndsInProcessWithoutDispatch)
{
    source->out->setState(PinState::EndOfData);
    // Processed directly, without the graph. With the queue empty and the producer ended, the pin
    // ends at once, and neither the run counter nor the dispatch count moves.
    sink->in->process();
    EXPECT_EQ(sink->in->state(), PinState::EndOfData);
    EXPECT_EQ(sink->in->endCalls, 1);
    EXPECT_EQ(sink->in->procs(), 0u);
    EXPECT_EQ(sink->in->dispatches, 0);
}

TEST_F(PairFixture, CountersFollowTheTraffic)
{
    source->push({1, 2, 3});
    source->push({4});
    Sample* s = sink->in->takeSample();
    sink->in->releaseSample(s);
    // The producer's side counts on delivery, two samples with 3 + 1 bytes. The consumer's side
    // counts only the sample it has taken, so the queued one is missing there.
    EXPECT_EQ(source->out->samplesOut(), 2u);
    EXPECT_EQ(source->out->bytesOut(), 4u);
    EXPECT_EQ(sink->in->samplesIn(), 1u);
    EXPECT_EQ(sink->in->bytesIn(), 3u);
}

TEST(PinDispatch, UnhandledStatesBecomeLogicError)
{
    // Overrides nothing but the media type, so the base class's own handling of each state is what
    // runs.
    struct Bare : Pin {
        Bare()
            : Pin("bare", nullptr, PinDirection::Output, PinState::WaitIO)
        {
        }
        const MediaType& mediaType() const override { return type; }
        MediaType type {"x", 4, 0, 0};
    };
    for (PinState start : {PinState::WaitIO, PinState::WaitTimer, PinState::Processing}) {
        Bare pin;
        pin.setState(start);
        pin.process();
        EXPECT_EQ(pin.state(), PinState::LogicError) << pinStateName(start);
        // Unlike the quiet end on an empty queue, a state nobody handles still counts as a run.
        EXPECT_EQ(pin.procs(), 1u);
    }
}

} // namespace
