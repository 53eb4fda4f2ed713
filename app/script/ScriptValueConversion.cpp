/*
 * Walks a script value depth first and builds the matching QVariant tree. The public convert()
 * clears the state one walk shares (the chain of open containers, the value count and the reason)
 * and enters the recursive one at depth 0. A refusal or a getter's error at any level gives an
 * empty result that each caller passes straight up, so no partly converted value comes out.
 */
#include "app/script/ScriptValueConversion.h"

#include <QDateTime>
#include <QJSEngine>
#include <QJSManagedValue>
#include <QJSValueIterator>
#include <QVariantList>
#include <QVariantMap>

std::optional<QVariant> ScriptValueConversion::convert(const QJSValue& value)
{
    m_enclosing.clear();
    m_values = 0;
    m_reason.clear();
    return convert(value, 0);
}

bool ScriptValueConversion::refuse(int depth, const QString& what)
{
    // Depth 0 is the value itself, "is a Symbol"; deeper, the same finding reads "holds a Symbol".
    // Callers pass 1 where "holds" fits at any depth.
    m_reason = (depth == 0 ? QStringLiteral("is ") : QStringLiteral("holds ")) + what;
    return false;
}

std::optional<QVariant> ScriptValueConversion::convert(const QJSValue& value, int depth)
{
    if (++m_values > maxValues) {
        refuse(1, QStringLiteral("more than %1 values").arg(maxValues));
        return std::nullopt;
    }
    // Asked first: a Symbol is no primitive QJSValue knows of.
    if (QJSManagedValue(value, &m_engine).isSymbol()) {
        refuse(depth, QStringLiteral("a Symbol"));
        return std::nullopt;
    }
    if (value.isUndefined() || value.isNull() || value.isBool() || value.isNumber() || value.isString())
        return value.toVariant();
    if (value.isCallable()) {
        refuse(depth, QStringLiteral("a function"));
        return std::nullopt;
    }
    if (value.isDate())
        return QVariant(value.toDateTime());
    if (value.isVariant())
        return value.toVariant();
    if (!value.isObject()) {
        refuse(depth, QStringLiteral("a value of no type the control takes"));
        return std::nullopt;
    }
    // Only the containers now open are compared, so [a, a] converts a twice, while an a that
    // contains a is refused.
    for (const QJSValue& outer : std::as_const(m_enclosing)) {
        if (outer.strictlyEquals(value)) {
            refuse(1, QStringLiteral("itself"));
            return std::nullopt;
        }
    }
    // The outermost container has depth 0, so 32 nested arrays pass and the 33rd is refused.
    if (depth >= maxDepth) {
        m_reason = QStringLiteral("is nested deeper than %1 levels").arg(maxDepth);
        return std::nullopt;
    }

    m_enclosing.append(value);
    // Read as a managed value: an error a getter throws stays pending in
    // the engine instead of being lost.
    const QJSManagedValue object(value, &m_engine);
    std::optional<QVariant> result;
    if (value.isArray()) {
        const quint32 length = object.property(QStringLiteral("length")).toUInt();
        if (m_engine.hasError())
            return std::nullopt;
        QVariantList list;
        // A huge sparse length is bounded by the value count: with the array itself counted, item
        // 99999 is value 100001 and ends the walk.
        for (quint32 i = 0; i < length; ++i) {
            const QJSValue item = object.property(i);
            if (m_engine.hasError())
                return std::nullopt;
            std::optional<QVariant> converted = convert(item, depth + 1);
            if (!converted)
                return std::nullopt;
            list.append(*std::move(converted));
        }
        result = QVariant(list);
    } else {
        QVariantMap map;
        QJSValueIterator it(value);
        while (it.hasNext()) {
            it.next();
            const QJSValue item = object.property(it.name());
            if (m_engine.hasError())
                return std::nullopt;
            std::optional<QVariant> converted = convert(item, depth + 1);
            if (!converted)
                return std::nullopt;
            map.insert(it.name(), *std::move(converted));
        }
        result = QVariant(map);
    }
    // Popped on success only; after a failure the walk is over and the next public convert()
    // clears the list.
    m_enclosing.removeLast();
    return result;
}
