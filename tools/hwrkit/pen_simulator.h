// The pen simulator of the handwriting kit: a character's stroke centre lines (the medians of
// hanzi-writer-data: one polyline per stroke in writing order, 1024 box, y up, baseline at 900)
// become what the handwriting panel hands the recogniser: window pixels of the writing area, a
// pen point every 1-3 px, the panel's capture rule (a point within 5 px of the previous one in
// both x and y is dropped; at most 510 entries and 20 strokes), (-1, -1) after each stroke and
// (-2, -2) at the end. Seeded variations make each rendering a different writer; one seed gives
// the same points on every run. Training, tests and benchmarks all render through here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HanziMedians {
    uint16_t code = 0;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> strokes;
};

// The folder of the data's JSON files: NAVI_HANZI_DATA, else the fetch script's cache folder;
// empty when it holds no data.
std::string HanziDataDir();
// Reads the medians of one character's JSON file; false when the file is missing or damaged.
// A private-use code names a writing of the kit's own stroke table (kit_strokes.txt: symbols,
// digits, letters, gestures), read whatever the folder.
bool ReadHanziMedians(const std::string& dir, uint16_t code, HanziMedians* out);
constexpr uint16_t kKitVariantFirst = 0xE000, kKitVariantLast = 0xF8FF;
// The writings of the kit's stroke table: private-use variant code, template group, character.
struct KitWriting {
    uint16_t variant;
    int32_t group;
    uint16_t code;
};
std::vector<KitWriting> KitWritings();
// The kit's writing of that private-use code; false when the table lacks it.
bool ReadKitMedians(uint16_t variant, HanziMedians* out);
bool ParseHanziMedians(const std::string& json, HanziMedians* out);

// The writing area's size in pixels (the points are the area's window coordinates).
struct PenArea {
    int32_t width;
    int32_t height;
};
constexpr PenArea kPenArea = {400, 240};

// Training writings per class of the built-in model (retrain_hwr_model.sh renders as many),
// twice as many for a class of five strokes or fewer: a reversed or moved stroke changes more
// of a character that has few.
constexpr int32_t kHwrTrainingRenderings = 40;
constexpr int32_t TrainingRenderingsOf(int32_t classStrokes,
                                       int32_t renderings = kHwrTrainingRenderings) {
    return classStrokes <= 5 ? 2 * renderings : renderings;
}

enum class PenStyle {
    Clean,    // the medians as they are, centred, 200 px high, no jitter
    Writer,   // the writer that training draws on
    Training, // that writer with mild habits of its own (strokes turned, bent, ends longer or
              // shorter, the frame warped): what training renders
    Careless, // wider variations, hooks, neighbouring strokes joined or swapped, shaky lines
    Hand,     // another writer, never trained on: bent strokes, each turned on its own, ends
              // drawn longer or shorter, a warped frame, a sparser pen
};

// How a writer departs from the order and direction of the medians (the standard's): applied to
// the medians before they are written.
enum class StrokeChange {
    None,
    ReverseOne,     // one stroke written end to start
    ReverseTwo,     // two strokes
    SwapNeighbours, // two neighbouring strokes in the other order
    MoveOne,        // one stroke written two or three places earlier or later
};
// The medians with that change; the seed picks the strokes. A change the character's strokes
// cannot take (a swap of one stroke) leaves them as they are.
HanziMedians ChangeStrokes(const HanziMedians& medians, StrokeChange change, uint64_t seed);
// The change of training rendering k: half of them as written, the others with one stroke
// reversed, two reversed, neighbours swapped or a stroke moved, so that the model learns the
// directions and orders people use.
StrokeChange TrainingStrokeChange(int32_t rendering);
// One training rendering of a class, as make_hwr_model renders it: the change of rendering k and
// the training writer's variations, from the training seeds of `code`.
std::vector<int16_t> TrainingPen(const HanziMedians& medians, uint16_t code, int32_t rendering);

// A character as UTF-8 (file names, listings).
std::string CodeUtf8(uint16_t code);

// Which family of seeds: training renderings are never held out.
enum class PenSeedSet : uint32_t { Training = 1, HeldOut = 2, Noisy = 3, OtherHand = 4 };
uint64_t PenSeed(PenSeedSet set, uint16_t code, int32_t index);

// The panel's point list for one rendering, (-2, -2) included.
std::vector<int16_t> SimulatePen(const HanziMedians& medians, PenArea area, PenStyle style,
                                 uint64_t seed);
// The panel's capture of a list of pen strokes in window pixels: the drop rule, 510 entries,
// 20 strokes, the marks.
std::vector<int16_t>
CapturePenStrokes(const std::vector<std::vector<std::pair<int32_t, int32_t>>>& strokes);

// A point list (the panel's form) scaled to `height` pixels with its box's top left moved to
// (left, top), for rows of characters side by side; the scaled width in `width`.
std::vector<int16_t> PlacePen(const std::vector<int16_t>& pen, int32_t height, int32_t left,
                              int32_t top, int32_t* width);
