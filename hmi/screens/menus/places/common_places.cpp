#include "hmi/screens/menus/places/common_places.h"

#include "platform/strutil.h"

FrequentPlace g_CommonPlacesEdit[FREQUENT_PLACE_COUNT];

namespace {
int32_t s_KeptSlot = -1;
constexpr int32_t kNameUnits = int32_t(sizeof(FrequentPlace::name) / sizeof(char16_t));
} // namespace

int32_t GetCommonPlacesKeptSlot() {
    return s_KeptSlot;
}

void SetCommonPlacesKeptSlot(int32_t slot) {
    s_KeptSlot = slot >= 0 && slot < FREQUENT_PLACE_COUNT ? slot : -1;
}

int32_t FindFrequentPlaceByName(const char16_t* name) {
    if (name == nullptr) return -1;
    // Without a kept slot no place stands apart: every slot's position differs from none.
    const FrequentPlace* kept = s_KeptSlot >= 0 ? &g_CommonPlacesEdit[s_KeptSlot] : nullptr;
    for (int32_t i = 0; i < FREQUENT_PLACE_COUNT; ++i) {
        const FrequentPlace& p = g_CommonPlacesEdit[i];
        if (CompareWideN(p.name, name, kNameUnits) != 0) continue;
        if (kept != nullptr && p.x == kept->x && p.y == kept->y) continue;
        return i;
    }
    return -1;
}
