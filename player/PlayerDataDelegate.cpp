#include "PlayerDataDelegate.h"

#include "audio/AudioLock.h"
#include "recording/PcmStore.h"

#include <algorithm>
#include <climits>
#include <utility>

PlayerDataDelegate::PlayerDataDelegate(std::shared_ptr<const PcmStore> left, std::shared_ptr<const PcmStore> right)
{
    if (left) {
        channel[0].leg = std::move(left);
        moveTo(channel[0], 0);
        channelCount = 1;
    }
    if (right) {
        channel[1].leg = std::move(right);
        moveTo(channel[1], 0);
        channelCount = 2;
    }
}

int PlayerDataDelegate::sampleRate()
{
    return PcmStore::SampleRate;
}

int PlayerDataDelegate::channels()
{
    return channelCount;
}

void PlayerDataDelegate::moveTo(Channel& ch, size_t chunk, unsigned skip)
{
    const size_t count = ch.leg->chunkCount();
    ch.current = std::min(chunk, count);
    ch.atEnd = ch.current == count;
    ch.skip = ch.atEnd ? 0 : skip;
    if (!ch.atEnd)
        ch.readPos = reinterpret_cast<const char*>(ch.leg->chunkData(ch.current));
}

bool PlayerDataDelegate::nextChunk(const char** data, unsigned* bytes, int c)
{
    if (c < 0 || c >= channelCount)
        return false;
    Channel& ch = channel[c];
    if (!ch.leg || ch.atEnd)
        return false;
    // The count before the length: if a later chunk was published by then,
    // this one was already full. Otherwise it is handed out with what it
    // holds now and the channel stops at the end, so samples added to it
    // afterwards are never skipped by moving on to a newer chunk.
    const size_t count = ch.leg->chunkCount();
    const unsigned samples = ch.leg->chunkSamples(ch.current);
    const unsigned skip = std::min(ch.skip, samples);
    *data = ch.readPos + skip * 2;
    *bytes = (samples - skip) * 2;
    ch.skip = 0;
    // The device asks for a chunk once it is through the one before.
    if (ch.current >= 1)
        ch.leg->release(ch.current - 1);
    ++ch.current;
    ch.atEnd = ch.current >= count;
    if (!ch.atEnd)
        ch.readPos = reinterpret_cast<const char*>(ch.leg->chunkData(ch.current));
    return true;
}

int PlayerDataDelegate::startOffsetMs()
{
    return startOffset;
}

void PlayerDataDelegate::seekSeconds(int n)
{
    seekMilliseconds(n > 0 && n < INT_MAX / 1000 ? n * 1000 : (n > 0 ? INT_MAX / 1000 * 1000 : 0));
}

void PlayerDataDelegate::seekMilliseconds(int ms)
{
    AudioLock lock;
    startOffset = std::max(ms, 0);
    const size_t chunk = static_cast<size_t>(startOffset / 1000);
    const auto skip = static_cast<unsigned>(startOffset % 1000 * PcmStore::SampleRate / 1000);
    for (int c = 0; c < channelCount; ++c)
        if (channel[c].leg)
            moveTo(channel[c], chunk, skip);
}
