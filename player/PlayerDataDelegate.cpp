#include "PlayerDataDelegate.h"

#include "audio/AudioLock.h"
#include "plot/LinearPlot.h"

#include <algorithm>
#include <utility>

PlayerDataDelegate::PlayerDataDelegate(PositionCallback player, LinearPlot* plotCall, LinearPlot* plotCall2)
    : player(std::move(player))
{
    if (plotCall) {
        channel[0].plot = plotCall;
        moveTo(channel[0], 0);
        channelCount = 1;
    }
    if (plotCall2) {
        channel[1].plot = plotCall2;
        moveTo(channel[1], 0);
        channelCount = 2;
    }
}

int PlayerDataDelegate::sampleRate()
{
    return 8000;
}

int PlayerDataDelegate::bitsPerSample()
{
    return 16;
}

int PlayerDataDelegate::reservedQuery()
{
    return 1;
}

int PlayerDataDelegate::channels()
{
    return channelCount;
}

void PlayerDataDelegate::moveTo(Channel& ch, size_t chunk)
{
    const size_t count = ch.plot->chunkCount();
    ch.current = std::min(chunk, count);
    ch.atEnd = ch.current == count;
    if (!ch.atEnd)
        ch.readPos = reinterpret_cast<const char*>(ch.plot->chunkData(ch.current));
}

bool PlayerDataDelegate::nextChunk(const char** data, unsigned* bytes, int c)
{
    if (c < 0 || c >= channelCount)
        return false;
    Channel& ch = channel[c];
    if (!ch.plot || ch.atEnd)
        return false;
    // The count before the length: if a later chunk was published by then,
    // this one was already full. Otherwise it is handed out with what it
    // holds now and the channel stops at the end, so samples added to it
    // afterwards are never skipped by moving on to a newer chunk.
    const size_t count = ch.plot->chunkCount();
    *data = ch.readPos;
    *bytes = ch.plot->chunkSamples(ch.current) * 2;
    ++ch.current;
    ch.atEnd = ch.current >= count;
    if (!ch.atEnd)
        ch.readPos = reinterpret_cast<const char*>(ch.plot->chunkData(ch.current));
    return true;
}

void PlayerDataDelegate::notifyPosition(int ms)
{
    if (player)
        player(ms);
}

int PlayerDataDelegate::startOffsetMs()
{
    return startOffset;
}

void PlayerDataDelegate::seekSeconds(int n)
{
    AudioLock lock;
    startOffset = n * 1000;
    const size_t chunk = n > 0 ? static_cast<size_t>(n) : 0;
    for (int c = 0; c < channelCount; ++c)
        if (channel[c].plot)
            moveTo(channel[c], chunk);
}
