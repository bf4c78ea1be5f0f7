// The layout of HandwritingState (ours: only its size reaches the caller) and the recogniser's
// stages, for its own files, the tests and the card kit's model builder. Not part of what the
// library offers the rest of the system (hwr.h is).
#pragma once

#include "hwr/hwr.h"
#include "hwr/hwr_model.h"

#include <cstdint>

constexpr int32_t HWR_CANDIDATES = 40;      // entries of the candidate list
constexpr int32_t HWR_MATCH_ROOM = 2048;    // matches after the coarse stage
constexpr int32_t HWR_CHUNK = 4096;         // classes per coarse chunk
constexpr int32_t HWR_RECORDS = 60;         // matches handed to scoring
constexpr int32_t HWR_POLYLINE = 30;        // entries of the first three simplified strokes
constexpr int32_t HWR_MAX_RUNS = 32;        // class runs of the enabled groups
constexpr int32_t HWR_NO_THRESHOLD = 20000; // acceptance threshold of a list with room
constexpr int32_t HWR_MAX_STROKE_RECORDS = 7;
constexpr int32_t HWR_MAX_DIRECTION_RUNS = 99; // over all strokes of one input
constexpr int32_t HWR_STROKE_RUNS = 60;        // of one stroke, handed to the rules

// The writing box and the stroke-rule lengths, from the screen width at HwrInit.
struct HwrBoxGeometry {
    int16_t a, b;                          // row size A and box size B
    int16_t width, height;                 // W = B, H = 6B/5
    int16_t width3, height3;               // 3W/10, 3H/10
    int16_t halfWidth, halfHeight;         // W/2, H/2
    int16_t widthRest, heightRest;         // W - 3W/10, H - 3H/10
    int16_t b25, b6, b12, b15, b5, b3, b2; // B/25, 6B/100 (>= 1), 12B/100 (>= 1), 15B/100, B/5,
                                           // 3B/10, B/2
    int16_t a20, a15, a8, a5, a4, a3, a2, a56, a3x; // A/20 .. A/2, 5A/6, 3A
    int16_t rowGap1, rowGap2;                       // A/8, A/8
};

// Measures of the current input, in pixels.
struct HwrShape {
    int16_t strokeCount;
    int16_t minX, maxX, minY, maxY;
    int32_t width, height; // max - min: up to 65,535 for any i16 input
    int16_t sizeClass;     // 0 small, 1 medium, 2 large
    int16_t shapeClass;    // 0 wide and tall, 1 small, 2 narrow and tall, 3 wide and flat
    int32_t centroidX, centroidY;
    int64_t totalLength;
};

// One stroke of a short input in the 80 x 120 frame (filled by the direction-run description).
struct HwrStrokeRecord {
    uint8_t minX, maxX, minY, maxY;
    uint8_t left, right, up, down;
    uint8_t penUpDirection, penUpLength, chordDirection, chordLength;
    uint16_t pathLength;
    uint8_t firstX, firstY, lastX, lastY;
};

// Working arrays of the direction-run description: in the state, so states stay independent.
struct HwrDirectionWork {
    uint8_t segmentDirection[400];
    uint16_t segmentLength[400];
    uint8_t resampled[800];
    uint8_t sector[400];
    uint16_t sectorCount[400];
    uint16_t sectorLow[400], sectorHigh[400];
};

// Working space of the template matcher.
struct HwrMatchWork {
    int32_t runFirst[HWR_MAX_RUNS];
    int32_t runLength[HWR_MAX_RUNS];
    int32_t runCount;
    uint16_t matchDistance[HWR_MATCH_ROOM];
    uint16_t matchClass[HWR_MATCH_ROOM];
    int32_t matchCount;
    int32_t keptThreshold; // of the coarse stage, raised by each refinement
    uint8_t accumulator[HWR_CHUNK];
    uint16_t histogram[241];
    uint8_t nibbleTable[8][256];
    int16_t recordDistance[HWR_RECORDS];
    int16_t recordClass[HWR_RECORDS];
    int16_t recordScore[HWR_RECORDS];
    int32_t recordCount;
};

// Row recognition: the row's points and strokes, two cuts into segments, the recognitions of
// segments and of neighbouring pairs, and the chosen characters.
constexpr int32_t HWR_ROW_ENTRIES = 2047; // points and separators kept
constexpr int32_t HWR_ROW_TAKE = 2045;    // a new stroke is taken below this
constexpr int32_t HWR_ROW_STROKES = 250;
constexpr int32_t HWR_ROW_SEGMENTS = 29; // coarse cut
constexpr int32_t HWR_ROW_FINE = 59;     // fine cut
constexpr int32_t HWR_ROW_CACHE = 74;
constexpr int32_t HWR_ROW_CACHED = 30; // candidates kept per recognition
constexpr int32_t HWR_ROW_CHARS = 20;

struct HwrBox {
    int16_t minX, maxX, minY, maxY;
};
struct HwrRowStroke {
    HwrBox box;
    int16_t meanX, meanY;
    int16_t aspect; // 128 width / (height + 1)
    int16_t first;  // its first point in the row's points
    int16_t last;   // its last point
};
struct HwrRowSegment {
    HwrBox box;
    int16_t firstStroke, lastStroke;
    int16_t alone;                   // cached recognition of the segment, -1 none, -2 not cached
    int16_t joined;                  // of the segment joined with the next, likewise
    int16_t joinScore;               // 1000: never joined with the next
    int16_t closed;                  // no later stroke joins it
    int16_t aloneScore, joinedScore; // best scores, 1000 for none
    uint16_t aloneCode, joinedCode;  // best codes
    uint16_t aloneRuns;              // direction runs of the segment alone
};
struct HwrRowRecognition {
    uint16_t firstStroke, lastStroke;
    uint16_t segment;
    uint16_t kind; // 1 alone, 2 joined with the next
    uint16_t runs; // direction runs; 99 for inputs that have none (over six strokes)
    int16_t count;
    HwrCandidate candidates[HWR_ROW_CACHED];
};
struct HwrRowChar {
    int16_t recognition; // -2: not cached, recognised again when written
    int16_t firstStroke, lastStroke;
    HwrBox box;
};
struct HwrRow {
    int16_t points[HWR_ROW_ENTRIES][2]; // strokes each ended by (-1, -1)
    int32_t pointCount;
    HwrRowStroke strokes[HWR_ROW_STROKES];
    int32_t strokeCount;
    int32_t maxStrokeWidth, maxStrokeHeight;
    HwrRowSegment coarse[HWR_ROW_SEGMENTS];
    int32_t coarseCount;
    HwrRowSegment fine[HWR_ROW_FINE];
    int32_t fineCount;
    HwrRowRecognition cache[HWR_ROW_CACHE + 1]; // the last: a full cache's passing recognition
    int32_t cacheCount;
    HwrRowChar chars[HWR_ROW_CHARS];
    int32_t charCount;
    int16_t input[2 * (HWR_MAX_POINT_ENTRIES + 2)]; // one segment's points for the pipeline
};

typedef int32_t (*HwrQuantiser)(int32_t dx, int32_t dy);

struct HandwritingState {
    // Recognition settings.
    uint16_t rangeMask;
    uint16_t flags;
    uint16_t halfWidth;   // flag bit 0: letters, digits and symbols stay half-width
    uint16_t variant;     // output variant 0..4
    uint16_t modeMask;    // 4, 8 or 12
    uint16_t widthFactor; // 32, 6, 4 or 2
    HwrBoxGeometry box;
    HwrShape shape;
    // Candidate list.
    int16_t candidateCount;
    int16_t threshold;
    int16_t pendingClass;
    uint16_t pendingKind;
    int16_t pendingSample;
    HwrCandidate candidates[HWR_CANDIDATES + 1]; // one spare slot while entries shift
    uint16_t lastCharacter;                      // for the repeat mark, 0 none
    HwrResult result;
    // Model bindings.
    const HwrModel* model;
    HwrQuantiser quantisers[4];
    int16_t maxResults;
    // Points.
    int16_t points[HWR_MAX_POINT_ENTRIES][2];
    int32_t pointCount; // entries, the end mark included
    uint8_t gridPoints[HWR_MAX_POINT_ENTRIES][2];
    int8_t framePoints[HWR_MAX_POINT_ENTRIES][2];
    bool framePointsValid;
    uint8_t mapX[256], mapY[256];
    // Features and the stroke-count range.
    uint8_t simplifyA[HWR_MAX_POINT_ENTRIES][2];
    uint8_t simplifyB[HWR_MAX_POINT_ENTRIES][2];
    int8_t polyline[HWR_POLYLINE][2];
    uint16_t polylineEntries; // counted also past the 30 stored
    uint16_t lowerStrokes, upperStrokes, rangeStrokes;
    uint16_t simplifiedPoints; // over all strokes, at most 127
    uint8_t grid[64 * 64];
    uint8_t raw[HWR_RAW_FEATURES];
    uint8_t features[HWR_FEATURES];
    uint8_t packed[HWR_PACKED];
    // Direction-run description of short inputs.
    HwrStrokeRecord strokeRecords[HWR_MAX_STROKE_RECORDS];
    int16_t strokeRecordCount;
    uint8_t runDirection[HWR_MAX_DIRECTION_RUNS]; // sector 0 east .. 7 south-east
    uint16_t runLength[HWR_MAX_DIRECTION_RUNS];   // in resampling steps
    uint16_t runStart[HWR_MAX_STROKE_RECORDS + 1];
    int16_t runCount;
    HwrDirectionWork directionWork;
    HwrMatchWork match;
    // Case and script ordering by the row's size frames (else by the writing's height).
    bool sizeFromRow;
    bool rowLarge;
    int16_t rowSize; // 0, 1, 2 for the Chinese and katakana look-alikes
    HwrRow row;
    // User-sample store.
    void* store;
    int16_t storeCount;  // records as last read or written
    uint16_t learning;   //
    uint16_t storeBytes; // end of the records in use, header included
};

// Binds a model (HwrInit binds the built-in one); tests bind their own.
void HwrBindModel(HandwritingState* state, const HwrModel* model);
// Writing-box geometry for a screen width.
void HwrSetBoxGeometry(HandwritingState* state, int32_t screenWidth);

// Point copy into the point buffer; false when no point was kept.
bool HwrCopyPoints(HandwritingState* state, const int16_t* points);
// Measures, classes, the few-stroke rules and the two maps. False when there is nothing to
// match: no point, or a small mark the rules decided.
bool HwrNormalise(HandwritingState* state);
// Features 0..959, the projected and packed vectors and the stroke-count range (after
// HwrNormalise).
void HwrComputeFeatures(HandwritingState* state);
// Copy, normalise and features in one: what the card kit's model builder records.
bool HwrExtractFeatures(HandwritingState* state, const int16_t* points);

// The template stage: selection, coarse stage, refinements, scoring into the list, the
// confusable-pair check and the user samples. The candidate count.
int32_t HwrMatchTemplates(HandwritingState* state);
int32_t RecogniseCharacter(HandwritingState* state);

// Candidate list.
void InsertHwrCandidate(HandwritingState* state, uint16_t code, int32_t score);
void AddHwrCandidate(HandwritingState* state, uint16_t code, uint16_t kind, int32_t score);
void RemoveDuplicateHwrCandidates(HandwritingState* state);
void FinishHwrCandidates(HandwritingState* state);
// A recognition in two halves, for single characters and the row's segments: the candidates of
// the points in the point buffer (template stage, codes, look-alike rules, fallbacks, cut to the
// maximum), then the finished list (a gesture's key code alone when `gestures` and the first
// candidate is one, which is returned; else ordering, repeat mark, filter) and the remembered
// last character.
void HwrListCandidates(HandwritingState* state);
uint16_t HwrFinishCandidates(HandwritingState* state, bool gestures);

// Pieces with their own rules.
void HwrProjectFeatures(const HwrModel* model, const uint8_t* raw, uint8_t* out);
void HwrPackFeatures(const uint8_t* features, uint8_t* packed);
// Bresenham walk of one segment from (row, col), OR-ing the direction bits into the grid.
void HwrDrawSegment(uint8_t* grid, int32_t row, int32_t col, int32_t dx, int32_t dy, int32_t extra);
void HwrScanFeatures(const HwrModel* model, const uint8_t* grid, uint8_t* raw);
void HwrZoneFeatures(const HwrModel* model, const uint8_t* grid, uint8_t* raw);
int32_t HwrApproxLength(int32_t dx, int32_t dy);
int32_t HwrQuantiseCentred32(int32_t dx, int32_t dy);
int32_t HwrQuantiseStarting32(int32_t dx, int32_t dy);
int32_t HwrQuantiseCentred8(int32_t dx, int32_t dy);
int32_t HwrQuantiseCoarse8(int32_t dx, int32_t dy);
// 8 directions of the confusable-pair tests (y up, r = 150 dy / dx).
int32_t HwrQuantisePair8(int32_t dx, int32_t dy);
// Stroke-count range of simplified strokes: lower and upper from the points per stroke.
void HwrStrokeRange(const int32_t* pointsPerStroke, int32_t strokes, uint16_t* lower,
                    uint16_t* upper);
// The confusable-pair tests on the stored polyline.
bool HwrSpeechTest(const HandwritingState* state);
bool HwrWaterTest(const HandwritingState* state);

// Rules: few-stroke rules for inputs of one to three strokes (before the templates); the
// look-alike rules after class to code (first set) and after it (second set); the case and
// script ordering of the final list.
void HwrFewStrokeRules(HandwritingState* state);
void HwrLookAlikeFirstSet(HandwritingState* state);
void HwrLookAlikeSecondSet(HandwritingState* state);
void HwrOrderCaseAndScript(HandwritingState* state);

// User samples: attaching inside HwrInit (the records compacted away), the candidates of the
// template stage, and the kind a learned code is stored with (full-width forms become ASCII).
int32_t HwrAttachUserSampleStore(HandwritingState* state, void* store);
void HwrMatchUserSamples(HandwritingState* state);
uint16_t HwrUserSampleKind(uint16_t* code);

// Direction runs. 64-direction code of a vector with y upwards (0 east, 16 north, 32 west, 48
// south; the zero vector 48).
int32_t HwrDirection64(int32_t dx, int32_t dy);
int32_t HwrAngularDistance(int32_t a, int32_t b);
// The weighted blend of two 64-direction codes, along the shorter way round.
int32_t HwrBlendDirection(int32_t d1, int32_t w1, int32_t d2, int32_t w2);
// Smoothing of resampled directions in place; the first and last stay.
void HwrSmoothDirections(uint8_t* directions, int32_t n);
// Sector 0 east .. 7 south-east of a 64-direction code.
int32_t HwrDirectionSector(int32_t code);
// Stroke records and runs of an input of up to six strokes (cleared for any other).
void HwrDescribeStrokes(HandwritingState* state);
// The runs of one stroke as the rules read them: direction bit (1 east .. 128 south-east) and
// length, at most HWR_STROKE_RUNS; the count.
int32_t HwrStrokeRuns(const HandwritingState* state, int32_t stroke, uint8_t* bits,
                      uint16_t* lengths);
