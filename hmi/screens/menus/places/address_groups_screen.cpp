#include "hmi/screens/menus/places/address_groups_screen.h"

namespace {
int32_t s_KeptFirstRow = -1;
int32_t s_KeptSelection = -1;
} // namespace

void KeepAddressGroupsPosition(int32_t firstRow, int32_t selected) {
    s_KeptFirstRow = firstRow < 0 ? 0 : firstRow;
    s_KeptSelection = selected;
}

int32_t AddressGroupsKeptFirstRow() {
    return s_KeptFirstRow;
}

int32_t AddressGroupsKeptSelection() {
    return s_KeptSelection;
}
