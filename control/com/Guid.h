#pragma once

// Guid is part of the host kit; its header is the one hosts include.
#include "sonatrix/Guid.h"
