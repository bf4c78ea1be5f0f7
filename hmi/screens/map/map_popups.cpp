/*
 * Runs two modal pop-ups over the map, with one file-level state record for each and
 * g_ControlArray shared between them. Opening one keeps the picture beneath, fills the control
 * array, registers the focus group and starts a timer; drawing puts the kept picture back before
 * painting the controls over it. Input goes through PopupModelInput, which changes focus and
 * pressed through pointers and calls the screen's command for a chosen control. Commands and
 * handlers return the number of the screen to show next, which is the pop-up's own number while it
 * stays open.
 */
#include "hmi/screens/map/map_popups.h"

#include <cstdio>
#include <cstring>

#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "gfx/gfx_color.h"
#include "gfx/gfx_surface.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/keybind.h"
#include "hmi/map_view_control.h"
#include "hmi/message_box.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "params/dates.h"
#include "params/saveparams.h"
#include "render/view/map_view.h"

namespace {

constexpr int32_t CONFIRM_CONTROLS = 4, REMINDER_CONTROLS = 3;
// Indices into g_ControlArray. Control 0 is the panel in both pop-ups; the question also has an
// icon at 1, so its buttons start at 2 and the reminder's at 1. The Create functions must fill the
// array in this order.
constexpr int32_t YES = 2, NO = 3, LATER = 1, NEVER = 2;
// The largest value 16 bits hold, so a date with this year lies after any real one.
constexpr uint16_t NEVER_YEAR = 65535;
// Pictures after the two buttons' runs of four.
constexpr int32_t CONFIRM_PANEL = 8, CONFIRM_ICON = 9, CONFIRM_QUESTION_ICON = 10;
// The first of two panels: 8 for kind 0, 9 for kind 1.
constexpr int32_t REMINDER_PANELS = 8;

// The open question. The request stays here for as long as the pop-up is up, because the timer,
// the painting and the answer all read it.
struct ConfirmState {
    TimedConfirmRequest request;
    // The screen the pop-up returns to. Closing reads this field, not the owner inside the
    // request.
    int32_t owner;
    int16_t focus;
    int32_t pressed;
    ControlList list;
};
ConfirmState s_Confirm{{}, 0, -1, -1, {CONFIRM_CONTROLS, g_ControlArray}};
uint16_t s_ConfirmFocusWord = NO_FOCUS; // the focus group's view of the focus

struct ReminderState {
    int32_t owner;
    int32_t kind;
    int16_t focus;
    int32_t pressed;
    ControlList list;
};
ReminderState s_Reminder{0, 0, -1, -1, {REMINDER_CONTROLS, g_ControlArray}};
uint16_t s_ReminderFocusWord = NO_FOCUS;

SkinPicture MapPopupsPicture(int32_t element, int32_t index) {
    SkinPicture p{};
    GetSkinPicture(element, index, &p);
    return p;
}

// The control's edges are inclusive: a picture at x 100 with width 50 gives left 100 and right
// 149.
void MapPopupsPlace(ControlRecord& c, const SkinPicture& p, const uint32_t pictures[4],
                    bool enabled) {
    for (int i = 0; i < 4; ++i)
        c.bitmap[i] = pictures[i];
    c.left = p.x;
    c.top = p.y;
    c.right = int16_t(p.x + p.w - 1);
    c.bottom = int16_t(p.y + p.h - 1);
    c.enabled = enabled ? 1 : 0;
    c.state = enabled ? 0 : 3;
}

// A picture shown disabled (state 3): the panel and icon, which take no input.
void MapPopupsPlaceStill(ControlRecord& c, const SkinPicture& p) {
    const uint32_t pictures[4] = {p.picture, 0, 0, 0};
    MapPopupsPlace(c, p, pictures, true);
    // Set after the shared placement, which has just put 0 here for an enabled control.
    c.state = 3;
}

// A button owns four consecutive pictures and takes its place and size from the first. The second
// button therefore starts at 4 and uses 4 to 7.
void MapPopupsPlaceButton(ControlRecord& c, int32_t element, int32_t first) {
    uint32_t pictures[4];
    for (int i = 0; i < 4; ++i)
        pictures[i] = MapPopupsPicture(element, first + i).picture;
    MapPopupsPlace(c, MapPopupsPicture(element, first), pictures, true);
}

// Stops at the limit, so text without a terminating zero is not read past its array.
int32_t MapPopupsTextLength(const char16_t* text, int32_t limit) {
    int32_t n = 0;
    while (n < limit && text[n] != 0)
        ++n;
    return n;
}

// The focus group watches an unsigned word while the pop-ups keep a signed index with -1 for none.
// Call this after each change of the index, or the two disagree about which control has the focus.
void SyncFocusWord(uint16_t* word, int16_t focus) {
    *word = focus < 0 ? NO_FOCUS : uint16_t(focus);
}

// Counts down before testing: a countdown of 3 calls tick with 2 and then 1, and the third call
// closes the pop-up. Calls that arrive while another screen is current leave the countdown as it
// is.
void OnConfirmTick(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
    if (GetCurrentScreen() != TIMED_CONFIRM_SCREEN) return;
    if (--s_Confirm.request.countdown < 1) {
        // Running out answers nothing: neither callback runs.
        StopScreenTimer(TIMED_CONFIRM_SCREEN);
        // A timer call has no input handler above it to pass the next screen to, so it makes the
        // change itself.
        SetCurrentScreen(SwitchScreen(TIMED_CONFIRM_SCREEN, s_Confirm.owner));
    } else if (s_Confirm.request.tick != nullptr) {
        s_Confirm.request.tick(s_Confirm.request.countdown);
    }
    RedrawScreen();
}

// Stops its own timer on the first call, so the reminder gets a single redraw after opening.
void OnReminderShown(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
    if (GetCurrentScreen() != DATE_REMINDER_SCREEN) return;
    StopScreenTimer(DATE_REMINDER_SCREEN);
    RedrawScreen();
}

} // namespace

TimedConfirmRequest MakeTimedConfirmRequest(int32_t countdown, int32_t owner, const char16_t* text,
                                            void (*yes)(), void (*no)(), void (*tick)(int32_t)) {
    TimedConfirmRequest r{};
    r.countdown = countdown;
    r.owner = owner;
    // One place is held back for the terminating zero, which the zeroed request already contains:
    // 40 characters are cut to 33 and text[33] stays 0.
    const int32_t n = text != nullptr ? MapPopupsTextLength(text, TIMED_CONFIRM_TEXT_CHARS - 1) : 0;
    std::memcpy(r.text, text, size_t(n) * sizeof(char16_t));
    r.yes = yes;
    r.no = no;
    r.tick = tick;
    return r;
}

// Returns the screen to show next. A null event, an unknown type or a key above 9 changes nothing
// and returns the model's own screen.
int32_t PopupModelInput(const PopupModel& m, InputEvent* e) {
    if (e == nullptr) return m.screen;
    ControlList list{m.controls, g_ControlArray};
    if (e->type == 0) {
        const int32_t k = e->key;
        if (k > 9) return m.screen;
        // Enter runs the focused control. With no focus it only gives the focus to control 2,
        // which is YES in the question and NEVER in the reminder, so a second Enter is needed to
        // run it.
        if (k == 0) {
            if (*m.focus >= 0) return m.command(*m.focus);
            *m.focus = 2;
            return m.screen;
        }
        if (k == 1) {
            if (m.escRunsCommand >= 0) return m.command(m.escRunsCommand);
            *m.focus = -1;
            return m.screen;
        }
        // Directions work only from an existing focus; a result of -1 means there is no neighbour
        // and the focus stays.
        if (*m.focus >= 0) {
            const int32_t r =
                MoveFocus(FOCUS_SCREEN, *m.focus, KeyToDirection(k), &g_FocusGroupTable);
            if (r != -1) *m.focus = int16_t(r);
        }
        return m.screen;
    }
    if (e->type == 1) {
        const int32_t hit = ControlHitTest(&list, e);
        *m.pressed = hit;
        // A pen down beside the controls leaves the focus alone, but pressed has already become
        // negative, so the matching pen up is ignored.
        if (hit >= 0) {
            *m.focus = int16_t(hit);
            PressControl(int16_t(hit), &list);
        }
        return m.screen;
    }
    if (e->type == 2) {
        // Covers a pen up whose pen down came before the pop-up opened: the Create functions set
        // pressed to -1, so lifting the pen answers nothing.
        if (*m.pressed < 0) return m.screen;
        *m.pressed = -1;
        const int32_t hit = ControlHitTest(&list, e);
        // The pen down moved the focus to the control it hit, so comparing with the focus checks
        // that the pen came up on the same one.
        if (hit >= 0 && hit == *m.focus) {
            const int32_t next = m.command(hit);
            // Released only while the pop-up stays. After a change of screen the control array may
            // already hold another screen's controls.
            if (next == m.screen) ReleaseControl(*m.focus, &list);
            return next;
        }
        // Down on one control and up elsewhere: the focused look comes back, nothing runs.
        if (*m.focus >= 0) ReleaseControl(*m.focus, &list);
        return m.screen;
    }
    return m.screen;
}

// ---- 582 ----

void ShowTimedConfirm(TimedConfirmRequest request) {
    s_Confirm.request = request;
    // Callers may fill the request without MakeTimedConfirmRequest, so the end of the text is
    // enforced here before anything draws it.
    s_Confirm.request.text[TIMED_CONFIRM_TEXT_CHARS - 1] = 0;
    OpenTimedConfirm(request.owner, 0);
    SetCurrentScreen(TIMED_CONFIRM_SCREEN);
    PaintTimedConfirm();
}

// Shows whatever request is already in s_Confirm, so that has to be stored first, as
// ShowTimedConfirm does.
void OpenTimedConfirm(int32_t owner, int32_t) {
    s_Confirm.owner = owner;
    KeepScreenUnderPopup();
    if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
    CreateTimedConfirm();
    StartScreenTimer(TIMED_CONFIRM_SCREEN, 1000, OnConfirmTick);
}

void CreateTimedConfirm() {
    ClearControlArray();
    MapPopupsPlaceStill(g_ControlArray[0], MapPopupsPicture(SKIN_CONFIRM_POPUP, CONFIRM_PANEL));
    const char16_t* text = s_Confirm.request.text;
    const int32_t n = MapPopupsTextLength(text, TIMED_CONFIRM_TEXT_CHARS);
    // Text ending in a question mark gets the question icon, but only from three characters on:
    // "Go?" does, "A?" does not.
    const bool question = n > 2 && text[n - 1] == u'?';
    MapPopupsPlaceStill(
        g_ControlArray[1],
        MapPopupsPicture(SKIN_CONFIRM_POPUP, question ? CONFIRM_QUESTION_ICON : CONFIRM_ICON));
    MapPopupsPlaceButton(g_ControlArray[YES], SKIN_CONFIRM_POPUP, 0);
    MapPopupsPlaceButton(g_ControlArray[NO], SKIN_CONFIRM_POPUP, 4);
    s_Confirm.list = {CONFIRM_CONTROLS, g_ControlArray};
    RegisterControlGroup(&s_ConfirmFocusWord, FOCUS_SCREEN, &s_Confirm.list);
    s_Confirm.focus = YES;
    s_Confirm.pressed = -1;
    SyncFocusWord(&s_ConfirmFocusWord, s_Confirm.focus);
}

// Needs the controls from CreateTimedConfirm, since the countdown is placed from the button
// rectangles. The kept picture goes back first because this runs again on later ticks, and the new
// number would otherwise land on top of the old one.
void DrawTimedConfirm() {
    const int16_t display = GetDisplaySurface();
    RestoreScreenUnderPopup();
    SetRedrawMode(1);
    SetFocusControl(&s_Confirm.list, s_Confirm.focus, display);
    PaintControls(&s_Confirm.list);
    const SkinPicture area = MapPopupsPicture(SKIN_CONFIRM_TEXT, 0);
    DrawTextLines(kAlignCentreX, area.x, area.y + 10, area.x + area.w - 1, area.y + area.h - 1,
                  s_Confirm.request.text, g_UiColors[UI_COLOR_MESSAGE_TEXT], kNoColor, 2, display);
    const ControlRecord& yes = g_ControlArray[YES];
    const ControlRecord& no = g_ControlArray[NO];
    // The countdown's box sits directly above the buttons and is as tall as one: buttons from 200
    // to 239 give a height of 40 and a box from 160 to 199. Sideways it spans the gap between them
    // plus 20 pixels over each.
    const int32_t height = yes.bottom - yes.top + 1;
    char narrow[16];
    std::snprintf(narrow, sizeof narrow, "(%d)", int(s_Confirm.request.countdown));
    // Zeroed in full, so the digits copied below are already terminated.
    char16_t count[16] = {};
    for (int32_t i = 0; narrow[i] != 0; ++i)
        count[i] = char16_t(narrow[i]);
    DrawTextInBox(kAlignCentreX | kAlignCentreY, yes.right - 20, yes.top - height, no.left + 20,
                  yes.top - 1, count, g_UiColors[UI_COLOR_MESSAGE_TEXT], kNoColor, 2, display);
}

void PaintTimedConfirm() {
    DrawTimedConfirm();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t TimedConfirmSecondsLeft() {
    return s_Confirm.request.countdown;
}

// An index of -1 does nothing. Others take the focus and are painted pressed before the answer
// runs, so the press shows even if the callback takes long.
int32_t TimedConfirmCommand(int32_t index) {
    if (index != -1) {
        s_Confirm.focus = int16_t(index);
        SyncFocusWord(&s_ConfirmFocusWord, s_Confirm.focus);
        PressControlAndRedraw(int16_t(index), &s_Confirm.list);
        PaintTimedConfirm();
    }
    if (index != YES && index != NO) return TIMED_CONFIRM_SCREEN;
    void (*answer)() = index == YES ? s_Confirm.request.yes : s_Confirm.request.no;
    // The callback runs before the timer is stopped and the screen is switched; a null one just
    // closes the pop-up.
    if (answer != nullptr) answer();
    StopScreenTimer(TIMED_CONFIRM_SCREEN);
    return SwitchScreen(TIMED_CONFIRM_SCREEN, s_Confirm.owner);
}

int32_t HandleTimedConfirmInput(InputEvent* event, const ScreenRecord*) {
    const PopupModel model{TIMED_CONFIRM_SCREEN, &s_Confirm.focus,    &s_Confirm.pressed,
                           CONFIRM_CONTROLS,     TimedConfirmCommand, -1};
    const int32_t next = PopupModelInput(model, event);
    // The shared model writes only the signed index, so the focus group's word is brought up to
    // date here.
    SyncFocusWord(&s_ConfirmFocusWord, s_Confirm.focus);
    return next;
}

// ---- 583 ----

void OpenDateReminder(int32_t owner, int32_t kind) {
    s_Reminder.owner = owner;
    s_Reminder.kind = kind;
    KeepScreenUnderPopup();
    if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
    CreateDateReminder();
    // Opening paints nothing itself; this timer triggers the redraw.
    StartScreenTimer(DATE_REMINDER_SCREEN, 0, OnReminderShown);
}

void CreateDateReminder() {
    ClearControlArray();
    MapPopupsPlaceStill(
        g_ControlArray[0],
        MapPopupsPicture(SKIN_REMINDER_POPUP, REMINDER_PANELS + (s_Reminder.kind == 1 ? 1 : 0)));
    MapPopupsPlaceButton(g_ControlArray[LATER], SKIN_REMINDER_POPUP, 0);
    MapPopupsPlaceButton(g_ControlArray[NEVER], SKIN_REMINDER_POPUP, 4);
    s_Reminder.list = {REMINDER_CONTROLS, g_ControlArray};
    RegisterControlGroup(&s_ReminderFocusWord, FOCUS_SCREEN, &s_Reminder.list);
    s_Reminder.focus = NEVER;
    s_Reminder.pressed = -1;
    SyncFocusWord(&s_ReminderFocusWord, s_Reminder.focus);
}

void DrawDateReminder() {
    RestoreScreenUnderPopup();
    SetRedrawMode(1);
    SetFocusControl(&s_Reminder.list, s_Reminder.focus, GetDisplaySurface());
    PaintControls(&s_Reminder.list);
}

void PaintDateReminder() {
    DrawDateReminder();
    PresentFrame(GetDisplaySurface(), 0);
}

// Without the settings there is no date to change, so the reminder stays open.
int32_t DateReminderCommand(int32_t index) {
    if (index != -1) {
        s_Reminder.focus = int16_t(index);
        SyncFocusWord(&s_ReminderFocusWord, s_Reminder.focus);
        PressControlAndRedraw(int16_t(index), &s_Reminder.list);
        PaintDateReminder();
    }
    if ((index != LATER && index != NEVER) || g_MainSettings == nullptr)
        return DATE_REMINDER_SCREEN;
    MainSettings* s = g_MainSettings;
    // A reference into the settings: the changes below land directly in what SaveParams then
    // stores.
    PackedDate& date = s_Reminder.kind == 1 ? s->UpdateNoticeDate : s->TipNoticeDate;
    if (index == LATER) {
        // Three months after the later of the old date and today.
        if (s->CurrentDate.year >= 2002 &&
            ConvertPackedDateToSeconds(PackedDateWord(&s->CurrentDate)) >
                ConvertPackedDateToSeconds(PackedDateWord(&date)))
            date = s->CurrentDate;
        AddMonthsToPackedDate(&date, REMINDER_MONTHS);
    } else {
        // Only the year changes; month and day keep their values.
        date.year = NEVER_YEAR;
    }
    SaveParams(SAVE_SETTINGS);
    return SwitchScreen(DATE_REMINDER_SCREEN, s_Reminder.owner);
}

int32_t HandleDateReminderInput(InputEvent* event, const ScreenRecord*) {
    const PopupModel model{DATE_REMINDER_SCREEN, &s_Reminder.focus,   &s_Reminder.pressed,
                           REMINDER_CONTROLS,    DateReminderCommand, -1};
    const int32_t next = PopupModelInput(model, event);
    SyncFocusWord(&s_ReminderFocusWord, s_Reminder.focus);
    return next;
}
