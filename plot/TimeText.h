#pragma once

#include <QString>

// Times as a person reads and types them. GUI thread or any: no state.
namespace TimeText {

// "h:mm:ss" with `decimals` (0 to 3) digits of the second after a point,
// rounded to that precision: the labels of the time axis. Negative or
// non-finite input reads as 0.
QString clock(double seconds, int decimals);

// A short text printed from a C format (at most 63 characters): the times
// drawn and reported many times a second, for which the C library's
// formatter is several times quicker than QString::asprintf().
[[gnu::format(printf, 1, 2)]] QString printed(const char* format, ...);

// The time of an event: "m:ss.mmm" under an hour ("0:13.277"), else
// "h:mm:ss.mmm"; rounded to the millisecond, since event times sit on
// sample boundaries that a floor would show a millisecond early.
QString eventTime(double seconds);

// A typed time: "1:02:03.5" (h:mm:ss), "2:03" (m:ss), "75" or "75.25"
// (seconds); a leading '+' or '-' makes it relative to the position. A
// comma may stand for the point. Minutes and seconds after a colon must be
// below 60. False for anything else, leaving the outputs untouched.
struct Typed {
    double seconds = 0.0; // the absolute time, or the offset when relative
    bool relative = false;
};
bool parse(const QString& text, Typed* out);

// Where `typed` lands from `position`, clamped to [0, length] when the
// length is known (> 0).
double resolve(const Typed& typed, double position, double length);

} // namespace TimeText
