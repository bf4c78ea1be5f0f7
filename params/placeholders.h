// Stand-ins for parameter files not built yet. Each does the least its caller needs and never
// claims a save or load it did not do; each goes away when its file lands.
#pragma once

#include <cstdint>

constexpr int32_t PARAMS_NOT_BUILT = -3; // the file's format is not built yet: nothing written
