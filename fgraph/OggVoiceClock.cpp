#include "OggVoiceClock.h"

#include "OggSplitter.h"

#include <algorithm>

namespace fg {

namespace {
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

bool OggVoiceClock::addStream(uint32_t serial, const uint8_t* packet, size_t size)
{
    Stream s;
    s.codec = oggStreamIdentifier(packet, size);
    if (s.codec == "ulaw" || s.codec == "alaw") {
        s.rate = 8000;
    } else if (s.codec == "speex") {
        // "Speex   ", version text (20), version id, header size, rate.
        if (size < 40)
            return false;
        s.rate = le32(packet + 36);
    } else if (s.codec == "opushead") {
        // "OpusHead", version, channels, pre-skip (16 bits), input rate.
        if (size < 19)
            return false;
        s.rate = 48000;
        s.preSkip = packet[10] | packet[11] << 8;
    } else if (s.codec == "flac") {
        // 0x7f "FLAC", version (2), header count (2), "fLaC", the
        // STREAMINFO block's header (4), then STREAMINFO: block sizes (4),
        // frame sizes (6), and the rate in the next 20 bits.
        if (size < 30)
            return false;
        s.rate = int64_t(packet[27]) << 12 | int64_t(packet[28]) << 4 | packet[29] >> 4;
    } else {
        return false;
    }
    if (s.rate <= 0 || s.rate > 1000000)
        return false;
    streams_[serial] = s;
    return true;
}

std::vector<uint32_t> OggVoiceClock::voiceSerials() const
{
    std::vector<uint32_t> v;
    for (const auto& [serial, s] : streams_)
        v.push_back(serial);
    return v;
}

std::string OggVoiceClock::codec(uint32_t serial) const
{
    auto it = streams_.find(serial);
    return it == streams_.end() ? std::string() : it->second.codec;
}

double OggVoiceClock::seconds(uint32_t serial, int64_t granule) const
{
    auto it = streams_.find(serial);
    if (it == streams_.end() || granule < 0)
        return -1;
    return double(std::max<int64_t>(granule - it->second.preSkip, 0)) / double(it->second.rate);
}

} // namespace fg
