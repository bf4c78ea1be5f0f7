// The hidden engineering screen (586), reached by typing the engineering code on the name
// search: seven option groups (GPS reception, volume mode, GPS logging, gesture tuning, the
// screenshot switch, the touch counters, a one-shot GPS cold start), one list row each, a tap
// stepping through a group's options; back applies them through the configuration in memory
// and the customer library, map applies nothing. Main thread.
#pragma once

#include <cstdint>

struct ControlRecord;
struct InputEvent;
struct ScreenRecord;

constexpr int32_t ENGINEERING_SCREEN = 586;
constexpr int32_t ENGINEERING_GROUPS = 7;
constexpr int32_t ENGINEERING_OPTIONS = 10;
constexpr int32_t ENGINEERING_LABEL_UNITS = 32;
constexpr int32_t ENGINEERING_LIST_STYLE = 15;
constexpr int32_t ENGINEERING_CONTROLS = 2;
constexpr int32_t EN_PICTURE_TITLE = 4 * ENGINEERING_CONTROLS;
// A customer library whose version date (characters 13..20 of its 23) is older than this takes
// only the GPS log mode.
constexpr uint32_t CUSTOMER_LIBRARY_CURRENT_DATE = 20101227;

struct EngineeringOption {
    int32_t value;
    char16_t label[ENGINEERING_LABEL_UNITS];
};
struct EngineeringOptionGroup {
    int32_t count;
    EngineeringOption options[ENGINEERING_OPTIONS];
};
extern EngineeringOptionGroup g_EngineeringOptions[ENGINEERING_GROUPS];
// The command record the customer library receives: kind 0 GPS log mode, 1 reception mode, 2
// volume mode, 5 cold start.
struct EngineeringCommand {
    uint32_t kind;
    uint32_t value;
};

// Start-up: the groups and the debug state (screenshot switch, counters) afresh.
void InitEngineeringOptions();
int32_t GetEngineeringGroupCount();
// -1 for a group or an index outside the table, else 0 with the label copied.
int32_t GetEngineeringOptionLabel(int32_t group, int32_t index, char16_t* out);
// The next index (0 after the last), -1 for a bad group or index.
int32_t NextEngineeringOption(int32_t group, int32_t* index);
// The first option of the group with the value becomes *selected; unchanged when none.
void FindEngineeringOption(const EngineeringOptionGroup* group, int32_t value, int32_t* selected);
// The selected index of a group on the screen (-1 outside).
int32_t EngineeringSelection(int32_t group);
// 1 when the customer library's version text says it predates CUSTOMER_LIBRARY_CURRENT_DATE.
int32_t IsOldCustomerLibrary();
// Back's step: applies the selected options.
void ApplyEngineeringOptions();
// Shut-down: nothing is kept.
void EngineeringShutdown();

void OpenEngineeringScreen(int32_t from, int32_t param);
void CreateEngineeringScreen();
void DrawEngineeringScreen();
void PaintEngineeringScreen();
int32_t OnEngineeringInput(InputEvent* event, const ScreenRecord* record);
int32_t EngineeringCommandOf(int32_t index);
void PaintEngineeringRow(int32_t row, ControlRecord* rect);
int32_t OnEngineeringRowChosen(int32_t row);
