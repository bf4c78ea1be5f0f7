// The help resource NaviHelp.dll (in NaviResFile): pages, their items (picture buttons, text
// buttons, description panels), texts and pictures, mapped read-only into memory while the help
// screen is in use (the mapping "NaviHelpMapping"), checked once and read in place. Every table
// is checked against the file before it is used: a table that runs past the file refuses the
// file, a picture whose data runs past it is absent, a text is read within its 512 units, and a
// page gives at most the screen's 100 items. Main thread.
#pragma once

#include <cstdint>

struct ControlList;

constexpr uint32_t HELP_HEADER_BYTES = 40;
constexpr uint32_t HELP_PAGE_BYTES = 60;
constexpr uint32_t HELP_ITEM_BYTES = 88;
constexpr uint32_t HELP_TEXT_UNITS = 512;
constexpr uint32_t HELP_TEXT_BYTES = HELP_TEXT_UNITS * 2;
constexpr uint32_t HELP_PICTURE_BYTES = 92;
constexpr int32_t HELP_ITEM_LIMIT = 100; // what one help page holds on screen
constexpr const char* HELP_FILE_NAME = "NaviHelp";
constexpr const char16_t* HELP_MAPPING_NAME = u"NaviHelpMapping";

// LoadHelpResource and LoadHelpPage results.
enum HelpResult : int32_t {
    HELP_OK = 0,
    HELP_NOT_LOADED = 1,     // LoadHelpPage: nothing loaded, or a null argument
    HELP_NO_SYSTEM_CODE = 2, // LoadHelpResource: the open or mapping failed without a code
    HELP_BAD_FILE = 3,       // LoadHelpResource: bad header or tables; LoadHelpPage: no such page
};

enum HelpItemKind : uint8_t {
    HELP_PICTURE_BUTTON = 1,
    HELP_TEXT_BUTTON = 2,
    HELP_DESCRIPTION = 3,
};

// One item of the page on screen. Fields of the other kinds stay cleared.
struct HelpItem {
    uint8_t id;   // target of description links
    uint8_t kind; // HelpItemKind
    uint16_t action;
    int32_t argument;
    int32_t picture[4]; // normal, pressed, focused, disabled (-1 none); a panel's in [0]
    uint8_t linkedId;   // picture button: its description (200 and above: none)
    uint8_t focusMark;  // picture button: 0, 1 or 2
    int32_t textIndex;  // text button and panel (-1 none)
    uint32_t textColour;
    uint8_t textSource; // text button: 1 version text, 4..7 map information, else the index
    uint8_t fontCode;
    uint8_t alignment;                        // text button: 1 left, 2 right, else centred
    uint16_t boxX, boxY, boxWidth, boxHeight; // panel: its text box from its top-left corner
};

struct HelpBackground {
    uint16_t width;
    uint16_t height;
    int32_t picture; // -1 none
};

// 1 when the file exists; unloads a loaded resource first.
int32_t HelpResourceExists();
// HELP_OK; HELP_BAD_FILE; or the system's code of the failed open or mapping
// (HELP_NO_SYSTEM_CODE when it gave none), never 0 for a failure.
int32_t LoadHelpResource();
void UnloadHelpResource();
int32_t HelpResourceLoaded();
// Index of the first page with that id, -1 when none (or nothing loaded).
int32_t FindHelpPage(uint16_t id);
// Fills list (count and controls), items and bg from page `id`: HELP_OK, HELP_NOT_LOADED,
// HELP_BAD_FILE (no such page). At most HELP_ITEM_LIMIT items.
int32_t LoadHelpPage(uint16_t id, ControlList* list, HelpItem* items, HelpBackground* bg);
// The packed data of picture i inside the mapping, null when there is no such picture or its
// data lies outside the file (the out-parameters are then untouched).
const uint8_t* GetHelpPicture(uint32_t i, uint16_t* width, uint16_t* height, uint32_t* size);
// The address of text record i inside the mapping (1,024 bytes), null when there is none.
const uint8_t* GetHelpText(uint32_t i);
// Text record i as text, cut at its terminator or its 512 units and always terminated: its
// length, or -1 (out empty) when there is no such text.
int32_t CopyHelpText(uint32_t i, char16_t (&out)[HELP_TEXT_UNITS + 1]);
int16_t HelpFontStyle(int32_t fontCode);
