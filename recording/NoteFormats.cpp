/*
 * Turns notes into JSON and WebVTT and reads the JSON back. Writing appends bytes straight to one
 * growing buffer, while reading goes through Qt's parser and then hands each array element to
 * parseNote(), which fills a Note field by field and ends with the list's own check. The reading
 * helpers share one convention: an empty string means success, and anything else is the reason,
 * which fromJson() prefixes with the note's position.
 */
#include "NoteFormats.h"

#include "NoteList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

constexpr qint64 PointCueMs = 1000;

// Why `value` is no time of a note, or empty with *ms set.
QString time(const QJsonValue& value, const char* name, qint64* ms)
{
    if (!value.isDouble())
        return QStringLiteral("\"%1\" is not a number").arg(QLatin1String(name));
    const std::optional<qint64> t = NoteList::milliseconds(value.toDouble());
    if (!t)
        return QStringLiteral("\"%1\" is not a time from 0 to %2 seconds")
            .arg(QLatin1String(name))
            .arg(NoteList::MaxMs / 1000);
    *ms = *t;
    return QString();
}

QString string(const QJsonObject& o, const char* name, QString* into)
{
    const QJsonValue v = o.value(QLatin1String(name));
    // A key left out leaves *into as it was, while an explicit null is not undefined and is
    // refused below.
    if (v.isUndefined())
        return QString();
    if (!v.isString())
        return QStringLiteral("\"%1\" is not a string").arg(QLatin1String(name));
    *into = v.toString();
    return QString();
}

QString parseNote(const QJsonValue& value, Note* note)
{
    if (!value.isObject())
        return QStringLiteral("not an object");
    const QJsonObject o = value.toObject();
    if (const QJsonValue id = o.value(QLatin1String("id")); !id.isUndefined()) {
        const double d = id.toDouble(-1);
        // The range is tested before the cast, since converting a double that does not fit an int
        // is undefined. 3 passes, 2.5 and 0 do not, and the largest int is refused too because
        // NoteList needs a higher id for the next note.
        if (!id.isDouble() || d != std::floor(d) || d < 1 || d >= double(std::numeric_limits<int>::max()))
            return QStringLiteral("\"id\" is not a whole number from 1 up");
        note->id = int(d);
    }
    const QJsonValue from = o.value(QLatin1String("from"));
    if (from.isUndefined())
        return QStringLiteral("\"from\" is missing");
    if (QString why = time(from, "from", &note->fromMs); !why.isEmpty())
        return why;
    const QJsonValue to = o.value(QLatin1String("to"));
    // Without "to" the note is a point, its end equal to its start.
    note->toMs = note->fromMs;
    if (!to.isUndefined()) {
        if (QString why = time(to, "to", &note->toMs); !why.isEmpty())
            return why;
    }
    for (const auto& [name, field] : {std::pair {"text", &note->text}, std::pair {"tag", &note->tag},
                                      std::pair {"colour", &note->colour}}) {
        if (QString why = string(o, name, field); !why.isEmpty())
            return why;
    }
    return NoteList::check(*note);
}

// Written by hand rather than through QJsonObject, which takes
// milliseconds for the notes of a long call, and a host or the window
// reads every note back after each change.

// Seconds as QJsonDocument writes a whole number of milliseconds / 1000:
// the shortest decimal, "3", "2.5", "0.001".
void appendSeconds(QByteArray& out, qint64 ms)
{
    out += QByteArray::number(ms / 1000);
    if (qint64 fraction = ms % 1000) {
        int digits = 3;
        // The digit count shrinks with the trailing zeros, so the zeros after the point can be
        // padded back: 1050 leaves the fraction 50, then 5 with two digits, giving "1.05". A
        // fraction of 0 must not get here, as the loop would not end.
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        out += '.';
        out += QByteArray::number(fraction).rightJustified(digits, '0');
    }
}

// A JSON string as QJsonDocument writes one: UTF-8, with the quote, the
// backslash and the control characters escaped, and a lone surrogate as
// its \u escape.
void appendString(QByteArray& out, const QString& text)
{
    static constexpr char hex[] = "0123456789abcdef";
    const auto escape = [&out](char16_t u) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += hex[(u >> shift) & 0xf];
    };
    out += '"';
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = p + text.size();
    while (p < end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            switch (u) {
            case u'"': out += "\\\""; break;
            case u'\\': out += "\\\\"; break;
            case u'\b': out += "\\b"; break;
            case u'\f': out += "\\f"; break;
            case u'\n': out += "\\n"; break;
            case u'\r': out += "\\r"; break;
            case u'\t': out += "\\t"; break;
            default:
                if (u < 0x20)
                    escape(u);
                else
                    out += char(u);
            }
        } else if (u < 0x800) {
            out += char(0xc0 | (u >> 6));
            out += char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && p < end && QChar::isLowSurrogate(*p)) {
            // The pair is joined and its second half consumed, so U+1F600 (d83d de00) comes out as
            // f0 9f 98 80. Testing p < end first keeps a high surrogate at the end of the text
            // from reading past it.
            const char32_t c = QChar::surrogateToUcs4(u, *p++);
            out += char(0xf0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3f));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        } else if (QChar::isSurrogate(u)) {
            escape(u);
        } else {
            out += char(0xe0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3f));
            out += char(0x80 | (u & 0x3f));
        }
    }
    out += '"';
}

// Cue text: no blank line (it would end the cue), no markup.
QString cueText(const Note& n)
{
    QString text = n.tag.isEmpty() ? n.text : QStringLiteral("[%1] %2").arg(n.tag, n.text);
    // The ampersand goes first, or the ones brought in by "&lt;" and "&gt;" would be escaped
    // again. Escaping ">" also keeps a typed "-->" from reading as a cue's timing line.
    text.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
    // CRLF is folded before a lone CR, or one line end would become two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // The lookahead leaves the last line end of a run in place, so "a\n \nb" becomes "a\nb".
    static const QRegularExpression blankLines(QStringLiteral("\n[ \t]*(?=\n)|^\n+|\n+$"));
    text.remove(blankLines);
    return text.isEmpty() ? QStringLiteral("(note)") : text;
}

} // namespace

namespace NoteFormats {

QByteArray toJson(const QList<Note>& notes)
{
    QByteArray out;
    out.reserve(notes.size() * 96 + 2);
    out += '[';
    for (const Note& n : notes) {
        if (out.size() > 1)
            out += ',';
        // The keys in Qt's order (sorted), so the text is the one
        // QJsonDocument would write.
        out += '{';
        // This optional key comes before "from" and so brings its comma behind it; the later ones
        // bring theirs in front, since "from" is always written.
        if (!n.colour.isEmpty()) {
            out += "\"colour\":";
            appendString(out, n.colour);
            out += ',';
        }
        out += "\"from\":";
        appendSeconds(out, n.fromMs);
        if (n.id > 0) {
            // A note not yet in a list has no id: the list gives it one.
            out += ",\"id\":";
            out += QByteArray::number(n.id);
        }
        if (!n.tag.isEmpty()) {
            out += ",\"tag\":";
            appendString(out, n.tag);
        }
        out += ",\"text\":";
        appendString(out, n.text);
        out += ",\"to\":";
        appendSeconds(out, n.toMs);
        out += '}';
    }
    out += ']';
    return out;
}

// `error` is written without a null test, so the caller must pass a string; it is set only on
// failure.
std::optional<QList<Note>> fromJson(const QByteArray& json, QString* error)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON: %1 at byte %2").arg(parse.errorString()).arg(parse.offset);
        return std::nullopt;
    }
    if (!doc.isArray()) {
        *error = QStringLiteral("not an array of notes");
        return std::nullopt;
    }
    const QJsonArray array = doc.array();
    if (array.size() > NoteList::MaxNotes) {
        *error = QStringLiteral("more than %1 notes").arg(NoteList::MaxNotes);
        return std::nullopt;
    }
    QList<Note> notes;
    notes.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        Note n;
        if (const QString why = parseNote(array.at(i), &n); !why.isEmpty()) {
            *error = QStringLiteral("note %1: %2").arg(i + 1).arg(why);
            return std::nullopt;
        }
        notes.append(n);
    }
    return notes;
}

QString vttTime(qint64 ms)
{
    // 3723004 gives 1 hour, 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds and 004.
    const qint64 h = ms / 3600000;
    const qint64 m = ms / 60000 % 60;
    const qint64 s = ms / 1000 % 60;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QByteArray toWebVtt(const QList<Note>& notes)
{
    QString out = QStringLiteral("WEBVTT\n");
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const Note& n = notes[i];
        qint64 end = n.toMs;
        if (n.isPoint()) {
            end = n.fromMs + PointCueMs;
            // The notes must be in order of start, since the search stops at the first later one.
            // Notes starting at the same moment are passed over, as cutting there would leave a
            // cue of no length. A point at 5000 ends at 5400 if the next note starts then, but at
            // 6000 if that one starts at 7000.
            for (qsizetype j = i + 1; j < notes.size(); ++j) {
                if (notes[j].fromMs > n.fromMs) {
                    end = std::min(end, notes[j].fromMs);
                    break;
                }
            }
        }
        // The leading line break makes the blank line that sets a cue apart. The times and the
        // text go in with one arg() call, so a "%3" typed into a note is not taken for a place
        // marker.
        out += QStringLiteral("\n%1\n%2 --> %3\n%4\n").arg(n.id).arg(vttTime(n.fromMs), vttTime(end), cueText(n));
    }
    return out.toUtf8();
}

} // namespace NoteFormats
