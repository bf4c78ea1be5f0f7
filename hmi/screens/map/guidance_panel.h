// The guidance panel of the map screens: the remaining distance in large digits, the time
// left, a progress bar and the route criterion's icon; on an expressway up to three facilities
// ahead; the satellite count on the GPS button and the clock in the corner of the map; and the
// digit-bitmap renderer the other guidance displays use. Drawing only: the one state it keeps
// is the new-route flag's consumption. Main thread.
#pragma once

#include <cstdint>

#include "guidance/maneuver_info.h"
#include "hmi/skin_map.h"

void DrawGuidancePanel(int8_t showPanel, int8_t junctionShown, int8_t highway);
void DrawRemainingPanel(int16_t highwayLayout);
// Seconds left: distance / average speed, or the route's own time without a speed.
int32_t EstimateRemainingTime(double distance, int32_t routeSeconds, const char16_t* unitText);
void OnNewRouteTotals(double distance, double unused, int32_t seconds);
// The skin picture of the route criterion's icon, 0 none.
uint32_t GetRouteCriterionIcon();
void DrawRemainingDistanceDigits(int16_t style, int16_t highwayLayout, double value,
                                 const char16_t* unitText);
void DrawTimeDigits(int16_t style, int32_t hours, int32_t minutes, int16_t x, int16_t y);
void DrawTimePlaceholder(int16_t x, int16_t y);
void DrawRouteProgressBar(int16_t highwayLayout, double total, double current, int32_t currentInKm);
void DrawPercentBar(int32_t percent, int32_t x, int32_t y, uint32_t background, int32_t width,
                    int32_t height, uint32_t start, int32_t startWidth, uint32_t fill,
                    int32_t fillWidth, uint32_t end, int32_t endWidth);
void DrawDigit(int16_t style, uint32_t digit, int16_t x, int16_t y);
int32_t GetDigitWidth(int16_t style);
int32_t GetDigitHeight(int16_t style);
void DrawFacilityRows(int16_t surface);
// 0, or -1 for a manoeuvre that is not a facility or a row other than 0..2.
int32_t DrawFacilityRow(int16_t row, const ManeuverInfo* m, int16_t surface);
void DrawSatelliteCount(int8_t junctionShown);
void DrawClockText();
// The box (display pixels, inclusive, with its outline) the clock's four digits and colon take;
// 0, or -1 when the skin places no clock.
int32_t ClockBox(int32_t box[4]);
// Hours and minutes of the clock: the GPS time moved to UTC+8 with a valid fix, else the
// device's local clock.
void ClockHoursMinutes(int32_t* hours, int32_t* minutes);
// The digits of a distance as the panels show it (unit "m" or "km"); the count written.
int32_t DistanceDigits(double value, const char16_t* unitText, int32_t* digits, bool* decimalPoint);
// A distance's digits centred in a field, dy below its top: the point glyph before the last digit
// and k and m after them for "km", m for "m" (glyphs: point, k, m); the centring keeps two m
// widths for "km" when twoMForKm is set. Another unit draws nothing.
void DrawDistanceGroup(int16_t style, double value, const char16_t* unit, const SkinPicture& field,
                       int32_t dy, const SkinPicture* glyphs, bool twoMForKm);
// Never called by the screens; built as the rest.
void DrawLargeDigit(uint32_t digit, int16_t x, int16_t y);
void DrawSimpleProgressBar(double total, double current, int32_t currentInKm);
int32_t CountCharsFittingWidth(const char16_t* text, int32_t charWidth, int32_t maxWidth,
                               int32_t* lastIsWide);
// What the time field shows for t seconds left: 1 with the hours and minutes, 0 for --:-- (the
// car standing with a valid fix, or 100 hours and more). With a route at least a minute shows.
int32_t RemainingTimeFields(int32_t seconds, int32_t routePresent, int32_t standing, int32_t* hours,
                            int32_t* minutes);
// Saturating double to integer conversion of the panels.
int32_t SaturateToInt(double v);
