#pragma once

// The export signatures are part of the host kit; their header is the one
// hosts include.
#include "sonatrix/Exports.h"
