// The message box, screen 613: every question and notice inside the program. A caller fills
// the one request, opens the box and returns 613 as its next screen; the box draws itself over
// a dimmed picture of the screen that was showing, waits for OK, Yes or No (pen or keys), runs
// the caller's callbacks and switches back.
#pragma once

#include <cstdint>

#include "core/frame_state.h"

struct ScreenRecord;

constexpr int32_t MESSAGE_TEXT_LIMIT = 80;
constexpr int32_t MESSAGE_TITLE_LIMIT = 80;
constexpr uint32_t MESSAGE_BOX_TIMER = 613;

using MessageBoxYes = void (*)(uint16_t argument);
using MessageBoxCallback = void (*)();

struct MessageBoxRequest {
    int32_t owner;                           // screen that Yes and OK return to
    char16_t title[MESSAGE_TITLE_LIMIT + 1]; // "提示" unless the caller sets one; not drawn
    char16_t text[MESSAGE_TEXT_LIMIT + 1];   // the last one always 0
    int16_t argument;                        // handed to the Yes callback
    int16_t icon;                            // 0..3; 3 for a question ending with '?'
    MessageBoxYes yes;
    MessageBoxCallback no;
    MessageBoxCallback after;
};

enum MessageBoxButtons : int32_t { MB_BUTTONS_OK = 1, MB_BUTTONS_YES_NO = 2, MB_BUTTONS_ALT = 3 };

extern MessageBoxRequest g_MessageBoxRequest;
extern int16_t g_MessageBoxKeepScreen; // 0 normal, 1 no dimming, 2 dim again on every draw
extern int16_t g_RouteChoiceSwitchedScreen;
extern int16_t g_MessageBoxCountdown;
extern uint16_t g_MessageBoxFocus;

int32_t ShowMessageBoxEx(int16_t icon, int32_t buttons, MessageBoxYes yes, int16_t argument,
                         const char16_t* text, int32_t owner);
int32_t ShowMessageBoxHere(int16_t icon, int32_t buttons, MessageBoxYes yes, int16_t argument,
                           const char16_t* text);
int32_t ShowMessageBoxHereMb(int16_t icon, int32_t buttons, MessageBoxYes yes, int16_t argument,
                             const char* gbkText);
int32_t ShowOkBox(const char16_t* text);
int32_t ShowYesNoBox(int16_t icon, const char16_t* text, MessageBoxYes yes, int16_t argument);
// Opens the box with the request as the caller filled it; an empty title becomes "提示".
int32_t ShowMessageBox(int32_t owner, int32_t param, int32_t buttons);
// The request's title, cut at 80 units; null or empty gives the notice title "提示". Callers
// that fill the request themselves set it before ShowMessageBox; the show operations above set
// "提示".
void SetMessageBoxTitle(const char16_t* title);
MessageBoxRequest* SetMessageBoxOwner(int32_t id);
// Halves the brightness of a rectangle of the display surface.
void DimScreenRect(int32_t x, int32_t y, int32_t w, int32_t h);
// The pop-ups (the box among them) keep the screen under them on the map surface.
int16_t PopupBackgroundSurface();
void KeepScreenUnderPopup();
void RestoreScreenUnderPopup();

// The box's row of the screen table.
void MessageBoxPaint();
void MessageBoxDraw();
int32_t MessageBoxOnInput(InputEvent* event, const ScreenRecord* record);
void MessageBoxCreate();
void MessageBoxOpen(int32_t from, int32_t param);
void MessageBoxEnter(int32_t from);
