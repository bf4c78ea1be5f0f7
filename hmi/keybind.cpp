#include "hmi/keybind.h"

#include "app/config.h"

// The table is the configuration's last 63 entries; unused entries hold -1.
int32_t FindKeyCodeIndex(int32_t keyCode) {
    for (int32_t i = 0; i < CONFIG_KEY_CODE_COUNT; ++i)
        if (g_NaviConfig.KeyCodes[i] != -1 && g_NaviConfig.KeyCodes[i] == keyCode) return i;
    return -1;
}
