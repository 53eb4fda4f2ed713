#pragma once

// Helpers for tests that play through SDL: choosing the driver, PCM that is
// easy to tell from silence, and collecting Qt warnings.

#include "recording/PcmStore.h"
#include "tests/WarningLog.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace audiotest {

using testsupport::WarningLog;

// SDL picks its driver when the audio subsystem starts, and the back-end
// starts it when it finds it stopped: stop it and set the environment the
// next back-end is to find. `delayMs` paces the disk driver per buffer.
inline void useDriver(const char* driver, const QString& diskFile = {}, const char* delayMs = "1")
{
    while (SDL_WasInit(SDL_INIT_AUDIO))
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", driver, 1);
    if (!diskFile.isEmpty()) {
        setenv("SDL_DISKAUDIOFILE", diskFile.toLocal8Bit().constData(), 1);
        setenv("SDL_DISKAUDIODELAY", delayMs, 1);
    }
}

// Never zero, so the payload stands out against silent buffers; `seed`
// keeps two legs apart.
inline std::vector<short> pcm(unsigned samples, int seed)
{
    std::vector<short> v(samples);
    for (unsigned i = 0; i < samples; ++i)
        v[i] = static_cast<short>(((i * 7 + seed * 1000) % 30000) + 1) * (seed % 2 ? 1 : -1);
    return v;
}

inline void appendTo(PcmStore& leg, const std::vector<short>& v)
{
    leg.append(v.data(), static_cast<unsigned>(v.size()));
}

// A leg holding `v`.
inline std::shared_ptr<PcmStore> legOf(const std::vector<short>& v)
{
    auto leg = std::make_shared<PcmStore>();
    appendTo(*leg, v);
    return leg;
}

inline std::vector<short> readSamples(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    std::vector<short> v(bytes.size() / 2);
    std::memcpy(v.data(), bytes.constData(), v.size() * 2);
    return v;
}

} // namespace audiotest
