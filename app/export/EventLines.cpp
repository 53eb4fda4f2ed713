#include "app/export/EventLines.h"

#include "app/export/OutputFile.h"

#include "recording/EventList.h"


#include <cmath>
#include <limits>

namespace EventLines {

namespace {

QString jsonString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); continue;
        case '\\': out += QLatin1String("\\\\"); continue;
        case '\n': out += QLatin1String("\\n"); continue;
        case '\r': out += QLatin1String("\\r"); continue;
        case '\t': out += QLatin1String("\\t"); continue;
        case '\b': out += QLatin1String("\\b"); continue;
        case '\f': out += QLatin1String("\\f"); continue;
        default: break;
        }
        // A recording's UTF-16 may hold a lone surrogate; escaped, it
        // survives the trip through UTF-8 instead of turning into '?'.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (c.unicode() < 0x20 || (c.isSurrogate() && !pair)) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            continue;
        }
        out += c;
        if (pair)
            out += text[++i];
    }
    out += u'"';
    return out;
}

// Event times come in steps of 1/8000 s, which six decimals hold exactly;
// the shortest form of the double would show the rounding of the step.
QString jsonSeconds(double v)
{
    if (!std::isfinite(v))
        return QStringLiteral("null");
    QString text = QString::number(v, 'f', 6);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text == u"-0" ? QStringLiteral("0") : text;
}

} // namespace

QString line(const EventData& event, double offset)
{
    return QStringLiteral("{\"time\": %1, \"text\": %2}")
        .arg(jsonSeconds(event.time - offset), jsonString(event.text));
}

QString redactionLine(double from, double to)
{
    return QStringLiteral("{\"time\": %1, \"redacted\": [%1, %2]}").arg(jsonSeconds(from), jsonSeconds(to));
}

bool inClip(double time, const FrameSpan& clip)
{
    // Event times lie on frames; rounded, a time a hair below its frame
    // still counts as that frame.
    const double frame = std::round(time * 8000.0);
    return frame >= double(clip.begin) && (clip.end == FrameSpan::toTheEnd || frame < double(clip.end));
}

bool write(const QString& path, const EventList& events, const FrameEdit& edit, uint64_t callFrames, QString* error)
{
    OutputFile file(path);
    if (!file.open()) {
        *error = file.errorString();
        return false;
    }
    const double offset = double(edit.clip().begin) / 8000.0;
    const std::vector<FrameSpan> redacted = edit.writtenRedactions(callFrames);
    auto r = redacted.begin();
    const auto putRedactionsUpTo = [&](double time) {
        for (; r != redacted.end() && double(r->begin) / 8000.0 <= time; ++r)
            file.device()->write((redactionLine(double(r->begin) / 8000.0, double(r->end) / 8000.0) + u'\n').toUtf8());
    };
    for (const EventData& e : events.events()) {
        if (!inClip(e.time, edit.clip()))
            continue;
        putRedactionsUpTo(e.time - offset);
        file.device()->write((line(e, offset) + u'\n').toUtf8());
    }
    putRedactionsUpTo(std::numeric_limits<double>::infinity());
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace EventLines
