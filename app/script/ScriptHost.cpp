/*
 * Runs a script file in a fresh JavaScript engine against a hosted control and boils every way it
 * can end down to one exit status. run() builds the engine and its bridge, and install() evaluates
 * the prelude, whose functions come back through the bridge to get(), put(), call(), on() and the
 * timeout methods. The script is then evaluated and, unless that settled the run, the event loop
 * hands control events and due timeouts to callBack(). Script errors pass through reportError()
 * and watchdog trips through tripped(); both meet in finish(), where the first status stored in
 * m_status wins and later ones are ignored.
 */
#include "app/script/ScriptHost.h"

#include "app/console/Console.h"
#include "app/host/ControlHost.h"
#include "app/host/ResultText.h"
#include "app/script/ScriptBridge.h"
#include "app/script/ScriptValueConversion.h"

#include <QFileInfo>
#include <QJSEngine>
#include <QJSManagedValue>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Builds the script's globals over the bridge. `player` is a proxy so that
// a name in the wrong letter case fails loudly instead of reading undefined
// or adding a property the control never sees.
constexpr char preludeSource[] = R"js((function (native, members) {
    var target = {};
    var spelled = Object.create(null);
    members.forEach(function (m) {
        spelled[m.name.toLowerCase()] = m.name;
        if (m.kind === "property") {
            Object.defineProperty(target, m.name, {
                enumerable: true,
                get: function () { return native.get(m.id, m.name); },
                set: m.readOnly
                    ? function () { throw new TypeError("player." + m.name + " is read-only"); }
                    : function (value) { native.put(m.id, m.name, value); }
            });
        } else {
            target[m.name] = function () {
                return native.call(m.id, m.name, Array.prototype.slice.call(arguments));
            };
        }
    });
    target.on = function (event, handler) { native.on(String(event), handler); };
    spelled.on = "on";
    function unknown(name) {
        var near = spelled[name.toLowerCase()];
        return new TypeError("player has no member '" + name + "'"
                             + (near !== undefined ? "; it is spelled '" + near + "'" : ""));
    }
    var player = new Proxy(target, {
        get: function (t, name, receiver) {
            if (typeof name === "string" && !(name in t)) {
                var near = spelled[name.toLowerCase()];
                // The engine loses an error thrown while it looks up a
                // function to call, so a misspelt method fails when called.
                if (typeof t[near] === "function")
                    return function () { throw unknown(name); };
                if (near !== undefined)
                    throw unknown(name);
            }
            return Reflect.get(t, name, receiver);
        },
        set: function (t, name, value, receiver) {
            if (typeof name === "string" && !(name in t))
                throw unknown(name);
            return Reflect.set(t, name, value, receiver);
        }
    });
    var print = function () {
        native.print(Array.prototype.map.call(arguments, String).join(" "));
    };
    return {
        player: player,
        print: print,
        console: { log: print },
        setTimeout: function (fn, ms) {
            return native.setTimeout(fn, ms === undefined ? 0 : Number(ms), Array.prototype.slice.call(arguments, 2));
        },
        clearTimeout: function (id) { native.clearTimeout(Number(id) | 0); },
        quit: function (code) {
            var n = code === undefined ? 0 : Number(code);
            // An exit status is a byte: anything else would wrap, -1 and
            // 256 into statuses the script did not ask for (256 into success).
            if (!(n >= 0 && n <= 255 && n === Math.floor(n)))
                throw new RangeError("quit: the exit code " + String(code) + " is not a whole number from 0 to 255");
            native.quit(n);
        }
    };
}))js";

// install() copies exactly these names from the object the prelude returns to the global object. A
// new global has to be added in both places: one listed only here would be defined as undefined,
// one returned only by the prelude would stay invisible to the script.
constexpr const char* globalNames[] = { "player", "print", "console", "setTimeout", "clearTimeout", "quit" };

// The engine's collector marks through a stack of fixed size and aborts the
// whole process when a deep enough structure (a long chain of promises, say)
// overruns it. Its need grows with the heap, at roughly a hundredth of it:
// sized at a sixteenth of the allowance, the allowance runs out first. The
// engine reads the size when it is made; a size the user set stays.
void sizeMarkStack(int memoryMegabytes)
{
    // Static, so the environment is looked at once, before the qputenv below has ever run. Asked
    // again on a second run, it would take this function's own value for the user's and ignore a
    // changed memory limit.
    static const bool userSet = qEnvironmentVariableIsSet("QV4_GC_MAX_STACK_SIZE");
    if (userSet || memoryMegabytes <= 0)
        return;
    constexpr qint64 smallest = qint64(4) << 20;
    constexpr qint64 largest = qint64(256) << 20;
    // An allowance of 512 MB gives 32 MB. One of 32 MB would give 2 MB and is raised to 4 MB; one
    // of 8192 MB would give 512 MB and is held at 256 MB. The allowance is widened to 64 bits
    // before the shift, as 2048 MB in bytes already overflows an int.
    const qint64 bytes = std::clamp((qint64(memoryMegabytes) << 20) / 16, smallest, largest);
    qputenv("QV4_GC_MAX_STACK_SIZE", QByteArray::number(bytes));
}

} // namespace

ScriptHost::ScriptHost(ControlHost& control, QObject* parent)
    : QObject(parent)
    , m_control(control)
{
    m_standardOutput.open(stdout, QIODevice::WriteOnly);
    m_standardError.open(stderr, QIODevice::WriteOnly);
    m_output = &m_standardOutput;
    m_errorOutput = &m_standardError;
    // Non-blocking, so that neither the watchdog's write nor the read in onTripWake() can stall
    // its thread. The notifier turns the watchdog's signal into a call on the thread that owns
    // this object.
    m_tripWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_tripWake >= 0) {
        auto* notifier = new QSocketNotifier(m_tripWake, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &ScriptHost::onTripWake);
    }
}

ScriptHost::~ScriptHost()
{
    // The watchdog's callback holds a bare pointer to the engine and writes to m_tripWake, so it
    // is stopped before either of them goes.
    m_watchdog.stop();
    cleanUp();
    if (m_tripWake >= 0)
        ::close(m_tripWake);
}

// Settles m_status exactly once per run that gets as far as starting. The early returns for an
// unreadable file, a missing control or a failed install() give ExitError directly: neither
// started() nor finished() is emitted for them.
int ScriptHost::run(const QString& file, int timeoutSeconds)
{
    // A new number for each run lets tripped() recognise and drop a trip that belongs to an
    // earlier one.
    ++m_run;
    m_file = file;
    m_status = -1;
    m_tripped = false;
    m_timeoutSeconds = timeoutSeconds;

    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        writeError(QStringLiteral("%1: cannot read the script: %2").arg(file, source.errorString()));
        return ExitError;
    }
    const QString code = QString::fromUtf8(source.readAll());
    if (!m_control.hasControl()) {
        writeError(QStringLiteral("%1: there is no control to script").arg(file));
        return ExitError;
    }

    // Made absolute so that lineOf() can match the URLs in stack frames against m_scriptUrl even
    // when the file was named by a relative path.
    const QString path = QFileInfo(file).absoluteFilePath();
    m_scriptUrl = QUrl::fromLocalFile(path);
    sizeMarkStack(m_memoryMegabytes);
    m_engine = std::make_unique<QJSEngine>();
    m_bridge = std::make_unique<ScriptBridge>(*this);
    if (!install()) {
        cleanUp();
        return ExitError;
    }
    // Connected only once the globals stand, since onControlEvent() needs the engine. cleanUp()
    // disconnects first, before it drops the handlers and the engine.
    m_events = connect(&m_control, &ControlHost::controlEvent, this, &ScriptHost::onControlEvent);

    // Already watching when the first statement runs: an endless loop at the top level of the
    // script never reaches the event loop, so nothing on this thread could end it.
    startWatchdog();
    emit started();
    QStringList stackTrace;
    const QJSValue result = m_engine->evaluate(code, path, 1, &stackTrace);
    // The stack trace is filled only when the script threw. Testing the result instead would
    // mistake a script whose last expression merely evaluates to an Error object for a failed one.
    if (m_status < 0 && !stackTrace.isEmpty())
        reportError(result, stackTrace);
    // If the top level called quit() or failed, the status is set and the loop must not be
    // entered: a quit() sent to an event loop before exec() has no effect on it, and the run would
    // hang.
    if (m_status < 0)
        m_loop.exec();
    m_watchdog.stop();
    cleanUp();
    return m_status;
}

// The prelude evaluates to a function, which is then called with the bridge and an array
// describing the control's properties and methods. Events are left out of that array, because
// scripts reach them through player.on() and not as members.
bool ScriptHost::install()
{
    const QJSValue prelude = m_engine->evaluate(QString::fromUtf8(preludeSource), QStringLiteral("sonatrix:prelude"));
    QJSValue members = m_engine->newArray();
    quint32 count = 0;
    for (const MemberDescription& m : m_control.members()) {
        if (m.kind == MemberDescription::Event)
            continue;
        QJSValue d = m_engine->newObject();
        d.setProperty(QStringLiteral("kind"),
                      m.kind == MemberDescription::Property ? QStringLiteral("property") : QStringLiteral("method"));
        d.setProperty(QStringLiteral("id"), m.id);
        d.setProperty(QStringLiteral("name"), m.name);
        d.setProperty(QStringLiteral("readOnly"), m.readOnly);
        members.setProperty(count++, d);
    }
    // m_bridge owns the bridge. Left to the engine's default for objects without a parent, the
    // collector could delete it as well.
    QJSEngine::setObjectOwnership(m_bridge.get(), QJSEngine::CppOwnership);
    const QJSValue globals = prelude.call({ m_engine->newQObject(m_bridge.get()), members });
    // If the prelude itself failed to evaluate, calling it yields merely undefined, so its own
    // error is checked and reported first.
    if (prelude.isError() || globals.isError()) {
        writeError(QStringLiteral("%1: cannot set up the script's globals: %2")
                                     .arg(m_file, (prelude.isError() ? prelude : globals).toString()));
        return false;
    }
    QJSValue global = m_engine->globalObject();
    for (const char* name : globalNames)
        global.setProperty(QLatin1String(name), globals.property(QLatin1String(name)));
    return true;
}

void ScriptHost::onControlEvent(const QString& name, const QVariantList& args)
{
    if (m_status >= 0)
        return;
    // A handler may add handlers; those hear the next event.
    const QList<QJSValue> handlers = m_handlers.value(name);
    if (handlers.isEmpty())
        return;
    QJSValueList values;
    values.reserve(args.size());
    for (const QVariant& arg : args)
        values.append(m_engine->toScriptValue(arg));
    // Once a handler ends the run, callBack() returns at once for those that remain, so they are
    // skipped.
    for (const QJSValue& handler : handlers)
        callBack(handler, values);
}

void ScriptHost::callBack(const QJSValue& function, const QJSValueList& args)
{
    if (m_status >= 0)
        return;
    // A managed call leaves a thrown value in the engine, where it can be
    // told apart from a returned one.
    QJSManagedValue(function, m_engine.get()).call(args);
    if (m_engine->hasError())
        reportError(m_engine->catchError(), {});
}

// Turns an uncaught error into one printed line and ExitError. An error that arrives after the
// status is set is dropped, which is how the interruption raised by quit() stays silent.
void ScriptHost::reportError(const QJSValue& error, const QStringList& stackTrace)
{
    if (m_status >= 0)
        return;
    // The engine was interrupted by the watchdog: its reason is the one to
    // give, not the interruption.
    if (m_tripped) {
        tripped(m_run, m_tripReason, m_tripStatus);
        return;
    }
    const QString message
        = error.isError() ? error.toString() : QStringLiteral("uncaught exception: %1").arg(error.toString());
    const int line = lineOf(error, stackTrace);
    writeError(line > 0 ? QStringLiteral("%1:%2: %3").arg(m_file, QString::number(line), message)
                                      : QStringLiteral("%1: %2").arg(m_file, message));
    finish(ExitError);
}

// The innermost frame in the script itself: an error raised on behalf of
// `player` comes from the prelude, but the line a user wants is theirs.
int ScriptHost::lineOf(const QJSValue& error, const QStringList& stackTrace) const
{
    // Evaluation frames read "function:line:column:url".
    for (const QString& frame : stackTrace) {
        const QStringList parts = frame.split(QLatin1Char(':'));
        if (parts.size() >= 4 && QUrl(parts.mid(3).join(QLatin1Char(':'))) == m_scriptUrl)
            return parts[1].toInt();
    }
    // An error object's stack reads "function@url:line" per frame.
    if (error.isError()) {
        const QStringList frames = error.property(QStringLiteral("stack")).toString().split(QLatin1Char('\n'));
        for (const QString& frame : frames) {
            const qsizetype at = frame.indexOf(QLatin1Char('@'));
            const qsizetype colon = frame.lastIndexOf(QLatin1Char(':'));
            if (at >= 0 && colon > at && QUrl(frame.mid(at + 1, colon - at - 1)) == m_scriptUrl)
                return frame.mid(colon + 1).toInt();
        }
        if (QUrl(error.property(QStringLiteral("fileName")).toString()) == m_scriptUrl)
            return error.property(QStringLiteral("lineNumber")).toInt();
    }
    return 0;
}

void ScriptHost::writeLine(QIODevice* device, const QString& line)
{
    if (!device)
        return;
    // Flushed after each line, so that output appears at once and in order with other writers, and
    // is not lost in QFile's buffer if the process is killed.
    device->write((line + QLatin1Char('\n')).toUtf8());
    if (auto* file = qobject_cast<QFileDevice*>(device))
        file->flush();
}

void ScriptHost::writeError(const QString& line)
{
    writeLine(m_errorOutput, console::printable(line));
}

void ScriptHost::finish(int status)
{
    if (m_status >= 0)
        return;
    // Set before the interruption, because the error that interruption raises lands in callBack()
    // or reportError(), and both must already find the run ended.
    m_status = status;
    // Ends the script at once, also when it is still running the statement
    // that called quit().
    if (m_engine)
        m_engine->setInterrupted(true);
    m_loop.quit();
    emit finished(status);
}

// Reached from onTripWake() when the event loop is idle, or from reportError() when the
// interruption cut running script short. Whichever comes first settles the run; the other finds
// m_status set and returns.
void ScriptHost::tripped(int run, ScriptWatchdog::Reason reason, int stopStatus)
{
    if (run != m_run || m_status >= 0)
        return;
    switch (reason) {
    case ScriptWatchdog::Reason::TimeUp:
        writeError(QStringLiteral("%1: timed out after %2 s").arg(m_file, QString::number(m_timeoutSeconds)));
        finish(ExitTimeout);
        break;
    case ScriptWatchdog::Reason::OutOfMemory:
        writeError(QStringLiteral("%1: the script ran out of memory (%2 MB)").arg(m_file, QString::number(m_memoryMegabytes)));
        finish(ExitError);
        break;
    case ScriptWatchdog::Reason::StopRequested:
        finish(stopStatus >= 0 ? stopStatus : ExitStopped);
        break;
    }
}

void ScriptHost::startWatchdog()
{
    ScriptWatchdog::Limits limits;
    limits.time = std::chrono::seconds(std::max(m_timeoutSeconds, 0));
    // Negative settings count as 0. The widening comes before the shift: 512 MB becomes 536870912
    // bytes, and larger limits do not overflow.
    limits.memoryBytes = qint64(std::max(m_memoryMegabytes, 0)) << 20;
    limits.stopDescriptor = m_stopDescriptor;
    QJSEngine* engine = m_engine.get();
    const int run = m_run;
    // Interrupting ends a busy loop at its next step and makes every job
    // still queued (timeouts, promise reactions) fail at once, so that the
    // event loop comes round to the descriptor written below. A descriptor
    // rather than an event posted from the watchdog's thread: all it hands
    // over is then these atomics.
    m_watchdog.start(limits, [this, engine, run](ScriptWatchdog::Reason reason, int stopStatus) {
        m_tripReason = reason;
        m_tripStatus = stopStatus;
        m_tripRun = run;
        // Stored after the reason, status and run, so whoever reads true here also reads matching
        // values for those. It comes before the interruption, so that reportError() can tell the
        // resulting error from one of the script's own.
        m_tripped = true;
        engine->setInterrupted(true);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_tripWake, &one, sizeof one);
    });
}

void ScriptHost::onTripWake()
{
    uint64_t count = 0;
    // Reading resets the eventfd's counter; left unread, the notifier would fire again and again.
    // A signal may also be left over from an earlier run whose trip reportError() dealt with;
    // run() has cleared m_tripped by then, so it is ignored.
    [[maybe_unused]] const ssize_t n = ::read(m_tripWake, &count, sizeof count);
    if (m_tripped)
        tripped(m_tripRun, m_tripReason, m_tripStatus);
}

void ScriptHost::cleanUp()
{
    disconnect(m_events);
    for (const Timeout& t : std::as_const(m_timeouts))
        delete t.timer;
    // Script values go before their engine.
    m_timeouts.clear();
    m_handlers.clear();
    m_engine.reset();
    m_bridge.reset();
}

// throwError() only marks the error in the engine; the script sees it thrown when this call
// returns, and the value returned alongside does not matter.
QVariant ScriptHost::get(int id, const QString& name)
{
    const ControlHost::Result r = m_control.invoke(id, DISPATCH_PROPERTYGET, {});
    if (!r.ok())
        m_engine->throwError(QStringLiteral("player.%1: %2").arg(name, resultText(r.hr)));
    return r.value;
}

void ScriptHost::put(int id, const QString& name, const QJSValue& value)
{
    ScriptValueConversion conversion(*m_engine);
    const std::optional<QVariant> converted = conversion.convert(value);
    if (!converted) {
        if (!conversion.reason().isEmpty())
            m_engine->throwError(QJSValue::TypeError,
                                 QStringLiteral("player.%1: the value %2").arg(name, conversion.reason()));
        return;
    }
    // Reached only with a converted value, so a refused one never touches the control.
    const ControlHost::Result r = m_control.invoke(id, DISPATCH_PROPERTYPUT, { *converted });
    if (!r.ok())
        m_engine->throwError(QStringLiteral("player.%1: %2").arg(name, resultText(r.hr)));
}

// Converts every argument before invoking, so a refusal of the third leaves the control uncalled.
// Messages count arguments from 1.
QVariant ScriptHost::call(int id, const QString& name, const QJSValue& args)
{
    QVariantList values;
    const int count = args.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < count; ++i) {
        ScriptValueConversion conversion(*m_engine);
        const std::optional<QVariant> converted = conversion.convert(args.property(quint32(i)));
        if (!converted) {
            if (!conversion.reason().isEmpty())
                m_engine->throwError(QJSValue::TypeError, QStringLiteral("player.%1: argument %2 %3")
                                                              .arg(name, QString::number(i + 1), conversion.reason()));
            return {};
        }
        values.append(*converted);
    }
    const ControlHost::Result r = m_control.invoke(id, DISPATCH_METHOD, values);
    if (!r.ok())
        m_engine->throwError(QStringLiteral("player.%1: %2").arg(name, resultText(r.hr)));
    return r.value;
}

void ScriptHost::on(const QString& event, const QJSValue& handler)
{
    QString name;
    for (const MemberDescription& m : m_control.members()) {
        // The event is found in any letter case but stored under the control's own spelling, the
        // key onControlEvent() looks up.
        if (m.kind == MemberDescription::Event && m.name.compare(event, Qt::CaseInsensitive) == 0) {
            name = m.name;
            break;
        }
    }
    if (name.isEmpty()) {
        m_engine->throwError(QJSValue::TypeError, QStringLiteral("player.on: the control has no event '%1'").arg(event));
        return;
    }
    if (!handler.isCallable()) {
        m_engine->throwError(QJSValue::TypeError,
                             QStringLiteral("player.on: the handler for '%1' is not a function").arg(name));
        return;
    }
    // Handlers are called in the order they were added, and one added twice is called twice.
    m_handlers[name].append(handler);
}

int ScriptHost::setTimeout(const QJSValue& function, double ms, const QJSValue& args)
{
    if (!function.isCallable()) {
        m_engine->throwError(QJSValue::TypeError, QStringLiteral("setTimeout: the first argument is not a function"));
        return 0;
    }
    // Timers fire in the order they are due; a precise timer keeps one due
    // a little later from overtaking one due earlier.
    const int delay = ms > 0 ? int(std::min(ms, double(std::numeric_limits<int>::max()))) : 0;
    Timeout t;
    t.function = function;
    const int length = args.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < length; ++i)
        t.arguments.append(args.property(quint32(i)));
    t.timer = new QTimer(this);
    t.timer->setSingleShot(true);
    t.timer->setTimerType(Qt::PreciseTimer);
    // Ids start at 1 and carry on across runs, so 0, returned after an error, never names a
    // timeout.
    const int id = m_nextTimeout++;
    connect(t.timer, &QTimer::timeout, this, [this, id] {
        // Taken out before the call, so that a function clearing its own id finds nothing. The
        // local copy keeps the function and its arguments alive meanwhile. There is no entry if
        // clearTimeout() came first and the timer fired before its deferred deletion.
        const Timeout due = m_timeouts.take(id);
        if (!due.timer)
            return;
        // Deferred, since this runs inside the timer's own signal.
        due.timer->deleteLater();
        callBack(due.function, due.arguments);
    });
    m_timeouts.insert(id, t);
    t.timer->start(delay);
    return id;
}

void ScriptHost::clearTimeout(int id)
{
    // An id that is unknown or has already fired yields an empty Timeout with a null timer, and
    // nothing happens.
    const Timeout t = m_timeouts.take(id);
    if (t.timer)
        t.timer->deleteLater();
}
