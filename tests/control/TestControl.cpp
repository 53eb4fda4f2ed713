/*
 * Gives the test widget an aggregate that answers one further COM interface, and builds the one
 * factory the type library tests query. Each createAggregate() call makes a new aggregate, and the
 * static counter rises and falls with their lifetimes.
 */
#include "tests/control/TestControl.h"

namespace {

// Safe for untrusted callers and data on every interface, as controls
// meant for scripting declare themselves.
class SafetyAggregate : public QAxAggregated, public IObjectSafety {
public:
    SafetyAggregate() { ++TestControl::aggregatesAlive; }
    ~SafetyAggregate() override { --TestControl::aggregatesAlive; }

    // Answers for the aggregate's own interface alone, while QueryInterface below hands the
    // question to the controlling unknown, so that a client sees one object identity.
    HRESULT queryInterface(const Guid& iid, void** iface) override
    {
        *iface = nullptr;
        if (iid != IID_IObjectSafety)
            return E_NOINTERFACE;
        *iface = static_cast<IObjectSafety*>(this);
        // Forwarded as well, so the reference handed out is counted on the controlling unknown.
        AddRef();
        return S_OK;
    }

    HRESULT QueryInterface(const Guid& iid, void** object) override
    {
        return controllingUnknown()->QueryInterface(iid, object);
    }
    ULONG AddRef() override { return controllingUnknown()->AddRef(); }
    ULONG Release() override { return controllingUnknown()->Release(); }

    HRESULT GetInterfaceSafetyOptions(const Guid&, DWORD* supported, DWORD* enabled) override
    {
        *supported = *enabled = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
        return S_OK;
    }
    HRESULT SetInterfaceSafetyOptions(const Guid&, DWORD, DWORD) override { return S_OK; }
};

} // namespace

int TestControl::aggregatesAlive = 0;

TestControl::TestControl(QWidget* parent)
    : QWidget(parent)
{
}

TestControl::~TestControl() = default;

QAxAggregated* TestControl::createAggregate()
{
    return new SafetyAggregate;
}

QAxDefaultFactory<TestControl>& testFactory()
{
    // Built on the first call; later calls return the same object.
    static QAxDefaultFactory<TestControl> factory(QStringLiteral("TestControl"), testClassId, testInterfaceId,
                                                  testEventsId, testLibraryId, testAppId);
    return factory;
}
