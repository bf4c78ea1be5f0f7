// Alerts of the user's saved places: when the car comes within the alert radius of a place
// (100, 200, 300 or 500 m by the settings), its chosen alert is said once; it is said again only
// after the car has left twice the radius around it.
#pragma once

#include <cstdint>

constexpr int32_t USER_PLACE_BYTES = 216;
constexpr int32_t MAP_UNITS_PER_METRE = 33;

// Byte places of a saved place (an address-book entry).
namespace user_place {
constexpr int32_t kX = 0, kY = 4, kName = 8, kAlertCode = 52, kOwnText = 176;
constexpr int32_t kTextUnits = 20;
} // namespace user_place

// The alert radius in map units for the settings' level.
int32_t UserPointAlertRadius();
// The item value of the place to alert now, or -1; remembers the nearest place found.
intptr_t FindUserPointAlert();
// Marks the place last found as alerted (with its value).
void RememberUserPointAlert(intptr_t value);
// Unless muted or switched off: plays the found alert at once and remembers it.
void CheckUserPointAlert();
// 1 when the place is the start or destination of the present route.
int32_t IsRouteEndPoint(int32_t x, int32_t y);
// The index of the last place alerted (-1 none) and of the nearest found (-1 none).
int32_t LastAlertedPlace();
int32_t NearestAlertPlace();
void ResetUserPointAlerts();
