#pragma once

#include "control/com/Com.h"

#include <QMetaType>
#include <QVariant>

namespace ax {

// A host's argument as the Qt type a property or parameter takes. Numbers,
// truth values and their text convert among each other when nothing is
// lost beyond rounding; an enumeration or flag set takes its integer value,
// a cursor its shape. S_OK, or the host's answer: DISP_E_OVERFLOW for a
// number outside the target's range, DISP_E_TYPEMISMATCH for a value that
// does not convert at all.
HRESULT convertArgument(const QVariant& value, QMetaType target, QVariant* converted);

// A Qt value as the host receives it: enumerations and flag sets as int,
// a cursor as its shape, anything else as it is.
QVariant convertResult(const QVariant& value);

} // namespace ax
