// The handwriting panel of the text entry: the user writes one character in the writing area, a
// child window of the main window (the input-panel window) that takes its own pen messages and
// draws the ink as it comes; when the pen rests (timer 3) the recogniser's best usable candidate
// goes into the text and ten are offered on buttons. Choosing one replaces the inserted
// character; then the buttons offer likely next characters (the association table on the name
// search, else the phrase library), each appended when chosen. The buttons are a popup layer of
// the input frame's host screen (focus group kind 6). Module state, main thread only.
#pragma once

#include <cstdint>

#include "hmi/controls.h"
#include "port/win_window.h"

struct InputEvent;
struct PopupLayer;

constexpr int32_t HANDWRITING_BUTTONS = 11; // 0..9 laid out, 10 never
constexpr int32_t HANDWRITING_SHOWN = 10;
constexpr win::UINT_PTR RECOGNITION_TIMER_ID = 3;
constexpr uint32_t INPUT_PANEL_BACKGROUND = 0xC8C8C8; // 0xRRGGBB
constexpr uint32_t INPUT_PANEL_INK = 0x141414;
constexpr int32_t INPUT_PANEL_PEN_WIDTH = 5;

enum InkState : uint32_t {
    INK_WRITING = 0,   // the pen is down
    INK_PENDING = 1,   // a stroke ended, the recognition timer runs
    INK_RECOGNISED = 2 // at set-up and after recognition
};

struct HandwritingPanel {
    ControlRecord buttons[HANDWRITING_BUTTONS];
    ControlList list;
    uint16_t focus; // NO_FOCUS none
    int32_t host;
    char16_t candidates[HANDWRITING_BUTTONS];
    int32_t candidateCount;
    uint32_t associationCount; // 0 while the buttons show recognition results
    uint32_t inkState;
    uint8_t timerRunning;
    int32_t paintedIndex;  // the first ink entry the next window paint draws
    uint32_t fullRepaint;  // the ink is drawn from its start at the next paint
    uint32_t paintPending; // invalidated and not yet updated
};
extern HandwritingPanel g_HandwritingPanel;

// Lays the buttons out, pushes the panel's layer (focus group 6), resets ink and candidates and
// creates or shows the input-panel window.
void SetUpHandwritingPanel(int32_t host);
void SetHandwritingPanelShown(uint32_t flag);
int32_t IsHandwritingPanelShown();

// Clears the ink (requesting a full repaint) and the candidates.
void ResetInkAndCandidates();
// A button chosen (0..10): recognition results replace the character inserted for them first.
int32_t ChooseCandidate(int32_t i);
void AssociateNext(int32_t i);
// The input frame's Delete with handwriting, after the deletion: next characters of the new
// last one, nothing with an empty text.
void AssociateAfterDelete();
void StartRecognitionTimer();
void StopRecognitionTimer();
// The timer fired: recognise, offer, reset the ink, redraw.
void OnRecognitionTimer();

// Ink capture with the pen in window coordinates; OnInkPenUp returns 0 when no stroke was
// being written, so the window forwards the message.
void OnInkPenDown(int16_t x, int16_t y);
void OnInkPenMove(int16_t x, int16_t y);
int32_t OnInkPenUp(int16_t x, int16_t y);
// The pen left the writing area while writing: the stroke ends there.
void OnInkLeftArea();

int32_t HandleHandwritingPanelEvent(InputEvent* event, PopupLayer* layer);
void PaintHandwritingCandidates();

// The input-panel window.
int32_t RegisterInputPanel(win::HINSTANCE instance, const char16_t* className);
void CreateInputPanel();
void HideInputPanel(int32_t destroy);
// Bit 0 destroys; else only hides.
void HideInputPanelFor(uint32_t flags);
void ReshowInputPanel();
// A pop-up over the input frame (629, 630, 664) opens: g_InputPopupState becomes 1 when the
// writing panel is up under it (FindInputFrameLayerState), else 0; with 1 the main window is
// asked for the message on which its procedure hands the panel over: an activation, sent at once,
// with InputPanelPaintMode 0; a paint with 1, whose draw of the pop-up hides the panel.
void MarkInputPanelUnderPopup();
void FlushInputPanelPaint();
void InvalidateInputPanel(int32_t erase);
win::HWND GetInputPanelWindow();
win::LRESULT InputPanelWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                               win::LPARAM lParam);
// x in the low, y in the high 16 bits; 1 inside the skin's writing area.
int32_t IsPointInWritingArea(uint32_t point);
