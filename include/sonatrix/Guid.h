#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

// A 128-bit identifier of a class, an interface or a type library, laid out
// as the component object model lays it out so that it can cross the
// library boundary by reference. A plain value: copy it freely.
//
// Defined wholly here, so that a host gets it from the header alone.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4 {};

    // Only the braced form "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" with hex
    // digits of either case; anything else gives no value.
    static std::optional<Guid> fromString(QStringView text);
    // Upper-case hex in the braced form, as registry records write it.
    QString toString() const;

    bool isNull() const { return *this == Guid {}; }

    friend bool operator==(const Guid&, const Guid&) = default;
    friend auto operator<=>(const Guid&, const Guid&) = default;
};

namespace guid_detail {

inline int hexValue(QChar c)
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
inline bool readHex(QStringView text, qsizetype pos, int digits, std::uint64_t* value)
{
    std::uint64_t v = 0;
    for (int i = 0; i < digits; ++i) {
        const int h = hexValue(text[pos + i]);
        if (h < 0)
            return false;
        v = (v << 4) | std::uint64_t(h);
    }
    *value = v;
    return true;
}

} // namespace guid_detail

inline std::optional<Guid> Guid::fromString(QStringView text)
{
    // {01234567-0123-0123-0123-0123456789ab}
    if (text.size() != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' || text[14] != u'-'
        || text[19] != u'-' || text[24] != u'-')
        return std::nullopt;

    Guid guid;
    std::uint64_t v = 0;
    if (!guid_detail::readHex(text, 1, 8, &v))
        return std::nullopt;
    guid.data1 = std::uint32_t(v);
    if (!guid_detail::readHex(text, 10, 4, &v))
        return std::nullopt;
    guid.data2 = std::uint16_t(v);
    if (!guid_detail::readHex(text, 15, 4, &v))
        return std::nullopt;
    guid.data3 = std::uint16_t(v);
    static constexpr qsizetype bytePos[8] = { 20, 22, 25, 27, 29, 31, 33, 35 };
    for (int i = 0; i < 8; ++i) {
        if (!guid_detail::readHex(text, bytePos[i], 2, &v))
            return std::nullopt;
        guid.data4[i] = std::uint8_t(v);
    }
    return guid;
}

inline QString Guid::toString() const
{
    QString s = QStringLiteral("{%1-%2-%3-")
                    .arg(data1, 8, 16, QLatin1Char('0'))
                    .arg(data2, 4, 16, QLatin1Char('0'))
                    .arg(data3, 4, 16, QLatin1Char('0'));
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            s += QLatin1Char('-');
        s += QStringLiteral("%1").arg(data4[i], 2, 16, QLatin1Char('0'));
    }
    s += QLatin1Char('}');
    return s.toUpper();
}

inline size_t qHash(const Guid& guid, size_t seed = 0) noexcept
{
    return qHashMulti(seed, guid.data1, guid.data2, guid.data3, qHashRange(guid.data4.begin(), guid.data4.end()));
}

template <>
struct std::hash<Guid> {
    size_t operator()(const Guid& guid) const noexcept { return qHash(guid); }
};
