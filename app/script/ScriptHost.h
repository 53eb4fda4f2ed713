#pragma once

#include "app/script/ScriptWatchdog.h"

#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

class ControlHost;
class QJSEngine;
class QTimer;
class ScriptBridge;

// Runs a JavaScript file against a hosted control the way a web page's
// script drives it: the control is the global `player`, with the
// properties and methods of its dispatch interface under the names (and
// letter case) of its type information and `player.on(event, handler)` for
// its events; `print`, `setTimeout`, `clearTimeout` and `quit(code)` are
// globals. Everything goes through ControlHost, never the control's class.
//
// Arguments and values for the control are converted by
// ScriptValueConversion: one it refuses (a Symbol, a function, a value that
// holds itself, deep nesting) throws a TypeError into the script before the
// control is called.
//
// A run ends with quit's code, with 1 after an uncaught error (printed as
// "file:line: message", also from an event handler or a timeout) or when
// the script holds more memory than allowed, with 3 when the time is up, or
// with the status a stop request names; the last three also inside an
// endless loop of the script or a chain of promise jobs. Used on the GUI
// thread; the control must outlive the run. One run at a time. Its
// watchdog's thread touches only the engine's interruption, atomics and a
// descriptor.
//
// The memory allowance is the growth of the whole process's own resident
// memory while the script runs: the engine gives no account of its heap,
// and what the control keeps on the script's behalf counts too.
class ScriptHost : public QObject {
    Q_OBJECT

public:
    static constexpr int ExitError = 1;
    static constexpr int ExitTimeout = 3;
    static constexpr int DefaultTimeoutSeconds = 300;
    static constexpr int DefaultMemoryMegabytes = 512;
    // A stop request whose descriptor closed, as SIGTERM would end it.
    static constexpr int ExitStopped = 143;

    explicit ScriptHost(ControlHost& control, QObject* parent = nullptr);
    ~ScriptHost() override;

    // Where print() and the error messages go; standard output and
    // standard error unless set. The devices must be open and outlive the
    // runs.
    void setOutput(QIODevice* output) { m_output = output; }
    void setErrorOutput(QIODevice* output) { m_errorOutput = output; }

    // What the script may add to the process's memory; 0 for no limit.
    void setMemoryLimit(int megabytes) { m_memoryMegabytes = megabytes; }
    // A descriptor that becomes readable when the run must stop: one byte,
    // the exit status to end with, quietly; or the end of the stream,
    // ExitStopped. -1 for none. It must stay open during the runs.
    void setStopDescriptor(int descriptor) { m_stopDescriptor = descriptor; }

    // Runs the script and the event loop until quit(), an uncaught error,
    // the timeout, the memory limit or a stop request, and returns the exit
    // status. A file that cannot be read is an error too.
    int run(const QString& file, int timeoutSeconds = DefaultTimeoutSeconds);

signals:
    // Just before the script's first line runs.
    void started();
    // As soon as the run's status is settled, before the run has wound
    // down (which a flood of pending promise jobs can make slow).
    void finished(int status);

private:
    friend class ScriptBridge;

    struct Timeout {
        QTimer* timer = nullptr;
        QJSValue function;
        QJSValueList arguments;
    };

    bool install();
    void onControlEvent(const QString& name, const QVariantList& args);
    // Calls a script function from the event loop; an error it throws ends
    // the run.
    void callBack(const QJSValue& function, const QJSValueList& args);
    void reportError(const QJSValue& error, const QStringList& stackTrace);
    int lineOf(const QJSValue& error, const QStringList& stackTrace) const;
    void writeLine(QIODevice* device, const QString& line);
    // An error line, with control characters escaped (console::printable).
    void writeError(const QString& line);
    void finish(int status);
    void tripped(int run, ScriptWatchdog::Reason reason, int stopStatus);
    void startWatchdog();
    void onTripWake();
    void cleanUp();

    // The bridge's work, on behalf of the script.
    QVariant get(int id, const QString& name);
    void put(int id, const QString& name, const QJSValue& value);
    QVariant call(int id, const QString& name, const QJSValue& args);
    void on(const QString& event, const QJSValue& handler);
    int setTimeout(const QJSValue& function, double ms, const QJSValue& args);
    void clearTimeout(int id);

    ControlHost& m_control;
    QFile m_standardOutput;
    QFile m_standardError;
    QIODevice* m_output = nullptr;
    QIODevice* m_errorOutput = nullptr;

    std::unique_ptr<QJSEngine> m_engine;
    std::unique_ptr<ScriptBridge> m_bridge;
    QEventLoop m_loop;
    QString m_file;
    QUrl m_scriptUrl;
    int m_timeoutSeconds = 0;
    int m_memoryMegabytes = DefaultMemoryMegabytes;
    int m_stopDescriptor = -1;
    int m_status = -1; // set once the run has ended
    int m_run = 0;
    QHash<QString, QList<QJSValue>> m_handlers; // by the event's own name
    QHash<int, Timeout> m_timeouts;
    int m_nextTimeout = 1;
    QMetaObject::Connection m_events;

    // The watchdog interrupts the engine from its own thread; the error
    // that interruption raises must then be told from the script's own.
    ScriptWatchdog m_watchdog;
    std::atomic<bool> m_tripped { false };
    std::atomic<ScriptWatchdog::Reason> m_tripReason { ScriptWatchdog::Reason::TimeUp };
    std::atomic<int> m_tripStatus { 0 };
    std::atomic<int> m_tripRun { 0 };
    int m_tripWake = -1; // an eventfd the watchdog signals; read on this thread
};
