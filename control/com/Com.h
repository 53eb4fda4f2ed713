#pragma once

// The component vocabulary is part of the host kit; its header is the one
// hosts include.
#include "sonatrix/Com.h"
