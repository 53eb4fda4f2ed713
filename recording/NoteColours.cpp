#include "NoteColours.h"

#include <array>

namespace {

// Bluish green, vermillion, sky blue, black: the rest of the set but its
// yellow, which is lost on a light canvas.
constexpr std::array<const char*, 4> palette = {"#009e73", "#d55e00", "#56b4e9", "#000000"};

} // namespace

namespace NoteColours {

QString forTag(const QString& tag)
{
    if (tag.isEmpty())
        return QString::fromLatin1(palette[0]);
    // FNV-1a over the tag's UTF-16 units, folded to lower case.
    quint32 hash = 2166136261u;
    for (const QChar c : tag.toLower()) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    // Tags never share the untagged notes' colour.
    return QString::fromLatin1(palette[1 + hash % (palette.size() - 1)]);
}

QString of(const QString& tag, const QString& colour)
{
    return colour.isEmpty() ? forTag(tag) : colour;
}

bool isValid(const QString& colour)
{
    if (colour.size() != 7 || colour[0] != u'#')
        return false;
    for (qsizetype i = 1; i < colour.size(); ++i) {
        const char16_t c = colour[i].unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

} // namespace NoteColours
