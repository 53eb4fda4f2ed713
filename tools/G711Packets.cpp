/*
 * Cuts PCM into an identifier packet and fixed-size G.711 packets, leaving the companding law to
 * the caller's encodeSample.
 */
#include "tools/G711Packets.h"

#include <algorithm>

namespace rec {

EncodedStream g711Packets(const std::string& kind, std::vector<int16_t> pcm, size_t packetSamples,
                          uint8_t (*encodeSample)(int16_t))
{
    EncodedStream s;
    s.kind = kind;
    s.headerPackets = 1;
    // Leaves room for the identifier and a short last packet. packetSamples must not be 0.
    s.packets.reserve(pcm.size() / packetSamples + 2);
    Packet id;
    id.data.assign(kind.begin(), kind.end());
    id.data.push_back(0);
    id.granule = 0;
    s.packets.push_back(std::move(id));
    for (size_t at = 0; at < pcm.size(); at += packetSamples) {
        // 400 samples in packets of 160 end at 160, 320 and 400.
        const size_t end = std::min(pcm.size(), at + packetSamples);
        Packet p;
        p.data.resize(end - at);
        for (size_t i = at; i < end; ++i)
            p.data[i - at] = encodeSample(pcm[i]);
        p.granule = static_cast<int64_t>(end);
        s.packets.push_back(std::move(p));
    }
    s.pcm.push_back(std::move(pcm));
    return s;
}

} // namespace rec
