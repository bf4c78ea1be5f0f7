// The seven point-on-map screens (571..577): the map around one point (the map centre) with
// buttons that act on it. One pattern drives them all: a button panel that folds after 10 s
// without input, the pen and key tables, the commands after the shared map buttons, the status
// rules and the paint; each screen is a row of a table saying which control plays which role,
// what folds, where its pictures are and what its confirming button does. Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr uint32_t POINT_MAP_FOLD_MS = 10000;
// Maps of a screen's skin run: its own controls (four pictures each), then these extra sets.
enum PointMapExtraSet : int32_t {
    PM_EXTRA_FOLDED_TOGGLE = 0, // the toggle's folded pictures at its folded place
    PM_EXTRA_SECOND_TOGGLE = 1, // the toggle's second place (572 and 577)
    PM_EXTRA_ZOOM_OUT_3D = 2,   // the zoom buttons in the 3D point view
    PM_EXTRA_ZOOM_IN_3D = 3,
    PM_EXTRA_OPTIONS_NO_ROUTE = 4, // point options without a route
    PM_EXTRA_VIA_ZOOMED_OUT = 5,   // the via button at scale level 4 and more
    PM_EXTRA_SETS = 6,
};

// What a control does on its screen.
enum PointMapRole : uint8_t {
    PM_NONE = 0,
    PM_TOGGLE,
    PM_MAIN_MAP,
    PM_BACK,
    PM_ZOOM_OUT,
    PM_ZOOM_IN,
    PM_NAVIGATE,
    PM_START,
    PM_OPTIONS,
    PM_AROUND,
    PM_PREVIOUS,
    PM_NEXT,
    PM_VIA,
    PM_AVOID,
    PM_TOOLS,
    PM_NAME_SEARCH,
    PM_ROUTE_MENU,
    PM_CONFIRM,
    PM_PREVIOUS_ROW,
    PM_NEXT_ROW,
};

constexpr int32_t POINT_MAP_MAX_OWN = 15;
// The control index of a role on a screen, -1 when the screen has none.
int32_t PointMapControlOf(int32_t screen, PointMapRole role);
int32_t PointMapOwnCount(int32_t screen);

// Screen-table slots.
void OpenPointMapScreen571(int32_t from, int32_t param);
void OpenPointMapScreen572(int32_t from, int32_t param);
void OpenPointMapScreen573(int32_t from, int32_t param);
void OpenPointMapScreen574(int32_t from, int32_t index);
void OpenPointMapScreen575(int32_t from, int32_t param);
void OpenPointMapScreen576(int32_t from, int32_t param);
void OpenPointMapScreen577(int32_t from, int32_t param);
template <int Id>
void CreatePointMapScreen();
template <int Id>
void EnterPointMapScreen(int32_t from);
template <int Id>
void DrawPointMapScreen();
template <int Id>
void PaintPointMapScreen();
template <int Id>
int32_t OnPointMapInput(InputEvent* event, const ScreenRecord* record);
template <int Id>
void ResetPointMapView();
template <int Id>
void CollapsePointMapView();

// Show / fold the panel of each screen (also the input dispatcher before a 3D-view gesture).
void ResetPointMapView571();
void ResetPointMapView572();
void ResetPointMapView573();
void ResetPointMapView574();
void ResetPointMapView575();
void ResetPointMapView576();
void ResetPointMapView577();
void CollapsePointMapView571();
void CollapsePointMapView572();
void CollapsePointMapView573();
void CollapsePointMapView574();
void CollapsePointMapView575();
void CollapsePointMapView576();
void CollapsePointMapView577();
// The panel of the current point screen shown; nothing on another screen.
void ResetCurrentPointMapView();

// The openers the map refresh and the shared buttons ask about.
int32_t GetPointMap571Origin();
int32_t GetPointMap572Origin();
int32_t GetPointMap573Origin();
int32_t GetPointMap575Origin();
int32_t GetPointMap577Origin();
int32_t IsPointMap573FromSearchMode3();
// 1 unless 577 was opened in map selection (614 with parameter 3).
int32_t IsPointMap577NotFromSearchMode3();
// The around search's origin kept when 574 opened.
void GetPointMap574AroundOrigin(int32_t* x, int32_t* y);
// Screen 574's label of the shown result (the map refresh calls it while 574 is current).
void DrawPointMap574Info();
// The label's text for a result named `name` at `metres`: name, " %d/%d 约%dm" or
// " %d/%d 约%d.%dkm" (tenths truncated); out holds capacity units.
void FormatPointMap574Label(char16_t* out, int32_t capacity, const char16_t* name, int32_t row,
                            int32_t count, int32_t metres);
// Sums over every section of the planned route the links' lengths and travel times: 0, or 1 with
// zeros when there is no route.
int32_t SumRouteLengthAndTime(uint32_t* length, uint32_t* time);
