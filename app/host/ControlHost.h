#pragma once

#include "control/com/Com.h"
#include "control/com/Exports.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

// Loads a control library, creates one control from it and talks to that
// control as a host does: through its dispatch interface, its type
// information and its events, never through its C++ class.
//
// Owns the library handle and every reference it took on the control.
// Release goes in the order the library needs: the event connection, then
// the control (whose last reference deletes the widget, wherever the host
// placed it), then the library handle. Used on the GUI thread, which is the
// control's thread.
class ControlHost : public QObject {
    Q_OBJECT

public:
    // What a property access or call gave back. For a call, arguments holds
    // the arguments afterwards: by-reference parameters carry what the
    // control wrote into them.
    struct Result {
        HRESULT hr = S_OK;
        QVariant value;
        QVariantList arguments;

        bool ok() const { return SUCCEEDED(hr); }
    };

    explicit ControlHost(QObject* parent = nullptr);
    ~ControlHost() override;

    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    // Opens the library (a path, or a bare name for the loader's search)
    // and finds its class-object and unload exports. False, with
    // errorString(), when the library is missing, not loadable or lacks one
    // of the two; an earlier library is unloaded first.
    bool load(const QString& libraryPath);
    // Creates the control of classId from the loaded library and connects
    // to its events. False, with errorString() naming the result code, when
    // the class is not served or the control lacks an interface a host
    // needs; an earlier control is released first.
    bool create(const Guid& classId);
    // Safe to call at any time, also from inside an event of the control.
    void releaseControl();
    // Releases the control, then drops the library.
    void unload();

    bool isLoaded() const { return m_library != nullptr; }
    bool hasControl() const { return m_dispatch != nullptr; }
    QString libraryPath() const { return m_libraryPath; }
    // Why the last load, create or library call failed.
    QString errorString() const { return m_error; }

    // Members by name in any letter case, as the dispatch interface
    // resolves them; DISP_E_UNKNOWNNAME for a name it does not know and
    // E_UNEXPECTED without a control.
    Result get(const QString& property);
    Result put(const QString& property, const QVariant& value);
    Result call(const QString& method, const QVariantList& args = {});
    Result invoke(DISPID member, WORD flags, const QVariantList& args);
    // DISPID_UNKNOWN for an unknown name or without a control.
    DISPID memberId(const QString& name) const;
    // Another interface of the control, with a reference of the caller's:
    // it keeps the control alive past releaseControl(), and must be
    // released before unload() drops the library. E_UNEXPECTED, with null,
    // without a control.
    HRESULT queryInterface(const Guid& iid, void** object) const;

    // The control's type information, copied when it was created.
    QString className() const { return m_className; }
    const QList<MemberDescription>& members() const { return m_members; }
    // Empty for an identifier that is not one of the control's events.
    QString eventName(DISPID event) const { return m_eventNames.value(event); }

    // The control's widget, for the host to place in a window; null without
    // a control. The control keeps owning it: do not delete it.
    QWidget* widget() const { return m_widget.data(); }

    // The library's answer (S_OK or S_FALSE); E_UNEXPECTED with nothing
    // loaded.
    HRESULT canUnloadNow() const;
    // The library's registration and interface-definition exports.
    // E_NOTIMPL when the library lacks one, E_UNEXPECTED with nothing
    // loaded; errorString() says why whenever the result is a failure.
    HRESULT registerServer();
    HRESULT unregisterServer();
    HRESULT dumpIdl(const QString& outputFile);
    // libsonatrix's own: lets its controls keep cache copies in directory.
    HRESULT allowCacheDirectory(const QString& directory);

signals:
    // Each event of the control, by the name its type information gives
    // it, with its arguments. Delivered from the event loop after the call
    // that raised it has returned, in the order raised.
    void controlEvent(const QString& name, const QVariantList& args);

private:
    class Sink;
    friend class Sink;

    template <class Entry, class... Args>
    HRESULT callExport(const char* name, Args&&... args);
    bool fail(const QString& message);
    void deliver(DISPID event, const QVariantList& args);

    void* m_library = nullptr;
    QString m_libraryPath;
    QString m_error;
    ax::exports::DllGetClassObject m_getClassObject = nullptr;
    ax::exports::DllCanUnloadNow m_canUnloadNow = nullptr;

    IDispatch* m_dispatch = nullptr;
    IEventSource* m_events = nullptr;
    Sink* m_sink = nullptr;
    DWORD m_cookie = 0;
    QPointer<QWidget> m_widget;
    QString m_className;
    QList<MemberDescription> m_members;
    QHash<DISPID, QString> m_eventNames;
};
