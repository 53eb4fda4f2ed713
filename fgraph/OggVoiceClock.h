#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fg {

// The clock of each voice stream of a recording: which streams carry voice
// and what a granule position of theirs means in seconds, learnt from each
// stream's identification packet (the first packet, alone on the stream's
// beginning-of-stream page):
//   ulaw, alaw   samples at 8000 Hz
//   speex        samples at the header's rate
//   flac         samples at STREAMINFO's rate
//   opus         samples at 48 kHz, less the header's pre-skip
// Other streams (events, status) have no clock here. A plain value.
class OggVoiceClock {
public:
    // Learns stream `serial` from its first packet; false (and nothing
    // learnt) for a stream that is not voice or whose header is too short
    // or names no rate.
    bool addStream(uint32_t serial, const uint8_t* packet, size_t size);

    bool isVoice(uint32_t serial) const { return streams_.count(serial) != 0; }
    std::vector<uint32_t> voiceSerials() const;
    // The codec's name as the splitter calls it ("speex", "opushead", ...).
    std::string codec(uint32_t serial) const;
    // Seconds from the start of the stream to the end of the samples the
    // granule counts; negative for a granule of -1 or a stream not known.
    double seconds(uint32_t serial, int64_t granule) const;

private:
    struct Stream {
        std::string codec;
        int64_t rate = 0;
        int64_t preSkip = 0;
    };
    std::map<uint32_t, Stream> streams_;
};

} // namespace fg
