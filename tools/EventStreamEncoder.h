#pragma once

#include "tools/EncodedStream.h"

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace rec {

struct StatusEvent {
    double seconds = 0;
    std::u16string text;
};

// The two event streams of a recording.
//
// status(): an "x-zev-status" stream. Packet 0 is the identifier
// "x-zev-status" and a zero byte (granule 0); then one packet per event in
// time order (a stable sort, so events sharing a time keep their order), the
// text as UTF-16LE without terminator, granule = round(seconds x 8000). Each
// event is completed on a page of its own (packetPerPage).
//
// cdr(): an "x-zev-cdr" stream. Packet 0 is "x-zev-cdr" and a zero byte, then
// one packet per record, its bytes unchanged; all granules 0.
//
// The text helpers throw std::invalid_argument with a readable message.
class EventStreamEncoder {
public:
    static EncodedStream status(std::vector<StatusEvent> events);
    static EncodedStream cdr(const std::vector<std::string>& records);

    // UTF-8 to UTF-16; rejects malformed, overlong and surrogate sequences.
    static std::u16string fromUtf8(std::string_view utf8);
    // "SECONDS=TEXT", e.g. "1.5=Ringing"; the text is UTF-8 and may be empty.
    static StatusEvent parseEvent(std::string_view line);
    // One parseEvent() line each; blank lines and lines starting with '#'
    // are skipped. Errors name the line number.
    static std::vector<StatusEvent> readEvents(std::istream& in);
};

} // namespace rec
