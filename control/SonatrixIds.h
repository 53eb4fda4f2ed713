#pragma once

// The control's identity is part of the host kit; its header is the one
// hosts include.
#include "sonatrix/SonatrixIds.h"
