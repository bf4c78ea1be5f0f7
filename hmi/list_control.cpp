/*
 * Implements one shared scrolling list whose sixteen row buttons are reused for whichever items
 * are visible. Set-up takes pictures and geometry from the skin and pushes the popup layer; the
 * screen then supplies the item count. Paging, dragging and selecting write the first visible line
 * freely and rely on ListRefresh to bring it into range and to recompute button states and thumb.
 * Pen and key events end in ListCommand, which pages or calls the screen's row command, while
 * painting calls its row callback for each visible item. The stroke panel paint and the grid
 * record at the end keep their own state.
 */
#include "hmi/list_control.h"
#include "hmi/input_frame.h"

#include <algorithm>
#include <cstring>

#include "core/config.h"
#include "hmi/bitmap_draw.h"
#include "hmi/focus.h"
#include "gfx/gfx_convex.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/input_dispatch.h"
#include "hmi/keybind.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "hmi/stroke_input.h"

ListControl g_ListControl;
GridRecord g_Grid;
int16_t g_SkinCandidateFontStyle = 2;

namespace {

ListControl& L = g_ListControl;

constexpr uint32_t kTrackColour = 0x3E3E3E;
constexpr uint32_t kThumbColour = 0x7F7F7F;
constexpr int32_t kOneKeyServiceScreen = 666;
constexpr int32_t kListControlCandidateColourWord = 75;

struct StyleArea {
    int32_t style;
    int32_t element; // skin element of the list area, -1 for the fixed grid of style 3
};

// The styles in the order of their row templates in the skin; a style not listed lays out
// as style 0.
constexpr StyleArea kStyles[LIST_ROW_TEMPLATES] = {
    {0, SKIN_LIST_AREA_D22},  {2, SKIN_LIST_AREA_D46},  {3, -1},
    {4, SKIN_LIST_AREA_D38},  {5, SKIN_LIST_AREA_D38},  {7, SKIN_LIST_AREA_D15},
    {8, SKIN_LIST_AREA_D18},  {9, SKIN_LIST_AREA_MAIN}, {10, SKIN_LIST_AREA_D5},
    {11, SKIN_LIST_AREA_D7},  {12, SKIN_LIST_AREA_D9},  {13, SKIN_LIST_AREA_D10},
    {14, SKIN_LIST_AREA_D12}, {15, SKIN_LIST_AREA_D6},  {19, SKIN_LIST_AREA_D16},
};

// The result is the position in kStyles, not the style number: style 4 gives 3, so its row
// pictures start at 9. Style 1 is not listed and gives 0.
int32_t TemplateOf(int32_t style) {
    for (int32_t i = 0; i < LIST_ROW_TEMPLATES; ++i)
        if (kStyles[i].style == style) return i;
    return 0;
}

// Rounds up so that a partly filled last line counts: 10 items in 4 columns make 3 lines. The
// column guard avoids dividing by zero before the list is set up.
int32_t Lines() {
    int32_t columns = L.columns > 0 ? L.columns : 1;
    return (L.count + columns - 1) / columns;
}

ControlRecord& Row(int32_t i) {
    return L.controls[LIST_FIRST_ROW_CONTROL + i];
}

void SetButtonPictures(ControlRecord& c, int32_t element) {
    for (int32_t i = 0; i < 4; ++i) {
        SkinPicture p;
        GetSkinPicture(element, i, &p);
        c.bitmap[i] = p.picture;
    }
    c.enabled = 1;
}

// How many rows a page shows at most: 16 row buttons across the columns.
int32_t RowLimit() {
    return LIST_ROW_BUTTONS / (L.columns > 0 ? L.columns : 1);
}

void RowStates() {
    int32_t shown = std::min(L.rowsPerPage * L.columns, L.count - L.firstRow * L.columns);
    for (int32_t i = 0; i < LIST_ROW_BUTTONS; ++i)
        Row(i).state = i < shown ? 0 : 3;
}

// A list that fits on one page has both buttons disabled, since its first line is 0 and its end is
// already visible.
void PagingStates() {
    L.controls[LIST_PAGE_UP].state = L.firstRow == 0 ? 3 : 0;
    L.controls[LIST_PAGE_DOWN].state = L.firstRow + L.rowsPerPage >= Lines() ? 3 : 0;
}

// The track fills the space between the paging buttons, so PagingRects must have run first. Both
// records are cleared up front, which leaves them disabled on the early returns.
void ScrollBar() {
    ControlRecord& track = L.controls[LIST_TRACK];
    ControlRecord& thumb = L.controls[LIST_THUMB];
    std::memset(&track, 0, sizeof track);
    std::memset(&thumb, 0, sizeof thumb);
    const ControlRecord& up = L.controls[LIST_PAGE_UP];
    const ControlRecord& down = L.controls[LIST_PAGE_DOWN];
    track.left = up.left;
    track.right = up.right;
    track.top = int16_t(up.bottom + 1);
    track.bottom = int16_t(down.top - 1);
    if (track.bottom - track.top < 3) return;
    track.enabled = 1;
    // An empty list keeps its track but gets no thumb; this also keeps the divisions by the line
    // count below from dividing by zero.
    if (L.count <= 0) return;
    int32_t lines = Lines();
    thumb.enabled = 1;
    thumb.left = int16_t(track.left + 1);
    thumb.right = int16_t(track.right - 1);
    int32_t t = track.top + 1, b = track.bottom - 1, span = b - t + 1;
    int32_t length = std::max(std::min(L.rowsPerPage, lines - L.firstRow) * span / lines, 2);
    if (L.firstRow + L.rowsPerPage < lines) {
        int32_t top = t + L.firstRow * span / lines;
        if (top + length - 1 <= b) {
            thumb.top = int16_t(top);
            thumb.bottom = int16_t(top + length - 1);
            return;
        }
    }
    // On the last page, or when the minimum length would push the thumb past the end, it is pinned
    // to the bottom so that rounding leaves no gap there.
    thumb.bottom = int16_t(b);
    thumb.top = int16_t(b - length + 1);
}

// Both buttons sit at the right edge of the area, one at its top and one at its bottom. Edges are
// inclusive, hence the -1: an area at 113 with height 286 ends at 398.
void PagingRects() {
    ControlRecord& up = L.controls[LIST_PAGE_UP];
    ControlRecord& down = L.controls[LIST_PAGE_DOWN];
    int32_t right = L.areaX + L.areaWidth - 1;
    up.left = down.left = int16_t(right + 1 - L.buttonWidth);
    up.right = down.right = int16_t(right);
    up.top = int16_t(L.areaY);
    up.bottom = int16_t(L.areaY + L.buttonHeight - 1);
    down.top = int16_t(L.areaY + L.areaHeight - L.buttonHeight);
    down.bottom = int16_t(L.areaY + L.areaHeight - 1);
}

int32_t LayerInput(InputEvent* event, PopupLayer* layer) {
    return ListOnInput(event, layer);
}

int32_t ListShown() {
    return int32_t(L.layer.active);
}

// Moves one page towards the pen. When the pen is held, repeated calls stop having an effect once
// the thumb has arrived under it, because neither branch applies then.
void TrackPage() {
    const ControlRecord& thumb = L.controls[LIST_THUMB];
    if (L.trackPenY < thumb.top)
        L.firstRow -= L.rowsPerPage;
    else if (L.trackPenY > thumb.bottom)
        L.firstRow += L.rowsPerPage;
    ListRefresh();
}

void ThumbJump(int32_t penY) {
    const ControlRecord& track = L.controls[LIST_TRACK];
    int32_t t = track.top + 1;
    // A thumb exists only on a track at least 4 pixels high: the divisor is 2 or more.
    L.firstRow = (penY - t) * Lines() / (track.bottom - t);
    ListRefresh();
}

int32_t HitInList(InputEvent* e) {
    return ControlHitTest(&L.list, e);
}

// Drag callback for the paging buttons: it reports the screen to answer with and whether to go on.
// Sliding off the button leaves keepGoing at 0, and a release pages only while still over the
// button.
void PagingDrag(InputEvent* e, int32_t* result, int32_t* keepGoing) {
    *result = L.owner;
    *keepGoing = 0;
    if (e->type == 1) {
        if (HitInList(e) == L.focus) *keepGoing = 1;
    } else if (e->type == 2) {
        if (HitInList(e) == L.focus) *result = ListCommand(int16_t(L.focus));
    } else if (e->type == 0xFFFF) {
        // A held button pages again at every idle step of the loop.
        *result = ListCommand(int16_t(L.focus));
        *keepGoing = 1;
    }
}

void TrackDrag(InputEvent* e, int32_t* result, int32_t* keepGoing) {
    *result = L.owner;
    *keepGoing = 0;
    if (e->type == 1) {
        if (HitInList(e) == LIST_TRACK) {
            // The pen position is updated here so that the next idle step pages towards where the
            // pen is now.
            L.trackPenY = e->y;
            *keepGoing = 1;
        }
    } else if (e->type == 2) {
        if (HitInList(e) == LIST_TRACK) TrackPage();
    } else if (e->type == 0xFFFF) {
        TrackPage();
        *keepGoing = 1;
    }
}

// Does no hit test, unlike the other two drags: only the pen's height counts, so the pen may leave
// the thumb sideways without ending the drag.
void ThumbDrag(InputEvent* e, int32_t* result, int32_t* keepGoing) {
    *result = L.owner;
    *keepGoing = 0;
    if (e->type == 1) {
        *keepGoing = 1;
        ThumbJump(e->y);
    } else if (e->type == 2) {
        ThumbJump(e->y);
    } else if (e->type == 0xFFFF) {
        *keepGoing = 1;
    }
}

// Loads four sets of four state pictures once; set 2, for example, uses pictures 8 to 11. The size
// of a set is taken from its first picture.
void BuildMarkerTemplates() {
    if (L.markerTemplatesBuilt != 0) return;
    for (int32_t t = 0; t < 4; ++t) {
        ListMarkerTemplate& m = L.markerTemplates[t];
        for (int32_t i = 0; i < 4; ++i) {
            SkinPicture p;
            GetSkinPicture(SKIN_LIST_MARKERS, t * 4 + i, &p);
            m.pictures[i] = p.picture;
            if (i == 0) {
                m.width = p.w;
                m.height = p.h;
            }
        }
    }
    L.markerTemplatesBuilt = 1;
}

} // namespace

// Clears geometry, callbacks, count and selection but leaves the layer, the owner and the control
// records alone. Columns go to 1, not 0, because page sizes are multiplied by them.
void ListReset() {
    L.buttonWidth = L.buttonHeight = 0;
    std::memset(L.rowPictures, 0, sizeof L.rowPictures);
    L.selectedRowPicture = 0;
    L.rowWidth = L.rowHeight = L.rowGap = 0;
    L.areaX = L.areaY = L.areaWidth = L.areaHeight = 0;
    L.rowsPerPage = 0;
    L.columns = 1;
    L.columnGap = 0;
    L.count = 0;
    L.firstRow = 0;
    L.rowPaint = nullptr;
    L.rowCommand = nullptr;
    L.focus = NO_FOCUS;
    L.selected = -1;
}

void ListSetup(int32_t owner, int32_t style, ListRowPaint paint, ListRowCommand command) {
    L.rowPaint = paint;
    L.rowCommand = command;
    // Only the grid style sets columns itself, so they are reset before the layout; otherwise a
    // plain list opened after the grid would inherit its four columns.
    L.columns = 1;
    L.columnGap = 0;
    // Row markers belong to one set-up: a screen that wants them must attach them again after this
    // call.
    L.markersBound = 0;
    ListLayoutStyle(style);
    L.owner = owner;
    ListPushLayer();
    L.keepState = 0;
}

// Rebuilds pictures, row rectangles and page size from the skin and returns the rows per page.
// Count, first line and selection are kept, so it can be run again on a filled list.
int32_t ListLayoutStyle(int32_t style) {
    L.style = style;
    L.list = {LIST_CONTROLS, L.controls};
    SetButtonPictures(L.controls[LIST_PAGE_UP], SKIN_LIST_PAGE_UP);
    SetButtonPictures(L.controls[LIST_PAGE_DOWN], SKIN_LIST_PAGE_DOWN);
    SkinPicture button;
    GetSkinPicture(SKIN_LIST_PAGE_UP, 0, &button);
    L.buttonWidth = button.w;
    L.buttonHeight = button.h;
    int32_t t = TemplateOf(style);
    SkinPicture row[3];
    for (int32_t i = 0; i < 3; ++i) {
        GetSkinPicture(SKIN_LIST_ROWS, t * 3 + i, &row[i]);
        L.rowPictures[i] = row[i].picture;
    }
    // A selected row borrows the focused picture.
    L.selectedRowPicture = row[2].picture;
    L.rowWidth = row[0].w;
    L.rowHeight = row[0].h;
    if (kStyles[t].element < 0) {
        // The result grid stands at a fixed place; on a portrait screen it keeps inside it.
        L.areaX = 5;
        L.areaY = 113;
        // Leaves 5 pixels free on either side of a narrow screen: a width of 480 gives 470.
        L.areaWidth = std::min<int32_t>(792, g_ScreenWidth - 10);
        L.areaHeight = 286;
        L.rowGap = 1;
        L.columns = 4;
        L.columnGap = 4;
    } else {
        // Starts zeroed, so a lookup that fills nothing in yields a page of no rows.
        SkinListArea area{};
        GetSkinListArea(int32_t(g_SkinMap[kStyles[t].element].place), &area);
        L.areaX = area.x;
        L.areaY = area.y;
        L.areaWidth = area.width;
        L.areaHeight = area.height;
        L.rowGap = area.rowGap;
    }
    int32_t columns = L.columns > 0 ? L.columns : 1;
    for (int32_t i = 0; i < LIST_ROW_BUTTONS; ++i) {
        ControlRecord& r = Row(i);
        std::memset(&r, 0, sizeof r);
        int32_t c = i % columns, l = i / columns;
        r.left = int16_t(L.areaX + c * (L.rowWidth + L.columnGap));
        r.right = int16_t(r.left + L.rowWidth - 1);
        r.top = int16_t(L.areaY + l * (L.rowHeight + L.rowGap));
        r.bottom = int16_t(r.top + L.rowHeight - 1);
        r.bitmap[0] = L.rowPictures[0];
        r.bitmap[1] = L.rowPictures[1];
        r.bitmap[2] = L.rowPictures[2];
        // The disabled picture is the normal one, so a row without an item still looks like an
        // ordinary row.
        r.bitmap[3] = L.rowPictures[0];
    }
    int32_t pitch = L.rowHeight + L.rowGap;
    // The last row needs no gap below it, so one gap is added before dividing: height 286, gap 1
    // and row height 40 give 287 / 41 = 7 rows. In four columns that is then cut to 4.
    int32_t rows = pitch > 0 ? (L.areaHeight + L.rowGap) / pitch : 0;
    ListSetRowsPerPage(rows);
    return L.rowsPerPage;
}

void ListReapplyStyle() {
    ListLayoutStyle(L.style);
}

// The layer and the focus group keep pointers into the global list, so later changes to its rows
// and focus need no new registration.
void ListPushLayer() {
    L.layer.active = 1;
    L.layer.OnInput = LayerInput;
    L.layer.Paint = ListPaint;
    PushPopupLayer(&L.layer);
    SetFocusGroupShownTest(FOCUS_LIST, ListShown);
    RegisterControlGroup(&L.focus, FOCUS_LIST, &L.list);
}

void ListSetRowsPerPage(int32_t n) {
    // The rows never outnumber the 16 row buttons, whatever the area or the caller says.
    L.rowsPerPage = std::clamp(n, 0, RowLimit());
    // The area shrinks to whole rows, which lines the page-down button up with the bottom of the
    // last row. PagingRects depends on this height and ScrollBar on the buttons, so the order
    // below matters.
    L.areaHeight = L.rowsPerPage > 0 ? (L.rowGap + L.rowHeight) * L.rowsPerPage - L.rowGap : 0;
    for (int32_t i = 0; i < LIST_ROW_BUTTONS; ++i)
        Row(i).enabled = i < L.columns * L.rowsPerPage ? 1 : 0;
    RowStates();
    PagingRects();
    PagingStates();
    ScrollBar();
}

// Keeps the last page full: with 12 lines and 5 a page the first line stops at 7, even if paging
// asked for 10. Negative values and lists that fit on one page go to 0.
void ListRefresh() {
    int32_t lines = Lines();
    if (L.firstRow >= 0 && lines > L.rowsPerPage)
        L.firstRow = std::min(L.firstRow, lines - L.rowsPerPage);
    else
        L.firstRow = 0;
    PagingStates();
    ScrollBar();
    RowStates();
}

// A new count starts the list over at the top with nothing selected. The input frame's list key is
// enabled if the frame is in a non-zero state or there are items, and that call's result is
// returned.
int32_t ListSetCount(int32_t n) {
    L.count = std::max(n, 0);
    L.firstRow = 0;
    L.selected = -1;
    ListRefresh();
    return SetInputFrameListKeyEnabled(GetInputFrameState() != 0 || n > 0 ? 1 : 0);
}

void ListSetFirstRow(int32_t line) {
    L.firstRow = line;
    ListRefresh();
}

// Returns -1 for a negative item and the count for one past the end; both leave nothing selected.
// A valid item also drops the key focus.
int32_t ListSelect(int32_t item) {
    L.selected = -1;
    if (item < 0) return -1;
    if (item >= L.count) return L.count;
    L.selected = item;
    L.focus = NO_FOCUS;
    return item;
}

// Shows the whole page holding the item: with 4 columns and 4 rows, item 37 is on page 2, so the
// first line becomes 8 and items 32 to 47 show. Near the end ListRefresh may pull this back.
int32_t ListSelectAndShow(int32_t item) {
    int32_t r = ListSelect(item);
    if (L.selected < 0) return r;
    int32_t page = L.rowsPerPage * L.columns;
    L.firstRow = page > 0 ? item / page * L.rowsPerPage : 0;
    ListRefresh();
    return r;
}

void ListSave(uint32_t out[3]) {
    out[0] = uint32_t(L.firstRow);
    out[1] = uint32_t(L.selected);
    out[2] = uint32_t(L.count);
}

// The count comes first because ListSelect checks the item against it, and the refresh comes last
// because it limits the restored line. A saved selection of -1 survives the unsigned round trip.
void ListRestore(const uint32_t in[3]) {
    L.count = std::max(int32_t(in[2]), 0);
    L.firstRow = int32_t(in[0]);
    ListSelect(int32_t(in[1]));
    ListRefresh();
}

void ListSetFocusIndex(uint16_t index) {
    L.focus = index;
}
void ListSetActive(uint32_t active) {
    L.layer.active = active;
}
uint32_t ListIsActive() {
    return L.layer.active;
}
// ListSetup clears this value, so it has to be set after the set-up.
void ListSetKeepState(int16_t keep) {
    L.keepState = keep;
}
int32_t ListFirstRow() {
    return L.firstRow;
}
int32_t ListRowsPerPage() {
    return L.rowsPerPage;
}
int32_t ListCount() {
    return L.count;
}
int32_t ListSelected() {
    return L.selected;
}

int32_t ListCommand(int16_t control) {
    if (control < 0) {
        L.focus = NO_FOCUS;
        return 0;
    }
    if (control >= LIST_FIRST_ROW_CONTROL && control < LIST_CONTROLS) {
        L.selected = L.firstRow * L.columns + control - LIST_FIRST_ROW_CONTROL;
        return L.rowCommand != nullptr ? L.rowCommand(L.selected) : L.owner;
    }
    if (control == LIST_PAGE_UP || control == LIST_PAGE_DOWN) {
        // A single tap arrives as a pen-down and a pen-up that both page: every second one does.
        bool move = true;
        if (g_NaviConfig.SingleTapMode == 1) {
            move = L.singleTapToggle == 0;
            L.singleTapToggle ^= 1;
        }
        if (move) {
            L.firstRow += control == LIST_PAGE_UP ? -L.rowsPerPage : L.rowsPerPage;
            ListRefresh();
        }
        return L.owner;
    }
    return L.owner;
}

// Paging buttons, track and thumb go into their own drag loop on pen-down and return its result. A
// row is only selected then; its command runs on pen-up.
int32_t ListOnInput(InputEvent* e, PopupLayer*) {
    if (e->type == 0) return ListOnKey(e);
    if (e->type == 1) {
        int32_t hit = HitInList(e);
        if (hit < 0) return 0;
        // For this owner row presses are swallowed before any focus or selection changes, while
        // paging and scrolling still work.
        if (L.owner == kOneKeyServiceScreen && hit >= LIST_FIRST_ROW_CONTROL) return L.owner;
        ResetGroupFocus();
        L.focus = uint16_t(hit);
        PressControl(int16_t(hit), &L.list);
        switch (hit) {
        case LIST_PAGE_UP:
        case LIST_PAGE_DOWN:
            return RunPenDragLoopEx(PagingDrag);
        case LIST_TRACK:
            L.trackPenY = e->y;
            return RunPenDragLoopEx(TrackDrag);
        case LIST_THUMB:
            return RunPenDragLoopEx(ThumbDrag);
        default:
            L.selected = L.firstRow * L.columns + hit - LIST_FIRST_ROW_CONTROL;
            return L.owner;
        }
    }
    if (e->type == 2) {
        ReleaseControl(int16_t(L.focus), &L.list);
        // Sliding off a row before releasing skips its command, though the item stays selected.
        if (int16_t(L.focus) >= 0 && L.focus == HitInList(e)) return ListCommand(int16_t(L.focus));
        return 0;
    }
    return 0;
}

int32_t ListOnKey(InputEvent* e) {
    int32_t index = e->key;
    // Codes above 9 are neither directions nor list commands and are left unhandled.
    if (index > 9) return 0;
    if (index == KEY_CANCEL) {
        L.focus = NO_FOCUS;
        return 0;
    }
    if (!AnyGroupFocused() && L.focus == NO_FOCUS && L.selected >= 0)
        L.focus = uint16_t(L.selected + LIST_FIRST_ROW_CONTROL);
    if (L.focus == NO_FOCUS) return 0;
    if (index == KEY_CONFIRM) return ListCommand(int16_t(L.focus));
    int32_t r = MoveFocus(FOCUS_LIST, int16_t(L.focus), KeyToDirection(index), &g_FocusGroupTable);
    if (r != -1) L.focus = uint16_t(int16_t(int8_t(r)));
    return 0;
}

void ListPaint() {
    int16_t display = GetDisplaySurface();
    // Row callbacks and the scroll bar draw over the controls on each paint, so the controls are
    // marked to be painted each time too.
    for (ControlRecord& c : L.controls)
        c.alwaysPaint = 1;
    SetFocusControl(&L.list, L.focus == NO_FOCUS ? -1 : int16_t(L.focus), display);
    int32_t page = L.rowsPerPage * L.columns;
    // Buttons are reused while scrolling, so the normal picture is chosen anew on each paint to
    // make the highlight follow the item instead of the button.
    for (int32_t i = 0; i < page && i < LIST_ROW_BUTTONS; ++i)
        Row(i).bitmap[0] =
            L.firstRow * L.columns + i == L.selected ? L.selectedRowPicture : L.rowPictures[0];
    PaintControls(&L.list);
    if (L.rowPaint != nullptr) {
        int32_t first = L.firstRow * L.columns;
        int32_t end = std::min(L.count, (L.firstRow + L.rowsPerPage) * L.columns);
        L.painting = 1;
        for (int32_t item = first; item < end; ++item)
            L.rowPaint(item, &Row(item - first));
        L.painting = 0;
    }
    // The bar is drawn 10 pixels in from either side, narrower than the area that takes the pen.
    // The thumb comes second because it lies on the track.
    const ControlRecord& track = L.controls[LIST_TRACK];
    if (track.enabled != 0)
        GfxFillRect(track.left + 10, track.top, track.right - 10, track.bottom, 1, kTrackColour,
                    kTrackColour, display);
    const ControlRecord& thumb = L.controls[LIST_THUMB];
    if (thumb.enabled != 0)
        GfxFillRect(thumb.left + 10, thumb.top, thumb.right - 10, thumb.bottom, 1, kThumbColour,
                    kThumbColour, display);
}

// Picks the first marker set as high as the current rows, so it must run after the layout. Without
// a match the markers stay off. The controls from first to last, inclusive, are kept by pointer
// and must stay valid while bound.
void ListAttachRowMarkers(ControlRecord* first, ControlRecord* last) {
    L.markersBound = 1;
    BuildMarkerTemplates();
    L.markerTemplate = nullptr;
    for (const ListMarkerTemplate& m : L.markerTemplates)
        if (m.height == L.rowHeight) {
            L.markerTemplate = &m;
            break;
        }
    if (L.markerTemplate == nullptr) {
        L.markersBound = 0;
        return;
    }
    L.markerFirst = first;
    L.markerLast = last;
}

void ListPaintRowMarkers() {
    if (L.markersBound == 0 || L.markerTemplate == nullptr) return;
    int16_t display = GetDisplaySurface();
    SetFocusControl(&L.list, L.focus == NO_FOCUS ? -1 : int16_t(L.focus), display);
    const ListMarkerTemplate& m = *L.markerTemplate;
    for (int32_t i = 0; i < L.rowsPerPage && i < LIST_ROW_BUTTONS; ++i) {
        const ControlRecord& r = Row(i);
        // The state indexes four pictures, so anything above 3 is skipped.
        if (r.state > 3) continue;
        uint32_t picture = m.pictures[r.state];
        // A selected row in the normal state gets the focused marker, matching its row picture.
        if (r.state == 0 && L.firstRow * L.columns + i == L.selected) picture = m.pictures[2];
        if (picture != 0)
            DrawBitmap(r.left - m.width, r.top, m.width, m.height, picture, 0xFF00FF, display, 1);
    }
    for (ControlRecord* c = L.markerFirst; c != nullptr && c <= L.markerLast; ++c)
        c->alwaysPaint = 1;
}

const char16_t* DrawControlText(const ControlRecord* c, const char16_t* text, uint32_t colour,
                                int16_t sizeCode) {
    if (c == nullptr || text == nullptr) return text;
    return DrawTextInBox(kAlignCentreX | kAlignCentreY, c->left, c->top, c->right - 3, c->bottom,
                         text, colour, 0xFFFFFFFFu, sizeCode, GetDisplaySurface());
}

void PaintCandidatePage() {
    // Five controls (11..15) show typed strokes; a count beyond them or an unknown code is
    // left out rather than read past the panel.
    int32_t strokes = std::clamp<int32_t>(g_StrokeCount, 0, STROKE_SHOWN_LIMIT);
    for (int32_t k = 0; k < strokes; ++k) {
        ControlRecord& shown = g_StrokePanelControls[11 + k];
        uint8_t code = g_StrokeKeys[k];
        if (code < 'h' || code > 'l') continue;
        shown.enabled = 1;
        shown.alwaysPaint = 1;
        // A slot shows the icon of its stroke's key (16..20); it is disabled, so bitmap 3.
        shown.bitmap[3] = g_StrokePanelControls[STROKE_KEY_FIRST + (code - 'h')].bitmap[0];
    }
    // Slots past the typed strokes are disabled again, so a deleted stroke does not linger.
    for (int32_t k = strokes; k < STROKE_SHOWN_LIMIT; ++k)
        g_StrokePanelControls[11 + k].enabled = 0;
    int16_t display = GetDisplaySurface();
    DrawSkinPicture(SKIN_STROKE_PANEL, 0, display);
    DrawSkinPicture(SKIN_STROKE_PANEL, 1, display);
    SetFocusControl(&g_StrokePanelList,
                    g_StrokePanelFocus == NO_FOCUS ? -1 : int16_t(g_StrokePanelFocus), display);
    PaintControls(&g_StrokePanelList);
    if (g_StrokeCandidates == nullptr || g_StrokePanelPage < 0) return;
    // With 20 candidates page 2 shows two, numbers 18 and 19. A page past the end gives zero or
    // less and the loop does not run.
    int32_t shown = std::min(9, g_StrokeCandidateCount - 9 * g_StrokePanelPage);
    for (int32_t i = 0; i < shown; ++i) {
        // Each character gets its own terminated buffer, so the conversion changes this copy and
        // not the candidate list.
        char16_t text[2] = {g_StrokeCandidates[9 * g_StrokePanelPage + i], 0};
        if (g_NaviConfig.KeywordInputMode == 1) ToTraditionalChinese(text);
        DrawControlText(&g_StrokePanelControls[i], text,
                        g_UiColors[kListControlCandidateColourWord], g_SkinCandidateFontStyle);
    }
}

// Stores the owner and callbacks only; count and active flag keep their earlier values until set
// separately.
void GridSetup(int32_t owner, ListRowPaint paint, ListRowCommand command) {
    g_Grid.owner = owner;
    g_Grid.paint = paint;
    g_Grid.command = command;
}

void GridSetCount(int32_t count) {
    g_Grid.count = count;
}

void GridSetActive(uint32_t active) {
    g_Grid.active = active;
}
