#include "hmi/screen_manager.h"

// The main map is current before the first switch.
static int32_t g_CurrentScreenId = 568;

int32_t GetCurrentScreen() { return g_CurrentScreenId; }

void SetCurrentScreen(int32_t id) { g_CurrentScreenId = id; }
