/*
 * Chooses which saved place to announce as the car moves and keeps it from being repeated while
 * the car stays near. A check searches the places, plays the prompt found and then marks the place
 * as said. The search leaves its nearest place in shared memory, and marking copies it from there,
 * so no other search may come between the two.
 */
#include "guidance/voice/place_alerts.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "guidance/voice/prompt_player.h"
#include "guidance/voice/prompt_table.h"
#include "platform/le_bytes.h"

#include <cstring>

namespace {

constexpr int32_t kLevelMetres[4] = {100, 200, 300, 500};

// The nearest field is reset by each search, while lastPlace changes only when an alert is marked,
// when the car has moved far enough away, or on a reset.
struct PlaceAlertMemory {
    intptr_t lastValue = -1;
    int32_t lastPlace = -1;
    int32_t nearest = -1;
};
PlaceAlertMemory s_Alerts;

const uint8_t* Place(int32_t i) {
    return static_cast<const uint8_t*>(g_MainSettings->AddrEntries) + i * USER_PLACE_BYTES;
}

void CopyPlaceText(const uint8_t* from) {
    char16_t* out = CustomPromptText();
    std::memset(out, 0, ALERT_TEXT_UNITS * sizeof(char16_t));
    for (int32_t i = 0; i < user_place::kTextUnits; ++i)
        out[i] = char16_t(GetLe16(from + 2 * i));
}

} // namespace

int32_t UserPointAlertRadius() {
    int32_t level = g_MainSettings != nullptr ? g_MainSettings->UserPointAlertLevel & 3 : 0;
    // The mask in the line above keeps the level within the table. Level 2 gives 300 x 33 = 9900
    // map units; without settings level 0 applies, 3300.
    return MAP_UNITS_PER_METRE * kLevelMetres[level];
}

int32_t IsRouteEndPoint(int32_t x, int32_t y) {
    NavContext* nav = GetNavContext();
    if (g_MainSettings == nullptr || nav == nullptr || nav->route == nullptr ||
        nav->route->present != 1)
        return 0;
    const RoutePoint& s = g_MainSettings->StartPoint;
    const RoutePoint& d = g_MainSettings->Destination;
    // Only exactly equal coordinates count, and a point not marked valid never matches.
    return (s.valid == 1 && s.x == x && s.y == y) || (d.valid == 1 && d.x == x && d.y == y) ? 1 : 0;
}

intptr_t FindUserPointAlert() {
    s_Alerts.nearest = -1;
    NavContext* nav = GetNavContext();
    if (g_MainSettings == nullptr || g_MainSettings->AddrEntries == nullptr || nav == nullptr ||
        nav->vehicle == nullptr)
        return -1;
    // Working in 64 bits keeps coordinate differences and their squares from overflowing.
    int64_t r = UserPointAlertRadius();
    int64_t carX = nav->vehicle->x, carY = nav->vehicle->y;
    int32_t count = g_MainSettings->AddrEntryCount;
    int64_t best = -1;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = Place(i);
        int64_t dx = GetLeI32(p + user_place::kX) - carX, dy = GetLeI32(p + user_place::kY) - carY;
        if (i == s_Alerts.lastPlace && (dx >= 2 * r || dx <= -2 * r || dy >= 2 * r || dy <= -2 * r))
            s_Alerts.lastPlace = -1; // left the square of twice the radius: may be said again
        // The range is a square, not a circle, and its edge lies outside. At radius 3300 a place
        // 3000 off on both axes still counts, though it is over 4200 away.
        if (dx >= r || dx <= -r || dy >= r || dy <= -r) continue;
        int64_t d2 = dx * dx + dy * dy;
        if (best < 0 || d2 < best) {
            best = d2;
            s_Alerts.nearest = i;
        }
    }
    int32_t i = s_Alerts.nearest;
    // If the nearest place was the last one said, the search stays silent and does not fall back
    // to the next nearest.
    if (i < 0 || i == s_Alerts.lastPlace) return -1;
    const uint8_t* p = Place(i);
    if (IsRouteEndPoint(GetLeI32(p + user_place::kX), GetLeI32(p + user_place::kY)) != 0) return -1;
    int32_t code = GetLeI16(p + user_place::kAlertCode);
    // The two custom codes are tested before the range check because they are prompt ids, not
    // indexes into the choice table. Their text must be in the shared buffer before the prompt
    // plays.
    if (code == prompt_id::kCustomName) {
        CopyPlaceText(p + user_place::kName);
        return GetPromptItem(prompt_id::kCustomName);
    }
    if (code == prompt_id::kCustomText) {
        CopyPlaceText(p + user_place::kOwnText);
        return GetPromptItem(prompt_id::kCustomText);
    }
    if (code < 0 || code >= ALERT_CHOICE_COUNT) return -1;
    return GetPromptItem(g_AlertPromptChoices[code].promptId);
}

void RememberUserPointAlert(intptr_t value) {
    s_Alerts.lastValue = value;
    s_Alerts.lastPlace = s_Alerts.nearest;
}

void CheckUserPointAlert() {
    if (g_MainSettings == nullptr || g_MainSettings->VoiceMuted == 1 ||
        g_MainSettings->UserPointAlertsOn == 0)
        return;
    intptr_t value = FindUserPointAlert();
    if (value == -1) return;
    PromptItem item{PROMPT_ITEM_TEXT, value};
    PlayPrompt(1, &item);
    // Marked only after a prompt was found and played, so a rejected place can still be announced
    // later.
    RememberUserPointAlert(value);
}

int32_t LastAlertedPlace() {
    return s_Alerts.lastPlace;
}
int32_t NearestAlertPlace() {
    return s_Alerts.nearest;
}
void ResetUserPointAlerts() {
    s_Alerts = PlaceAlertMemory{};
}
