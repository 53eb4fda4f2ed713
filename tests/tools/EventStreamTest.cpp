/*
 * Checks how status events and call data records turn into packets, judging the encoder's packet
 * lists directly without writing an Ogg file. Status text is sorted by time and stored as UTF-16LE
 * behind an identifying first packet, while record strings pass through byte for byte. The
 * remaining tests cover the way in: UTF-8 conversion, single event lines and whole event files,
 * with the errors that bad input raises.
 */
#include "OggReadBack.h"

#include "tools/EventStreamEncoder.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace rec;

namespace {

TEST(EventStreamEncoder, StatusPacketsAreTimedUtf16le)
{
    // B and C share 1.0 s, so their input order has to survive the sort. 0.0001 s is 0.8 of a tick
    // and rounds up to 1; 2.00006 s is 16000.48 ticks and rounds down to 16000.
    const EncodedStream s = EventStreamEncoder::status(
        {{1.0, u"B"}, {0.5, u"A\u00e9"}, {1.0, u"C"}, {0.0001, u""}, {2.00006, u"\U0001F4DE"}});
    EXPECT_EQ(s.kind, "x-zev-status");
    EXPECT_TRUE(s.packetPerPage);
    ASSERT_EQ(s.packets.size(), 6u);
    // std::end of a literal lies past its terminating zero, so the expected packet includes that
    // zero byte.
    EXPECT_EQ(s.packets[0].data, std::vector<uint8_t>(std::begin("x-zev-status"), std::end("x-zev-status")));
    // Stable time order; granules in 1/8000 s, rounded.
    std::vector<std::pair<int64_t, std::u16string>> got;
    for (size_t i = 1; i < s.packets.size(); ++i)
        got.emplace_back(s.packets[i].granule, utf16le(s.packets[i].data));
    using E = std::pair<int64_t, std::u16string>;
    EXPECT_EQ(got, (std::vector<E>{{1, u""}, {4000, u"A\u00e9"}, {8000, u"B"}, {8000, u"C"}, {16000, u"\U0001F4DE"}}));
    EXPECT_EQ(s.packets[2].data, (std::vector<uint8_t>{'A', 0, 0xE9, 0}));

    EXPECT_THROW(EventStreamEncoder::status({{-1, u"x"}}), std::invalid_argument);
}

TEST(EventStreamEncoder, CdrPacketsFollowTheIdentifierUnchanged)
{
    // The explicit length keeps the embedded zero; built from the bare literal, the string would
    // end after "a".
    const EncodedStream s = EventStreamEncoder::cdr({"caller=100", std::string("a\0b", 3)});
    EXPECT_EQ(s.kind, "x-zev-cdr");
    ASSERT_EQ(s.packets.size(), 3u);
    EXPECT_EQ(s.packets[0].data, std::vector<uint8_t>(std::begin("x-zev-cdr"), std::end("x-zev-cdr")));
    EXPECT_EQ(s.packets[2].data, (std::vector<uint8_t>{'a', 0, 'b'}));
}

TEST(EventStreamEncoder, Utf8Conversion)
{
    const std::pair<std::string, std::u16string> good[] = {
        {"", u""}, {"Ringing", u"Ringing"}, {"\xC3\xBC", u"\u00fc"}, {"\xE2\x82\xAC", u"\u20ac"},
        {"\xF0\x9F\x93\x9E", u"\U0001F4DE"}};
    for (const auto& [utf8, utf16] : good)
        EXPECT_EQ(EventStreamEncoder::fromUtf8(utf8), utf16) << utf8;
    // In order: a stray continuation byte, two truncated sequences, an overlong zero, a surrogate,
    // a value above U+10FFFF, an impossible byte, and a lead byte without its continuation.
    const char* bad[] = {"\x80", "\xC3", "\xE2\x82", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF",
                         "a\xC3("};
    for (const char* utf8 : bad)
        EXPECT_THROW(EventStreamEncoder::fromUtf8(utf8), std::invalid_argument) << utf8;
}

TEST(EventStreamEncoder, EventLinesAndFiles)
{
    // Only the first '=' separates time from text, so later ones belong to the text.
    const StatusEvent e = EventStreamEncoder::parseEvent("1.5=Dial=tone");
    EXPECT_EQ(e.seconds, 1.5);
    EXPECT_EQ(e.text, u"Dial=tone");
    EXPECT_EQ(EventStreamEncoder::parseEvent("3=").text, u"");
    for (const char* line : {"Ringing", "=x", "x=1", "-1=a", "1.5s=a", "nan=a"})
        EXPECT_THROW(EventStreamEncoder::parseEvent(line), std::invalid_argument) << line;

    // The comment, the empty line and the line of blanks yield no event, and the carriage return
    // must not end up in the text.
    std::istringstream file("# call 42\n\n0.5=Ringing\r\n  \n2=Connected\n");
    const std::vector<StatusEvent> events = EventStreamEncoder::readEvents(file);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].text, u"Ringing");
    EXPECT_EQ(events[1].seconds, 2.0);

    std::istringstream broken("0.5=Ringing\nhello\n");
    try {
        EventStreamEncoder::readEvents(broken);
        FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("line 2"), std::string::npos) << error.what();
    }
}

} // namespace
