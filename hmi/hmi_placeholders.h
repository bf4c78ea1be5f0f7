// Placeholders for what the screen manager and the resource readers need of modules that are
// not built yet, under the names those modules will have. Each does the least its caller needs,
// and none reports work it did not do. A module's lines go away when the module lands.
#pragma once

#include <cstdint>

#include "hmi/controls.h"

struct InputEvent;
struct NavContext;
struct SearchResultRecord;
