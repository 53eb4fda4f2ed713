/*
 * Sends samples from a test source into a file writer whose first sample is to be skipped, once
 * with a string stream and once with none. The writer takes them while the graph runs, so the
 * results are checked after process().
 */
#include "TestNodes.h"

#include "fgraph/FileWriter.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace fgtest;

namespace {

TEST(FileWriter, WritesEverySampleButTheSkippedFirstOne)
{
    fg::Graph graph("test");
    auto* source = new TestSource("ogg", "application/x-zev-cdr");
    auto* stream = new std::ostringstream;
    auto* cdr = new fg::FileWriter("cdr", stream, {"application/x-zev-cdr", 4, 0, 0}, true);
    graph.addNode(source);
    graph.addNode(cdr);
    // The writer reports the type it was given, so this connects unchecked.
    ASSERT_TRUE(graph.connect(source->out, cdr->inputPin("input"), false));
    EXPECT_EQ(cdr->input()->connection()->bufferSize(), 40960u);

    source->push(std::vector<uint8_t>(10, 'a'));
    source->push(std::vector<uint8_t>(20, 'b'));
    source->push(std::vector<uint8_t>(30, 'c'));
    graph.process();
    // The ten bytes of the first sample are missing; the other two follow each other with nothing
    // between them.
    EXPECT_EQ(stream->str(), std::string(20, 'b') + std::string(30, 'c'));
}

TEST(FileWriter, WithoutAStreamDropsSamplesAndKeepsTheSkip)
{
    fg::Graph graph("test");
    auto* source = new TestSource("ogg", "application/x-zev-cdr");
    auto* cdr = new fg::FileWriter("cdr", nullptr, {"application/x-zev-cdr", 4, 0, 0}, true);
    graph.addNode(source);
    graph.addNode(cdr);
    graph.connect(source->out, cdr->inputPin("input"), false);
    source->push(std::vector<uint8_t>(10, 'a'));
    graph.process();
    // A sample dropped for want of a stream does not use up the skip.
    EXPECT_TRUE(cdr->input()->skipFirst());
    // All 15 samples of the pool are free again, so the dropped one was given back.
    EXPECT_EQ(source->out->connection()->freeCount(), 15u);
}

} // namespace
