/*
 * Adds to the player what a scripted control needs: its safety aggregate, a range check on times
 * in seconds, and a download directory passed through the cache policy.
 */
#include "control/Sonatrix.h"

#include "control/CacheDirectoryPolicy.h"
#include "control/ObjectSafetyImpl.h"

#include <QMetaMethod>

#include <climits>
#include <cstdlib>
#include <initializer_list>

namespace {

// The methods that take times in seconds, by the positions of those
// parameters; where there are two (a start and a length) their end counts
// too.
struct SecondsParameters {
    const char* method;
    std::initializer_list<int> positions;
};

const SecondsParameters secondsParameters[] = {
    { "seek", { 0 } },
    { "scanList", { 1 } },
    { "playFor", { 0, 1 } },
    { "playSegment", { 1, 2 } },
};

// INT_MAX / 1000 is 2147483, the last whole second whose milliseconds fit an int.
constexpr qint64 largestSeconds = INT_MAX / 1000;

} // namespace

sonatrix::sonatrix(QWidget* parent)
    : Player(parent)
{
}

sonatrix::~sonatrix() = default;

QAxAggregated* sonatrix::createAggregate()
{
    return new ObjectSafetyImpl;
}

HRESULT sonatrix::checkArguments(const QMetaMethod& method, const QVariant* arguments, qsizetype count) const
{
    for (const SecondsParameters& p : secondsParameters) {
        if (method.name() != p.method)
            continue;
        qint64 end = 0;
        // The running sum checks the end as well: a start of 2000000 and a length of 200000 each
        // pass, but their end, 2200000, overflows.
        for (const int i : p.positions) {
            // Arguments the caller left out are not judged.
            if (i >= count)
                return S_OK;
            const qint64 seconds = arguments[i].toLongLong();
            end += seconds;
            if (std::llabs(seconds) > largestSeconds || std::llabs(end) > largestSeconds)
                return DISP_E_OVERFLOW;
        }
        return S_OK;
    }
    return S_OK;
}

QString sonatrix::downloadCacheDir() const
{
    return CacheDirectoryPolicy::confine(cacheDir());
}
