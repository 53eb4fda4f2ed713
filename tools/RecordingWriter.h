#pragma once

#include "tools/EncodedStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rec {

// Multiplexes encoded logical streams into one Ogg recording the way a live
// recorder writes it: the first page of every stream (holding only its
// identifying packet, with the beginning-of-stream flag) comes first, in the
// order the streams were added; then each stream's remaining header packets
// on pages of their own; then, at every `pageInterval` seconds of recording
// time, each stream flushes the packets completed by then, and the pages of
// all streams go out ordered by the time of their granule positions (a page
// on which no packet ends by its stream's next one), so that a stream with
// large pages never runs ahead of one with small ones. The last packet of a
// stream carries the end-of-stream flag.
//
// Serial numbers are `firstSerial`, `firstSerial` + 1, ... in the order of
// add(). Packets are written exactly as given (stream(i).packets is what a
// reader gets back).
//
//   rec::RecordingWriter writer;
//   writer.add(rec::ULawStreamEncoder().encode(rec::SignalGenerator::sine(440, 10)));
//   writer.add(rec::EventStreamEncoder::status({{1.5, u"Ringing"}}));
//   std::vector<uint8_t> file = writer.bytes();
//
// Not thread-safe; bytes() and writeFile() may be called any number of times.
class RecordingWriter {
public:
    struct Options {
        double pageInterval = 1.0;       // seconds of recording time between flushes
        uint32_t firstSerial = 0x5ec0001;
    };

    RecordingWriter();
    explicit RecordingWriter(Options options);

    // Adds a stream (it must hold at least one packet and at least as many
    // packets as headerPackets, which must be at least 1) and returns its index.
    // Throws std::invalid_argument otherwise.
    size_t add(EncodedStream stream);

    size_t streamCount() const { return streams_.size(); }
    const EncodedStream& stream(size_t index) const { return streams_.at(index); }
    uint32_t serial(size_t index) const;

    // Where one page lies in bytes(), for tests that damage or drop pages.
    struct PageSpan {
        size_t offset = 0;
        size_t size = 0;
        uint32_t serial = 0;
        int64_t granule = 0;
    };

    // The whole recording; `pages`, when given, receives every page in file
    // order.
    std::vector<uint8_t> bytes(std::vector<PageSpan>* pages = nullptr) const;
    // Writes bytes() to a file; throws std::runtime_error naming the path.
    void writeFile(const std::string& path) const;

private:
    Options options_;
    std::vector<EncodedStream> streams_;
};

} // namespace rec
