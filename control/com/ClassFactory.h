#pragma once

#include "control/com/Com.h"

#include <QString>

#include <atomic>

class QAxFactory;

namespace ax {

// The class object a host gets for one class identifier: creates instances
// of that class of the factory, each wrapped in a ServerObject. Counts as a
// live object of the library while referenced. Used on the GUI thread.
class ClassFactory final : public IClassFactory {
public:
    ClassFactory(QAxFactory& factory, const QString& className);

    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    HRESULT QueryInterface(const Guid& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // No outer object may aggregate an instance (CLASS_E_NOAGGREGATION).
    // A widget class needs a QApplication and its thread.
    HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** object) override;
    HRESULT LockServer(BOOL lock) override;

private:
    ~ClassFactory();

    std::atomic<ULONG> m_references { 0 };
    QAxFactory& m_factory;
    QString m_className;
};

} // namespace ax
