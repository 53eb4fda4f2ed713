#pragma once

#include "G711.h"
#include "G711Transcoder.h"

#include <string>

namespace fg {

// "audio/ulaw" (G.711 mu-law) in, "audio/linear" out. The download assembly
// connects a splitter's "application/ulaw" pin to it with the type check
// skipped, and passes skipFirst for the stream's identifying packet.
class ULaw2LinearTranscoder : public G711Transcoder {
public:
    explicit ULaw2LinearTranscoder(const std::string& name, bool skipFirst = false)
        : G711Transcoder(name, MediaType {"audio/ulaw", 1, 8, 8000}, g711::ulawTable, skipFirst)
    {
    }
};

} // namespace fg
