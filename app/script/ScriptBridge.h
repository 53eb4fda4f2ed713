#pragma once

#include <QJSValue>
#include <QObject>
#include <QVariant>

class ScriptHost;

// The native side of a script's globals and of its `player` object; every
// call goes to the ScriptHost that made it. The engine sees it only inside
// the closure that builds the globals, so a script can reach neither it nor
// the slots every QObject has. Owned by the ScriptHost, for one run.
class ScriptBridge : public QObject {
    Q_OBJECT

public:
    explicit ScriptBridge(ScriptHost& host)
        : m_host(host)
    {
    }

    Q_INVOKABLE QVariant get(int id, const QString& name);
    // Values come as the script's own: only ScriptHost converts them, never
    // the engine (see ScriptValueConversion).
    Q_INVOKABLE void put(int id, const QString& name, const QJSValue& value);
    Q_INVOKABLE QVariant call(int id, const QString& name, const QJSValue& args);
    Q_INVOKABLE void on(const QString& event, const QJSValue& handler);
    Q_INVOKABLE void print(const QString& line);
    Q_INVOKABLE int setTimeout(const QJSValue& function, double ms, const QJSValue& args);
    Q_INVOKABLE void clearTimeout(int id);
    Q_INVOKABLE void quit(int code);

private:
    ScriptHost& m_host;
};
