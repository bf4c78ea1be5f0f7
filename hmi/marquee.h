// Marquee text: a text too long for its box scrolls sideways on the current screen, one text at
// a time for the whole program, on screen timer 4543567 every 500 ms: it waits 3 s, moves left,
// rests 2 s at the end, moves back, rests 2 s at the start, and so on.
#pragma once

#include <cstdint>

constexpr uint32_t MARQUEE_TIMER = 4543567; // 0x45544F
constexpr uint32_t MARQUEE_PERIOD_MS = 500;
constexpr uint32_t MARQUEE_START_DELAY_MS = 3000;
constexpr uint32_t MARQUEE_PAUSE_MS = 2000;
constexpr int32_t MARQUEE_TEXT_CHARS = 512;
constexpr int32_t MARQUEE_SAVE_PIXELS = 25600;

struct MarqueeState {
    char16_t lastText[MARQUEE_TEXT_CHARS];
    int16_t direction; // 1 moving left, 0 moving back
    int16_t offset;    // steps taken: the text moves left by offset x p / 4 pixels
    int32_t scrollX;   // left edge the text is drawn at
    uint8_t running;   // the timer runs
    uint8_t step;      // the next draw advances one step
    uint32_t owner;    // screen current when the marquee started
    uint32_t startTick;
    int16_t pause; // ticks spent at a turning point
    uint16_t save[MARQUEE_SAVE_PIXELS];
};

extern MarqueeState g_Marquee;

// Draws the text, scrolling it when it does not fit; returns the text.
const char16_t* DrawMarqueeText(uint32_t align, int32_t left, int32_t top, int32_t right,
                                int32_t bottom, const char16_t* text, const char16_t* keyword,
                                uint32_t textColour, uint32_t background, uint32_t keywordColour,
                                int32_t sizeCode, int16_t surface);
// scroll 0: DrawTextInBox; otherwise the marquee without a keyword.
const char16_t* DrawTextOrMarquee(uint32_t scroll, uint32_t align, int32_t left, int32_t top,
                                  int32_t right, int32_t bottom, const char16_t* text,
                                  uint32_t textColour, uint32_t background, int32_t sizeCode,
                                  int16_t surface);
// The text drawn from scrollX and clipped to the columns left..right-1 by keeping the pixels
// beside the box. When those do not fit the save buffer, the text is drawn unscrolled, cut to
// its box.
void DrawScrolledLine(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t scrollX,
                      const char16_t* text, const char16_t* keyword, uint32_t textColour,
                      uint32_t background, uint32_t keywordColour, int32_t sizeCode,
                      int16_t surface);
// Timer off and the position reset (the last text and the start tick are kept).
void StopMarquee();
