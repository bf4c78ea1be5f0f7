// Placeholders for what the screen manager and the resource readers need of modules that are
// not built yet, under the names those modules will have. Each does the least its caller needs,
// and none reports work it did not do. A module's lines go away when the module lands.
#pragma once

#include <cstdint>

#include "hmi/controls.h"

struct InputEvent;
struct NavContext;
struct SearchResultRecord;

// Menus, help and overlays: the help resource is not read yet, so there is none and loading
// it fails (non-zero).
int32_t HelpResourceExists();
int32_t LoadHelpResource();
const uint8_t* GetHelpPicture(uint32_t item, uint16_t* width, uint16_t* height,
                              uint32_t* packedSize);
