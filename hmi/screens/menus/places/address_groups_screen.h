// The address-book groups screen (593) lists the groups; the name editor adds and renames them
// and moves the screen's kept position to a new group. Main thread.
#pragma once

#include <cstdint>

constexpr int32_t ADDRESS_GROUPS_SCREEN = 593;
constexpr int32_t ADDRESS_GROUP_PAGE_ROWS = 6; // the list rows 11..16 of the screen
constexpr int32_t BUILT_IN_GROUPS = 8;

// The first row and the selection the screen shows again on its return (-1 none).
void KeepAddressGroupsPosition(int32_t firstRow, int32_t selected);
int32_t AddressGroupsKeptFirstRow();
int32_t AddressGroupsKeptSelection();
