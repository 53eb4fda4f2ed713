#include "FormatTime.h"

#include "TimeText.h"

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
    return TimeText::printed("%lld:%02lld:%02lld.%03i", s / 3600, (s % 3600) / 60, s % 60, ms);
}

namespace {

// Digits from `at` to the next `end` character (or the text's end when end
// is 0); -1 when there are none, another character, or more than `most`.
long long digitsUpTo(QStringView text, qsizetype& at, char16_t end, int most)
{
    long long v = 0;
    int n = 0;
    for (; at < text.size() && text[at] != end; ++at, ++n) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9' || n == most)
            return -1;
        v = v * 10 + (c - u'0');
    }
    if (n == 0)
        return -1;
    if (end != 0) {
        if (at == text.size())
            return -1;
        ++at; // past the separator
    }
    return v;
}

} // namespace

double formattedSeconds(QStringView text)
{
    qsizetype at = 0;
    const long long h = digitsUpTo(text, at, u':', 12);
    const long long m = h < 0 ? -1 : digitsUpTo(text, at, u':', 2);
    const long long s = m < 0 ? -1 : digitsUpTo(text, at, u'.', 2);
    const qsizetype msFrom = at;
    const long long ms = s < 0 ? -1 : digitsUpTo(text, at, 0, 3);
    if (ms < 0 || m >= 60 || s >= 60 || text.size() - msFrom != 3)
        return -1;
    return double(h) * 3600 + double(m) * 60 + double(s) + double(ms) / 1000;
}
