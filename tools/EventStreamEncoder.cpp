/*
 * Builds the packet lists of a recording's event streams and parses the text form of timed events.
 * readEvents() passes each usable line to parseEvent(), which has fromUtf8() convert the text part
 * to UTF-16; the events it returns are in the form status() takes, sorts and serializes. cdr()
 * stands apart from that path and copies its records byte for byte. The functions share no state,
 * so they can be called in any order.
 */
#include "tools/EventStreamEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace rec {

namespace {

Packet identifier(std::string_view kind)
{
    Packet p;
    p.data.assign(kind.begin(), kind.end());
    p.data.push_back(0);
    return p;
}

} // namespace

EncodedStream EventStreamEncoder::status(std::vector<StatusEvent> events)
{
    EncodedStream s;
    s.kind = "x-zev-status";
    s.headerPackets = 1;
    s.packetPerPage = true;
    s.packets.push_back(identifier(s.kind));
    std::stable_sort(events.begin(), events.end(),
                     [](const StatusEvent& a, const StatusEvent& b) { return a.seconds < b.seconds; });
    for (const StatusEvent& e : events) {
        // Keeps the granule well inside int64 and the time meaningful.
        if (!(e.seconds >= 0) || e.seconds > 1e12)
            throw std::invalid_argument("event time out of range: " + std::to_string(e.seconds));
        Packet p;
        p.data.reserve(e.text.size() * 2);
        // Splitting by shifts puts the low byte first whatever the host's byte order: U+20AC
        // becomes AC 20.
        for (char16_t c : e.text) {
            p.data.push_back(static_cast<uint8_t>(c & 0xFF));
            p.data.push_back(static_cast<uint8_t>(c >> 8));
        }
        // 1.5 s gives 12000. At the upper limit, 1e12 s gives 8e15, which a double still holds
        // exactly.
        p.granule = std::llround(e.seconds * 8000);
        s.packets.push_back(std::move(p));
    }
    return s;
}

EncodedStream EventStreamEncoder::cdr(const std::vector<std::string>& records)
{
    EncodedStream s;
    s.kind = "x-zev-cdr";
    s.headerPackets = 1;
    s.packets.push_back(identifier(s.kind));
    for (const std::string& r : records)
        s.packets.push_back({std::vector<uint8_t>(r.begin(), r.end()), 0});
    return s;
}

std::u16string EventStreamEncoder::fromUtf8(std::string_view utf8)
{
    std::u16string out;
    // UTF-16 needs no more units than UTF-8 has bytes (4 bytes give 2 units), so this one
    // reservation is enough.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        uint32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            // Reached by a continuation byte in lead position (0x80..0xBF) and by leads from 0xF8
            // up.
            throw std::invalid_argument("invalid UTF-8 at byte " + std::to_string(i));
        }
        // The bytes left include the lead, hence >=: with 2 bytes left, extra may be 1 but not 2.
        // This check is what keeps the reads below in bounds.
        if (static_cast<size_t>(extra) >= utf8.size() - i)
            throw std::invalid_argument("truncated UTF-8 at byte " + std::to_string(i));
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80)
                throw std::invalid_argument("invalid UTF-8 at byte " + std::to_string(i));
            // E2 82 AC builds up as 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        // Smallest code point that needs each length, indexed by extra. C0 80 decodes to 0, below
        // 0x80, and is refused as overlong.
        static constexpr uint32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            throw std::invalid_argument("invalid UTF-8 at byte " + std::to_string(i));
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += 1 + static_cast<size_t>(extra);
    }
    return out;
}

StatusEvent EventStreamEncoder::parseEvent(std::string_view line)
{
    // The first '=' separates, so the text itself may contain more of them.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        throw std::invalid_argument("event '" + std::string(line) + "' is not SECONDS=TEXT");
    const std::string time(line.substr(0, eq));
    char* end = nullptr;
    const double seconds = std::strtod(time.c_str(), &end);
    // strtod stops at the first character it cannot use, so end must reach the end of the string.
    // An empty string would pass that test and needs its own. The negated comparison also refuses
    // NaN.
    if (time.empty() || end != time.c_str() + time.size() || !(seconds >= 0) || seconds > 1e12)
        throw std::invalid_argument("event time '" + time + "' is not a number of seconds");
    return {seconds, fromUtf8(line.substr(eq + 1))};
}

std::vector<StatusEvent> EventStreamEncoder::readEvents(std::istream& in)
{
    std::vector<StatusEvent> events;
    std::string line;
    // Skipped lines are counted too, so the number in an error matches the input.
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The blank test comes first, so line[0] is not read from an empty line. A '#' after
        // leading spaces does not start a comment.
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#')
            continue;
        try {
            events.push_back(parseEvent(line));
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("line " + std::to_string(number) + ": " + e.what());
        }
    }
    return events;
}

} // namespace rec
