/*
 * Feeds a sound device with pieces rendered by a PlaybackProcessor and turns the device's elapsed
 * time back into a position in the recording. The device pulls through nextChunk(), while seeks,
 * settings, loop and skips come in from the owner and take the audio lock before touching the
 * processor. nextChunk() takes no lock itself and relies on its caller holding it.
 */
#include "PlayerDataDelegate.h"

#include "audio/LegSource.h"

#include "audio/AudioLock.h"
#include "recording/PcmStore.h"

#include <cmath>
#include <utility>

// The processor is built from m_source and the count reads both, so the members must stay declared
// in this order. Without a first leg the count is 0, although the processor reports at least 1,
// and nextChunk() refuses every channel.
PlayerDataDelegate::PlayerDataDelegate(std::shared_ptr<const PcmStore> left, std::shared_ptr<const PcmStore> right)
    : m_source(std::make_shared<LegSource>(std::move(left), std::move(right)))
    , m_processor(m_source, int(PcmStore::SampleRate))
    , m_channelCount(m_source->legCount() > 0 ? m_processor.outputChannels() : 0)
{
    for (auto& piece : m_out)
        for (auto& channel : piece)
            channel.resize(ChunkFrames);
}

PlayerDataDelegate::~PlayerDataDelegate() = default;

int PlayerDataDelegate::sampleRate()
{
    return PcmStore::SampleRate;
}

int PlayerDataDelegate::channels()
{
    return m_channelCount;
}

bool PlayerDataDelegate::nextChunk(const char** data, unsigned* bytes, int c)
{
    if (c < 0 || c >= m_channelCount)
        return false;
    // The device asks for the left piece first, then for the right one of
    // the same frames: both are the same length, so it stays in step.
    if (c == 0) {
        m_piece ^= 1;
        m_processor.render(m_out[m_piece][0].data(), m_channelCount > 1 ? m_out[m_piece][1].data() : nullptr,
                           ChunkFrames);
    }
    *data = reinterpret_cast<const char*>(m_out[m_piece][c].data());
    *bytes = ChunkFrames * sizeof(short);
    // Running out of content still counts as success: render() has padded the piece with silence,
    // so the stream keeps going.
    return true;
}

int PlayerDataDelegate::startOffsetMs()
{
    return m_startOffset;
}

int PlayerDataDelegate::positionMs(int elapsedMs)
{
    AudioLock lock;
    // The processor counts output frames from its last seek, so elapsedMs must start from 0 there
    // too.
    const uint64_t out = elapsedMs > 0 ? uint64_t(elapsedMs) * PcmStore::SampleRate / 1000 : 0;
    return int(std::llround(m_processor.contentAt(out) * 1000.0 / PcmStore::SampleRate));
}

void PlayerDataDelegate::seekSeconds(int n)
{
    // Widened before multiplying, so a large second count cannot overflow int.
    seekFrame(n > 0 ? uint64_t(n) * PcmStore::SampleRate : 0);
}

void PlayerDataDelegate::seekMilliseconds(int ms)
{
    seekFrame(ms > 0 ? uint64_t(ms) * PcmStore::SampleRate / 1000 : 0);
}

void PlayerDataDelegate::seekFrame(uint64_t frame)
{
    AudioLock lock;
    m_startOffset = int(frame * 1000 / PcmStore::SampleRate);
    m_processor.seek(frame);
}

void PlayerDataDelegate::setSettings(const ListeningSettings& settings)
{
    AudioLock lock;
    m_processor.setSettings(settings);
}

void PlayerDataDelegate::setLoop(std::optional<Span> loop)
{
    AudioLock lock;
    m_processor.setLoop(loop);
}

void PlayerDataDelegate::setSkips(std::vector<Span> skips)
{
    {
        AudioLock lock;
        m_processor.skips().swap(skips);
    }
    // The old list is freed here, outside the lock.
}

unsigned PlayerDataDelegate::takeSkips(Span* last)
{
    AudioLock lock;
    return m_processor.takeSkips(last);
}
