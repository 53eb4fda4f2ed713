// A library that looks like a control library but serves no class object.

#include "control/com/Com.h"

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return S_OK;
}
