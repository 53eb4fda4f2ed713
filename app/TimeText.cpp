/*
 * Matches the whole text against one pattern, range-checks its parts and returns milliseconds:
 * "1:02:03.5" gives ((1 * 60 + 2) * 60 + 3) * 1000 + 500 = 3723500.
 */
#include "app/TimeText.h"

#include <QRegularExpression>

#include <climits>

std::optional<int> parseTimeText(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(?:(?:(\d+):)?(\d+):)?(\d+)(?:[.,](\d{1,3}))?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 hours = m.captured(1).toLongLong();
    const qint64 minutes = m.captured(2).toLongLong();
    const qint64 seconds = m.captured(3).toLongLong();
    // With minutes given, the seconds are those of one minute.
    if (m.capturedLength(2) > 0 && seconds >= 60)
        return std::nullopt;
    if (m.capturedLength(1) > 0 && minutes >= 60)
        return std::nullopt;
    // Padded on the right, "5" becomes 500 ms and "05" 50 ms; no fraction becomes "000".
    const QString fraction = m.captured(4).leftJustified(3, u'0');
    const qint64 ms = ((hours * 60 + minutes) * 60 + seconds) * 1000 + fraction.toLongLong();
    if (m.captured(3).size() > 9 || ms > INT_MAX)
        return std::nullopt;
    return int(ms);
}
