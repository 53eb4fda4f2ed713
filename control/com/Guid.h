#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

// A 128-bit identifier of a class, an interface or a type library, laid out
// as the component object model lays it out so that it can cross the
// library boundary by reference. A plain value: copy it freely.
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

size_t qHash(const Guid& guid, size_t seed = 0) noexcept;

template <>
struct std::hash<Guid> {
    size_t operator()(const Guid& guid) const noexcept { return qHash(guid); }
};
