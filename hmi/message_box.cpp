/*
 * Shows a question or notice as a screen of its own. A caller fills the shared request, for
 * example through ShowMessageBoxEx, and ShowMessageBox opens it: the controls are laid out, the
 * first focus is chosen and the picture on display is copied to a background surface. Each draw
 * copies that picture back before painting the box. Input reaches Command, which runs the
 * request's callbacks and switches screens; the returned number is the screen that should be
 * current next. The request, s_From and the focus outlive a single call, so a new box must set
 * them.
 */
#include "hmi/message_box.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "core/messages.h"
#include "platform/textenc.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_surface.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/map_view_control.h"
#include "render/view/map_view.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/blend_blits.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "port/win_window.h"

MessageBoxRequest g_MessageBoxRequest;
int16_t g_MessageBoxKeepScreen;
int16_t g_RouteChoiceSwitchedScreen;
int16_t g_MessageBoxCountdown = 3;
uint16_t g_MessageBoxFocus = NO_FOCUS;

namespace {

int32_t s_Buttons = MB_BUTTONS_YES_NO;
int32_t s_From;
int32_t s_Param;
// Command and the first focus rely on this order: 0 is the panel, 1 Yes or OK, 2 No, 3 the icon.
ControlList s_List = {4, g_ControlArray};

// "Copy exactly n characters": stops at the source's end and pads with terminators.
void CopyText(char16_t* dest, const char16_t* source, int32_t n) {
    // Writes n + 1 units, the terminator among them, so dest needs that room; a null source gives
    // an empty text.
    int32_t i = 0;
    for (; source != nullptr && i < n && source[i] != 0; ++i)
        dest[i] = source[i];
    for (; i <= n; ++i)
        dest[i] = 0;
}

int32_t TextLength(const char16_t* t) {
    int32_t n = 0;
    while (n < MESSAGE_TEXT_LIMIT && t[n] != 0)
        ++n;
    return n;
}

int16_t BackgroundSurface() {
    return PopupBackgroundSurface();
}

void CopySurface(int16_t from, int16_t to) {
    GfxBlit(from, 0, 0, g_ScreenWidth, g_ScreenHeight, 0, 0, to);
}

void PlaceControl(ControlRecord& c, const SkinPicture& p, uint32_t pictures[4]) {
    for (int i = 0; i < 4; ++i)
        c.bitmap[i] = pictures[i];
    c.left = p.x;
    c.top = p.y;
    c.right = int16_t(p.x + p.w - 1);
    c.bottom = int16_t(p.y + p.h - 1);
    c.enabled = 1;
}

void PlaceButton(ControlRecord& c, int32_t element) {
    SkinPicture p[4];
    uint32_t pictures[4];
    for (int i = 0; i < 4; ++i) {
        GetSkinPicture(element, i, &p[i]);
        pictures[i] = p[i].picture;
    }
    PlaceControl(c, p[0], pictures);
}

void LayOut() {
    ClearControlArray();
    MessageBoxRequest& r = g_MessageBoxRequest;
    int32_t length = TextLength(r.text);
    // A text of three or more units that ends in an ASCII question mark gets icon 3, whatever icon
    // the caller chose; a full-width question mark does not count.
    if (length > 2 && r.text[length - 1] == u'?') r.icon = 3;
    SkinPicture panel;
    GetSkinPicture(SKIN_MSGBOX_BACKGROUND, 0, &panel);
    uint32_t panelPictures[4] = {panel.picture, 0, 0, 0};
    PlaceControl(g_ControlArray[0], panel, panelPictures);
    g_ControlArray[0].state = 3;
    SkinPicture icon;
    GetSkinPicture(SKIN_MSGBOX_ICONS, r.icon >= 0 && r.icon <= 2 ? r.icon : 3, &icon);
    uint32_t iconPictures[4] = {icon.picture, 0, 0, 0};
    PlaceControl(g_ControlArray[3], icon, iconPictures);
    g_ControlArray[3].state = 3;
    bool alternative = s_Buttons == MB_BUTTONS_ALT;
    PlaceButton(g_ControlArray[1], s_Buttons == MB_BUTTONS_OK ? SKIN_MSGBOX_OK
                                   : alternative              ? SKIN_MSGBOX_YES_ALT
                                                              : SKIN_MSGBOX_YES);
    PlaceButton(g_ControlArray[2], alternative ? SKIN_MSGBOX_NO_ALT : SKIN_MSGBOX_NO);
    if (s_Buttons == MB_BUTTONS_OK) {
        // One button, centred between where the two would stand.
        ControlRecord& ok = g_ControlArray[1];
        SkinPicture yes, no;
        GetSkinPicture(SKIN_MSGBOX_YES, 0, &yes);
        GetSkinPicture(SKIN_MSGBOX_NO, 0, &no);
        int16_t width = int16_t(ok.right - ok.left);
        // Half the distance between the two buttons' right edges is added to the left edge of Yes:
        // Yes at 100 and No at 220, both 80 wide, give 100 + (300 - 180) / 2 = 160.
        ok.left = int16_t(yes.x + ((no.x + no.w) - (yes.x + yes.w)) / 2);
        ok.right = int16_t(ok.left + width);
        ok.top = yes.y;
        ok.bottom = int16_t(yes.y + (ok.bottom - ok.top));
        g_ControlArray[2].enabled = 0;
    }
    RegisterControlGroup(&g_MessageBoxFocus, FOCUS_SCREEN, &s_List);
    s_List.count = 4;
}

void StopCountdown() {
    if (s_From == 567) StopScreenTimer(MESSAGE_BOX_TIMER);
}

int32_t Command(int32_t i) {
    if (i != 0xFFFF) g_MessageBoxFocus = uint16_t(i);
    g_MessageBoxKeepScreen = 0;
    MessageBoxRequest& r = g_MessageBoxRequest;
    if (i == 1) {
        // Stopped before the callbacks run, so the countdown cannot switch screens on top of what
        // they do.
        StopCountdown();
        ShowWaitCursor();
        if (r.yes != nullptr) r.yes(uint16_t(r.argument));
        // r refers to the shared request, so after and owner are read as the yes callback left
        // them.
        if (r.after != nullptr) r.after();
        // With this flag set the current screen is kept, since a callback may have switched
        // already and going to the owner would undo that.
        if (g_RouteChoiceSwitchedScreen == 1) {
            g_RouteChoiceSwitchedScreen = 0;
            return GetCurrentScreen();
        }
        return SwitchScreen(MESSAGE_BOX_SCREEN, r.owner);
    }
    if (i == 2) {
        StopCountdown();
        if (r.no != nullptr) r.no();
        if (r.after != nullptr) r.after();
        // No goes back to the screen the box was opened from, Yes to the request's owner.
        return SwitchScreen(MESSAGE_BOX_SCREEN, s_From);
    }
    return MESSAGE_BOX_SCREEN;
}

void OnCountdown(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
    if (GetCurrentScreen() != MESSAGE_BOX_SCREEN) {
        StopScreenTimer(MESSAGE_BOX_TIMER);
        return;
    }
    // From 3, two ticks repaint 2 and 1 and the third goes to the owner; yes, no and after are not
    // called.
    if (g_MessageBoxCountdown > 1) {
        --g_MessageBoxCountdown;
        MessageBoxPaint();
        return;
    }
    g_MessageBoxCountdown = 0;
    SwitchScreen(MESSAGE_BOX_SCREEN, g_MessageBoxRequest.owner);
    RedrawScreen();
    StopScreenTimer(MESSAGE_BOX_TIMER);
}

} // namespace

// The picture under a pop-up lives on the map surface while the pop-up shows.
int16_t PopupBackgroundSurface() {
    if (g_EngineParams != nullptr && g_EngineParams->drawParams != nullptr) {
        int16_t s = g_EngineParams->drawParams->mapSurface;
        // The display surface itself is refused, because a copy onto itself would save nothing.
        if (s >= 1 && s <= 4 && s != GetDisplaySurface()) return s;
    }
    return 3;
}

void KeepScreenUnderPopup() {
    CopySurface(GetDisplaySurface(), PopupBackgroundSurface());
}

// Brings back the right picture only if the display and map surfaces are the same as when it was
// kept.
void RestoreScreenUnderPopup() {
    CopySurface(PopupBackgroundSurface(), GetDisplaySurface());
}

void DimScreenRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (g_ScratchBuffer == nullptr) return;
    SurfaceSlot* slot = GfxDrawableSurface(GetDisplaySurface());
    if (slot == nullptr) return;
    // Black at half strength (16/32): every pixel below keeps half its brightness.
    const int32_t left = x < 0 ? 0 : x, right = std::min(x + w, int32_t(slot->width));
    if (right <= left) return;
    for (int32_t row = y < 0 ? 0 : y; row < y + h && row < slot->height; ++row)
        BlendRect565(0, 16 << 3, SurfaceRow(slot, row) + left, right - left, 1);
}

void SetMessageBoxTitle(const char16_t* title) {
    // The message table's notice title, or its text where the table is not loaded.
    const char16_t* notice = g_MsgNotice[0] != 0 ? g_MsgNotice : u"提示";
    CopyText(g_MessageBoxRequest.title, title != nullptr && title[0] != 0 ? title : notice,
             MESSAGE_TITLE_LIMIT);
}

int32_t ShowMessageBox(int32_t owner, int32_t param, int32_t buttons) {
    // A title set beforehand is kept; ShowMessageBoxEx has already put the notice title there.
    if (g_MessageBoxRequest.title[0] == 0) SetMessageBoxTitle(nullptr);
    // Set before opening, because the layout and the first focus depend on it.
    s_Buttons = buttons;
    MessageBoxOpen(owner, param);
    return MESSAGE_BOX_SCREEN;
}

int32_t ShowMessageBoxEx(int16_t icon, int32_t buttons, MessageBoxYes yes, int16_t argument,
                         const char16_t* text, int32_t owner) {
    MessageBoxRequest& r = g_MessageBoxRequest;
    r.yes = yes;
    r.argument = argument;
    r.icon = icon;
    // Cleared so that callbacks of an earlier box do not run. A caller that needs them sets them
    // in the request after this call, since Command reads them when a button is chosen.
    r.no = nullptr;
    r.after = nullptr;
    r.owner = owner;
    SetMessageBoxTitle(nullptr);
    CopyText(r.text, text, MESSAGE_TEXT_LIMIT);
    return ShowMessageBox(owner, 0, buttons);
}

int32_t ShowMessageBoxHere(int16_t icon, int32_t buttons, MessageBoxYes yes, int16_t argument,
                           const char16_t* text) {
    return ShowMessageBoxEx(icon, buttons, yes, argument, text, GetCurrentScreen());
}

int32_t ShowMessageBoxHereMb(int16_t icon, int32_t buttons, MessageBoxYes yes, int16_t argument,
                             const char* gbkText) {
    // GBK takes up to two bytes a character, so twice the text limit covers the longest text kept.
    // The zeroed last byte ends a text that strncpy cuts.
    char narrow[2 * MESSAGE_TEXT_LIMIT + 1] = {};
    if (gbkText != nullptr) std::strncpy(narrow, gbkText, sizeof narrow - 1);
    char16_t wide[2 * MESSAGE_TEXT_LIMIT + 1] = {};
    GbkToUnicode(narrow, wide);
    return ShowMessageBoxHere(icon, buttons, yes, argument, wide);
}

int32_t ShowOkBox(const char16_t* text) {
    return ShowMessageBoxHere(1, MB_BUTTONS_OK, nullptr, 0, text);
}

int32_t ShowYesNoBox(int16_t icon, const char16_t* text, MessageBoxYes yes, int16_t argument) {
    return ShowMessageBoxHere(icon, MB_BUTTONS_YES_NO, yes, argument, text);
}

MessageBoxRequest* SetMessageBoxOwner(int32_t id) {
    g_MessageBoxRequest.owner = id;
    return &g_MessageBoxRequest;
}

void MessageBoxCreate() {
    LayOut();
}

void MessageBoxEnter(int32_t) {
    // g_ControlArray is shared with other screens, so the controls are built again on entry.
    LayOut();
}

void MessageBoxOpen(int32_t from, int32_t param) {
    s_From = from;
    s_Param = param;
    LayOut();
    // A box with two buttons starts on No, so a confirm key pressed at once declines.
    g_MessageBoxFocus = s_Buttons == MB_BUTTONS_OK ? 1 : 2;
    if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
    int16_t display = GetDisplaySurface();
    if (from == 567) {
        CopySurface(display, BackgroundSurface());
        if (g_NaviConfig.SingleTapMode == 1) {
            g_MessageBoxCountdown = 3;
            StartScreenTimer(MESSAGE_BOX_TIMER, 1000, OnCountdown);
        }
        return;
    }
    // Dimming comes before the copy, so the kept picture is already dark and draws need not dim it
    // again.
    if (g_MessageBoxKeepScreen == 0) DimScreenRect(0, 0, g_ScreenWidth, g_ScreenHeight);
    CopySurface(display, BackgroundSurface());
}

void MessageBoxDraw() {
    if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
    int16_t display = GetDisplaySurface();
    // Starting from the kept picture wipes what the last draw left, such as the previous countdown
    // number.
    CopySurface(BackgroundSurface(), display);
    SetRedrawMode(1);
    // Value 2 dims at each draw instead; the fresh copy above keeps the darkening from adding up.
    if (g_MessageBoxKeepScreen == 2) DimScreenRect(0, 0, g_ScreenWidth, g_ScreenHeight);
    SetFocusControl(&s_List, g_MessageBoxFocus == NO_FOCUS ? -1 : int16_t(g_MessageBoxFocus),
                    display);
    PaintControls(&s_List);
    SkinListArea text{};
    GetSkinListArea(g_SkinMap[SKIN_MSGBOX_TEXT].place, &text);
    DrawTextLines(kAlignCentreY, text.x, text.y, text.x + text.width - 1, text.y + text.height - 1,
                  g_MessageBoxRequest.text, g_UiColors[UI_COLOR_MESSAGE_TEXT], 0xFFFFFFFFu, 2,
                  display);
    if (s_From == 567) {
        const ControlRecord& panel = g_ControlArray[0];
        char narrow[8];
        std::snprintf(narrow, sizeof narrow, "%d", int(g_MessageBoxCountdown));
        char16_t wide[8];
        GbkToUnicode(narrow, wide);
        DrawTextInBox(kAlignCentreX | kAlignCentreY, panel.right - 99, panel.bottom - 99,
                      panel.right, panel.bottom, wide, g_UiColors[UI_COLOR_MESSAGE_TEXT],
                      0xFFFFFFFFu, 2, display);
    }
}

void MessageBoxPaint() {
    MessageBoxDraw();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t MessageBoxOnInput(InputEvent* e, const ScreenRecord*) {
    if (e->type == 0) {
        if (e->key == 0) {
            // With nothing focused, the first confirm only puts the focus on button 1; the next
            // one acts.
            if (g_MessageBoxFocus == NO_FOCUS) {
                g_MessageBoxFocus = 1;
                return MESSAGE_BOX_SCREEN;
            }
            return Command(g_MessageBoxFocus);
        }
        if (e->key == 1) {
            g_MessageBoxFocus = NO_FOCUS;
        } else if (e->key >= 2 && e->key <= 9 && int16_t(g_MessageBoxFocus) >= 0) {
            // Keys 2 to 9 become directions 241 to 248. A focus of 0xFFFE is negative as int16_t,
            // so these keys then do nothing.
            int32_t r =
                MoveFocus(FOCUS_SCREEN, g_MessageBoxFocus, 241 + (e->key - 2), &g_FocusGroupTable);
            // Nothing that way: no control shows the focus until cancel or the pen sets one.
            if (r != -1) g_MessageBoxFocus = r == -2 ? 0xFFFE : uint16_t(r);
        }
        return MESSAGE_BOX_SCREEN;
    }
    if (e->type == 1) {
        int32_t hit = ControlHitTest(&s_List, e);
        if (hit >= 0) {
            g_MessageBoxFocus = uint16_t(hit);
            PressControl(int16_t(hit), &s_List);
        }
        return MESSAGE_BOX_SCREEN;
    }
    if (e->type == 2) {
        int32_t hit = ControlHitTest(&s_List, e);
        int32_t next = MESSAGE_BOX_SCREEN;
        // A button acts when the pen lifts on the control it pressed; sliding off cancels.
        bool onFocused = hit >= 0 && hit == g_MessageBoxFocus;
        if (onFocused) next = Command(hit);
        // The release is left out once Command has moved to another screen, whose controls may
        // already fill the shared array.
        if (!onFocused || next == MESSAGE_BOX_SCREEN) ReleaseControl(g_MessageBoxFocus, &s_List);
        return next;
    }
    return MESSAGE_BOX_SCREEN;
}
