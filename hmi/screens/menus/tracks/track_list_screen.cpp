/*
 * Manages the stored history tracks and the list screen that works on them. Choosing a row sets
 * g_TrackListSelection; ApplyTrackListSelection then flags that track, copies it to g_ShownTrack
 * and saves, and BrowsedTrackPoints reads the copy. Deleting shifts the stored array and corrects
 * the selection and the list count to match. Input events lead to RunTrackListCommand, which
 * returns the id of the next screen. The control array is shared with other screens, so it is laid
 * out again on entry, and the list position is restored from values kept at the last draw.
 */
#include "hmi/screens/menus/tracks/track_list_screen.h"

#include <algorithm>
#include <cstring>

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/hmi_slots.h"
#include "hmi/keybind.h"
#include "hmi/input_frame.h"
#include "hmi/list_control.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/route_commands.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/map_browse_screen.h"
#include "hmi/screens/map/map_overlays.h"
#include "hmi/screens/menus/menu_looks.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/name_edit_screen.h"
#include "hmi/screens/menus/tracks/track_recording_switch.h"
#include "hmi/resource_file.h"
#include "hmi/skin_map.h"
#include "hmi/source_list.h"
#include "locate/gps/locate_slots.h"
#include "params/saveparams.h"
#include "params/userlists.h"
#include "render3d/transitions/screen_transitions.h"

int16_t g_TrackListSelection = -1;
int16_t g_ShownTrackIndex = -1;

namespace {

constexpr int32_t kPointScreen = 573;
constexpr int32_t kTrackListRowFontSize = 2;

// Outlives the visit to another screen. The two kept values are refreshed at each draw and let
// EnterTrackListScreen restore the list after it has been set up anew; -1 means nothing to
// restore.
struct TrackListState {
    int32_t opener = 584;
    int32_t param = 0;
    uint16_t focus = 0;
    int32_t clickedRow = -1; // relative to the first visible row
    int32_t keptFirstRow = -1;
    int32_t keptSelection = -1;
    ControlList list{TRACK_LIST_CONTROLS, g_ControlArray};
};
TrackListState s_TrackList;

// A non-null result also proves that g_MainSettings is set, which callers rely on when they use
// the settings after testing the tracks alone.
HistoryTrack* TrackListTracks() {
    return g_MainSettings != nullptr ? static_cast<HistoryTrack*>(g_MainSettings->Tracks) : nullptr;
}

// The count as stored, within 0..15: the file may hold anything.
int32_t TrackListTrackCount() {
    if (TrackListTracks() == nullptr) return 0;
    return std::clamp<int32_t>(g_MainSettings->TrackCount, 0, HISTORY_TRACK_CAPACITY);
}

bool SelectionInList() {
    return g_TrackListSelection >= 0 && g_TrackListSelection < TrackListTrackCount();
}

// Commands 3, 4 and 6 need a selected track with points.
bool SelectedTrackHasPoints() {
    // The selection is checked before the array is indexed; -1 or an index past the count must not
    // reach the last test.
    return TrackListTrackCount() > 0 && SelectionInList() &&
           TrackListTracks()[g_TrackListSelection].pointCount > 0;
}

// Runs as the message box's after step, once a deletion may have changed the selection, so that
// the flags and the shown copy follow it.
void ApplyAfterBox() {
    ApplyTrackListSelection();
}

void DeleteSelected(uint16_t index) {
    DeleteHistoryTrack(int16_t(index));
}

void TrackListDeleteAll(uint16_t) {
    DeleteAllHistoryTracks();
}

// Switching off stores the current track in the history if it is not saved yet; switching on
// starts a new track by setting the point count to 0. For example, with 3 stored tracks, switching
// off may store a fourth, and the list count is then refreshed.
void SwitchRecording() {
    const int32_t before = TrackListTrackCount();
    int8_t on = GetTrackRecordingSwitch();
    if (on == 1) {
        if (g_HmiSlots.IsCurrentTrackSaved() == 0) g_HmiSlots.StoreTrackInHistory();
        on = 0;
    } else {
        on = 1;
    }
    // Must come before ApplyTrackListSelection, which reads the switch back and writes it to the
    // settings it saves.
    SetTrackRecordingSwitch(on);
    if (on == 0) {
        ApplyTrackListSelection();
        g_LocateSlots.RecordTrackPoint();
    } else if (g_MainSettings != nullptr) {
        g_MainSettings->TrackPointCount = 0;
    }
    if (g_MainSettings != nullptr) g_MainSettings->TrackRecording = uint16_t(on);
    if (TrackListTrackCount() != before) ListSetCount(TrackListTrackCount());
}

void UpdateTrackListControls() {
    s_TrackList.keptFirstRow = ListFirstRow();
    s_TrackList.keptSelection = ListSelected();
    if (ListCount() <= 0) {
        // With no rows there is nothing to reselect, so the row falls back to 0.
        s_TrackList.clickedRow = 0;
    } else if (ListSelected() < 0 && s_TrackList.clickedRow >= 0) {
        // The list has lost its selection but a row was clicked: the same place on the visible
        // page is selected again. With first row 6 and clicked row 2 that is row 8. The clicked
        // row is then read back, in case the list settled on another one.
        ListSelect(ListFirstRow() + s_TrackList.clickedRow);
        s_TrackList.clickedRow = ListSelected() - ListFirstRow();
    }
    // This looks at the index alone. Whether the track exists and has points is tested in
    // RunTrackListCommand when the button is used.
    const bool selected = g_TrackListSelection >= 0 && g_TrackListSelection <= 14;
    SetMenuControlEnabled(TL_SHOW, selected);
    SetMenuControlEnabled(TL_START_POINT, selected);
    SetMenuControlEnabled(TL_RENAME, selected);
    SetMenuControlEnabled(TL_DELETE, selected);
    SetMenuControlEnabled(TL_DELETE_ALL, TrackListTrackCount() > 0);
    // A control has a run of four pictures. Off uses the control's own run, from 4 * 2 = 8; on
    // uses the extra run, from 4 * 14 = 56.
    SetMenuControlLooks(TL_RECORDING, SKIN_TRACK_LIST,
                        GetTrackRecordingSwitch() == 1 ? TL_PICTURE_RECORDING_ON
                                                       : 4 * TL_RECORDING);
    LayoutSettingsRows(TL_FIRST_ROW, TL_FIRST_ROW + TL_ROWS - 1, s_TrackList.clickedRow,
                       int16_t(ListSelected()), int16_t(ListFirstRow()));
}

} // namespace

void ApplyTrackListSelection() {
    MainSettings* s = g_MainSettings;
    HistoryTrack* tracks = TrackListTracks();
    if (s == nullptr || tracks == nullptr) return;
    const int32_t count = TrackListTrackCount();
    // Clears the flag over the whole capacity, not just the stored count, so no stale flag is left
    // behind in a slot that is filled later.
    for (int32_t i = 0; i < HISTORY_TRACK_CAPACITY; ++i)
        tracks[i].recording = 0;
    if (g_TrackListSelection >= 0 && g_TrackListSelection < count)
        tracks[g_TrackListSelection].recording = 1;
    // Cleared before the search: if no flagged track with points is found, nothing counts as
    // shown, although the old points are still in the copy.
    g_ShownTrack.recording = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (tracks[i].pointCount > 0 && tracks[i].recording == 1) {
            // The copy brings the flag along, so g_ShownTrack.recording becomes 1, which is what
            // BrowsedTrackPoints tests. Later changes to the history do not reach the copy until
            // this function runs again.
            std::memcpy(&g_ShownTrack, &tracks[i], sizeof g_ShownTrack);
            break;
        }
    }
    s->TrackRecording = uint16_t(GetTrackRecordingSwitch());
    g_ShownTrackIndex = g_TrackListSelection;
    SaveParamsLogged(SAVE_TRACK_POINTS | SAVE_TRACKS);
}

void DeleteHistoryTrack(int32_t index) {
    HistoryTrack* tracks = TrackListTracks();
    const int32_t count = TrackListTrackCount();
    if (tracks == nullptr || index < 0 || index >= count) return;
    // Closes the gap, then clears the freed last slot. With 5 tracks and index 1, the three
    // records 2..4 move to 1..3 and slot 4 is zeroed. For the last track the move has length 0.
    std::memmove(&tracks[index], &tracks[index + 1], size_t(count - 1 - index) * sizeof *tracks);
    std::memset(&tracks[count - 1], 0, sizeof *tracks);
    g_MainSettings->TrackCount = int16_t(count - 1);
    SaveParamsLogged(SAVE_TRACKS);
    g_MainSettings->MapRedrawRequest = 1;
    const int32_t left = count - 1;
    // The selection moves only if it pointed at the last slot: with 5 tracks, 4 becomes 3.
    // Otherwise the index stays and now names the track that moved into its place. Deleting a sole
    // selected track gives 0 - 1 = -1, no selection.
    if (left == g_TrackListSelection)
        g_TrackListSelection = int16_t(left - 1);
    else if (left == 0)
        g_TrackListSelection = -1;
    // With no tracks left the focus goes to Back, as the delete buttons are about to be disabled.
    if (left == 0) s_TrackList.focus = TL_BACK;
    if (s_TrackList.keptSelection >= 0 && s_TrackList.keptSelection == count - 1)
        --s_TrackList.keptSelection;
    // The new count is set before the selection, so the list is asked to select a row it already
    // has.
    ListSetCount(left);
    if (g_TrackListSelection >= 0) ListSelect(g_TrackListSelection);
}

void DeleteAllHistoryTracks() {
    HistoryTrack* tracks = TrackListTracks();
    if (tracks == nullptr) return;
    // Has to run before TrackCount is set to 0, because the number of bytes to clear comes from
    // that count.
    std::memset(tracks, 0, size_t(TrackListTrackCount()) * sizeof *tracks);
    g_MainSettings->TrackCount = 0;
    SaveParamsLogged(SAVE_TRACKS);
    g_MainSettings->MapRedrawRequest = 1;
    s_TrackList.focus = TL_BACK;
    g_TrackListSelection = -1;
    ListSetCount(0);
}

// The count is in points, so the array holds twice as many integers: 10 points are 20 values, x
// then y. The pointer leads into g_ShownTrack itself, so the next ApplyTrackListSelection may
// overwrite what it points to. count must not be null.
const int32_t* BrowsedTrackPoints(int32_t* count) {
    *count = 0;
    if (g_ShownTrack.recording != 1) return nullptr;
    *count = std::clamp<int32_t>(g_ShownTrack.pointCount, 0, HISTORY_TRACK_POINTS);
    static_assert(sizeof(TrackPoint) == 2 * sizeof(int32_t));
    return reinterpret_cast<const int32_t*>(g_ShownTrack.points);
}

// ---- 596 ----

void OpenTrackListScreen(int32_t from, int32_t param) {
    s_TrackList.opener = from;
    s_TrackList.param = param;
    s_TrackList.focus = 0;
    // Each opening starts without a selection, so leaving the list without choosing a track also
    // takes the shown track off.
    g_TrackListSelection = -1;
    s_TrackList.clickedRow = -1;
    s_TrackList.keptFirstRow = -1;
    s_TrackList.keptSelection = -1;
    ListReset();
    CreateTrackListScreen();
    // The switch can be loaded after the layout, because its looks are chosen while drawing.
    if (g_MainSettings != nullptr)
        SetTrackRecordingSwitch(int8_t(g_MainSettings->TrackRecording & 0xFF));
}

// Sets up the controls, the list and its row callbacks, and touches neither the focus nor the kept
// position. The row markers point into g_ControlArray, so the controls are laid out first.
void CreateTrackListScreen() {
    LayMenuControls(SKIN_TRACK_LIST, TRACK_LIST_CONTROLS);
    s_TrackList.list = {TRACK_LIST_CONTROLS, g_ControlArray};
    ResetPopupLayers(TRACK_LIST_SCREEN);
    RegisterControlGroup(&s_TrackList.focus, FOCUS_SCREEN, &s_TrackList.list);
    ListSetup(TRACK_LIST_SCREEN, TRACK_LIST_STYLE, PaintTrackRow, OnTrackRowChosen);
    ListAttachRowMarkers(&g_ControlArray[TL_FIRST_ROW],
                         &g_ControlArray[TL_FIRST_ROW + TL_ROWS - 1]);
    ListSetCount(TrackListTrackCount());
}

void EnterTrackListScreen(int32_t) {
    CreateTrackListScreen();
    // ListSetup has just run, so the position from the last draw is put back: first the page, then
    // the selected row.
    if (s_TrackList.keptFirstRow >= 0) ListSetFirstRow(s_TrackList.keptFirstRow);
    if (s_TrackList.keptSelection >= 0) ListSelect(s_TrackList.keptSelection);
}

void DrawTrackListScreen() {
    const int16_t surface = GetDisplaySurface();
    DrawMenuBackground(SKIN_TRACK_LIST, TL_PICTURE_TITLE);
    ListPaintRowMarkers();
    // Runs before the painting, since it sets the enabled states and the recording picture that
    // PaintControls shows.
    UpdateTrackListControls();
    SetFocusControl(&s_TrackList.list, s_TrackList.focus == NO_FOCUS ? -1 : s_TrackList.focus,
                    surface);
    PaintControls(&s_TrackList.list);
}

void PaintTrackListScreen() {
    DrawTrackListScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

void PaintTrackRow(int32_t row, ControlRecord* rect) {
    const HistoryTrack* tracks = TrackListTracks();
    if (rect == nullptr || tracks == nullptr || row < 0 || row >= TrackListTrackCount()) return;
    // One unit longer than the name needs and zeroed, so a name that fills its stored field is
    // still terminated.
    char16_t name[21] = {};
    std::memcpy(name, tracks[row].name, sizeof tracks[row].name);
    DrawTextInBox(kAlignCentreX | kAlignCentreY, rect->left, rect->top, rect->right, rect->bottom,
                  name, g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu, kTrackListRowFontSize,
                  GetDisplaySurface());
}

// Called by the list control. It only records the choice; the map is not affected until
// ApplyTrackListSelection runs.
int32_t OnTrackRowChosen(int32_t row) {
    g_TrackListSelection = int16_t(row);
    return TRACK_LIST_SCREEN;
}

// Commands that depend on a track check for it here again, whatever the buttons look like, and
// return this screen's id when it is missing.
int32_t RunTrackListCommand(int32_t index) {
    const int32_t screen = TRACK_LIST_SCREEN;
    if (index != -1 && index < TRACK_LIST_CONTROLS) s_TrackList.focus = uint16_t(index);
    switch (index) {
    case TL_BACK:
        RequestScreenTransition(TRANSITION_CUBE);
        ApplyTrackListSelection();
        return SwitchScreen(screen, s_TrackList.opener);
    case TL_MAP:
        RequestScreenTransition(TRANSITION_CROSS_FADE);
        ApplyTrackListSelection();
        return ReturnToMap();
    case TL_RECORDING:
        SwitchRecording();
        return screen;
    case TL_SHOW:
        if (!SelectedTrackHasPoints()) return screen;
        ApplyTrackListSelection();
        return OpenScreenRow(MAP_BROWSE_SCREEN_ID, screen, 0);
    case TL_START_POINT: {
        if (!SelectedTrackHasPoints()) return screen;
        ApplyTrackListSelection();
        const HistoryTrack& t = TrackListTracks()[g_TrackListSelection];
        // The map centre is moved to the track's first point before the next screen opens. The
        // check for points above is what makes points[0] valid.
        g_MainSettings->MapCentreX = t.points[0].x;
        g_MainSettings->MapCentreY = t.points[0].y;
        return OpenScreenRow(kPointScreen, screen, 0);
    }
    case TL_RENAME:
        // Renaming needs no points, so a stored track without any can still be renamed.
        if (!SelectionInList()) return screen;
        OpenNameEditScreen(screen, g_TrackListSelection);
        return NAME_EDIT_SCREEN;
    case TL_DELETE: {
        if (!SelectedTrackHasPoints()) return screen;
        const int32_t next =
            ShowMessageBoxEx(0, MB_BUTTONS_YES_NO, DeleteSelected, g_TrackListSelection,
                             u"您确定要删除该轨迹吗?", screen);
        // The after step is not among the call's arguments, so it is put into the request once the
        // box has been set up.
        g_MessageBoxRequest.after = ApplyAfterBox;
        return next;
    }
    case TL_DELETE_ALL: {
        if (TrackListTrackCount() <= 0) return screen;
        const int32_t next = ShowMessageBoxEx(0, MB_BUTTONS_YES_NO, TrackListDeleteAll, 0,
                                              u"您确定要删除所有轨迹吗?", screen);
        g_MessageBoxRequest.after = ApplyAfterBox;
        return next;
    }
    default:
        break;
    }
    if (index >= TL_FIRST_ROW && index < TL_FIRST_ROW + TL_ROWS) {
        // Rows are controls 8..13. With first visible row 3, control 10 gives clicked row 2 and
        // track 5. A row below the last track gives an index past the count, which SelectionInList
        // rejects.
        s_TrackList.clickedRow = index - TL_FIRST_ROW;
        g_TrackListSelection = int16_t(ListFirstRow() + s_TrackList.clickedRow);
        ListSelect(g_TrackListSelection);
    }
    return screen;
}

int32_t OnTrackListInput(InputEvent* e, const ScreenRecord*) {
    const int32_t screen = TRACK_LIST_SCREEN;
    if (e == nullptr) return screen;
    uint16_t& focus = s_TrackList.focus;
    if (e->type == 0) {
        const int32_t key = e->key;
        if (key == 0) {
            // Without a focus, key 0 first puts it on control 0 and runs nothing; the next press
            // runs the focused command.
            if (focus == NO_FOCUS) {
                focus = 0;
                return screen;
            }
            return RunTrackListCommand(focus);
        }
        if (key == 1) {
            focus = NO_FOCUS;
            return screen;
        }
        if (key >= 2 && key <= 9) {
            if (focus == NO_FOCUS) return screen;
            const int32_t next = MoveFocus(0, focus, KeyToDirection(key), &g_FocusGroupTable);
            // -1 means there is no control in that direction, and the focus stays.
            if (next != -1) focus = uint16_t(next);
            return screen;
        }
        if ((key >= 10 && key <= 12) || key == 14 || key == 16 || key == 17 ||
            (key >= 54 && key <= 60))
            return RunKeyBinding(screen, 0, key, PaintTrackListScreen);
        return screen;
    }
    if (e->type == 1) {
        const int32_t hit = ControlHitTest(&s_TrackList.list, e);
        if (hit >= 0) {
            ResetGroupFocus();
            focus = uint16_t(hit);
            PressControl(int16_t(hit), &s_TrackList.list);
        }
        return screen;
    }
    if (e->type == 2 && focus != NO_FOCUS) {
        const int32_t pressed = focus;
        // The command runs only if the release hits the control that was pressed; sliding off it
        // cancels the press.
        if (ControlHitTest(&s_TrackList.list, e) == pressed) {
            const int32_t next = RunTrackListCommand(pressed);
            // Released only when staying here: after a change of screen the shared control array
            // may already hold another screen's controls.
            if (next == screen) ReleaseControl(pressed, &s_TrackList.list);
            SetCurrentScreen(next);
            return next;
        }
        ReleaseControl(pressed, &s_TrackList.list);
    }
    return screen;
}
