/*
 * Asks the driver which of two candidate roads the car is on and replans the route after the
 * answer. CheckRoadChoice, acting only on screen 568, collects the candidates, derives a question
 * from the first two, moves the road asked about to entry 0, speaks the question and opens the
 * prompt. Yes then chooses entry 0 and No entry 1. If no answer comes, the one-second timer runs
 * the countdown out, goes back to the opener and replans without choosing a candidate. The
 * controls live in the shared g_ControlArray, so they are laid out again whenever the prompt is
 * entered.
 */
#include "hmi/screens/map/road_choice_prompt.h"

#include <cstdio>
#include <cstring>

#include "core/frame_state.h"
#include "core/messages.h"
#include "core/navcontext.h"
#include "gfx/gfx_color.h"
#include "gfx/gfx_surface.h"
#include "gfx/gfx_textlayout.h"
#include "guidance/voice/prompt_player.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/keybind.h"
#include "hmi/message_box.h"
#include "hmi/resource_file.h"
#include "hmi/route_commands.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "locate/gps/fix_handler.h"
#include "platform/strutil.h"
#include "port/win_time.h"

CandidateList g_RoadChoiceCandidates;
char16_t g_RoadChoiceQuestion[64];
uint8_t g_RoadChoiceActive;
int16_t g_RoadChoiceCountdown = ROAD_CHOICE_SECONDS;

namespace {

// Each value is compared with a different field: 6 with roadKind, 3 with linkKind, 0 with
// classNibble.
constexpr uint8_t SIDE_ROAD_FORM = 6, ELEVATED_CLASS = 3, EXPRESSWAY_CLASS = 0;
constexpr int32_t QUESTION_FONT = 2, LINE_HEIGHT = 30;

struct PromptState {
    int32_t opener;
    uint32_t swap;
    uint16_t focus;
    // The control hit by the last press, -1 for none; a release is ignored while it is -1.
    int32_t pressed;
    ControlList list;
};
PromptState s_RoadChoicePromptState{568, 0, RC_YES, -1, {RC_CONTROLS, g_ControlArray}};

SkinPicture RoadChoicePromptPicture(int32_t index) {
    SkinPicture p{};
    GetSkinPicture(SKIN_ROAD_CHOICE, index, &p);
    return p;
}

// With four states the pictures first to first + 3 fill the control's slots; otherwise one picture
// fills all four. The edges are inclusive: a picture at x 100 with width 80 ends at 179.
void RoadChoicePromptPlace(ControlRecord& c, int32_t first, int32_t states) {
    const SkinPicture p = RoadChoicePromptPicture(first);
    for (int32_t k = 0; k < 4; ++k)
        c.bitmap[k] = RoadChoicePromptPicture(states == 4 ? first + k : first).picture;
    c.left = p.x;
    c.top = p.y;
    c.right = int16_t(p.x + p.w - 1);
    c.bottom = int16_t(p.y + p.h - 1);
    c.enabled = 1;
    c.state = 0;
}

void RoadChoicePromptLayOut() {
    ClearControlArray();
    RoadChoicePromptPlace(g_ControlArray[RC_PLATE], RCS_PLATE, 1);
    RoadChoicePromptPlace(g_ControlArray[RC_ICON], RCS_ICON, 1);
    // The decorations are drawn disabled and never hit.
    g_ControlArray[RC_PLATE].state = 3;
    g_ControlArray[RC_ICON].state = 3;
    RoadChoicePromptPlace(g_ControlArray[RC_YES], RCS_YES, 4);
    RoadChoicePromptPlace(g_ControlArray[RC_NO], RCS_NO, 4);
    s_RoadChoicePromptState.list = {RC_CONTROLS, g_ControlArray};
    RegisterControlGroup(&s_RoadChoicePromptState.focus, FOCUS_SCREEN,
                         &s_RoadChoicePromptState.list);
}

bool RoadChoicePromptSameName(const CandidateEntry& a, const CandidateEntry& b) {
    return CompareWide(a.name, b.name) == 0;
}

// Stops the timer only; changing the screen is left to the caller.
void RoadChoicePromptClose() {
    StopScreenTimer(ROAD_CHOICE_SCREEN_ID);
}

void Replan() {
    RerouteFromCurrentPosition();
    g_LastRerouteTick = win::GetTickCount();
}

// Runs once a second. Zero is still shown for one tick: from a count of 3, three ticks show 2, 1
// and 0, and the fourth closes the prompt.
void RoadChoicePromptOnCountdown(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
    if (GetCurrentScreen() != ROAD_CHOICE_SCREEN_ID) {
        RoadChoicePromptClose();
        return;
    }
    if (g_RoadChoiceCountdown > 0) {
        --g_RoadChoiceCountdown;
        RedrawScreen();
        return;
    }
    g_RoadChoiceCountdown = 0;
    g_RoadChoiceActive = 0;
    // No input handler is there to hand the new screen to, so it is made current here, before the
    // replan and the redraw.
    SetCurrentScreen(SwitchScreen(ROAD_CHOICE_SCREEN_ID, s_RoadChoicePromptState.opener));
    Replan();
    RedrawScreen();
    RoadChoicePromptClose();
}

void StartCountdown() {
    g_RoadChoiceCountdown = ROAD_CHOICE_SECONDS;
    // Stopping first leaves one timer running when the prompt is opened again.
    StopScreenTimer(ROAD_CHOICE_SCREEN_ID);
    StartScreenTimer(ROAD_CHOICE_SCREEN_ID, 1000, RoadChoicePromptOnCountdown);
}

} // namespace

// Gives the question that tells the two roads apart, or null when none does. about is 0 when it
// concerns a and 1 when it concerns b; it has a meaning only with a question.
const char16_t* RoadChoiceQuestionFor(const CandidateEntry& a, const CandidateEntry& b,
                                      int32_t* about) {
    const bool same = RoadChoicePromptSameName(a, b);
    if (same && a.roadKind == b.roadKind) return nullptr;
    const bool aEmpty = a.name[0] == 0, bEmpty = b.name[0] == 0;
    if (aEmpty && bEmpty) {
        if (a.linkKind == ELEVATED_CLASS) return *about = 0, g_MsgAskOnElevatedRoad;
        if (b.linkKind == ELEVATED_CLASS) return *about = 1, g_MsgAskOnElevatedRoad;
        return nullptr;
    }
    // The road with a name is the one asked about; its neighbour decides the main-road question.
    const CandidateEntry& x = aEmpty ? b : a;
    const CandidateEntry& y = aEmpty ? a : b;
    *about = aEmpty ? 1 : 0;
    // The order decides when several tests fit. For two roads of the same name, a of kind 6 asks
    // about the side road, while b of kind 6 asks about the main road; both concern a. If a has no
    // name and b is of kind 6, the side-road question concerns b.
    if (x.roadKind == SIDE_ROAD_FORM) return g_MsgAskOnSideRoad;
    if (y.roadKind == SIDE_ROAD_FORM && same) return g_MsgAskOnMainRoad;
    if (x.classNibble == EXPRESSWAY_CLASS) return g_MsgAskOnExpressway;
    if (x.linkKind == ELEVATED_CLASS) return g_MsgAskOnElevatedRoad;
    return nullptr;
}

// Returns 1 while the prompt is up or has just been opened, 0 when there is nothing to ask.
int32_t CheckRoadChoice() {
    if (g_RoadChoiceActive == 1 && GetCurrentScreen() == ROAD_CHOICE_SCREEN_ID) return 1;
    if (GetCurrentScreen() != 568) return 0;
    CandidateList list{};
    if (CollectMatchCandidates(GetNavContext(), &list) < 2 || list.count < 2) return 0;
    int32_t about = 0;
    const char16_t* question = RoadChoiceQuestionFor(list.entries[0], list.entries[1], &about);
    if (question == nullptr) return 0;
    std::memset(g_RoadChoiceQuestion, 0, sizeof g_RoadChoiceQuestion);
    // At most 63 units are copied into the cleared buffer, so the text stays terminated.
    for (int32_t i = 0; i < 63 && question[i] != 0; ++i)
        g_RoadChoiceQuestion[i] = question[i];
    g_RoadChoiceCandidates = list;
    // The road asked about must be entry 0, because Yes applies that entry whichever road the
    // question came from.
    if (about == 1) {
        g_RoadChoiceCandidates.entries[0] = list.entries[1];
        g_RoadChoiceCandidates.entries[1] = list.entries[0];
    }
    char16_t spoken[64];
    std::memcpy(spoken, g_RoadChoiceQuestion, sizeof spoken);
    SpeakPromptText(spoken);
    // Opening copies the display as the prompt's background, so it has to come before the redraw
    // that paints the prompt.
    OpenRoadChoicePrompt(568, about);
    SetCurrentScreen(ROAD_CHOICE_SCREEN_ID);
    RedrawScreen();
    g_RoadChoiceActive = 1;
    return 1;
}

void ApplyRoadChoice(int32_t index) {
    // An index out of range neither chooses a candidate nor replans.
    if (index < 0 || index >= 5) return;
    ChooseMatchCandidate(GetNavContext(), 1, &g_RoadChoiceCandidates.entries[index]);
    Replan();
}

void OpenRoadChoicePrompt(int32_t from, int32_t param) {
    s_RoadChoicePromptState.opener = from;
    s_RoadChoicePromptState.swap = uint32_t(param);
    GfxBlit(GetDisplaySurface(), 0, 0, g_ScreenWidth, g_ScreenHeight, 0, 0,
            PopupBackgroundSurface());
    StartCountdown();
    CreateRoadChoicePrompt();
}

void CreateRoadChoicePrompt() {
    RoadChoicePromptLayOut();
    // Yes has the focus from the start, so the confirming key answers at once.
    s_RoadChoicePromptState.focus = RC_YES;
    s_RoadChoicePromptState.pressed = -1;
}

void EnterRoadChoicePrompt(int32_t) {
    if (s_RoadChoicePromptState.opener > 0) {
        const int32_t current = GetCurrentScreen();
        // The opener is made current just long enough to redraw it under the prompt. Its switch
        // may refill the shared control array, hence the new layout at the end; the focus is kept.
        SwitchScreen(ROAD_CHOICE_SCREEN_ID, s_RoadChoicePromptState.opener);
        SetCurrentScreen(s_RoadChoicePromptState.opener);
        RedrawScreen();
        SetCurrentScreen(current);
    }
    RoadChoicePromptLayOut();
}

void DrawRoadChoicePrompt() {
    const int16_t surface = GetDisplaySurface();
    // Restoring the whole background first wipes the previous countdown figure.
    GfxBlit(PopupBackgroundSurface(), 0, 0, g_ScreenWidth, g_ScreenHeight, 0, 0, surface);
    SetRedrawMode(1);
    SetFocusControl(&s_RoadChoicePromptState.list,
                    s_RoadChoicePromptState.focus == NO_FOCUS ? -1 : s_RoadChoicePromptState.focus,
                    surface);
    PaintControls(&s_RoadChoicePromptState.list);
    const uint32_t colour = g_UiColors[UI_COLOR_QUESTION_TEXT];
    SkinPicture box{};
    GetSkinPicture(SKIN_ROAD_CHOICE_TEXT, 0, &box);
    DrawTextParagraph(surface, g_RoadChoiceQuestion, QUESTION_FONT, colour, kNoColor, 0, box.x,
                      box.y + 10, box.x + box.w - 1, box.y + box.h - 1, LINE_HEIGHT);
    char16_t count[16] = {};
    char text[16];
    std::snprintf(text, sizeof text, "(%d)", int(g_RoadChoiceCountdown));
    for (int32_t i = 0; text[i] != 0; ++i)
        count[i] = char16_t(text[i]);
    const ControlRecord &yes = g_ControlArray[RC_YES], &no = g_ControlArray[RC_NO];
    const int32_t height = yes.bottom - yes.top + 1;
    // The count stands above the gap between the buttons, one button height tall and reaching 20
    // pixels over each. With Yes ending at x 300, No starting at 340 and Yes spanning y 300 to
    // 339, the box is 280 to 360 by 260 to 300.
    DrawTextInBox(3, yes.right - 20, yes.top - height, no.left + 20, yes.top, count, colour,
                  kNoColor, QUESTION_FONT, surface);
}

void PaintRoadChoicePrompt() {
    DrawRoadChoicePrompt();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t RoadChoiceCommand(int32_t index) {
    if (index != -1) {
        s_RoadChoicePromptState.focus = uint16_t(index);
        // The pressed look is presented before the command runs, so it shows while the route is
        // being replanned.
        PressControlAndRedraw(int16_t(index), &s_RoadChoicePromptState.list);
        PaintRoadChoicePrompt();
    }
    if (index != RC_YES && index != RC_NO) return ROAD_CHOICE_SCREEN_ID;
    g_RoadChoiceCountdown = ROAD_CHOICE_SECONDS;
    g_RoadChoiceActive = 0;
    ApplyRoadChoice(index == RC_YES ? 0 : 1);
    RoadChoicePromptClose();
    return SwitchScreen(ROAD_CHOICE_SCREEN_ID, s_RoadChoicePromptState.opener);
}

// Keys, presses and releases arrive as types 0, 1 and 2. The result is the screen to show next:
// the prompt's own id until an answer has been carried out.
int32_t OnRoadChoiceInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return ROAD_CHOICE_SCREEN_ID;
    const bool focused = s_RoadChoicePromptState.focus != NO_FOCUS;
    if (e->type == 0) {
        const int32_t k = e->key;
        if (k == 0) {
            if (focused) return RoadChoiceCommand(s_RoadChoicePromptState.focus);
            // Without a focus the confirming key only brings it back to Yes; it takes a second one
            // to answer.
            s_RoadChoicePromptState.focus = RC_YES;
        } else if (k == 1) {
            s_RoadChoicePromptState.focus = NO_FOCUS;
        } else if (k >= 2 && k <= 9 && focused) {
            const int32_t r = MoveFocus(FOCUS_SCREEN, s_RoadChoicePromptState.focus,
                                        KeyToDirection(k), &g_FocusGroupTable);
            // A negative result means no control lies that way, and the focus stays.
            if (r >= 0) s_RoadChoicePromptState.focus = uint16_t(r);
        }
        return ROAD_CHOICE_SCREEN_ID;
    }
    if (e->type == 1) {
        const int32_t h = ControlHitTest(&s_RoadChoicePromptState.list, e);
        s_RoadChoicePromptState.pressed = h;
        if (h >= 0) {
            s_RoadChoicePromptState.focus = uint16_t(h);
            PressControl(int16_t(h), &s_RoadChoicePromptState.list);
        }
        return ROAD_CHOICE_SCREEN_ID;
    }
    if (e->type == 2 && s_RoadChoicePromptState.pressed >= 0) {
        const int32_t h2 = ControlHitTest(&s_RoadChoicePromptState.list, e);
        s_RoadChoicePromptState.pressed = h2;
        // The command runs only if the release lands on the control that was pressed; sliding off
        // it just restores its look.
        if (focused && h2 == s_RoadChoicePromptState.focus) {
            const int32_t r = RoadChoiceCommand(s_RoadChoicePromptState.focus);
            // After an answer the opener has been switched in, so the prompt's control is not
            // released any more.
            if (r != ROAD_CHOICE_SCREEN_ID) return r;
            ReleaseControl(s_RoadChoicePromptState.focus, &s_RoadChoicePromptState.list);
        } else if (focused) {
            ReleaseControl(s_RoadChoicePromptState.focus, &s_RoadChoicePromptState.list);
        }
    }
    return ROAD_CHOICE_SCREEN_ID;
}
