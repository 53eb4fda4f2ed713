#include "TimeText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace TimeText {

namespace {

// Keeps the integer conversions defined for any double.
constexpr double Longest = 1e9;

} // namespace

QString printed(const char* format, ...)
{
    char text[64];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return QString::fromLatin1(text, std::clamp(n, 0, int(sizeof text) - 1));
}

QString clock(double seconds, int decimals)
{
    if (!(seconds >= 0) || !std::isfinite(seconds))
        seconds = 0;
    decimals = std::clamp(decimals, 0, 3);
    long long unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    // Counted in whole units of the precision, so that rounding carries
    // into the seconds and minutes ("0:00:59.96" at one decimal is "0:01:00.0").
    const long long units = (long long)std::llround(std::min(seconds, Longest) * double(unit));
    const long long s = units / unit;
    if (decimals > 0)
        return printed("%lld:%02lld:%02lld.%0*lld", s / 3600, (s % 3600) / 60, s % 60, decimals, units % unit);
    return printed("%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
}

QString eventTime(double seconds)
{
    if (!(seconds >= 0) || !std::isfinite(seconds))
        seconds = 0;
    const long long ms = (long long)std::llround(std::min(seconds, Longest) * 1000);
    const long long s = ms / 1000;
    if (s < 3600)
        return printed("%lld:%02lld.%03lld", s / 60, s % 60, ms % 1000);
    return printed("%lld:%02lld:%02lld.%03lld", s / 3600, (s % 3600) / 60, s % 60, ms % 1000);
}

bool parse(const QString& text, Typed* out)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*([+-]?)\s*(?:(\d{1,6}):)??(?:(\d{1,6}):)?(\d{1,9})(?:[.,](\d{0,9}))?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    const bool hasHours = m.capturedLength(2) > 0;
    const bool hasMinutes = m.capturedLength(3) > 0;
    const double hours = hasHours ? m.captured(2).toDouble() : 0.0;
    const double minutes = hasMinutes ? m.captured(3).toDouble() : 0.0;
    const double whole = m.captured(4).toDouble();
    // Only a bare number of seconds may reach 60 and beyond ("75").
    if (hasMinutes && whole >= 60)
        return false;
    if (hasHours && minutes >= 60)
        return false;
    double fraction = 0.0;
    if (m.capturedLength(5) > 0)
        fraction = (QStringLiteral("0.") + m.captured(5)).toDouble();
    const double total = hours * 3600 + minutes * 60 + whole + fraction;
    if (!std::isfinite(total) || total > Longest)
        return false;
    out->relative = m.capturedLength(1) > 0;
    out->seconds = m.captured(1) == u"-" ? -total : total;
    return true;
}

double resolve(const Typed& typed, double position, double length)
{
    double t = typed.relative ? position + typed.seconds : typed.seconds;
    if (length > 0)
        t = std::min(t, length);
    return std::max(t, 0.0);
}

} // namespace TimeText
