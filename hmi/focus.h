// Focus groups: the control groups visible at a moment (the screen's own buttons, the list,
// a keyboard or pop-up panel) through which the hardware direction keys move one focus. The
// table only points at each group's list and at the focus variable its owner keeps; every
// screen's Create registers its own controls with kind 0, which empties the table first.
#pragma once

#include <cstdint>

#include "hmi/controls.h"

constexpr int32_t FOCUS_GROUP_LIMIT = 20;
constexpr uint16_t NO_FOCUS = 0xFFFF;

enum FocusGroupKind : int32_t {
    FOCUS_SCREEN = 0,
    FOCUS_LIST = 1,
    FOCUS_POPUP_PANEL = 3,
    FOCUS_SYMBOL_KEYBOARD = 4,
    FOCUS_LETTER_KEYBOARD = 5,
    FOCUS_HANDWRITING_PANEL = 6,
    FOCUS_STROKE_PANEL = 7,
};

enum Direction : int32_t {
    DIR_NONE = 240,
    DIR_UP = 241,
    DIR_DOWN = 242,
    DIR_LEFT = 243,
    DIR_RIGHT = 244,
    DIR_UP_LEFT = 245,
    DIR_DOWN_LEFT = 246,
    DIR_UP_RIGHT = 247,
    DIR_DOWN_RIGHT = 248,
};

struct FocusGroupTable {
    uint16_t* focus[FOCUS_GROUP_LIMIT];
    uint16_t count;
    int32_t kind[FOCUS_GROUP_LIMIT];
    ControlList* list[FOCUS_GROUP_LIMIT];
};

extern FocusGroupTable g_FocusGroupTable;
extern int16_t g_FocusMoved;

int32_t RegisterControlGroup(uint16_t* focus, int32_t kind, ControlList* list);
void ResetGroupFocus();
void SetFocusMoved(int16_t moved);
// Sets the focus variable of registered group `group` (nothing when there is no such group).
void SetGroupFocusIndex(int32_t group, uint16_t index);
// True when some registered group has a focus.
bool AnyGroupFocused();
int32_t SplitDirection(int32_t direction, int32_t* out);
// Direction of `candidate` seen from `current`; the overlap rule applies when straightOnly.
int32_t DirectionBetween(const ControlRecord& current, const ControlRecord& candidate,
                         bool overlapRule);
int32_t FindFocusCandidate(int32_t kind, int32_t index, int32_t direction, FocusGroupTable* table,
                           double* distance);
int32_t MoveFocus(int32_t kind, int32_t index, int32_t direction, FocusGroupTable* table);
void SetFocusControl(ControlList* list, int32_t index, int16_t surface);

// Whether a panel group of kinds 1 and 4..7 is shown; the list and the text entry's panels set
// their answers (the list's layer, the keyboards once the text entry lands).
using GroupShownFn = int32_t (*)();
void SetFocusGroupShownTest(int32_t kind, GroupShownFn shown);
// Whether the focus may go to a group of this kind now (the panels' own answers; other kinds
// always).
bool FocusGroupShown(int32_t kind);
