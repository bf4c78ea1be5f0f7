// The service menu (657): the entry to the connected services, the traffic screen and the
// one-key call, each offered only where its service is configured (the call takes the traffic
// entry's place when traffic is not). Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t SERVICE_MENU_SCREEN = 657;
constexpr int32_t SERVICE_MENU_CONTROLS = 4;

enum ServiceMenuControl : int32_t { SVC_BACK = 0, SVC_MAP = 1, SVC_TRAFFIC = 2, SVC_ONE_KEY = 3 };
// Pictures of SKIN_SERVICE_MENU after the controls' runs: the one-key call at the traffic
// entry's place, the title bar.
constexpr int32_t SVC_PICTURE_ONE_KEY_ALONE = 4 * SERVICE_MENU_CONTROLS;
constexpr int32_t SVC_PICTURE_TITLE = SVC_PICTURE_ONE_KEY_ALONE + 4;

// The enrolment question of a one-key call that is not enrolled yet.
extern const char16_t SERVICE_ENROL_QUESTION[];

void OpenServiceMenuScreen(int32_t from, int32_t param);
void CreateServiceMenuScreen();
void EnterServiceMenuScreen(int32_t from);
void DrawServiceMenuScreen();
void PaintServiceMenuScreen();
int32_t OnServiceMenuInput(InputEvent* event, const ScreenRecord* record);
int32_t ServiceMenuCommand(int32_t index);
int32_t ServiceMenuFrom();
