/*
 * Converts a Guid to and from its braced text form and hashes it. fromString checks length and
 * punctuation once, then reads each field at a fixed position through readHex; toString writes the
 * same layout in upper case. Parsing takes both cases, so a round trip may change the letters but
 * not the value.
 */
#include "control/com/Guid.h"

#include <QHashFunctions>

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads `digits` hex digits at `pos`; false on any other character.
bool readHex(QStringView text, qsizetype pos, int digits, std::uint64_t* value)
{
    std::uint64_t v = 0;
    for (int i = 0; i < digits; ++i) {
        const int h = hexValue(text[pos + i]);
        if (h < 0)
            return false;
        // Each digit moves the earlier ones up four bits: "1f" gives 1, then 16 + 15 = 31.
        v = (v << 4) | std::uint64_t(h);
    }
    *value = v;
    return true;
}

} // namespace

std::optional<Guid> Guid::fromString(QStringView text)
{
    // {01234567-0123-0123-0123-0123456789ab}
    if (text.size() != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' || text[14] != u'-'
        || text[19] != u'-' || text[24] != u'-')
        return std::nullopt;

    // The length check above keeps the fixed positions inside the text. The casts lose nothing, as
    // eight digits fill 32 bits and four fill 16.
    Guid guid;
    std::uint64_t v = 0;
    if (!readHex(text, 1, 8, &v))
        return std::nullopt;
    guid.data1 = std::uint32_t(v);
    if (!readHex(text, 10, 4, &v))
        return std::nullopt;
    guid.data2 = std::uint16_t(v);
    if (!readHex(text, 15, 4, &v))
        return std::nullopt;
    guid.data3 = std::uint16_t(v);
    // Two digits per byte, stepping over the dash at 24: the second byte ends at 23, the third
    // starts at 25.
    static constexpr qsizetype bytePos[8] = { 20, 22, 25, 27, 29, 31, 33, 35 };
    for (int i = 0; i < 8; ++i) {
        if (!readHex(text, bytePos[i], 2, &v))
            return std::nullopt;
        guid.data4[i] = std::uint8_t(v);
    }
    return guid;
}

QString Guid::toString() const
{
    QString s = QStringLiteral("{%1-%2-%3-").arg(data1, 8, 16, QLatin1Char('0')).arg(data2, 4, 16, QLatin1Char('0')).arg(data3, 4, 16, QLatin1Char('0'));
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            s += QLatin1Char('-');
        s += QStringLiteral("%1").arg(data4[i], 2, 16, QLatin1Char('0'));
    }
    s += QLatin1Char('}');
    return s.toUpper();
}

size_t qHash(const Guid& guid, size_t seed) noexcept
{
    return qHashMulti(seed, guid.data1, guid.data2, guid.data3, qHashRange(guid.data4.begin(), guid.data4.end()));
}
