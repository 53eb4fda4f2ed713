/*
 * Converts a host's value to the exact type a target asks for, and turns results back into forms a
 * host can take. convertArgument first settles targets that take anything, invalid values and
 * equal types, then picks a helper by target: toInteger for whole numbers, enumerations and cursor
 * shapes, toReal for doubles, toTruth for truth values. A helper returns nothing when it refuses,
 * and toInteger also tells through a flag whether the range was the cause. *converted is written
 * only on success.
 */
#include "control/com/ArgumentConversion.h"

#include <QCursor>
#include <QString>

#include <cmath>
#include <limits>
#include <optional>

namespace ax {

namespace {

bool isIntegral(int id)
{
    return id == QMetaType::Int || id == QMetaType::UInt || id == QMetaType::LongLong || id == QMetaType::ULongLong
        || id == QMetaType::Long || id == QMetaType::ULong || id == QMetaType::Short || id == QMetaType::UShort
        || id == QMetaType::Char || id == QMetaType::SChar || id == QMetaType::UChar;
}

bool isFloating(int id)
{
    return id == QMetaType::Double || id == QMetaType::Float;
}

// Text counts only if the whole of it, once trimmed, is a number: " 2.5 " gives 2.5, "2.5px" gives
// nothing.
std::optional<double> toReal(const QVariant& value)
{
    const int id = value.metaType().id();
    if (id == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (isIntegral(id) || isFloating(id) || (value.metaType().flags() & QMetaType::IsEnumeration))
        return value.toDouble();
    if (id == QMetaType::QString) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return d;
    }
    return std::nullopt;
}

// Whole numbers stay exact beyond the 53 bits a double holds. A number the
// range does not hold sets *overflow; the caller must not wrap it.
std::optional<qint64> toInteger(const QVariant& value, qint64 low, qint64 high, bool* overflow)
{
    *overflow = false;
    const int id = value.metaType().id();
    std::optional<qint64> result;
    if (id == QMetaType::Bool) {
        result = value.toBool() ? 1 : 0;
    } else if (id == QMetaType::ULongLong || id == QMetaType::ULong) {
        // Tested while still unsigned: cast to qint64, the largest 64-bit value would become -1
        // and pass the range check below.
        const qulonglong u = value.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max())) {
            *overflow = true;
            return std::nullopt;
        }
        result = qint64(u);
    } else if (isIntegral(id) || (value.metaType().flags() & QMetaType::IsEnumeration)) {
        result = value.toLongLong();
    } else if (id == QMetaType::QString) {
        bool ok = false;
        // Tried before toReal so that long digit strings stay exact: "9007199254740993" would lose
        // its last digit as a double.
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            result = n;
    }
    if (!result) {
        // Floating values arrive here, and text that is no plain integer, such as "1e3" for 1000.
        // NaN leaves *overflow false, so it ends as a type mismatch.
        const auto real = toReal(value);
        if (!real || std::isnan(*real))
            return std::nullopt;
        // The bound lies just below 2^63, about 9.223e18, so the result of llround fits a qint64.
        // Infinity stops here too, as does the text "9300000000000000000", which toLongLong has
        // refused.
        if (std::abs(*real) >= 9.2e18) {
            *overflow = true;
            return std::nullopt;
        }
        // Halves round away from zero, 2.5 to 3 and -2.5 to -3. The range is checked after
        // rounding, so 2147483647.4 still fits an int.
        result = std::llround(*real);
    }
    if (*result < low || *result > high) {
        *overflow = true;
        return std::nullopt;
    }
    return result;
}

// The words are tried first, then any number: "TRUE" and "0.5" are true, "0" is false, "yes" gives
// nothing.
std::optional<bool> toTruth(const QVariant& value)
{
    const int id = value.metaType().id();
    if (id == QMetaType::Bool)
        return value.toBool();
    if (id == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    if (const auto real = toReal(value))
        return *real != 0.0;
    return std::nullopt;
}

} // namespace

HRESULT convertArgument(const QVariant& value, QMetaType target, QVariant* converted)
{
    bool overflow = false;
    // Reads overflow at the time of the call, so it must run after the helper. toTruth and toReal
    // do not touch the flag, and their refusals come out as DISP_E_TYPEMISMATCH.
    const auto refused = [&overflow] { return overflow ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH; };
    const int id = target.id();
    // Such a target takes even an invalid value, so this test must stay ahead of the validity
    // check.
    if (id == QMetaType::QVariant) {
        *converted = QVariant::fromValue(value);
        return S_OK;
    }
    if (!value.isValid())
        return DISP_E_TYPEMISMATCH;
    // Also needed for a cursor: toInteger has no number for a QCursor, so cursor to cursor would
    // fail below.
    if (value.metaType() == target) {
        *converted = value;
        return S_OK;
    }

    switch (id) {
    case QMetaType::Bool:
        if (const auto b = toTruth(value)) {
            *converted = QVariant(*b);
            return S_OK;
        }
        return refused();
    case QMetaType::Int:
        if (const auto n
            = toInteger(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), &overflow)) {
            *converted = QVariant(int(*n));
            return S_OK;
        }
        return refused();
    case QMetaType::UInt:
        // Negative numbers overflow, but only after rounding: -1 is refused, -0.4 becomes 0.
        if (const auto n = toInteger(value, 0, std::numeric_limits<uint>::max(), &overflow)) {
            *converted = QVariant(uint(*n));
            return S_OK;
        }
        return refused();
    case QMetaType::LongLong:
        if (const auto n
            = toInteger(value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), &overflow)) {
            *converted = QVariant(qlonglong(*n));
            return S_OK;
        }
        return refused();
    case QMetaType::Double:
        if (const auto d = toReal(value)) {
            *converted = QVariant(*d);
            return S_OK;
        }
        return refused();
    case QMetaType::QString: {
        const int from = value.metaType().id();
        // Other sources, enumerations and lists among them, are refused here even where QVariant
        // could make text of them.
        if (from == QMetaType::Bool || isIntegral(from) || isFloating(from) || from == QMetaType::QByteArray) {
            *converted = QVariant(value.toString());
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    }
    case QMetaType::QCursor:
        if (const auto shape = toInteger(value, 0, Qt::LastCursor, &overflow)) {
            *converted = QVariant::fromValue(QCursor(Qt::CursorShape(*shape)));
            return S_OK;
        }
        return refused();
    default:
        break;
    }

    // Enumeration types have no fixed identifier to switch on. The value goes through int, and
    // only the int range is checked here, not whether an enumerator has that number.
    if (target.flags() & QMetaType::IsEnumeration) {
        const auto n = toInteger(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), &overflow);
        if (!n)
            return refused();
        QVariant v = QVariant::fromValue(int(*n));
        if (!v.convert(target))
            return DISP_E_TYPEMISMATCH;
        *converted = v;
        return S_OK;
    }

    // Works on a copy, since a failed convert() does not leave the variant as it was.
    QVariant v = value;
    if (!v.convert(target))
        return DISP_E_TYPEMISMATCH;
    *converted = v;
    return S_OK;
}

QVariant convertResult(const QVariant& value)
{
    // The number is one that convertArgument takes back: Qt::WaitCursor goes out as 3, and 3 sets
    // Qt::WaitCursor again.
    if (value.metaType().flags() & QMetaType::IsEnumeration)
        return QVariant(value.toInt());
    if (value.metaType().id() == QMetaType::QCursor)
        return QVariant(int(value.value<QCursor>().shape()));
    return value;
}

} // namespace ax
