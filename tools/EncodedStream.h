#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rec {

// One Ogg packet of a logical stream.
struct Packet {
    std::vector<uint8_t> data;
    // Granule position written with the packet, in the stream's granuleRate:
    // audio samples through the end of the packet (for Opus at 48 kHz and
    // with the pre-skip), the event time for status events, 0 for header
    // packets.
    int64_t granule = 0;
};

// A logical stream as one of the stream encoders produced it, ready for
// RecordingWriter. Plain value type: copy it, compare it, keep it as the
// reference of what was written.
struct EncodedStream {
    // Identifier the first packet starts with: "ulaw", "alaw", "speex",
    // "flac", "opushead", "x-zev-status" or "x-zev-cdr".
    std::string kind;
    // Granule positions per second: 48000 for Opus, 8000 for the rest.
    int64_t granuleRate = 8000;
    // Every packet in stream order, header packets first.
    std::vector<Packet> packets;
    // Leading packets that carry no audio and no event (identifier, codec
    // headers). The first goes alone on the stream's first page, the rest end
    // a page before any other packet follows.
    size_t headerPackets = 1;
    // Every packet after the headers is completed on a page of its own, so
    // that the page's granule position is the packet's.
    bool packetPerPage = false;
    // Voice legs: the PCM of each channel (8000 Hz, 16-bit) that the packets
    // were encoded from. Empty for event streams.
    std::vector<std::vector<int16_t>> pcm;
};

} // namespace rec
