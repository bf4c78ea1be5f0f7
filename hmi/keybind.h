// Key bindings: the configured virtual-key codes of the hardware keys.
#pragma once

#include <cstdint>

// Index of a virtual-key code in the 63-entry key code table, -1 when absent.
int32_t FindKeyCodeIndex(int32_t keyCode);
