/*
 * Loads a control library, creates one control from it and carries calls and events between the
 * two sides. load() has to succeed before create(), and each begins by dropping what an earlier
 * run of it set up. For a call, the control turns the member's name into an id and invoke() passes
 * that id on. Events travel the other way, from the control to the Sink and on to deliver(), which
 * turns the id back into a name and emits controlEvent(). The control may be released inside
 * either path, so the order of teardown and the references held matter.
 */
#include "app/host/ControlHost.h"

#include "app/host/ResultText.h"
#include "control/com/Exports.h"
#include "control/LibraryInfo.h"

#include <QFileInfo>
#include <QWidget>

#include <atomic>
#include <utility>

#include <dlfcn.h>

// The host's end of the event connection. Reference counted because the
// control holds it while advised and may still be inside an event when the
// host lets go; detach() cuts it off from the host first.
class ControlHost::Sink final : public IEventSink {
public:
    explicit Sink(ControlHost* host)
        : m_host(host)
    {
    }

    HRESULT QueryInterface(const Guid& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IEventSink)
            return E_NOINTERFACE;
        *object = static_cast<IEventSink*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    // The new count is copied out first, because m_references is gone after the delete.
    ULONG Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    // A detached sink still answers S_OK, so events raised during teardown are dropped without an
    // error for the control.
    HRESULT Invoke(DISPID event, const QVariantList& args) override
    {
        if (m_host)
            m_host->deliver(event, args);
        return S_OK;
    }

    void detach() { m_host = nullptr; }

private:
    // Private, so that a sink can go only through Release(); a plain delete in ControlHost would
    // not compile.
    ~Sink() = default;

    // The first reference belongs to ControlHost, which gives it up at the end of
    // releaseControl().
    std::atomic<ULONG> m_references { 1 };
    ControlHost* m_host;
};

ControlHost::ControlHost(QObject* parent)
    : QObject(parent)
{
}

ControlHost::~ControlHost()
{
    unload();
}

bool ControlHost::load(const QString& libraryPath)
{
    unload();
    m_error.clear();
    // A bare file name is left to the search dlopen() does, so a missing library is then noticed
    // only there.
    const bool searched = !libraryPath.contains(QLatin1Char('/'));
    if (!searched && !QFileInfo::exists(libraryPath))
        return fail(QStringLiteral("control library not found: %1").arg(libraryPath));

    // The library stays mapped after dlclose: Qt keeps pointers into a
    // library whose types and meta-objects it has seen (its meta-type
    // registry above all) for the rest of the process, and a control whose
    // last reference went inside an event is deleted from the event loop,
    // after the host has let go.
    dlerror();
    void* library = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        const char* why = dlerror();
        return fail(QStringLiteral("cannot load control library %1: %2")
                        .arg(libraryPath, why ? QString::fromLocal8Bit(why) : QStringLiteral("unknown error")));
    }
    m_library = library;
    m_libraryPath = libraryPath;
    m_getClassObject = reinterpret_cast<ax::exports::DllGetClassObject>(dlsym(library, ax::exports::getClassObjectName));
    m_canUnloadNow = reinterpret_cast<ax::exports::DllCanUnloadNow>(dlsym(library, ax::exports::canUnloadNowName));
    if (!m_getClassObject || !m_canUnloadNow) {
        // Chosen before unload() clears both pointers. If both exports are missing, the class
        // object's is the one named.
        const char* missing = m_getClassObject ? ax::exports::canUnloadNowName : ax::exports::getClassObjectName;
        unload();
        return fail(QStringLiteral("%1 does not export %2").arg(libraryPath, QLatin1String(missing)));
    }
    return true;
}

// Replaces the current control. A failure after the object exists goes through releaseControl(),
// so the host ends up with a connected control or with none.
bool ControlHost::create(const Guid& classId)
{
    releaseControl();
    m_error.clear();
    if (!m_library)
        return fail(QStringLiteral("no control library loaded"));

    const QString className = classId.toString();
    IClassFactory* factory = nullptr;
    HRESULT hr = m_getClassObject(classId, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    // A success code with a null pointer also counts as failure and is reported as E_POINTER, so
    // the message does not give a success as its reason.
    if (FAILED(hr) || !factory) {
        return fail(QStringLiteral("class %1 is not available from %2: %3")
                        .arg(className, m_libraryPath, resultText(FAILED(hr) ? hr : E_POINTER)));
    }
    hr = factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&m_dispatch));
    factory->Release();
    if (FAILED(hr) || !m_dispatch) {
        m_dispatch = nullptr;
        return fail(QStringLiteral("cannot create the control %1: %2")
                        .arg(className, resultText(FAILED(hr) ? hr : E_POINTER)));
    }

    IProvideClassInfo* info = nullptr;
    hr = m_dispatch->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&info));
    if (SUCCEEDED(hr) && info) {
        hr = info->GetClassInfo(&m_className, &m_members);
        info->Release();
    }
    if (FAILED(hr)) {
        releaseControl();
        return fail(QStringLiteral("the control %1 offers no type information: %2").arg(className, resultText(hr)));
    }
    // Filled before Advise(), because deliver() drops an event whose id has no name yet.
    for (const MemberDescription& m : std::as_const(m_members)) {
        if (m.kind == MemberDescription::Event)
            m_eventNames.insert(m.id, m.name);
    }

    hr = m_dispatch->QueryInterface(IID_IEventSource, reinterpret_cast<void**>(&m_events));
    if (SUCCEEDED(hr) && m_events) {
        // Kept in the member before Advise(), so that releaseControl() finds the sink and lets it
        // go if the connection fails. The cookie is then still 0 unless Advise() set it, and 0
        // skips Unadvise().
        m_sink = new Sink(this);
        hr = m_events->Advise(m_sink, &m_cookie);
    }
    if (FAILED(hr)) {
        releaseControl();
        return fail(QStringLiteral("cannot connect to the events of the control %1: %2")
                        .arg(className, resultText(hr)));
    }

    // A control that is not a widget has none to place; that is no error.
    IProvideWidget* provider = nullptr;
    if (SUCCEEDED(m_dispatch->QueryInterface(IID_IProvideWidget, reinterpret_cast<void**>(&provider))) && provider) {
        QWidget* widget = nullptr;
        if (SUCCEEDED(provider->GetWidget(&widget)))
            m_widget = widget;
        provider->Release();
    }
    return true;
}

// The sink is detached first, so nothing raised from then on reaches the host, and released last,
// so that it outlives Unadvise() and the control's release. A nested call finds the members empty
// and does nothing.
void ControlHost::releaseControl()
{
    // Everything is taken out of the members before the calls: a release
    // may run the control's destructor, which may emit into the host.
    IEventSource* events = std::exchange(m_events, nullptr);
    Sink* sink = std::exchange(m_sink, nullptr);
    IDispatch* dispatch = std::exchange(m_dispatch, nullptr);
    const DWORD cookie = std::exchange(m_cookie, 0);
    m_widget.clear();
    m_className.clear();
    m_members.clear();
    m_eventNames.clear();

    if (sink)
        sink->detach();
    if (events) {
        if (cookie)
            events->Unadvise(cookie);
        events->Release();
    }
    if (dispatch)
        dispatch->Release();
    if (sink)
        sink->Release();
}

void ControlHost::unload()
{
    // The control goes before the library handle, since releasing it runs code from the library.
    releaseControl();
    m_getClassObject = nullptr;
    m_canUnloadNow = nullptr;
    m_libraryPath.clear();
    if (void* library = std::exchange(m_library, nullptr))
        dlclose(library);
}

// A missing id has two causes, told apart by m_dispatch: E_UNEXPECTED without a control,
// DISP_E_UNKNOWNNAME with one. put() and call() answer in the same way.
ControlHost::Result ControlHost::get(const QString& property)
{
    const DISPID id = memberId(property);
    if (id == DISPID_UNKNOWN)
        return { m_dispatch ? DISP_E_UNKNOWNNAME : E_UNEXPECTED, {}, {} };
    return invoke(id, DISPATCH_PROPERTYGET, {});
}

ControlHost::Result ControlHost::put(const QString& property, const QVariant& value)
{
    const DISPID id = memberId(property);
    if (id == DISPID_UNKNOWN)
        return { m_dispatch ? DISP_E_UNKNOWNNAME : E_UNEXPECTED, {}, {} };
    return invoke(id, DISPATCH_PROPERTYPUT, { value });
}

ControlHost::Result ControlHost::call(const QString& method, const QVariantList& args)
{
    const DISPID id = memberId(method);
    if (id == DISPID_UNKNOWN)
        return { m_dispatch ? DISP_E_UNKNOWNNAME : E_UNEXPECTED, {}, args };
    return invoke(id, DISPATCH_METHOD, args);
}

// The control works on the copy in result.arguments, so what it writes there comes back to the
// caller while `args` stays as it was. ControlClient::selection() gets its bounds this way.
ControlHost::Result ControlHost::invoke(DISPID member, WORD flags, const QVariantList& args)
{
    Result result;
    result.arguments = args;
    if (!m_dispatch) {
        result.hr = E_UNEXPECTED;
        return result;
    }
    // The call may release the control (a host reacting to an event inside
    // it); the reference taken here keeps the object valid until it returns.
    IDispatch* dispatch = m_dispatch;
    dispatch->AddRef();
    result.hr = dispatch->Invoke(member, flags, result.arguments, &result.value);
    // Goes through the local pointer, because m_dispatch may be null or a different control by
    // now.
    dispatch->Release();
    return result;
}

// Folds every failure of the lookup into DISPID_UNKNOWN. The id is asked for anew on each call, so
// none is left over from an earlier control after create().
DISPID ControlHost::memberId(const QString& name) const
{
    if (!m_dispatch)
        return DISPID_UNKNOWN;
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(m_dispatch->GetIDsOfNames({ name }, &id)))
        return DISPID_UNKNOWN;
    return id;
}

// On success the caller owns a reference and must release it; that reference may outlast
// releaseControl().
HRESULT ControlHost::queryInterface(const Guid& iid, void** object) const
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!m_dispatch)
        return E_UNEXPECTED;
    return m_dispatch->QueryInterface(iid, object);
}

// Only passes on the library's answer; unload() does not consult it.
HRESULT ControlHost::canUnloadNow() const
{
    if (!m_canUnloadNow)
        return E_UNEXPECTED;
    return m_canUnloadNow();
}

HRESULT ControlHost::registerServer()
{
    return callExport<ax::exports::DllRegisterServer>(ax::exports::registerServerName);
}

HRESULT ControlHost::unregisterServer()
{
    return callExport<ax::exports::DllUnregisterServer>(ax::exports::unregisterServerName);
}

HRESULT ControlHost::dumpIdl(const QString& outputFile)
{
    return callExport<ax::exports::DumpIDL>(ax::exports::dumpIdlName, outputFile);
}

HRESULT ControlHost::allowCacheDirectory(const QString& directory)
{
    return callExport<libsonatrix::DllAllowCacheDirectory>(libsonatrix::allowCacheDirectoryName, directory);
}

// Looks the export up at each call, since load() insists on two exports only and others may be
// absent, which gives E_NOTIMPL. Entry must match the export's real signature, as dlsym() carries
// no type to check against. A failure leaves its text in m_error, and a success leaves m_error
// empty.
template <class Entry, class... Args>
HRESULT ControlHost::callExport(const char* name, Args&&... args)
{
    m_error.clear();
    if (!m_library) {
        fail(QStringLiteral("no control library loaded"));
        return E_UNEXPECTED;
    }
    auto entry = reinterpret_cast<Entry>(dlsym(m_library, name));
    if (!entry) {
        fail(QStringLiteral("%1 does not export %2").arg(m_libraryPath, QLatin1String(name)));
        return E_NOTIMPL;
    }
    const HRESULT hr = entry(std::forward<Args>(args)...);
    if (FAILED(hr))
        fail(QStringLiteral("%1 of %2 failed: %3").arg(QLatin1String(name), m_libraryPath, resultText(hr)));
    return hr;
}

bool ControlHost::fail(const QString& message)
{
    m_error = message;
    return false;
}

void ControlHost::deliver(DISPID event, const QVariantList& args)
{
    // A copy, so a slot may release the control, which clears m_eventNames, while the signal is
    // still being delivered.
    const QString name = m_eventNames.value(event);
    if (!name.isEmpty())
        emit controlEvent(name, args);
}
