// Connection checks, node ownership and the scheduler's passes.

#include "TestNodes.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace fg;
using namespace fgtest;

namespace {

// Returns the text of the exception from connect(). A connection that is refused without an
// exception also gives "(no error)", so this helper cannot tell refusal from success.
std::string connectError(Graph& g, Pin* producer, Pin* consumer, bool skip = false)
{
    try {
        g.connect(producer, consumer, skip);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(GraphConnect, MisuseThrowsItsText)
{
    Graph g("calls/1.ogg");
    auto* a = new TestSource("a");
    auto* b = new TestSink("b");
    auto* c = new TestSink("c", "other/type");
    g.addNode(a);
    g.addNode(b);
    g.addNode(c);
    // These two are never added to the graph, so their pins have no place in it.
    TestSource strangerSource("s");
    TestSink strangerSink("t");

    EXPECT_EQ(connectError(g, b->in, a->out), "Input pin as source");
    // The producer is checked first: with an input pin on both sides, the message is about the
    // source.
    EXPECT_EQ(connectError(g, b->in, b->in), "Input pin as source");
    EXPECT_EQ(connectError(g, a->out, a->out), "Output pin as destination");
    // Both strangers are named in one message. The line for the output node ends in a newline and
    // the one for the input node does not, which is why the texts below differ in their endings.
    EXPECT_EQ(connectError(g, strangerSource.out, strangerSink.in),
              "Attempt to connect graph to unowned filter:\n"
              " Output Filter s doesn't belong to calls/1.ogg\n"
              " Input Filter t doesn't belong to calls/1.ogg");
    EXPECT_EQ(connectError(g, strangerSource.out, b->in),
              "Attempt to connect graph to unowned filter:\n Output Filter s doesn't belong to calls/1.ogg\n");
    EXPECT_EQ(connectError(g, a->out, strangerSink.in),
              "Attempt to connect graph to unowned filter:\n Input Filter t doesn't belong to calls/1.ogg");
    EXPECT_EQ(connectError(g, a->out, c->in), "Output media type 'test/bytes' does not match input type 'other/type'");
    // None of the failed attempts may leave a trace, or the connection made next would find the
    // pin taken.
    EXPECT_EQ(g.connectionCount(), 0u);
    EXPECT_EQ(a->out->connection(), nullptr);

    // The same pair was refused above for its media types; passing true skips that comparison.
    EXPECT_TRUE(g.connect(a->out, c->in, true));
    // The types of a and b do match, so the only thing left to object to is that a is already
    // connected.
    EXPECT_EQ(connectError(g, a->out, b->in), "Pin already connected: a:output");
}

TEST(GraphConnect, MatchesOnTheNameOnly)
{
    // An output pin that replaces the reported media type with one that has its own figures next
    // to the name. Only the name agrees by design with the sink's, and that must be enough to
    // connect.
    struct RatePin : TestOutputPin {
        RatePin(FilterNode* n)
            : TestOutputPin(n, "audio/linear")
        {
            t = {"audio/linear", 1, 16, 44100};
        }
        const MediaType& mediaType() const override { return t; }
        MediaType t;
    };
    struct RateSource : FilterNode {
        RateSource()
            : FilterNode("r", NodeType::Filter)
        {
            addPin(out = new RatePin(this));
        }
        Pin* out;
    };
    Graph g("g");
    auto* r = new RateSource;
    auto* s = new TestSink("s", "audio/linear");
    g.addNode(r);
    g.addNode(s);
    EXPECT_TRUE(g.connect(r->out, s->in, false));
}

TEST(GraphConnect, RefusedConnectionIsNotRecorded)
{
    Graph g("g");
    auto* a = new TestSource("a");
    auto* b = new TestSink("b");
    b->in->refuse = true;
    g.addNode(a);
    g.addNode(b);
    // A pin that refuses makes connect() return false rather than throw, and the graph must not
    // count the connection.
    EXPECT_FALSE(g.connect(a->out, b->in, false));
    EXPECT_EQ(g.connectionCount(), 0u);
}

TEST(GraphNodes, TakenNameLeavesTheNewNodeOutside)
{
    Graph g("g");
    auto* first = new TestSink("queue");
    // This node can live on the stack because a node refused by addNode() stays with its caller.
    TestSink second("queue");
    EXPECT_TRUE(g.addNode(first));
    EXPECT_FALSE(g.addNode(&second));
    EXPECT_EQ(g.node("queue"), first);
    EXPECT_EQ(second.graph(), nullptr);
    EXPECT_EQ(g.node("missing"), nullptr);
}

TEST(GraphProcess, WithoutConnectionsOnePass)
{
    Graph g("g");
    RecordingWatch w;
    g.watch = &w;
    EXPECT_EQ(g.process(), ProcessResult::NoConnections);
    EXPECT_EQ(w.passes, 1);
}

// A source connected to a sink with a pool of three samples of 8 bytes, watched so that tests can
// count the passes.
struct ChainFixture : ::testing::Test {
    void SetUp() override
    {
        g.watch = &w;
        src = new TestSource("src");
        sink = new TestSink("sink", "test/bytes", 3, 8);
        g.addNode(src);
        g.addNode(sink);
        ASSERT_TRUE(g.connect(src->out, sink->in, false));
    }
    Graph g {"g"};
    RecordingWatch w;
    TestSource* src = nullptr;
    TestSink* sink = nullptr;
};

TEST_F(ChainFixture, DataFlowsUntilAPassDoesNoWork)
{
    src->push({1});
    src->push({2});
    src->out->setReady(false); // a source has no work of its own
    EXPECT_EQ(g.process(), ProcessResult::Stalled);
    ASSERT_EQ(sink->in->received.size(), 2u);
    EXPECT_EQ(sink->in->received[1], std::vector<uint8_t>{2});
    // one pass per sample the sink consumed, and the idle pass
    EXPECT_EQ(w.passes, 3);
}

TEST_F(ChainFixture, EndOfDataTravelsInTheSameCallAndEndsWithASecondOnPass)
{
    src->push({1});
    src->out->setReady(false);
    // The end is set while the sample is still queued. The sink must receive the sample first and
    // then end, within one call to process().
    src->out->setState(PinState::EndOfData);
    EXPECT_EQ(g.process(), ProcessResult::AllEnded);
    EXPECT_EQ(sink->in->state(), PinState::EndOfData);
    EXPECT_EQ(sink->in->received.size(), 1u);
    EXPECT_EQ(w.passes, 2); // the working pass, then the final call

    // Every pin has ended: one idle pass.
    w.passes = 0;
    // AllEnded is reported only by the call in which the pins end; a later call finds nothing to
    // do.
    EXPECT_EQ(g.process(), ProcessResult::Stalled);
    EXPECT_EQ(w.passes, 1);
}

TEST_F(ChainFixture, FailedPinIsReportedOnEveryCall)
{
    // The pin fails as soon as it is dispatched, and hold keeps it from taking the sample.
    sink->in->onDispatch = [this] { sink->in->setState(PinState::Failed); };
    sink->in->hold = true;
    src->push({1});
    EXPECT_EQ(g.process(), ProcessResult::Failed);
    EXPECT_EQ(g.process(), ProcessResult::Failed);
    // The pin stays failed between the calls, and each call reports it once, so two calls give two
    // errors.
    EXPECT_EQ(w.errors, (std::vector<std::string> {"sink:input", "sink:input"}));
}

// A node that announces an output pin the first time its input runs, and
// forwards every input sample to it.
class Announcer : public FilterNode {
public:
    struct In : TestInputPin {
        In(Announcer* n)
            : TestInputPin(n, "test/bytes", 4, 8)
            , owner(n)
        {
        }
        // Announcing comes before forwarding because the watch connects the new pin inside
        // announcePin(); takeSample() on the output can then succeed for this very sample. If the
        // output has no free sample, the input is dropped, but it is still released so that it
        // returns to its pool.
        void onProcess() override
        {
            Sample* s = takeSample();
            if (!s)
                return;
            if (!owner->out) {
                owner->out = new TestOutputPin(owner, "test/late", "late");
                owner->announcePin(owner->out);
            }
            if (Sample* o = owner->out->takeSample()) {
                // Copies the whole input length, so the buffers of the late sink must be at least
                // as long as the samples coming in.
                std::memcpy(o->data, s->data, s->length);
                o->length = s->length;
                owner->out->deliverSample(o);
            }
            releaseSample(s);
        }
        // With no sample ever received there is no output pin to end.
        void onEndOfData() override
        {
            if (owner->out)
                owner->out->setState(PinState::EndOfData);
        }
        Announcer* owner;
    };
    Announcer()
        : FilterNode("announcer", NodeType::Filter)
    {
        addPin(in = new In(this));
    }
    In* in;
    // Stays null until the first sample arrives; the input pin uses this to announce only once.
    TestOutputPin* out = nullptr;
};

// A source feeding an Announcer, watched.
struct AnnouncerFixture : ::testing::Test {
    void SetUp() override
    {
        g.watch = &w;
        src = new TestSource("src");
        ann = new Announcer;
        g.addNode(src);
        g.addNode(ann);
        ASSERT_TRUE(g.connect(src->out, ann->in, false));
    }
    Graph g {"g"};
    RecordingWatch w;
    TestSource* src = nullptr;
    Announcer* ann = nullptr;
};

TEST_F(AnnouncerFixture, ConnectionAddedByTheWatchRunsInTheSamePass)
{
    TestSink* late = nullptr;
    // Runs in the middle of a pass, from within the announcer's onProcess(). The sink it adds must
    // still receive the sample that caused the announcement.
    w.onPinAdded = [&](FilterNode*, Pin* pin) {
        late = new TestSink("late", "test/late");
        g.addNode(late);
        return g.connect(pin, late->in, false);
    };

    src->push({42});
    src->out->setReady(false);
    src->out->setState(PinState::EndOfData);
    EXPECT_EQ(g.process(), ProcessResult::AllEnded);
    EXPECT_EQ(w.announced, (std::vector<std::string> {"announcer:late"}));
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->in->received, (std::vector<std::vector<uint8_t>> {{42}}));
    // Source, announcer and sink all ended within the first working pass.
    EXPECT_EQ(w.passes, 2);
}

TEST_F(AnnouncerFixture, ExceptionsFromTheWatchReachTheCaller)
{
    // Thrown inside the announcer's onProcess(); process() must let it through to its caller.
    w.onPinAdded = [](FilterNode*, Pin*) -> bool { throw std::runtime_error("nope"); };
    src->push({1});
    EXPECT_THROW(g.process(), std::runtime_error);
}

TEST(GraphClock, WakesOnlyEntriesDueStrictlyBefore)
{
    Graph g("g");
    TestSink a("a"), b("b"), c("c");
    // The entries are added out of order, so waking must go by the due time and not by the order
    // of adding.
    g.addTimer(a.in, 10);
    g.addTimer(c.in, 30);
    g.addTimer(b.in, 20);
    g.advanceClock(20);
    EXPECT_EQ(g.clock(), 20u);
    EXPECT_TRUE(a.in->ready());
    EXPECT_FALSE(b.in->ready()) << "an entry due exactly now keeps waiting";
    EXPECT_FALSE(c.in->ready());

    // Ends the pins that are still waiting. The entry of a was used up when the clock passed 10,
    // so a is left alone.
    g.endTimers();
    EXPECT_EQ(b.in->state(), PinState::EndOfData);
    EXPECT_EQ(c.in->state(), PinState::EndOfData);
    EXPECT_NE(a.in->state(), PinState::EndOfData);
}

TEST(GraphClock, ClockSourceReachingTheEndEndsTheWaiters)
{
    Graph g("g");
    auto* src = new TestSource("src");
    g.addNode(src);
    TestSink waiter("w");
    g.addTimer(waiter.in, 100);
    src->out->setClockSource(true);
    // No process() call follows: setting the state on a clock source ends the waiting pins at
    // once. The source belongs to g, whose timers are affected, while the waiter is known to g
    // only through its timer.
    src->out->setState(PinState::EndOfData);
    EXPECT_EQ(waiter.in->state(), PinState::EndOfData);
}

} // namespace
