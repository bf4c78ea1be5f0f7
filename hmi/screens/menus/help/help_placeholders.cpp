/*
 * Answers each query with 0 or null and leaves the output pointers unwritten.
 */
#include "hmi/screens/menus/help/help_placeholders.h"

int32_t HelpDemoRouteRowPlaceholder(int32_t, int32_t, RoutePoint*, RoutePoint*) {
    return 0;
}
int32_t HelpRotationPlacePlaceholder(int32_t, int32_t*, int32_t*, int16_t*) {
    return 0;
}
const char16_t* GetMapInfoTextPlaceholder(int32_t) {
    return nullptr;
}
