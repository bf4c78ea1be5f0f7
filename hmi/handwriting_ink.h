// The handwriting panel's ink and the recogniser behind it: the pen points of one character as
// the writing area captures them (points close to the previous one dropped, at most 510
// entries), their hand-over to the recogniser (at most 20 strokes), the candidate codes the
// panel may offer, and the recogniser's state from start-up to shut-down. Module state, main
// thread only. The writing area's window and the candidate buttons are hmi/handwriting_panel.h.
#pragma once

#include <cstdint>

struct HandwritingState;
struct HwrResult;

constexpr int32_t INK_POINT_LIMIT = 510;   // stored points and stroke ends
constexpr int32_t INK_POINT_SLOTS = 512;   // with the two end marks
constexpr int32_t HWR_POINT_VALUES = 1024; // i16 values handed to the recogniser
constexpr int32_t HWR_STROKE_LIMIT = 20;
constexpr int32_t HANDWRITING_CANDIDATES = 10;

struct InkPoint {
    int16_t x, y; // (-1, -1) ends a stroke, (-2, -2) the ink
};
struct InkBuffer {
    InkPoint points[INK_POINT_SLOTS];
    int32_t count;        // stored entries, at most INK_POINT_LIMIT
    uint32_t moveCounter; // pen moves since the stroke's sampling restarted
};
extern InkBuffer g_Ink;
extern HandwritingState* g_HwrState; // null until start-up, or when the state cannot be had
// The recogniser RecognizeStrokes asks (HwrRecognize); tests put a double in its place.
using HwrRecognizeFn = HwrResult* (*)(HandwritingState* state, uint16_t rangeMask, uint16_t flags,
                                      const int16_t* points);
extern HwrRecognizeFn g_HwrRecognizeSlot;

// Starts the ink anew: no points, the first entry the ink end.
void ResetInk();
// Stores a pen point unless it lies within 5 pixels of the previous one in both x and y; 1 when
// stored. Past the limit nothing is stored and the stroke and ink ends sit at 510 and 511.
int32_t AddInkPoint(int16_t x, int16_t y);
// The pen moved: with `divisor` above 0 only every divisor-th move adds its point.
int32_t AddInkMove(int16_t x, int16_t y, int32_t divisor);
void EndInkStroke();
void EndInk();

// Copies the ink into `out` (HWR_POINT_VALUES values) as the recogniser takes it: up to the ink
// end, or after the 20th stroke end an ink end; returns the index of the ink end's pair, 0 when
// nothing was written.
int32_t BuildHwrPoints(int16_t* out);
// The recogniser's candidates for the ink, best first, 0-terminated in a buffer of this module;
// null without ink or without a recogniser state.
const uint16_t* RecognizeStrokes();
// A code the panel may offer: printable ASCII, the CJK block U+4E00..U+9FA5, or U+3007.
bool IsUsableCandidate(uint16_t code);
// The first `max` usable codes of a 0-terminated list, none for a gesture's key code alone (how a
// written gesture comes back); their number.
int32_t KeepUsableCandidates(const uint16_t* codes, uint16_t* out, int32_t max);

// Start-up: the recogniser's state (1 byte up to below 1 MiB, PlainMalloc) and its HwrInit.
int32_t StartHandwritingEngine();
// Shut-down: HwrExit and the state freed.
void StopHandwritingEngine();
