#include "app/config.h"

NaviConfig g_NaviConfig{};
