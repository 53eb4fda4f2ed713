#pragma once

#include "control/com/Com.h"

#include <QString>

// A result code as people read it in a message: its name when it is one
// the component layer uses, and always its value in hex, as in
// "DISP_E_UNKNOWNNAME (0x80020006)" or "0x80041234".
QString resultText(HRESULT hr);
