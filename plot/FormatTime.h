#pragma once

#include <QString>

// Play-time text "h:mm:ss.mmm" of a number of seconds: hours unpadded,
// milliseconds floored. Negative or non-finite input reads as 0.
QString formatTime(double seconds);
