// Screen manager: which screen is current. The full manager (screen table, switching,
// redraw and presentation) is built on top of this.
#pragma once

#include <cstdint>

int32_t GetCurrentScreen();
void SetCurrentScreen(int32_t id);
