// The diagnostic tree value and the dumps of nodes and pins.

#include "TestNodes.h"

#include "fgraph/Element.h"

#include <gtest/gtest.h>

using zev::Element;
using namespace fgtest;

namespace {

TEST(Element, CopiesShareOneValue)
{
    Element a;
    a.map()["k"] = Element("v");
    // The copy is taken after map() has made a value in a, so both names refer to the same map and
    // a key added through b shows up in a. The number 3 reads back as the text "3".
    Element b = a;
    b.map()["k2"] = Element(3);
    EXPECT_EQ(a.map().size(), 2u);
    EXPECT_EQ(a.child("k2").text(), "3");
}

TEST(Element, DefaultElementsStayIndependent)
{
    Element a, b;
    // Calling map() turns an empty element into a map. Copies share such a change, but two
    // elements that were each default-constructed must not.
    a.map();
    EXPECT_EQ(a.kind(), Element::MapKind);
    EXPECT_EQ(b.kind(), Element::Nothing);
}

TEST(Element, PathAssignmentCreatesNestedMaps)
{
    Element root;
    root.child("a/b") = Element("x");
    ASSERT_EQ(root.kind(), Element::MapKind);
    Element& a = root.map()["a"];
    ASSERT_EQ(a.kind(), Element::MapKind);
    EXPECT_EQ(a.map()["b"].text(), "x");
    // Empty path segments are skipped, so "/a//b/" reaches the same value as "a/b". A path with no
    // segment left throws.
    EXPECT_EQ(root.child("/a//b/").text(), "x");
    EXPECT_THROW(root.child("//"), std::invalid_argument);
    EXPECT_THROW(root.child(""), std::invalid_argument);
}

TEST(Element, KindChanges)
{
    Element s("x");
    Element alias = s;
    // list() keeps the old text as the only entry of the new list.
    Element::List& l = s.list();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].text(), "x");
    EXPECT_EQ(alias.kind(), Element::ListKind) << "copies see the change";

    // Unlike list(), map() drops the old text and starts empty.
    Element t("y");
    EXPECT_TRUE(t.map().empty());
    EXPECT_EQ(t.kind(), Element::MapKind);
}

TEST(Element, SinkNodeDump)
{
    TestSink queue("queue");
    Element e;
    queue.dump(e);
    const auto& m = e.map();
    std::vector<std::string> keys;
    for (const auto& [k, v] : m)
        keys.push_back(k);
    // The outputPins key is written even though this node has no output pin; its list is then
    // empty.
    EXPECT_EQ(keys, (std::vector<std::string> {"inputPins", "name", "outputPins", "type"}));
    EXPECT_EQ(e.child("name").text(), "queue");
    EXPECT_EQ(e.child("type").text(), "Writer");
    Element::List& ins = e.child("inputPins").list();
    ASSERT_EQ(ins.size(), 1u);
    EXPECT_EQ(ins[0].child("name").text(), "input");
    EXPECT_EQ(ins[0].child("direction").text(), "Input");
    EXPECT_EQ(ins[0].child("state").text(), "WaitSampleIn");
    EXPECT_TRUE(e.child("outputPins").list().empty());
}

TEST(Element, PinStatesDumpByName)
{
    const std::pair<fg::PinState, const char*> cases[] = {
        {fg::PinState::EndOfData, "EndOfData"},
        {fg::PinState::Failed, "Failed"},
        {fg::PinState::LogicError, "LogicError"},
        {fg::PinState::None, "(zero)"},
    };
    for (auto [state, name] : cases) {
        TestSource s;
        s.out->setState(state);
        Element e;
        s.out->dump(e);
        EXPECT_EQ(e.child("state").text(), name);
        EXPECT_EQ(e.child("direction").text(), "Output");
    }
}

TEST(Element, ExistingPinListKeyIsKept)
{
    TestSink sink("s");
    Element e;
    // The dump must leave a value already stored under this key alone, even one that is not a
    // list.
    e.map()["inputPins"] = Element("kept");
    sink.dump(e);
    EXPECT_EQ(e.child("inputPins").text(), "kept");
}

} // namespace
