// The road-choice prompt (581): when the car seems to have left its route beside a parallel road
// (a side road and its main road, an elevated road and the road beneath, an expressway and the
// road beside it), the question is spoken and asked over the main map before the route is
// planned again. Yes or no moves the car onto the road asked about or its neighbour and
// re-plans; without an answer the prompt closes after counting down from 10 and re-plans from
// the position unchanged. Opened by the fix handler through the locate slot CheckRoadChoice.
// Main thread.
#pragma once

#include <cstdint>

#include "locate/engine/road_choice.h"

struct InputEvent;
struct ScreenRecord;

constexpr int32_t ROAD_CHOICE_SCREEN_ID = 581;
constexpr int16_t ROAD_CHOICE_SECONDS = 10;

enum RoadChoiceControl : int32_t { RC_PLATE = 0, RC_ICON = 1, RC_YES = 2, RC_NO = 3, RC_CONTROLS };
// SKIN_ROAD_CHOICE: yes (4), no (4), the plate, the icon; the question's box is
// SKIN_ROAD_CHOICE_TEXT.
enum RoadChoiceSkin : int32_t { RCS_YES = 0, RCS_NO = 4, RCS_PLATE = 8, RCS_ICON = 9 };

// What the question is about: entry 0 is always the road asked about.
extern CandidateList g_RoadChoiceCandidates;
extern char16_t g_RoadChoiceQuestion[64];
extern uint8_t g_RoadChoiceActive;
extern int16_t g_RoadChoiceCountdown;

// The question a pair of candidates calls for, with the road it is about (0 A, 1 B); null when
// none: the same name and form, or no test of the table matches.
const char16_t* RoadChoiceQuestionFor(const CandidateEntry& a, const CandidateEntry& b,
                                      int32_t* about);
// 1 when the prompt shows (opened now, or open and current), 0 when nothing is asked.
int32_t CheckRoadChoice();
// Puts the car on candidate i of the saved list and re-plans.
void ApplyRoadChoice(int32_t index);

void OpenRoadChoicePrompt(int32_t from, int32_t param);
void CreateRoadChoicePrompt();
void EnterRoadChoicePrompt(int32_t from);
void DrawRoadChoicePrompt();
void PaintRoadChoicePrompt();
int32_t OnRoadChoiceInput(InputEvent* event, const ScreenRecord* record);
int32_t RoadChoiceCommand(int32_t index);
