#ifndef SONATRIX_SONATRIX_H
#define SONATRIX_SONATRIX_H

/*
 * The control from C, and from any language that calls C functions through
 * a foreign-function interface (Python's ctypes, for one). Header only: a
 * host opens libsonatrix.so.2 with dlopen() and looks the entries below up
 * with dlsym() by the names given here. It links nothing of the library and
 * needs no Qt of its own; the library brings the Qt it runs on.
 *
 * These are the objects of the C++ interfaces in sonatrix/Com.h, seen from
 * C. The class factory, IUnknown and the safety interface take only C
 * types, so they are called through their tables of functions, the
 * interface pointer itself as the first argument:
 *
 *     factory->vtbl->CreateInstance(factory, NULL, &iid, &object);
 *
 * The control's members and events carry Qt values in C++; a C host reaches
 * them through SonatrixInvoke(), SonatrixAdvise() and SonatrixUnadvise(),
 * which take and give SonatrixVariant values instead.
 *
 * The steps of a host:
 *   1. SonatrixCreateApplication(): the control is a widget and needs a Qt
 *      application on the host's thread (without a display, and with
 *      QT_QPA_PLATFORM unset, the application draws offscreen).
 *   2. SonatrixGetClassObject(&classId, &iidClassFactory, &factory), then
 *      CreateInstance(factory, NULL, &iidDispatch, &control) and
 *      Release(factory).
 *   3. SonatrixAdvise(control, callback, context, &cookie).
 *   4. SonatrixInvoke(control, "add", SONATRIX_DISPATCH_METHOD, ...) and so
 *      on; set properties with SONATRIX_DISPATCH_PROPERTYPUT.
 *   5. SonatrixRunEvents(timeout) while the recording downloads and plays;
 *      the callback hears the events and may end the wait with
 *      SonatrixQuitEvents().
 *   6. SonatrixUnadvise(control, cookie), Release(control),
 *      SonatrixDestroyApplication().
 *
 * Threads: every call, and every callback, is on the thread that created
 * the application; results of calls made elsewhere are
 * SONATRIX_RPC_E_WRONG_THREAD.
 *
 * Stable across versions (see "Embedding the control" in the README): the
 * identifiers, the layouts, the order of the functions in each table, the
 * export names and their signatures. New ones may be added; these change
 * never.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- results --------------------------------------------------------- */

/* Negative for a failure. */
typedef int32_t SonatrixResult;

#define SONATRIX_SUCCEEDED(hr) ((SonatrixResult)(hr) >= 0)
#define SONATRIX_FAILED(hr) ((SonatrixResult)(hr) < 0)

#define SONATRIX_S_OK ((SonatrixResult)0)
#define SONATRIX_S_FALSE ((SonatrixResult)1)
#define SONATRIX_E_NOTIMPL ((SonatrixResult)0x80004001)
#define SONATRIX_E_NOINTERFACE ((SonatrixResult)0x80004002)
#define SONATRIX_E_POINTER ((SonatrixResult)0x80004003)
#define SONATRIX_E_FAIL ((SonatrixResult)0x80004005)
#define SONATRIX_E_UNEXPECTED ((SonatrixResult)0x8000FFFF)
#define SONATRIX_E_INVALIDARG ((SonatrixResult)0x80070057)
#define SONATRIX_DISP_E_MEMBERNOTFOUND ((SonatrixResult)0x80020003)
#define SONATRIX_DISP_E_TYPEMISMATCH ((SonatrixResult)0x80020005)
#define SONATRIX_DISP_E_UNKNOWNNAME ((SonatrixResult)0x80020006)
#define SONATRIX_DISP_E_OVERFLOW ((SonatrixResult)0x8002000A)
#define SONATRIX_DISP_E_BADPARAMCOUNT ((SonatrixResult)0x8002000E)
#define SONATRIX_CLASS_E_NOAGGREGATION ((SonatrixResult)0x80040110)
#define SONATRIX_CLASS_E_CLASSNOTAVAILABLE ((SonatrixResult)0x80040111)
#define SONATRIX_CONNECT_E_NOCONNECTION ((SonatrixResult)0x80040200)
#define SONATRIX_CONNECT_E_CANNOTCONNECT ((SonatrixResult)0x80040202)
#define SONATRIX_SELFREG_E_TYPELIB ((SonatrixResult)0x80040200)
#define SONATRIX_SELFREG_E_CLASS ((SonatrixResult)0x80040201)
#define SONATRIX_RPC_E_WRONG_THREAD ((SonatrixResult)0x8001010E)

/* ---- identifiers ----------------------------------------------------- */

typedef struct SonatrixGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} SonatrixGuid;

/* Initialisers: const SonatrixGuid classId = SONATRIX_CLASS_ID; */
#define SONATRIX_CLASS_ID { 0xE6960A60u, 0x477A, 0x43FA, { 0x8F, 0x19, 0xE6, 0xF4, 0x63, 0xCB, 0x6D, 0x11 } }
#define SONATRIX_INTERFACE_ID { 0x43C048D2u, 0x54FC, 0x4379, { 0xA9, 0x8E, 0xCC, 0xE0, 0xE7, 0x18, 0x97, 0xE3 } }
#define SONATRIX_EVENTS_ID { 0xAF77B33Eu, 0xECA8, 0x46E8, { 0x98, 0x7B, 0x99, 0x64, 0x29, 0xEF, 0x90, 0x1B } }
#define SONATRIX_TYPE_LIBRARY_ID { 0x8CA24A9Au, 0x34C7, 0x4191, { 0x80, 0x2C, 0x73, 0xCF, 0xBF, 0xF4, 0x0F, 0x69 } }
#define SONATRIX_APP_ID { 0x96A5F1EFu, 0xC374, 0x4F78, { 0x9C, 0xF5, 0x31, 0xAF, 0x4A, 0x37, 0x14, 0xF0 } }

#define SONATRIX_IID_IUNKNOWN { 0x00000000u, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } }
#define SONATRIX_IID_ICLASSFACTORY { 0x00000001u, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } }
#define SONATRIX_IID_IOBJECTSAFETY { 0xCB5BDC81u, 0x93C1, 0x11CF, { 0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64 } }
#define SONATRIX_IID_IDISPATCH { 0x494AE508u, 0xEE7E, 0x441B, { 0xBC, 0x34, 0x65, 0x73, 0x9F, 0x31, 0x0E, 0xB5 } }

/* ---- interfaces ------------------------------------------------------ */

/*
 * Every interface pointer handed out carries one reference, which its
 * holder gives back with Release(). The control itself is held as a
 * SonatrixUnknown: its table goes on past Release() with entries in Qt
 * types, which a C host leaves alone and reaches through SonatrixInvoke().
 */
typedef struct SonatrixUnknown SonatrixUnknown;
typedef struct SonatrixUnknownVtbl {
    SonatrixResult (*QueryInterface)(SonatrixUnknown* self, const SonatrixGuid* iid, void** object);
    uint32_t (*AddRef)(SonatrixUnknown* self);
    uint32_t (*Release)(SonatrixUnknown* self);
} SonatrixUnknownVtbl;
struct SonatrixUnknown {
    const SonatrixUnknownVtbl* vtbl;
};

typedef struct SonatrixClassFactory SonatrixClassFactory;
typedef struct SonatrixClassFactoryVtbl {
    SonatrixResult (*QueryInterface)(SonatrixClassFactory* self, const SonatrixGuid* iid, void** object);
    uint32_t (*AddRef)(SonatrixClassFactory* self);
    uint32_t (*Release)(SonatrixClassFactory* self);
    /* outer must be NULL (SONATRIX_CLASS_E_NOAGGREGATION otherwise).
     * SONATRIX_E_UNEXPECTED without a Qt application. */
    SonatrixResult (*CreateInstance)(SonatrixClassFactory* self, SonatrixUnknown* outer, const SonatrixGuid* iid,
                                     void** object);
    /* Nonzero keeps the library loaded, zero drops one such lock. */
    SonatrixResult (*LockServer)(SonatrixClassFactory* self, int32_t lock);
} SonatrixClassFactoryVtbl;
struct SonatrixClassFactory {
    const SonatrixClassFactoryVtbl* vtbl;
};

#define SONATRIX_INTERFACESAFE_FOR_UNTRUSTED_CALLER 0x1u
#define SONATRIX_INTERFACESAFE_FOR_UNTRUSTED_DATA 0x2u

typedef struct SonatrixObjectSafety SonatrixObjectSafety;
typedef struct SonatrixObjectSafetyVtbl {
    SonatrixResult (*QueryInterface)(SonatrixObjectSafety* self, const SonatrixGuid* iid, void** object);
    uint32_t (*AddRef)(SonatrixObjectSafety* self);
    uint32_t (*Release)(SonatrixObjectSafety* self);
    SonatrixResult (*GetInterfaceSafetyOptions)(SonatrixObjectSafety* self, const SonatrixGuid* iid,
                                                uint32_t* supported, uint32_t* enabled);
    SonatrixResult (*SetInterfaceSafetyOptions)(SonatrixObjectSafety* self, const SonatrixGuid* iid, uint32_t mask,
                                                uint32_t enabled);
} SonatrixObjectSafetyVtbl;
struct SonatrixObjectSafety {
    const SonatrixObjectSafetyVtbl* vtbl;
};

/* ---- values ---------------------------------------------------------- */

enum {
    SONATRIX_VT_EMPTY = 0,
    SONATRIX_VT_BOOL = 1,   /* intValue, 0 or 1 */
    SONATRIX_VT_INT = 2,    /* intValue */
    SONATRIX_VT_DOUBLE = 3, /* doubleValue */
    SONATRIX_VT_STRING = 4  /* text: UTF-8, NUL-terminated */
};

/*
 * An argument, a result or an event argument. An argument is converted to
 * the type of its parameter as the dispatch interface converts (numbers,
 * truth values and their texts among each other when nothing is lost).
 * A value of a type the C view has no form for (the QRect, QSize and QPoint
 * records) arrives as SONATRIX_VT_EMPTY.
 *
 * Who owns text: the host, in its arguments; the library, in a result (valid
 * until the next SonatrixInvoke() on the thread) and in an event's
 * arguments (valid during the callback). Copy a text to keep it.
 */
typedef struct SonatrixVariant {
    int32_t type;
    int32_t intValue;
    double doubleValue;
    const char* text;
} SonatrixVariant;

/* Invoke flags. */
#define SONATRIX_DISPATCH_METHOD ((uint16_t)0x1)
#define SONATRIX_DISPATCH_PROPERTYGET ((uint16_t)0x2)
#define SONATRIX_DISPATCH_PROPERTYPUT ((uint16_t)0x4)

/*
 * One event of the control: its identifier and name (as the type
 * information gives them) and its arguments in order. The callback may call
 * into the library, SonatrixUnadvise() and Release() on the control
 * included.
 */
typedef void (*SonatrixEventCallback)(void* context, int32_t event, const char* name, const SonatrixVariant* args,
                                      int32_t count);

/* ---- exports --------------------------------------------------------- */

/* The entries of every control library whose types are C types already.
 * (DllGetClassObject takes C++ references: a C host asks
 * SonatrixGetClassObject instead.) */

/* SONATRIX_S_OK when no object or lock of the library is alive,
 * SONATRIX_S_FALSE otherwise. */
typedef SonatrixResult (*SonatrixDllCanUnloadNowFn)(void);
/* Record or remove the control in the user's registry file. */
typedef SonatrixResult (*SonatrixDllRegisterServerFn)(void);
typedef SonatrixResult (*SonatrixDllUnregisterServerFn)(void);

#define SONATRIX_DLL_CAN_UNLOAD_NOW "DllCanUnloadNow"
#define SONATRIX_DLL_REGISTER_SERVER "DllRegisterServer"
#define SONATRIX_DLL_UNREGISTER_SERVER "DllUnregisterServer"

/* libsonatrix's own, in C types. Paths are in the file system's encoding,
 * names and texts in UTF-8. */

/* The class object for classId as the interface iid; ask for
 * SONATRIX_IID_ICLASSFACTORY. SONATRIX_CLASS_E_CLASSNOTAVAILABLE for a
 * class the library does not serve, SONATRIX_E_POINTER for a NULL. */
typedef SonatrixResult (*SonatrixGetClassObjectFn)(const SonatrixGuid* classId, const SonatrixGuid* iid,
                                                   void** object);
/* major, minor, patch, build: 2, 1, 2, 0 for 2.1.2.0. */
typedef SonatrixResult (*SonatrixGetVersionFn)(uint16_t version[4]);
/* Writes the interface definition of the control (what `sonatrix idl`
 * prints) to outputFile. */
typedef SonatrixResult (*SonatrixDumpIDLFn)(const char* outputFile);
/* Lets the controls keep cache copies in directory and below it;
 * SONATRIX_E_INVALIDARG for an empty or relative path. */
typedef SonatrixResult (*SonatrixAllowCacheDirectoryFn)(const char* directory);

/* Creates the Qt application on the calling thread: SONATRIX_S_OK. When
 * the process has one already: SONATRIX_S_FALSE, and that one is used (it
 * must be a widget application of the library's Qt, on this thread). */
typedef SonatrixResult (*SonatrixCreateApplicationFn)(void);
/* Runs the application's event loop, where downloads, playback and events
 * happen, until SonatrixQuitEvents() or for timeoutMs at most:
 * SONATRIX_S_OK when quit, SONATRIX_S_FALSE when the time ran out.
 * A quit asked for while no loop runs (from an event that arrived inside a
 * call) ends the next one at once. */
typedef SonatrixResult (*SonatrixRunEventsFn)(int32_t timeoutMs);
typedef SonatrixResult (*SonatrixQuitEventsFn)(void);
/* Deletes the application SonatrixCreateApplication() made;
 * SONATRIX_S_FALSE when it made none, SONATRIX_E_UNEXPECTED while an
 * object of the library is alive or the event loop runs. */
typedef SonatrixResult (*SonatrixDestroyApplicationFn)(void);

/* Accesses the member of the control called member (any letter case): a
 * method call with SONATRIX_DISPATCH_METHOD and count arguments, a property
 * read with SONATRIX_DISPATCH_PROPERTYGET, a property write with
 * SONATRIX_DISPATCH_PROPERTYPUT and one argument. result may be NULL;
 * otherwise it is overwritten (SONATRIX_VT_EMPTY when the member gives
 * nothing or the call fails). After a call, each argument that was not a
 * text holds its parameter's value (what a by-reference parameter such as
 * those of selection(from, to) was given), in that value's type.
 * SONATRIX_DISP_E_UNKNOWNNAME for a name the control does not know,
 * SONATRIX_DISP_E_TYPEMISMATCH for an argument that does not convert,
 * SONATRIX_DISP_E_OVERFLOW for a number its parameter cannot hold (also a
 * time in seconds too long for the control to count in milliseconds),
 * SONATRIX_DISP_E_BADPARAMCOUNT for the wrong number of them,
 * SONATRIX_DISP_E_MEMBERNOTFOUND for a write to a read-only property,
 * SONATRIX_E_INVALIDARG for a value of no known type or a text of NULL. */
typedef SonatrixResult (*SonatrixInvokeFn)(SonatrixUnknown* object, const char* member, uint16_t flags,
                                           SonatrixVariant* args, int32_t count, SonatrixVariant* result);
/* Calls callback(context, ...) for each event of the control from now on,
 * until SonatrixUnadvise(object, *cookie). */
typedef SonatrixResult (*SonatrixAdviseFn)(SonatrixUnknown* object, SonatrixEventCallback callback, void* context,
                                           uint32_t* cookie);
/* SONATRIX_CONNECT_E_NOCONNECTION for a cookie that is not advised. */
typedef SonatrixResult (*SonatrixUnadviseFn)(SonatrixUnknown* object, uint32_t cookie);

#define SONATRIX_GET_CLASS_OBJECT "SonatrixGetClassObject"
#define SONATRIX_GET_VERSION "SonatrixGetVersion"
#define SONATRIX_DUMP_IDL "SonatrixDumpIDL"
#define SONATRIX_ALLOW_CACHE_DIRECTORY "SonatrixAllowCacheDirectory"
#define SONATRIX_CREATE_APPLICATION "SonatrixCreateApplication"
#define SONATRIX_RUN_EVENTS "SonatrixRunEvents"
#define SONATRIX_QUIT_EVENTS "SonatrixQuitEvents"
#define SONATRIX_DESTROY_APPLICATION "SonatrixDestroyApplication"
#define SONATRIX_INVOKE "SonatrixInvoke"
#define SONATRIX_ADVISE "SonatrixAdvise"
#define SONATRIX_UNADVISE "SonatrixUnadvise"

#ifdef __cplusplus
}
#endif

#endif /* SONATRIX_SONATRIX_H */
