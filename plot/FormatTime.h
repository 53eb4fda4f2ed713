#pragma once

#include <QString>

// Play-time text "h:mm:ss.mmm" of a number of seconds: hours unpadded,
// milliseconds floored. Negative or non-finite input reads as 0.
QString formatTime(double seconds);

// The seconds of a formatTime() text ("1:02:03.456"); -1 for any other text.
// Hosts read the play time back on every position report.
double formattedSeconds(QStringView text);
