#pragma once

#include "G711.h"
#include "G711Transcoder.h"

#include <string>

namespace fg {

// "audio/alaw" (G.711 A-law) in, "audio/linear" out: the stream "alaw",
// laid out as "ulaw" is. The download assembly connects a splitter's
// "application/alaw" pin to it with the type check skipped, and passes
// skipFirst for the stream's identifying packet.
class ALaw2LinearTranscoder : public G711Transcoder {
public:
    explicit ALaw2LinearTranscoder(const std::string& name, bool skipFirst = false)
        : G711Transcoder(name, MediaType {"audio/alaw", 1, 8, 8000}, g711::alawTable, skipFirst)
    {
    }
};

} // namespace fg
