/*
 * Gives the player the hooks the component layer calls on a control. Arguments pass through two
 * kinds of hook: checkArguments only accepts or refuses a call, while boundArguments and
 * boundProperty hand the values to HostValueBounds, which may change them in place. The
 * compile-time checks at the top tie the constants hosts are given to the player's, because host
 * values reach the player without translation.
 */
#include "control/Sonatrix.h"

#include "control/CacheDirectoryPolicy.h"
#include "control/HostValueBounds.h"
#include "control/SonatrixInProcessImpl.h"
#include "sonatrix/SonatrixConstants.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include <climits>
#include <cstdlib>
#include <initializer_list>

namespace {

// The values hosts are given in sonatrix/SonatrixConstants.h are the
// player's own.
static_assert(int(SONATRIX_DRAW_AXIS) == Graph::DrawAxis && int(SONATRIX_DRAW_TITLE) == Graph::DrawTitle
              && int(SONATRIX_DRAW_RANGE_LABEL) == Graph::DrawRangeLabel && int(SONATRIX_DRAW_LEGEND) == Graph::DrawLegend
              && int(SONATRIX_DRAW_CURSOR) == Graph::DrawCursor && int(SONATRIX_DRAW_HGRID) == Graph::DrawHGrid
              && int(SONATRIX_DRAW_DOMAIN_LABEL) == Graph::DrawDomainLabel && int(SONATRIX_DRAW_LABELS) == Graph::DrawLabels
              && int(SONATRIX_DRAW_SCROLLBAR) == Graph::DrawScrollBar && int(SONATRIX_DRAW_TOOLTIPS) == Graph::DrawTooltips);
static_assert(int(SONATRIX_CONTROL_PAN_DOMAIN) == Graph::ControlPanDomain
              && int(SONATRIX_CONTROL_PAN_RANGE) == Graph::ControlPanRange
              && int(SONATRIX_CONTROL_HIGHLIGHT) == Graph::ControlHighlight && int(SONATRIX_CONTROL_ZOOM) == Graph::ControlZoom
              && int(SONATRIX_CONTROL_OFFSET) == Graph::ControlOffset && int(SONATRIX_CONTROL_SCALE) == Graph::ControlScale);
// SonatrixInProcessImpl::SetRepeatMode tests a mode against the host constants, then passes the
// same int to the player, so a differing value has to stop the build.
static_assert(int(SONATRIX_REPEAT_LIST) == Player::RepeatList && int(SONATRIX_STOP_AT_END) == Player::StopAtEnd
              && int(SONATRIX_REPEAT_ONE) == Player::RepeatOne);
static_assert(SONATRIX_PLAYBACK_RATE_MIN == ListeningSettings::MinRate
              && SONATRIX_PLAYBACK_RATE_MAX == ListeningSettings::MaxRate
              && SONATRIX_LEG_VOLUME_MAX == ListeningSettings::MaxLegVolume);

// The methods that take times in seconds, by the positions of those
// parameters; where there are two (a start and a length) their end counts
// too.
struct SecondsParameters {
    const char* method;
    std::initializer_list<int> positions;
};

// Positions count from 0. Within an entry they are summed in order, so list a start and its length
// together, and add a slot here when it takes seconds.
const SecondsParameters secondsParameters[] = {
    { "seek", { 0 } },
    { "scanList", { 1 } },
    { "playFor", { 0, 1 } },
    { "playSegment", { 1, 2 } },
};

// INT_MAX / 1000 is 2147483 after truncation; times 1000 that is 2147483000, which still fits an
// int, while one second more would not.
constexpr qint64 largestSeconds = INT_MAX / 1000;

} // namespace

sonatrix::sonatrix(QWidget* parent)
    : Player(parent)
{
}

sonatrix::~sonatrix() = default;

QAxAggregated* sonatrix::createAggregate()
{
    return new SonatrixInProcessImpl;
}

// Methods outside the table are accepted unseen. The limit applies to magnitudes, so negative
// seconds are bounded too.
HRESULT sonatrix::checkArguments(const QMetaMethod& method, const QVariant* arguments, qsizetype count) const
{
    for (const SecondsParameters& p : secondsParameters) {
        if (method.name() != p.method)
            continue;
        qint64 end = 0;
        for (const int i : p.positions) {
            // An argument the host left out ends the check; those before it have already passed.
            if (i >= count)
                return S_OK;
            const qint64 seconds = arguments[i].toLongLong();
            // The running sum catches pairs that fit singly but not together: playFor(2000000,
            // 200000) ends at 2200000, beyond 2147483, and is refused.
            end += seconds;
            if (std::llabs(seconds) > largestSeconds || std::llabs(end) > largestSeconds)
                return DISP_E_OVERFLOW;
        }
        return S_OK;
    }
    return S_OK;
}

HRESULT sonatrix::boundArguments(const QMetaMethod& method, QVariant* arguments, qsizetype count) const
{
    return HostValueBounds::boundArguments(method.name(), arguments, count);
}

HRESULT sonatrix::boundProperty(const QMetaProperty& property, QVariant* value) const
{
    return HostValueBounds::boundProperty(property.name(), value);
}

QString sonatrix::downloadCacheDir() const
{
    // Worked out from the current cacheDir at each call, so a changed directory or policy needs no
    // update here.
    return CacheDirectoryPolicy::confine(cacheDir());
}
