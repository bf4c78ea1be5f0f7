// The name editor (628): the one screen where a name is typed, for address-book groups and
// points, user cameras, common places, history tracks and stored route plans. It hosts the
// input frame above a single text field; on OK it checks the name against the other names of
// its kind and stores it in the caller's record, by the screen that opened it. Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

// NAME_EDIT_SCREEN (628) is the input frame's host id (hmi/input_frame.h).
constexpr int32_t NAME_EDIT_CONTROLS = 4;
enum NameEditControl : int32_t {
    NE_BACK = 0,
    NE_MAP = 1,
    NE_FIELD = 2,
    NE_OK = 3,
};
constexpr int32_t NAME_EDIT_TEXT_LIMIT = 14;
constexpr int32_t NAME_EDIT_INITIAL_UNITS = 80;
constexpr int32_t NAME_EDIT_KEPT_UNITS = 20;
// SKIN_NAME_EDIT: the four controls of the keyboard layout, the same of the handwriting layout,
// the two backgrounds and the title bar.
constexpr int32_t NE_PICTURE_HANDWRITING_LAYOUT = 4 * NAME_EDIT_CONTROLS;
constexpr int32_t NE_PICTURE_BACKGROUND = 8 * NAME_EDIT_CONTROLS; // keyboard, handwriting
constexpr int32_t NE_PICTURE_TITLE = NE_PICTURE_BACKGROUND + 2;
// What the tail of a name costs in pixels: a character whose GBK form starts with a byte
// 1..126 takes the narrow width, any other the wide one.
constexpr int32_t NAME_EDIT_NARROW_PIXELS = 14;
constexpr int32_t NAME_EDIT_WIDE_PIXELS = 29;
constexpr int32_t NAME_EDIT_TAIL_LIMIT = 15;

// The callers' screens.
constexpr int32_t NAME_EDIT_FROM_TRACKS = 596;
constexpr int32_t NAME_EDIT_FROM_COMMON_PLACES = 605;
constexpr int32_t NAME_EDIT_FROM_POINT_OPTIONS = 637;
constexpr int32_t NAME_EDIT_FROM_CAMERA = 639;
constexpr int32_t NAME_EDIT_NEW_GROUP = 1; // the param of 593 for a new group

// param: 593 1 (new group) or the group's list position; 596 the track's index; 605 the slot
// (0..7) of the common places' working copy; 634 0; 635 the record's offset in the list's
// window; 637 0; 639 the camera screen's param.
void OpenNameEditScreen(int32_t from, int32_t param);
void CreateNameEditScreen();
void EnterNameEditScreen(int32_t from);
void DrawNameEditScreen();
void PaintNameEditScreen();
int32_t OnNameEditInput(InputEvent* event, const ScreenRecord* record);
int32_t NameEditCommand(int32_t index);

// The part of a text that the field shows: its end, as much as fits `width` pixels (at most 15
// characters); the index of its first character.
int32_t NameEditTailStart(const char16_t* text, int32_t width);
// The initial text the editor took from its caller.
const char16_t* NameEditInitialText();
