#include "FormatTime.h"

#include <cmath>

QString formatTime(double t)
{
    // Keeps the integer conversions below defined.
    if (!(t >= 0) || !std::isfinite(t))
        t = 0;
    const double whole = std::floor(t);
    const long long s = (long long)whole;
    // Floored after the subtraction, in double precision: 5.1 s reads 5.099.
    const int ms = int(std::floor((t - whole) * 1000));
    return QString::asprintf("%lld:%02lld:%02lld.%03i", s / 3600, (s % 3600) / 60, s % 60, ms);
}
