// The point the point-on-map screens show: the search's selections, the lists' stepping and the
// map screens write it; every selection also moves the map centre there.
#pragma once

#include <cstdint>

constexpr int32_t SELECTED_POINT_NAME_CHARS = 31;
struct SelectedPoint {
    int32_t x, y;
    char16_t name[SELECTED_POINT_NAME_CHARS + 1];
    int32_t kind;
    // A search result's distance in metres, a camera's district word; read by nothing.
    int32_t districtCode;
};
extern SelectedPoint g_SelectedPoint;
