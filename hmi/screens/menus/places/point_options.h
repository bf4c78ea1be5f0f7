// The point options screen (637) and the alert prompt list (638) edit one address-book entry,
// g_EditedAddressBookEntry (hmi/input_field.h): its name, its spoken alert (previewed on the
// list), its place on the map; the save files a new point (straight into the group whose list
// started the search, or through the group chooser) or writes an edited one back. Main thread.
#pragma once

#include <cstdint>

struct ControlRecord;
struct InputEvent;
struct ScreenRecord;

constexpr int32_t POINT_OPTIONS_SCREEN = 637;
constexpr int32_t ALERT_PROMPT_SCREEN = 638;
constexpr int32_t POINT_OPTIONS_CONTROLS = 9;
enum PointOptionsControl : int32_t {
    PO_BACK = 0,
    PO_MAP = 1,
    PO_NAME_CAPTION = 3,
    PO_NAME = 4,
    PO_ALERT = 5,
    PO_ALERT_CAPTION = 6,
    PO_SHOW = 7,
    PO_SAVE = 8,
};
constexpr int32_t PO_PICTURE_TITLE = 4 * POINT_OPTIONS_CONTROLS;
constexpr int32_t PO_PICTURE_BACKGROUND = PO_PICTURE_TITLE + 1;
constexpr int32_t ALERT_PROMPT_CONTROLS = 8;
constexpr int32_t ALERT_PROMPT_PAGE_ROWS = 5;
constexpr int32_t ALERT_PROMPT_LIST_STYLE = 9;
enum AlertPromptControl : int32_t {
    PR_BACK = 0,
    PR_MAP = 1,
    PR_OK = 2,
    PR_FIRST_ROW = 3, // 3..7
};
constexpr int32_t PR_PICTURE_TITLE = 4 * ALERT_PROMPT_CONTROLS;
// The alert choice that speaks the entry's own name (row 10 of the list), and the one that
// speaks the entry's own text.
constexpr int16_t ALERT_CHOICE_NAME = 999;
constexpr int16_t ALERT_CHOICE_OWN_TEXT = 1000;
constexpr int32_t ALERT_PROMPT_ROWS = 11;

// The first entry of the address book whose name equals `name` in its first 19 characters;
// -1 when none or the book is empty.
int32_t FindAddressEntryByName(const char16_t* name);

void OpenPointOptionsScreen(int32_t from, int32_t param);
void CreatePointOptionsScreen();
void EnterPointOptionsScreen(int32_t from);
void DrawPointOptionsScreen();
void PaintPointOptionsScreen();
int32_t OnPointOptionsInput(InputEvent* event, const ScreenRecord* record);
int32_t PointOptionsCommand(int32_t index);
// The `from` of the last opening of 637.
int32_t GetPointOptionsOpener();
// The text 637 shows for an alert choice: a row's text, the entry's name for 999, the entry's
// own text for 1000, null for any other value. `entry` is an AddressBookEntry.
const char16_t* AlertChoiceText(const void* entry, int16_t choice, char16_t out[25]);

void OpenAlertPromptScreen(int32_t from, int32_t param);
void CreateAlertPromptScreen();
void EnterAlertPromptScreen(int32_t from);
void DrawAlertPromptScreen();
void PaintAlertPromptScreen();
int32_t OnAlertPromptInput(InputEvent* event, const ScreenRecord* record);
int32_t AlertPromptCommand(int32_t index);
void PaintAlertPromptRow(int32_t row, ControlRecord* rect);
int32_t ChooseAlertPromptRow(int32_t row);
// The list row of an alert choice (999 row 10); -1 for a value no row shows.
int32_t AlertChoiceRow(int16_t choice);
// Speaks row `row` of the alert list as the drive would (nothing for the silent row or while
// the voice is muted).
void PreviewAlertPrompt(int32_t row);
