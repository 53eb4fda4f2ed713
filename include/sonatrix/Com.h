#pragma once

// The component vocabulary shared by the library and the hosts that load it:
// result codes, the reference-counted interface base and the interfaces the
// control's object answers. Interfaces are abstract classes without data, so
// a host holding one has nothing but a table of virtual functions, which is
// what crosses the library boundary.
//
// Every interface pointer handed out carries a reference that its holder
// releases with Release(). Calls are made on the thread that owns the object
// (the GUI thread for a control).

#include "sonatrix/Guid.h"

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <cstdint>

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BOOL = std::int32_t;
using DISPID = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003);
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFF);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006);
inline constexpr HRESULT DISP_E_OVERFLOW = HRESULT(0x8002000A);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = HRESULT(0x8002000E);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = HRESULT(0x80040200);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = HRESULT(0x80040202);
inline constexpr HRESULT SELFREG_E_TYPELIB = HRESULT(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = HRESULT(0x80040201);
inline constexpr HRESULT RPC_E_WRONG_THREAD = HRESULT(0x8001010E);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Invoke flags.
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

inline constexpr DISPID DISPID_UNKNOWN = -1;

inline constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_CALLER = 0x1;
inline constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_DATA = 0x2;

inline constexpr Guid IID_IUnknown { 0x00000000, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };
inline constexpr Guid IID_IClassFactory { 0x00000001, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };
inline constexpr Guid IID_IObjectSafety { 0xCB5BDC81, 0x93C1, 0x11CF, { 0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64 } };
// Our dispatch and event interfaces pass QVariant values, so they have
// identifiers of their own.
inline constexpr Guid IID_IDispatch { 0x494AE508, 0xEE7E, 0x441B, { 0xBC, 0x34, 0x65, 0x73, 0x9F, 0x31, 0x0E, 0xB5 } };
inline constexpr Guid IID_IEventSource { 0x5A8FCBF7, 0x648F, 0x4F4E, { 0xAF, 0xCE, 0x3A, 0xB9, 0x91, 0xA3, 0x60, 0x23 } };
inline constexpr Guid IID_IEventSink { 0xC873C229, 0x6634, 0x48E9, { 0x84, 0xF0, 0x41, 0x09, 0xE0, 0xFD, 0x89, 0xBB } };
inline constexpr Guid IID_IProvideClassInfo { 0x8D8A545D, 0x7DF8, 0x4771, { 0x98, 0xFE, 0xE2, 0xBF, 0x55, 0x30, 0x93, 0x91 } };
inline constexpr Guid IID_IProvideWidget { 0x1E562303, 0xEF58, 0x479C, { 0xB7, 0x30, 0x2A, 0xDF, 0x35, 0x5C, 0x1D, 0x29 } };

class QWidget;

// Lifetime is by reference count alone, never by delete through an
// interface pointer.
class IUnknown {
public:
    virtual HRESULT QueryInterface(const Guid& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** object) = 0;
    // Keeps the library loaded while true, whether or not objects are alive.
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

class IObjectSafety : public IUnknown {
public:
    virtual HRESULT GetInterfaceSafetyOptions(const Guid& iid, DWORD* supported, DWORD* enabled) = 0;
    virtual HRESULT SetInterfaceSafetyOptions(const Guid& iid, DWORD mask, DWORD enabled) = 0;

protected:
    ~IObjectSafety() = default;
};

// Late-bound access to an object's properties and methods by identifier.
// The object's class interface identifier answers with this interface too.
class IDispatch : public IUnknown {
public:
    // names[0] is a member (any letter case); further names are parameters
    // of that member. ids receives one identifier per name, DISPID_UNKNOWN
    // for each name not found.
    virtual HRESULT GetIDsOfNames(const QStringList& names, DISPID* ids) = 0;
    // Arguments in call order. For a by-reference parameter the value after
    // the call is written back into args. result may be null.
    virtual HRESULT Invoke(DISPID member, WORD flags, QVariantList& args, QVariant* result) = 0;

protected:
    ~IDispatch() = default;
};

// Implemented by the host: receives each event of the object it advised.
// The object's events interface identifier names this interface too.
class IEventSink : public IUnknown {
public:
    virtual HRESULT Invoke(DISPID event, const QVariantList& args) = 0;

protected:
    ~IEventSink() = default;
};

// The object's single connection point for its events interface. Events
// arrive synchronously, on the object's thread, while the object emits them.
class IEventSource : public IUnknown {
public:
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;

protected:
    ~IEventSource() = default;
};

// One member of an object's dispatch or events interface as its type
// information lists it. A plain value: a host copies it out and keeps it
// beyond the object and the library.
struct MemberDescription {
    enum Kind { Property, Method, Event };

    Kind kind = Method;
    DISPID id = DISPID_UNKNOWN;
    // With the letter case of the type information.
    QString name;
    // A property's type or a method's return type, as the library writes it.
    QString type;
    bool readOnly = false;
    QStringList parameters;
    // The parameters past this many are optional.
    int requiredParameters = 0;
};

// The type information of the object's class, for hosts that script it by
// name or name the events they hear.
class IProvideClassInfo : public IUnknown {
public:
    // The class name, then its properties, methods and events in the order
    // of the type information.
    virtual HRESULT GetClassInfo(QString* className, QList<MemberDescription>* members) = 0;

protected:
    ~IProvideClassInfo() = default;
};

// Answered by a control that is a widget, for a host in the same process
// that places it in a window of its own. The object keeps owning the
// widget: the host may reparent it but not delete it, and the object's last
// release deletes it wherever it sits.
class IProvideWidget : public IUnknown {
public:
    // E_UNEXPECTED, with null, once the widget is gone.
    virtual HRESULT GetWidget(QWidget** widget) = 0;

protected:
    ~IProvideWidget() = default;
};
