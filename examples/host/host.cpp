// An example host of the sonatrix control: what a Qt program does to embed
// it.
//
//   1. open libsonatrix.so and find its class-object export;
//   2. create the control through its class factory, as IDispatch;
//   3. learn the event names from its type information, advise a sink;
//   4. place the control's widget in a window of its own;
//   5. set properties and call methods by name through dispatch;
//   6. run the event loop while the recording downloads and plays;
//   7. unadvise, hand the widget back, release the control.
//
//   sonatrix-host-example [--seconds N] [--timeout SECONDS] RECORDING
//
// Prints each event on a line of its own as it arrives ("status ...",
// "downloading URL complete 0", "playTime 0:00:02.000 0:00:24.549", that
// one once a second), and ends once the recording has downloaded and played
// N seconds (3 by default) or to its end. Exit status: 0 done, 1 failed,
// 2 usage error, 3 when the time (60 s by default) ran out.
//
// SONATRIX_LIBRARY names another control library than the one the example
// was built against. Without a display or sound:
//   QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy sonatrix-host-example call.ogg

#include "EventSink.h"

#include <sonatrix/Com.h>
#include <sonatrix/Exports.h>
#include <sonatrix/SonatrixIds.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

#include <dlfcn.h>

namespace {

enum Exit { Done = 0, Failed = 1, UsageError = 2, TimedOut = 3 };

struct Options {
    QString recording;
    int seconds = 3;
    int timeoutSeconds = 60;
};

void print(const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

int fail(const QString& message)
{
    std::fprintf(stderr, "sonatrix-host-example: %s\n", message.toUtf8().constData());
    return Failed;
}

QString hex(HRESULT hr)
{
    return QStringLiteral("0x%1").arg(quint32(hr), 8, 16, QLatin1Char('0'));
}

// A member of the control by name, in any letter case, through its
// dispatch interface.
HRESULT invoke(IDispatch* control, const QString& name, WORD flags, QVariantList args = {},
               QVariant* result = nullptr)
{
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = control->GetIDsOfNames({ name }, &id);
    if (FAILED(hr))
        return hr;
    return control->Invoke(id, flags, args, result);
}

// Steps 1 and 2. The library stays mapped after dlclose (RTLD_NODELETE):
// Qt keeps pointers to the meta-objects and types of a library it has seen.
IDispatch* createControl(void** library, QString* error)
{
    const QByteArray path = qEnvironmentVariableIsSet("SONATRIX_LIBRARY") ? qgetenv("SONATRIX_LIBRARY")
                                                                         : QByteArray(SONATRIX_LIBRARY_PATH);
    *library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!*library) {
        *error = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    const auto getClassObject
        = reinterpret_cast<ax::exports::DllGetClassObject>(dlsym(*library, ax::exports::getClassObjectName));
    if (!getClassObject) {
        *error = QStringLiteral("%1 does not export %2").arg(QString::fromLocal8Bit(path), ax::exports::getClassObjectName);
        return nullptr;
    }
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(sonatrixClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) {
        *error = QStringLiteral("no class object for sonatrix: %1").arg(hex(hr));
        return nullptr;
    }
    IDispatch* control = nullptr;
    hr = factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&control));
    factory->Release();
    if (FAILED(hr)) {
        *error = QStringLiteral("cannot create the control: %1").arg(hex(hr));
        return nullptr;
    }
    return control;
}

QHash<DISPID, QString> eventNames(IDispatch* control)
{
    QHash<DISPID, QString> names;
    IProvideClassInfo* info = nullptr;
    if (FAILED(control->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&info))))
        return names;
    QString className;
    QList<MemberDescription> members;
    if (SUCCEEDED(info->GetClassInfo(&className, &members))) {
        for (const MemberDescription& m : std::as_const(members)) {
            if (m.kind == MemberDescription::Event)
                names.insert(m.id, m.name);
        }
    }
    info->Release();
    return names;
}

QString joined(const QString& name, const QVariantList& args)
{
    QStringList words { name };
    for (const QVariant& a : args)
        words.append(a.toString());
    return words.join(u' ');
}

// Steps 3 to 7, once the control exists.
int play(IDispatch* control, const Options& options)
{
    bool downloaded = false;
    bool played = false;
    QString shownSecond;
    // The timers below end with this call.
    QObject timers;
    auto finish = [](int code) { QCoreApplication::exit(code); };

    auto* sink = new EventSink(eventNames(control), [&](const QString& name, const QVariantList& args) {
        if (name == u"playTime") {
            played = true;
            // Twenty times a second while playing: print it once a second.
            const QString second = args.value(0).toString().section(u'.', 0, 0);
            if (second != shownSecond) {
                shownSecond = second;
                print(joined(name, args));
            }
            QVariant position;
            if (downloaded && SUCCEEDED(invoke(control, QStringLiteral("position"), DISPATCH_PROPERTYGET, {}, &position))
                && position.toInt() >= options.seconds * 1000)
                finish(Done);
            return;
        }
        print(joined(name, args));
        if (name == u"downloading" && args.value(1).toString() == u"complete") {
            downloaded = true;
            // Playback starts as soon as the transfer ends, if there is
            // anything to play.
            QTimer::singleShot(5000, &timers, [&played, finish] {
                if (!played) {
                    fail(QStringLiteral("the recording did not play"));
                    finish(Failed);
                }
            });
        } else if (name == u"paused" && downloaded) {
            finish(Done); // played to its end
        }
    });

    IEventSource* events = nullptr;
    DWORD cookie = 0;
    HRESULT hr = control->QueryInterface(IID_IEventSource, reinterpret_cast<void**>(&events));
    if (SUCCEEDED(hr))
        hr = events->Advise(sink, &cookie);
    if (FAILED(hr)) {
        if (events)
            events->Release();
        sink->Release();
        return fail(QStringLiteral("cannot hear the control's events: %1").arg(hex(hr)));
    }

    // In the same process the control is a widget the host places; it
    // keeps owning it.
    QWidget window;
    window.setWindowTitle(QStringLiteral("sonatrix example host"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(options.recording));
    QWidget* widget = nullptr;
    IProvideWidget* provider = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IProvideWidget, reinterpret_cast<void**>(&provider)))) {
        if (SUCCEEDED(provider->GetWidget(&widget)))
            layout->addWidget(widget, 1);
        provider->Release();
    }
    window.resize(900, 300);
    window.show();

    // Start playing after two seconds of audio, keep no cache copy.
    hr = invoke(control, QStringLiteral("minlength"), DISPATCH_PROPERTYPUT, { 2 });
    if (SUCCEEDED(hr))
        hr = invoke(control, QStringLiteral("useCache"), DISPATCH_PROPERTYPUT, { false });
    if (SUCCEEDED(hr))
        hr = invoke(control, QStringLiteral("wavformColor"), DISPATCH_PROPERTYPUT, { QStringLiteral("#2a7ab0") });
    if (SUCCEEDED(hr))
        hr = invoke(control, QStringLiteral("add"), DISPATCH_METHOD, { options.recording });
    if (SUCCEEDED(hr))
        hr = invoke(control, QStringLiteral("play"), DISPATCH_METHOD);

    int status = Failed;
    if (FAILED(hr)) {
        fail(QStringLiteral("the control refused a call: %1").arg(hex(hr)));
    } else {
        QTimer::singleShot(options.timeoutSeconds * 1000, &timers, [] {
            fail(QStringLiteral("time ran out"));
            QCoreApplication::exit(TimedOut);
        });
        status = QCoreApplication::exec();
    }

    sink->detach();
    events->Unadvise(cookie);
    events->Release();
    sink->Release();
    // The window must not delete the control's widget: the control's last
    // release does that.
    if (widget) {
        widget->hide();
        widget->setParent(nullptr);
    }
    return status;
}

bool parse(const QStringList& arguments, Options* options, QString* error)
{
    QCommandLineParser parser;
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("Seconds to play."),
                                     QStringLiteral("N"), QString::number(options->seconds));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QStringLiteral("Seconds before giving up."),
                                     QStringLiteral("SECONDS"), QString::number(options->timeoutSeconds));
    parser.addOptions({ seconds, timeout });
    parser.addPositionalArgument(QStringLiteral("recording"), QStringLiteral("A file or URL."));
    bool okSeconds = false;
    bool okTimeout = false;
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    options->seconds = parser.value(seconds).toInt(&okSeconds);
    options->timeoutSeconds = parser.value(timeout).toInt(&okTimeout);
    if (!okSeconds || !okTimeout || options->seconds < 0 || options->timeoutSeconds <= 0) {
        *error = QStringLiteral("--seconds and --timeout take whole seconds");
        return false;
    }
    if (parser.positionalArguments().size() != 1) {
        *error = QStringLiteral("one RECORDING, a file or a URL");
        return false;
    }
    const QString recording = parser.positionalArguments().first();
    // A local file as a file URL, so that "#" or "?" in its name stay part
    // of the name.
    options->recording = QFileInfo::exists(recording) ? QUrl::fromLocalFile(QFileInfo(recording).absoluteFilePath()).toString()
                                                      : recording;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Options options;
    QString error;
    if (!parse(QCoreApplication::arguments(), &options, &error)) {
        std::fprintf(stderr, "sonatrix-host-example: %s\nusage: sonatrix-host-example [--seconds N] [--timeout SECONDS] RECORDING\n",
                     error.toUtf8().constData());
        return UsageError;
    }

    void* library = nullptr;
    IDispatch* control = createControl(&library, &error);
    int status = Failed;
    if (control) {
        status = play(control, options);
        control->Release();
    } else {
        fail(error);
    }
    if (library)
        dlclose(library);
    return status;
}
