// The one list control of the program: every scrolling list (search results, districts, the
// address book, tracks, settings lists) is this control with a screen's two callbacks, one
// that paints a row and one that runs a tapped row's command. It is a popup layer over its
// screen: it sees pen and key input first and paints after the screen. Up to 16 row buttons
// (one column, four in the result grid of style 3), two paging buttons and a scroll track
// with a proportional thumb between them.
//
// Beside it: the grid record some screens keep (no drawing of its own) and the paint of the
// text entry's stroke panel, a paged strip of nine candidate characters.
#pragma once

#include <cstdint>

#include "hmi/controls.h"
#include "hmi/popups.h"

constexpr int32_t LIST_CONTROLS = 20;
constexpr int32_t LIST_ROW_BUTTONS = 16;
constexpr int32_t LIST_FIRST_ROW_CONTROL = 4;
enum ListControlIndex : int32_t {
    LIST_PAGE_UP = 0,
    LIST_PAGE_DOWN = 1,
    LIST_TRACK = 2,
    LIST_THUMB = 3,
};

using ListRowPaint = void (*)(int32_t item, ControlRecord* row);
using ListRowCommand = int32_t (*)(int32_t item); // next screen id

struct ListMarkerTemplate {
    uint32_t pictures[4]; // by row state: normal, pressed, focused, disabled
    int16_t width, height;
};

struct ListControl {
    ControlRecord controls[LIST_CONTROLS]; // page up, page down, track, thumb, 16 rows
    PopupLayer layer;
    ControlList list;
    uint16_t focus; // NO_FOCUS when none
    int32_t selected;
    int32_t owner; // the screen the handlers answer with by default
    int32_t style;
    int32_t buttonWidth, buttonHeight;
    uint32_t rowPictures[3]; // normal, pressed, focused
    uint32_t selectedRowPicture;
    int32_t rowWidth, rowHeight, rowGap;
    int32_t areaX, areaY, areaWidth, areaHeight;
    int32_t rowsPerPage;
    int32_t columns, columnGap;
    int32_t count;
    int32_t firstRow; // first visible line; an item's line is item / columns
    ListRowPaint rowPaint;
    ListRowCommand rowCommand;
    int32_t singleTapToggle;
    int32_t trackPenY;
    int16_t keepState; // kept for the screens; the list does not read it
    int32_t markersBound;
    ControlRecord* markerFirst;
    ControlRecord* markerLast;
    const ListMarkerTemplate* markerTemplate;
    ListMarkerTemplate markerTemplates[4];
    int32_t markerTemplatesBuilt;
    int32_t painting; // 1 while the row callbacks draw
};

extern ListControl g_ListControl;

void ListReset();
void ListSetup(int32_t owner, int32_t style, ListRowPaint paint, ListRowCommand command);
int32_t ListLayoutStyle(int32_t style);
void ListReapplyStyle();
void ListPushLayer();
void ListSetRowsPerPage(int32_t n);
void ListRefresh();
int32_t ListSetCount(int32_t n);
void ListSetFirstRow(int32_t line);
int32_t ListSelect(int32_t item);
int32_t ListSelectAndShow(int32_t item);
void ListSave(uint32_t out[3]); // first row, selected, count
void ListRestore(const uint32_t in[3]);
void ListSetFocusIndex(uint16_t index);
void ListSetActive(uint32_t active);
uint32_t ListIsActive();
void ListSetKeepState(int16_t keep);
int32_t ListFirstRow();
int32_t ListRowsPerPage();
int32_t ListCount();
int32_t ListSelected();
int32_t ListOnInput(InputEvent* event, PopupLayer* layer);
int32_t ListOnKey(InputEvent* event);
void ListPaint();
int32_t ListCommand(int16_t control);
void ListAttachRowMarkers(ControlRecord* first, ControlRecord* last);
void ListPaintRowMarkers();

// The stroke panel of the text entry: candidates of the typed strokes, nine a page.
void PaintCandidatePage();

// Draws a text centred in a control (3 pixels kept free at the right edge) on the display
// surface, without background; what the text drawing returns.
const char16_t* DrawControlText(const ControlRecord* control, const char16_t* text, uint32_t colour,
                                int16_t sizeCode);
extern int16_t g_SkinCandidateFontStyle;

// The grid some screens keep next to the list: who owns it, how a cell paints, what a tap
// runs, how many cells and whether it takes input. It draws nothing itself.
struct GridRecord {
    int32_t owner;
    ListRowPaint paint;
    ListRowCommand command;
    int32_t count;
    uint32_t active;
};
extern GridRecord g_Grid;
void GridSetup(int32_t owner, ListRowPaint paint, ListRowCommand command);
void GridSetCount(int32_t count);
void GridSetActive(uint32_t active);
