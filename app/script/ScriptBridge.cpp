/*
 * Forwards what the script engine calls to the ScriptHost, with no checks, conversions or state of
 * its own, so that ids, values and handlers are judged in one place.
 */
#include "app/script/ScriptBridge.h"

#include "app/script/ScriptHost.h"

QVariant ScriptBridge::get(int id, const QString& name)
{
    return m_host.get(id, name);
}

void ScriptBridge::put(int id, const QString& name, const QJSValue& value)
{
    m_host.put(id, name, value);
}

QVariant ScriptBridge::call(int id, const QString& name, const QJSValue& args)
{
    return m_host.call(id, name, args);
}

void ScriptBridge::on(const QString& event, const QJSValue& handler)
{
    m_host.on(event, handler);
}

void ScriptBridge::print(const QString& line)
{
    m_host.writeLine(m_host.m_output, line);
}

// The id returned is the one clearTimeout() takes.
int ScriptBridge::setTimeout(const QJSValue& function, double ms, const QJSValue& args)
{
    return m_host.setTimeout(function, ms, args);
}

void ScriptBridge::clearTimeout(int id)
{
    m_host.clearTimeout(id);
}

void ScriptBridge::quit(int code)
{
    m_host.finish(code);
}
