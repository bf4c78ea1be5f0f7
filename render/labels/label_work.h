// The label engine's work arrays while one cell's layout is built: labels, their world points
// and texts, their placement candidates (each a run of screen rectangles the label would cover)
// and the conflict graph that links every candidate with the earlier ones it overlaps. Also the
// class ranks that order labels by importance, the text preparation of point names and the
// typed forms of the engine's callbacks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/labels/label_engine.h"

struct NavContext;

constexpr int32_t LABEL_MAX_CANDIDATES = 3500;
constexpr int32_t LABEL_MAX_LABELS = 2500;
constexpr int32_t LABEL_MAX_POINTS = 12000;
constexpr int32_t LABEL_MAX_RECTS = 14000;
constexpr int32_t LABEL_MAX_TEXT = 20480;
constexpr int32_t LABEL_MAX_CONFLICTS = 20;
// A candidate counts its rectangles in 6 bits.
constexpr int32_t LABEL_MAX_CANDIDATE_RECTS = 63;

enum LabelKind : uint32_t {
    LABEL_KIND_POINT = 1,
    LABEL_KIND_LINE = 2,
    LABEL_KIND_SHIELD = 4,
};

struct LabelRecord {
    uint32_t classId;
    uint32_t tag;
    uint16_t pointIndex;
    uint16_t textOffset;
    uint16_t firstCandidate;
    // kind 0..2, text length 3..9, rank 10..13, anchor rule 14..17, candidates 18..20, hidden 21
    uint32_t flags;
};
static_assert(sizeof(LabelRecord) == 20 && offsetof(LabelRecord, flags) == 16);

struct LabelCandidate {
    uint32_t firstRect;
    uint16_t conflicts[LABEL_MAX_CONFLICTS];
    uint16_t candFlags; // conflicts 0..5, rectangles 6..11, anchor position 12..15
    uint16_t labelIndex;
};
static_assert(sizeof(LabelCandidate) == 48);

struct LabelRect {
    int16_t left, top, right, bottom; // inclusive
};
static_assert(sizeof(LabelRect) == 8);

struct LabelPoint {
    int32_t x, y;
    int32_t angle; // road-name characters: the reading direction; else 0
};
static_assert(sizeof(LabelPoint) == 12);

// Label flag fields.
inline uint32_t LabelKindOf(uint32_t flags) {
    return flags & 7;
}
inline int32_t LabelLengthOf(uint32_t flags) {
    return int32_t((flags >> 3) & 0x7F);
}
inline int32_t LabelRankOf(uint32_t flags) {
    return int32_t((flags >> 10) & 0xF);
}
inline int32_t LabelAnchorRuleOf(uint32_t flags) {
    return int32_t((flags >> 14) & 0xF);
}
inline int32_t LabelCandidateCountOf(uint32_t flags) {
    return int32_t((flags >> 18) & 7);
}
constexpr uint32_t LABEL_HIDDEN = 1u << 21;
inline uint32_t MakeLabelFlags(uint32_t kind, int32_t length, int32_t rank, int32_t rule,
                               int32_t candidates) {
    return (kind & 7) | (uint32_t(length) & 0x7F) << 3 | (uint32_t(rank) & 0xF) << 10 |
           (uint32_t(rule) & 0xF) << 14 | (uint32_t(candidates) & 7) << 18;
}
inline int32_t CandidateConflictCount(const LabelCandidate& c) {
    return c.candFlags & 0x3F;
}
inline int32_t CandidateRectCount(const LabelCandidate& c) {
    return (c.candFlags >> 6) & 0x3F;
}
inline int32_t CandidateAnchor(const LabelCandidate& c) {
    return (c.candFlags >> 12) & 0xF;
}
inline uint16_t MakeCandidateFlags(int32_t rects, int32_t anchor) {
    return uint16_t((uint32_t(rects) & 0x3F) << 6 | (uint32_t(anchor) & 0xF) << 12);
}

// The engine's arrays, typed.
inline LabelRecord* EngineLabels(LabelEngine* e) {
    return static_cast<LabelRecord*>(e->labels);
}
inline LabelCandidate* EngineCandidates(LabelEngine* e) {
    return static_cast<LabelCandidate*>(e->candidates);
}
inline LabelPoint* EnginePoints(LabelEngine* e) {
    return static_cast<LabelPoint*>(e->points);
}
inline LabelRect* EngineRects(LabelEngine* e) {
    return static_cast<LabelRect*>(e->rects);
}
// The bounds of each candidate's rectangles, by the candidate's index: after the text.
inline LabelRect* EngineCandidateBounds(LabelEngine* e) {
    return reinterpret_cast<LabelRect*>(e->text + 20480);
}

// The callbacks of options 100..109.
using ClassRankFn = int32_t (*)(int32_t classCode);
using CopyNameFn = void (*)(int32_t kind, int32_t classCode, const char16_t* source,
                            char16_t* destination, int32_t capacity);
using LabelFontFn = int32_t (*)(int32_t scale, int32_t classCode, int32_t* pixels, int32_t* halo);
using IsRoadClassFn = int32_t (*)(int32_t scale, int32_t classCode);
using SymbolSizeFn = int32_t (*)(int32_t scale, int32_t classCode, int32_t* width, int32_t* height);
using AnchorRuleFn = int32_t (*)(int32_t scale, int32_t classCode);
using PlacementModeFn = int32_t (*)(int32_t scale, int32_t classCode);
using MeasureBoxFn = int32_t (*)(int32_t scale, int32_t classCode, const char16_t* text,
                                 int32_t length, int32_t* width, int32_t* height);
using DrawBoxFn = int32_t (*)(int32_t scale, int32_t classCode, const char16_t* text,
                              int32_t length, int32_t x, int32_t y, int16_t surface);

// The callback of an option (101..109) in its own type; null when unset.
template <typename Fn>
Fn LabelCallbackOf(const LabelEngine* engine, int32_t option) {
    return reinterpret_cast<Fn>(engine->callbacks[option - 101]);
}
// A screen coordinate as a rectangle bound holds it.
inline int16_t ClampPixel(int32_t v) {
    return int16_t(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}
// Appends a text and its 0 to the engine's text area: its offset, or -1 when it does not fit.
int32_t AppendLabelText(LabelEngine* engine, const char16_t* text, int32_t length);

// The class rank (1 most important .. 4): the hook's answer when it gives one >= 0, else the
// table's, 4 for a class the table lacks.
int32_t LabelClassRank(LabelEngine* engine, int32_t classCode);
// The table's rank of a class (4 when absent).
int32_t LabelTableRank(int32_t classCode);

// What AddLabel takes for a point name (kind 1).
struct LabelInput {
    uint32_t classId;
    uint32_t tag;
    int32_t x, y;
    const char16_t* name;
    uint32_t inputFlags; // anchor rule 8..11, rank 12..15, hidden 0
};
// 0, LABEL_NO_MEMORY when an array is full, or PlaceLabel's answer (-1: outside the cell).
int32_t AddLabel(NavContext* nav, int32_t kind, const LabelInput* input);
// Places a label AddLabel has prepared (not yet in the label array): kind 1 point, kind 4
// shield; other kinds -1.
int32_t PlaceLabel(NavContext* nav, const LabelRecord* label);
// Appends n filled candidates (rectangles already in the array) and links their conflicts:
// 0, or LABEL_NO_MEMORY when the array would reach its end (nothing is added).
int32_t AddLabelCandidates(LabelEngine* engine, int32_t n, LabelCandidate* candidates);
int32_t CandidatesOverlap(const LabelEngine* engine, const LabelCandidate* a,
                          const LabelCandidate* b);
int32_t RectsOverlap(const LabelRect& a, const LabelRect& b);

// Label texts (UTF-16); length and copies are the platform's (platform/strutil.h).
void TrimSpaces(char16_t* text);
const char16_t* FindWideChar(const char16_t* text, char16_t c);
// Breaks a long name into two lines at a sensible place: 1 and the text with one line break
// in destination, or 0 (destination undefined) when the name stays on one line.
int32_t SplitLabelText(const char16_t* source, int32_t minHalf, char16_t* destination,
                       int32_t capacity);
