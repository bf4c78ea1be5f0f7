// What the fix handler needs of the GPS intake and map matching that is not built yet, under
// the names those parts will have. Each does the least its caller needs and reports nothing
// done; what the fix handler asks of guidance and route planning goes to their placeholders
// (guidance/guidance_placeholders.h, routeplan/routeplan_placeholders.h). A line goes away
// when its part lands.
#pragma once

#include <cstdint>

// Map matching: 0, the road-choice question was not opened.
int32_t CheckRoadChoice();
// Counts the satellites with a signal, stores the number in g_SatellitesWithSignal and
// returns it; the text is left alone until the screens draw it.
int32_t FormatSatelliteCount(char16_t* text, int32_t mode);
