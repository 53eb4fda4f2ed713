#pragma once

#include <QJSValue>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class QJSEngine;

// A script's value made into what the control takes, without handing it to
// the engine's own conversion: that one crashes on a Symbol and recurses
// without bound into nested arrays and objects that hold themselves. Here
// a Symbol, a function, a value that holds itself, nesting deeper than
// maxDepth and more than maxValues values in all are refused with a
// reason; everything else converts as the engine would: a primitive to its
// QVariant, an array to a QVariantList, a Date to a QDateTime, any other
// object to a QVariantMap of its own enumerable properties.
//
// Reading a property may run a getter of the script's; an error it throws
// stays pending in the engine, to be thrown on into the script when the
// native call returns, and the conversion ends without a reason of its own.
// One conversion per value, on the engine's thread.
class ScriptValueConversion {
public:
    static constexpr int maxDepth = 32;
    static constexpr int maxValues = 100000;

    explicit ScriptValueConversion(QJSEngine& engine)
        : m_engine(engine)
    {
    }

    // Nothing when refused, with reason() then, or when a getter threw.
    std::optional<QVariant> convert(const QJSValue& value);
    // What is wrong with the value, to follow "argument 1 " or "the value ":
    // "is a Symbol", "holds a function", "holds itself", ...
    QString reason() const { return m_reason; }

private:
    std::optional<QVariant> convert(const QJSValue& value, int depth);
    bool refuse(int depth, const QString& what);

    QJSEngine& m_engine;
    QList<QJSValue> m_enclosing; // the arrays and objects the value is inside
    int m_values = 0;
    QString m_reason;
};
