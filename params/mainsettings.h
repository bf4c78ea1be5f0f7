// The settings record's defaults (the record is core/mainsettings.h).
#pragma once

#include "core/mainsettings.h"

#include <cstdint>

// The start the route commands remember: a plan and a swap copy the start into it, and
// track recording leaves a car standing on it alone.
extern RoutePoint g_SavedStartPoint;

// Sets every stored setting to its default; keepPosition non-zero keeps the car's position.
void ResetParamsToDefaults(int32_t keepPosition);
// The around-POI defaults: radius 2,000 m, car parks, petrol stations and restaurants, each
// searched, results cleared, the map display off. 0 for a null record, else 1.
int32_t SetAroundPoiDefaults(AroundPoiSettings* settings);
// Applies the configured start position (configuration entries 21..23).
void ApplyConfiguredStartPoint();
