// Two pop-ups the main map opens over itself: 582 asks a yes/no question with a countdown that
// answers nothing when it runs out, 583 reminds of a date with "remind later" and "never".
// Both keep the map picture behind them, take input only through their own controls and go
// back to the screen that opened them. Main thread.
#pragma once

#include <cstdint>

#include "core/frame_state.h"

struct ScreenRecord;

constexpr int32_t TIMED_CONFIRM_SCREEN = 582;
constexpr int32_t DATE_REMINDER_SCREEN = 583;
constexpr int32_t TIMED_CONFIRM_TEXT_CHARS = 34; // with the terminating zero
constexpr int32_t REMINDER_MONTHS = 3;

// Handed over by value; the text is copied into its 34 characters, cut to 33.
struct TimedConfirmRequest {
    int32_t countdown; // seconds
    int32_t owner;     // the screen to return to
    char16_t text[TIMED_CONFIRM_TEXT_CHARS];
    void (*yes)();
    void (*no)();
    void (*tick)(int32_t secondsLeft);
};
// A request with its text copied in, cut to the room it has.
TimedConfirmRequest MakeTimedConfirmRequest(int32_t countdown, int32_t owner, const char16_t* text,
                                            void (*yes)(), void (*no)(), void (*tick)(int32_t));

void ShowTimedConfirm(TimedConfirmRequest request);
void OpenTimedConfirm(int32_t owner, int32_t param);
void CreateTimedConfirm();
void DrawTimedConfirm();
void PaintTimedConfirm();
int32_t HandleTimedConfirmInput(InputEvent* event, const ScreenRecord* record);
int32_t TimedConfirmCommand(int32_t index);
// The seconds left on the open question.
int32_t TimedConfirmSecondsLeft();

// kind 0 the backup tip (TipNoticeDate), 1 the yearly update (UpdateNoticeDate).
void OpenDateReminder(int32_t owner, int32_t kind);
void CreateDateReminder();
void DrawDateReminder();
void PaintDateReminder();
int32_t HandleDateReminderInput(InputEvent* event, const ScreenRecord* record);
int32_t DateReminderCommand(int32_t index);

// The input model 582, 583 and the start-up notice share: keys Enter, Esc and the directions,
// pen down on a control and pen up on the same one. The screen's own answers come in here.
struct PopupModel {
    int32_t screen;
    int16_t* focus;   // -1 none
    int32_t* pressed; // the control the pen went down on, -1 none
    int16_t controls;
    int32_t (*command)(int32_t index);
    int32_t escRunsCommand; // -1: Esc clears the focus; else the command Esc runs
};
int32_t PopupModelInput(const PopupModel& model, InputEvent* event);
