/*
 * Creates instances of one class for a host. CreateInstance looks the class up in the type
 * library, has the factory make the Qt object and wraps it in a ServerObject, which answers for
 * the requested interface. ModuleLock hears of each class object's birth and death and of the
 * locks a host sets through LockServer.
 */
#include "control/com/ClassFactory.h"

#include "control/com/ModuleLock.h"
#include "control/com/QAxFactory.h"
#include "control/com/ServerObject.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

namespace ax {

ClassFactory::ClassFactory(QAxFactory& factory, const QString& className)
    : m_factory(factory)
    , m_className(className)
{
    ModuleLock::objectCreated();
}

ClassFactory::~ClassFactory()
{
    ModuleLock::objectDestroyed();
}

HRESULT ClassFactory::QueryInterface(const Guid& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory)
        return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

// The count starts at zero, so a new object needs an AddRef, directly or through QueryInterface,
// before any Release; otherwise the unsigned count would wrap.
ULONG ClassFactory::AddRef()
{
    return ++m_references;
}

ULONG ClassFactory::Release()
{
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, const Guid& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    const CoClass* coClass = m_factory.typeLibrary().coClass(m_className);
    if (!coClass)
        return CLASS_E_CLASSNOTAVAILABLE;
    // Creating a widget anywhere else aborts the process.
    if (coClass->metaObject->inherits(&QWidget::staticMetaObject)) {
        const QCoreApplication* application = QCoreApplication::instance();
        // The cast gives null both for a missing application and for a plain QCoreApplication,
        // which cannot carry widgets.
        if (!qobject_cast<const QApplication*>(application))
            return E_UNEXPECTED;
        if (application->thread() != QThread::currentThread())
            return RPC_E_WRONG_THREAD;
    }
    QObject* created = m_factory.createObject(m_className);
    if (!created)
        return E_FAIL;
    auto* server = new ServerObject(created, *coClass);
    // A reference of this method's own spans QueryInterface, so the Release below does not take
    // the host's.
    server->AddRef();
    const HRESULT hr = server->QueryInterface(iid, object);
    server->Release();
    return hr;
}

HRESULT ClassFactory::LockServer(BOOL lock)
{
    if (lock) {
        ModuleLock::lock();
        return S_OK;
    }
    return ModuleLock::unlock() ? S_OK : E_UNEXPECTED;
}

} // namespace ax
