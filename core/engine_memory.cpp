/*
 * Shared block pointers start null and the route capacity zero.
 */
#include "core/engine_memory.h"

void* g_RoutePlanRecord = nullptr;
void* g_PictureJpegData = nullptr;
MultiRouteSet* g_MultiRouteSet = nullptr;
int32_t g_RoutePlanCapacity = 0;
