/*
 * Runs handwriting entry through a child window that captures ink and a popup layer of candidate
 * buttons. InputPanelWndProc turns pen messages into stored points and starts a timer when a
 * stroke ends; when it fires, OnRecognitionTimer recognises the ink, appends the first usable
 * candidate to the input field and fills the buttons. A chosen button goes through ChooseCandidate
 * to AssociateNext, which appends it and offers followers. SetUpHandwritingPanel comes first, as
 * it lays out the buttons, registers the layer and creates the window.
 */
#include "hmi/handwriting_panel.h"

#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "gfx/gfx_convex.h"
#include "hmi/focus.h"
#include "hmi/handwriting_ink.h"
#include "hmi/input_field.h"
#include "hmi/input_frame.h"
#include "hmi/keybind.h"
#include "hmi/list_control.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/search/input_popups.h"
#include "hmi/skin_map.h"
#include "render3d/render3d_setup.h"
#include "render3d/transitions/screen_transitions.h"
#include "search/keyword_search.h"
#include "search/phrase_library.h"

#include <algorithm>

// The list points at the struct's own buttons. Starting as INK_RECOGNISED makes the first pen-down
// begin a new ink.
HandwritingPanel g_HandwritingPanel = {{},       {HANDWRITING_BUTTONS, g_HandwritingPanel.buttons},
                                       NO_FOCUS, 0,
                                       {},       0,
                                       0,        INK_RECOGNISED,
                                       0,        0,
                                       0,        0};

namespace {

HandwritingPanel& P = g_HandwritingPanel;
PopupLayer s_Layer = {0, HandleHandwritingPanelEvent, PaintHandwritingCandidates};

constexpr char16_t kPanelClass[] = u"ZEB_HMI_INPUTPANEL";
constexpr char16_t kPanelTitle[] = u"ZEB_HMI_INPUTPANELWIN";
constexpr uint32_t kCandidateColourWord = 75;
// Stays set once registration succeeds, so a window created later reuses the class.
bool s_ClassRegistered;
win::HWND& Window() {
    return g_InputPanelWnd;
}

// A COLORREF keeps red in its lowest byte, so the bytes change places: 0x102030 becomes 0x302010.
win::COLORREF Colour(uint32_t rgb) {
    return win::RGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

// The skin's writing area; an empty rectangle when the skin has none.
win::RECT WritingArea() {
    SkinPicture p{};
    if (GetSkinPicture(SKIN_HANDWRITING_AREA, 0, &p) == 0 || p.w <= 0 || p.h <= 0) return {};
    return {p.x, p.y, p.x + p.w, p.y + p.h};
}

void LayoutHandwritingPanel() {
    for (int32_t i = 0; i < HANDWRITING_BUTTONS; ++i) {
        ControlRecord& c = P.buttons[i];
        c = {};
        // Each button's pictures start at four times its index, so button 3 asks for 12. The last
        // button, or one the skin cannot place, gets an empty rectangle off the screen and is
        // disabled.
        if (i >= HANDWRITING_SHOWN ||
            PlaceSkinControl(&c, SKIN_HANDWRITING_CANDIDATES, 4 * i) == 0) {
            c.left = c.top = -100;
            c.right = c.bottom = -101;
            c.enabled = 0;
        }
        c.alwaysPaint = 1;
    }
}

// Buttons 0..count-1 take input, the rest are greyed.
void Offer(int32_t count) {
    // The count may be 11 while ten buttons are shown: Offer(11) gives buttons 0 to 9 state 0 and
    // button 10 state 3.
    P.candidateCount = std::clamp<int32_t>(count, 0, HANDWRITING_BUTTONS);
    for (int32_t i = 0; i < HANDWRITING_BUTTONS; ++i)
        P.buttons[i].state = i < P.candidateCount && i < HANDWRITING_SHOWN ? 0 : 3;
}

// Asks the phrase library for what follows `c`; their number.
int32_t AskPhraseLibrary(char16_t c) {
    char16_t out[HANDWRITING_BUTTONS + 1] = {};
    // The clamp keeps the copy inside both arrays and turns a negative answer into no candidates.
    const int32_t n = std::clamp<int32_t>(Phrase2Associate(c, HANDWRITING_BUTTONS, out, 1), 0,
                                          HANDWRITING_BUTTONS);
    std::copy_n(out, n, P.candidates);
    return n;
}

// Looks up followers of the whole field text, where AskPhraseLibrary goes by a single character.
// With none found, the candidates stay untouched and the caller can try the other source.
int32_t AskAssociationTable() {
    char16_t out[HANDWRITING_BUTTONS + 1] = {};
    const int32_t n =
        std::clamp<int32_t>(GetAssociationCandidates(InputFieldText(), HANDWRITING_BUTTONS, out), 0,
                            HANDWRITING_BUTTONS);
    std::copy_n(out, n, P.candidates);
    return n;
}

void RecognizeAndOffer() {
    const uint16_t* codes = RecognizeStrokes();
    uint16_t kept[HANDWRITING_SHOWN] = {};
    std::fill(std::begin(P.candidates), std::end(P.candidates), u'\0');
    const int32_t n = KeepUsableCandidates(codes, kept, HANDWRITING_SHOWN);
    for (int32_t i = 0; i < n; ++i)
        P.candidates[i] = char16_t(kept[i]);
    // Zero tells ChooseCandidate that the buttons show recognition results, whose first entry is
    // already in the text.
    P.associationCount = 0;
    // The key carries the field command in its high 16 bits and the character in its low 16.
    // Without a usable candidate the field gets FIELD_NOTHING and the text gains no character.
    InputFieldApplyKey(n > 0 ? (uint32_t(FIELD_APPEND) << 16 | kept[0])
                             : uint32_t(FIELD_NOTHING) << 16);
    Offer(n);
}

// A point of the ink: stored ones invalidate the window (no erase) so the next paint draws them.
void HandwritingPanelAddPoint(int16_t x, int16_t y) {
    if (AddInkPoint(x, y) != 0) InvalidateInputPanel(0);
}

void RequestFullRepaint() {
    P.fullRepaint = 1;
}

// The window's paint: the ink from the painted index on, joined within a stroke, a dot at each
// point.
void PaintInk(win::HWND hwnd) {
    win::PAINTSTRUCT ps;
    win::HDC dc = win::BeginPaint(hwnd, &ps);
    if (dc == nullptr) return;
    // Ink is normally drawn piecemeal, from where the last paint stopped. Once the background has
    // been erased, that would leave the earlier strokes missing, so a full repaint goes back to
    // entry 0.
    if (P.fullRepaint != 0) {
        P.paintedIndex = 0;
        P.fullRepaint = 0;
    }
    win::HPEN pen = win::CreatePen(win::PS_SOLID, INPUT_PANEL_PEN_WIDTH, Colour(INPUT_PANEL_INK));
    win::HBRUSH dot = win::CreateSolidBrush(Colour(INPUT_PANEL_INK));
    win::HGDIOBJ oldPen = win::SelectObject(dc, pen);
    win::HGDIOBJ oldBrush = win::SelectObject(dc, dot);
    const int32_t count = std::min(g_Ink.count, INK_POINT_LIMIT);
    bool inStroke = false;
    for (int32_t i = std::max(P.paintedIndex, 0); i < count; ++i) {
        const InkPoint p = g_Ink.points[i];
        if (p.x == -2 && p.y == -2) break;
        // A stroke end lifts the drawing pen: the next point is moved to, not joined by a line.
        if (p.x < 0 || p.y < 0) {
            inStroke = false;
            continue;
        }
        if (inStroke)
            win::LineTo(dc, p.x, p.y);
        else
            win::MoveToEx(dc, p.x, p.y, nullptr);
        inStroke = true;
        // Ellipse leaves out the right and bottom edges of its box, so -2 to +3 spans five pixels
        // centred on the point.
        win::Ellipse(dc, p.x - 2, p.y - 2, p.x + 3, p.y + 3);
        win::MoveToEx(dc, p.x, p.y, nullptr);
    }
    // The last point again next time, so the line goes on from it.
    P.paintedIndex = std::max(count - 1, 0);
    // A pen or brush must not be deleted while selected into a device context, so the old ones go
    // back first.
    win::SelectObject(dc, oldPen);
    win::SelectObject(dc, oldBrush);
    win::EndPaint(hwnd, &ps);
    win::DeleteObject(pen);
    win::DeleteObject(dot);
}

bool PopupOverPanel() {
    const int32_t screen = GetCurrentScreen();
    return screen == QUERY_HISTORY_POPUP_SCREEN || screen == INPUT_METHOD_POPUP_SCREEN ||
           screen == SORT_OPTION_POPUP_SCREEN;
}

// A pen message the panel does not take goes to the main window, at the same screen point.
void ForwardToMainWindow(win::HWND hwnd, win::UINT message, win::LPARAM lParam) {
    if (g_MainWindow == nullptr) return;
    // The signed casts keep a position left of or above the window negative instead of turning it
    // into a large number.
    win::POINT pt{int16_t(win::LOWORD(uintptr_t(lParam))), int16_t(win::HIWORD(uintptr_t(lParam)))};
    win::ClientToScreen(hwnd, &pt);
    win::ScreenToClient(g_MainWindow, &pt);
    win::PostMessageW(g_MainWindow, message, 0, win::MAKELPARAM(pt.x, pt.y));
}

} // namespace

void ResetInkAndCandidates() {
    ResetInk();
    RequestFullRepaint();
    // Erasing is needed here because the old ink has to vanish; adding a point invalidates without
    // it.
    InvalidateInputPanel(1);
    std::fill(std::begin(P.candidates), std::end(P.candidates), u'\0');
    P.associationCount = 0;
    Offer(0);
}

void StartRecognitionTimer() {
    // A running timer is left alone, not restarted. Callers that want the full rest period again
    // stop it first, as the pen handlers do.
    if (P.timerRunning != 0 || Window() == nullptr) return;
    const int32_t ms = std::max(g_NaviConfig.InputPanelTimerMs, 0);
    if (win::SetTimer(Window(), RECOGNITION_TIMER_ID, win::UINT(ms), nullptr) != 0)
        P.timerRunning = 1;
}

void StopRecognitionTimer() {
    if (P.timerRunning == 0) return;
    if (Window() != nullptr) win::KillTimer(Window(), RECOGNITION_TIMER_ID);
    P.timerRunning = 0;
}

void OnRecognitionTimer() {
    // A window timer keeps firing until killed, so stopping it here makes it fire once per rest.
    StopRecognitionTimer();
    P.inkState = INK_RECOGNISED;
    // The order matters: the end mark must be in place before recognition reads the ink, and the
    // ink may be cleared only afterwards. Plain ResetInk is used because ResetInkAndCandidates
    // would also wipe the candidates just offered.
    EndInk();
    RecognizeAndOffer();
    ResetInk();
    RequestFullRepaint();
    InvalidateInputPanel(1);
    RedrawScreen();
}

void OnInkPenDown(int16_t x, int16_t y) {
    StopRecognitionTimer();
    // Only the first stroke after a recognition clears the ink. In INK_PENDING the new stroke
    // joins those already stored, which is how a character of several strokes is collected.
    if (P.inkState == INK_RECOGNISED) {
        RequestFullRepaint();
        ResetInkAndCandidates();
        if (g_NaviConfig.InputPanelDivisor > 0) g_Ink.moveCounter = 0;
    }
    P.inkState = INK_WRITING;
    HandwritingPanelAddPoint(x, y);
    // In this mode the timer also runs while the pen is down, and each move restarts it, so
    // resting the pen is enough. After it fires, further moves are ignored and the pen-up is
    // reported as not taken.
    if (g_NaviConfig.SingleTapMode == 1) StartRecognitionTimer();
}

void OnInkPenMove(int16_t x, int16_t y) {
    if (P.inkState != INK_WRITING) return;
    // Stopped even when the divisor or the distance test drops the point: any movement shows that
    // the user is still writing.
    StopRecognitionTimer();
    if (AddInkMove(x, y, g_NaviConfig.InputPanelDivisor) != 0) InvalidateInputPanel(0);
    if (g_NaviConfig.SingleTapMode == 1) StartRecognitionTimer();
}

int32_t OnInkPenUp(int16_t x, int16_t y) {
    if (P.inkState != INK_WRITING) return 0;
    if (g_NaviConfig.SingleTapMode == 1) StopRecognitionTimer();
    // Negative coordinates would read as marks or break the stroke, so only the stroke end is
    // stored for them.
    if (x >= 0 && y >= 0) HandwritingPanelAddPoint(x, y);
    HandwritingPanelAddPoint(-1, -1);
    P.inkState = INK_PENDING;
    StartRecognitionTimer();
    return 1;
}

void OnInkLeftArea() {
    // The stroke's last point is the one stored before the pen left: only the stroke end.
    OnInkPenUp(-1, -1);
}

int32_t ChooseCandidate(int32_t i) {
    if (i < 0 || i >= HANDWRITING_BUTTONS || i >= P.candidateCount) return 0;
    // Recognition has already put candidate 0 into the text, so it is removed before the choice is
    // appended. With 大 inserted and 太 on button 1, choosing 1 deletes 大 and adds 太; a follower
    // chosen next is simply appended.
    if (P.associationCount == 0) InputFieldApplyKey(uint32_t(FIELD_BACKSPACE) << 16);
    AssociateNext(i);
    return 0;
}

void AssociateNext(int32_t i) {
    if (i < 0 || i >= HANDWRITING_BUTTONS) return;
    // Taken before the candidates are cleared below, which would lose it.
    const char16_t chosen = P.candidates[i];
    // Appending comes before the lookup because AskAssociationTable reads the field's text, which
    // has to include the new character.
    InputFieldApplyKey(uint32_t(FIELD_APPEND) << 16 | chosen);
    ++P.associationCount;
    std::fill(std::begin(P.candidates), std::end(P.candidates), u'\0');
    int32_t n = 0;
    if (GetCurrentScreen() == NAME_SEARCH_SCREEN) n = AskAssociationTable();
    // The phrase library serves the other screens and also the name search when its table has no
    // match.
    if (n <= 0) n = AskPhraseLibrary(chosen);
    Offer(n);
}

void AssociateAfterDelete() {
    const char16_t* text = InputFieldText();
    if (text == nullptr || text[0] == 0) return;
    int32_t n = 0;
    if (GetCurrentScreen() == NAME_SEARCH_SCREEN) n = AskAssociationTable();
    if (n <= 0) n = AskPhraseLibrary(InputFieldLastChar());
    // With no followers found, the buttons and the association count stay as they were. Otherwise
    // the count becomes 1, so that the next choice appends without deleting a character.
    if (n > 0) {
        P.associationCount = 1;
        Offer(n);
    }
}

int32_t HandleHandwritingPanelEvent(InputEvent* event, PopupLayer*) {
    if (event == nullptr) return 0;
    // Input elsewhere on the screen never leaves written ink unrecognised.
    if (P.inkState != INK_RECOGNISED) StartRecognitionTimer();
    if (event->type == 1) {
        const int32_t hit = ControlHitTest(&P.list, event);
        if (hit < 0) return 0;
        ResetGroupFocus();
        // The press only records the button; the choice is made on release.
        P.focus = uint16_t(hit);
        PressControl(int16_t(hit), &P.list);
        return P.host;
    }
    if (event->type == 2) {
        if (P.focus == NO_FOCUS) return 0;
        const int32_t focused = P.focus;
        // Letting go over another button, or beside them all, chooses nothing.
        if (ControlHitTest(&P.list, event) != focused) return 0;
        ChooseCandidate(focused);
        ReleaseControl(focused, &P.list);
        return 0;
    }
    if (event->type != 0) return 0;
    const int32_t key = event->key;
    if (key == KEY_CONFIRM) {
        if (P.focus != NO_FOCUS) ChooseCandidate(P.focus);
        return 0;
    }
    if (key == KEY_CANCEL) {
        P.focus = NO_FOCUS;
        return 0;
    }
    // The range test relies on the direction keys having consecutive codes from KEY_UP to
    // KEY_DOWN_RIGHT.
    if (key >= KEY_UP && key <= KEY_DOWN_RIGHT) {
        MoveFocus(FOCUS_HANDWRITING_PANEL, P.focus, KeyToDirection(key), &g_FocusGroupTable);
        return 0;
    }
    if (key == KEY_MENU || key == KEY_ZOOM_IN || key == KEY_ZOOM_OUT || key == KEY_MAP ||
        key == KEY_VOLUME_UP || key == KEY_VOLUME_DOWN ||
        (key >= KEY_SEARCH && key <= KEY_CLEAR_ROUTE))
        return RunKeyBinding(P.host, 0, key, PaintHandwritingCandidates);
    return 0;
}

void PaintHandwritingCandidates() {
    const int16_t surface = GetDisplaySurface();
    SetFocusControl(&P.list, P.focus == NO_FOCUS ? -1 : int16_t(P.focus), surface);
    PaintControls(&P.list);
    // The texts go on after the controls are painted, so they lie on top. The second bound matters
    // when 11 candidates are held, as the eleventh has no place on the screen.
    for (int32_t i = 0; i < P.candidateCount && i < HANDWRITING_SHOWN; ++i) {
        const char16_t text[2] = {P.candidates[i], 0};
        DrawControlText(&P.buttons[i], text, g_UiColors[kCandidateColourWord],
                        g_SkinCandidateFontStyle);
    }
    const win::RECT area = WritingArea();
    if (g_InputFrame.state == INPUT_FRAME_PANEL_OPEN && area.right > area.left)
        GfxFillRect(area.left - 2, area.top - 2, area.right, area.bottom, 1, INPUT_PANEL_BACKGROUND,
                    INPUT_PANEL_BACKGROUND, surface);
    // Comes last so that the child window draws its ink after the panel's own drawing.
    FlushInputPanelPaint();
}

void SetUpHandwritingPanel(int32_t host) {
    P.focus = NO_FOCUS;
    LayoutHandwritingPanel();
    P.list = {HANDWRITING_BUTTONS, P.buttons};
    P.host = host;
    s_Layer.active = 1;
    PushPopupLayer(&s_Layer);
    RegisterControlGroup(&P.focus, FOCUS_HANDWRITING_PANEL, &P.list);
    SetFocusGroupShownTest(FOCUS_HANDWRITING_PANEL, IsHandwritingPanelShown);
    P.inkState = INK_RECOGNISED;
    // On a first set-up there is no window yet and the invalidation in here does nothing;
    // CreateInputPanel requests the full paint itself.
    ResetInkAndCandidates();
    // A timer left from an earlier set-up would otherwise fire on the emptied ink.
    StopRecognitionTimer();
    CreateInputPanel();
}

void SetHandwritingPanelShown(uint32_t flag) {
    // Switches only the button layer, which IsHandwritingPanelShown reports to the focus group;
    // the input-panel window is shown and hidden separately.
    s_Layer.active = flag != 0 ? 1 : 0;
}

int32_t IsHandwritingPanelShown() {
    return int32_t(s_Layer.active);
}

int32_t RegisterInputPanel(win::HINSTANCE instance, const char16_t* className) {
    win::WNDCLASSW wc{};
    wc.style = win::CS_HREDRAW | win::CS_VREDRAW;
    wc.lpfnWndProc = InputPanelWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = win::CreateSolidBrush(Colour(INPUT_PANEL_BACKGROUND));
    wc.lpszClassName = className;
    if (win::RegisterClassW(&wc) != 0) return 1;
    // After a successful registration the brush belongs to the class and the system frees it. Only
    // a failed one leaves it to be deleted here.
    win::DeleteObject(wc.hbrBackground);
    return 0;
}

void CreateInputPanel() {
    // The handle can outlive its window, for instance when the parent's destruction took the child
    // along, so it is checked before reuse.
    if (Window() == nullptr || win::IsWindow(Window()) == 0) {
        Window() = nullptr;
        if (g_MainWindow == nullptr) return;
        if (!s_ClassRegistered) {
            // A class left by an earlier load of this library would call its unloaded
            // procedure: register ours afresh.
            win::UnregisterClassW(kPanelClass, nullptr);
            s_ClassRegistered = RegisterInputPanel(nullptr, kPanelClass) != 0;
        }
        const win::RECT a = WritingArea();
        // Without a class or a writing area the handle stays null, which the timer, hide and
        // invalidate functions accept by doing nothing.
        if (!s_ClassRegistered || a.right <= a.left) return;
        Window() = win::CreateWindowExW(
            0, kPanelClass, kPanelTitle, win::WS_CHILD | win::WS_VISIBLE, a.left, a.top,
            a.right - a.left, a.bottom - a.top, g_MainWindow, nullptr, nullptr, nullptr);
        if (Window() == nullptr) return;
    } else {
        // The skin may have changed its orientation since.
        const win::RECT a = WritingArea();
        if (a.right > a.left)
            win::MoveWindow(Window(), a.left, a.top, a.right - a.left, a.bottom - a.top, 0);
    }
    RequestFullRepaint();
    win::ShowWindow(Window(), win::SW_SHOW);
    InvalidateInputPanel(1);
}

void HideInputPanel(int32_t destroy) {
    if (Window() == nullptr) return;
    // Must precede the destruction, since KillTimer needs the window's handle. Ink already written
    // stays stored with its state.
    StopRecognitionTimer();
    if (destroy != 0) {
        win::DestroyWindow(Window());
        Window() = nullptr;
    } else {
        win::ShowWindow(Window(), win::SW_HIDE);
    }
    // Nothing is left to update in a hidden or destroyed window, so a later flush must not try.
    P.paintPending = 0;
}

void HideInputPanelFor(uint32_t flags) {
    HideInputPanel(int32_t(flags & 1));
}

void ReshowInputPanel() {
    // A hidden window is left hidden; for a visible one, hiding and showing makes the system paint
    // it afresh.
    if (Window() == nullptr || win::IsWindowVisible(Window()) == 0) return;
    win::ShowWindow(Window(), win::SW_HIDE);
    win::ShowWindow(Window(), win::SW_SHOW);
}

void MarkInputPanelUnderPopup() {
    g_InputPopupState = uint32_t(FindInputFrameLayerState());
    if (g_InputPopupState != 1 || g_MainWindow == nullptr) return;
    // Nothing else sends the main window either message while a pop-up opens: without them the
    // panel stayed over the pop-up. The activation is sent at once, so the pop-up's first draw
    // hides the panel; the paint comes when the queue is empty, after that first draw.
    if (g_NaviConfig.InputPanelPaintMode == 0)
        win::SendMessageW(g_MainWindow, win::WM_ACTIVATE, win::WA_ACTIVE, 0);
    else
        win::InvalidateRect(g_MainWindow, nullptr, 0);
}

void FlushInputPanelPaint() {
    if (P.paintPending == 0 || Window() == nullptr) return;
    // While a screen transition is pending the update is put off. paintPending stays set, so a
    // later call carries it out.
    if (g_Render3DAvailable != 0 && g_MainSettings != nullptr &&
        g_MainSettings->TransitionEffectsOn != 0 && g_PendingTransition != 0)
        return;
    // UpdateWindow sends WM_PAINT straight to InputPanelWndProc, so the ink is drawn before this
    // returns.
    win::UpdateWindow(Window());
    P.paintPending = 0;
}

void InvalidateInputPanel(int32_t erase) {
    if (Window() == nullptr) return;
    // This only marks the window for painting. The drawing follows at the next flush, or when the
    // message queue has nothing else.
    win::InvalidateRect(Window(), nullptr, erase);
    P.paintPending = 1;
}

win::HWND GetInputPanelWindow() {
    return Window();
}

win::LRESULT InputPanelWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                               win::LPARAM lParam) {
    const int16_t x = int16_t(win::LOWORD(uintptr_t(lParam)));
    const int16_t y = int16_t(win::HIWORD(uintptr_t(lParam)));
    // Under a pop-up every message ends in this branch, including the recognition timer's. Unless
    // the timer is stopped meanwhile, its next tick after the pop-up closes recognises the waiting
    // ink.
    if (PopupOverPanel()) {
        if (message == win::WM_LBUTTONDOWN || message == win::WM_LBUTTONUP)
            ForwardToMainWindow(hwnd, message, lParam);
        // A paint left standing would come back at once and spin the message loop; the ink
        // is drawn whole when the window shows again.
        if (message == win::WM_PAINT) {
            win::ValidateRect(hwnd, nullptr);
            RequestFullRepaint();
        }
        return 0;
    }
    switch (message) {
    case win::WM_LBUTTONDOWN:
        if (g_TouchCountingOn != 0) ++g_TouchDownCount;
        OnInkPenDown(x, y);
        return 0;
    case win::WM_MOUSEMOVE:
        OnInkPenMove(x, y);
        return 0;
    case win::WM_LBUTTONUP:
        if (g_TouchCountingOn != 0) ++g_TouchUpCount;
        // A release that ends no stroke here may belong to a press on the main window, which needs
        // it to finish.
        if (OnInkPenUp(x, y) == 0) ForwardToMainWindow(hwnd, message, lParam);
        return 0;
    case APP_MESSAGE_ID:
        OnInkLeftArea();
        return 0;
    case win::WM_TIMER:
        if (wParam == RECOGNITION_TIMER_ID) {
            OnRecognitionTimer();
            return 0;
        }
        break;
    case win::WM_PAINT:
        PaintInk(hwnd);
        P.paintPending = 0;
        return 0;
    default:
        break;
    }
    return win::DefWindowProcW(hwnd, message, wParam, lParam);
}

int32_t IsPointInWritingArea(uint32_t point) {
    // Both halves are read as signed. The right and bottom edges are outside: with an area from 10
    // to 200, x = 199 is in and 200 is not. A skin without the area gives an empty rectangle that
    // matches no point.
    const int32_t x = int16_t(point & 0xFFFF), y = int16_t(point >> 16);
    const win::RECT a = WritingArea();
    return x >= a.left && x < a.right && y >= a.top && y < a.bottom ? 1 : 0;
}
