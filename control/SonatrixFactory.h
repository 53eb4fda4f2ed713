#pragma once

#include "control/Sonatrix.h"
#include "control/SonatrixIds.h"
#include "control/com/QAxFactory.h"

// The library's one factory, serving the class "sonatrix". A static of
// the library: it outlives every control created through it.
QAxDefaultFactory<sonatrix>& sonatrixFactory();
