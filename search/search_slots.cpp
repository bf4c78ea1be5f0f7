/*
 * Gives the search slots initial functions that do nothing and return 0, so a call through a slot
 * nobody has filled yet reports an empty result.
 */
#include "search/search_slots.h"

namespace {
int32_t NoRoad(int32_t, int32_t, char16_t* name, int32_t chars) {
    if (name != nullptr && chars > 0) name[0] = 0;
    return 0;
}
int32_t NothingSaved(uint32_t) {
    return 0;
}
int32_t NoRows() {
    return 0;
}
uint32_t NoArrow(int32_t) {
    return 0;
}
int32_t OffRoute(int32_t*, int32_t*) {
    return 0;
}
int32_t NoCaller() {
    return 0;
}
} // namespace

SearchSlots g_SearchSlots = {NoRoad,  NothingSaved, NoRows,   NoRows,
                             NoArrow, OffRoute,     NoCaller, NoCaller};
