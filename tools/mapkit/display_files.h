// Card kit: the optional display files of the display-files card (tests and benchmarks only; any
// of them makes the map database leave the background and road files closed).
// - NAVIPOLY.PXD (units of kind 22) and NAVIRDEX.PXD (kind 24): the background's areas and lines
//   and the road lines re-packed with 28-byte records: item kinds 14 (areas) and 15 (lines) with
//   their points from byte 24, 17 (road lines, 28 bytes, points in the unit's point area); the
//   road records' scale mask of the optional layers in their word at 24.
// - NAVILBL.PXD (kind 23): the label layer. A unit: a 56-byte header (band count i32 at 4, point
//   labels i16 at 8, shields at 10, line labels at 12, fraction-table bytes i32 at 36, text-pool
//   bytes i32 at 44, 1 at 52), then the 20-byte bands, point labels, line labels and shields, the
//   fraction table {u16 fx; u16 fy} and the UTF-16 text pool (offsets in bytes from its start),
//   and 40 zero bytes.
// All three keep their block table at 64.
#pragma once

#include "tools/mapkit/map_writer.h"
#include "tools/mapkit/render_units.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A narrow render unit (20-byte records) re-packed as a wide unit of unitKind (22 or 24); items
// of other kinds are left out. Empty when the unit cannot be read.
Bytes KitWideUnit(const Bytes& narrow, int32_t unitKind);

// The optional layers' scale mask (bit i: scales below 201, 501, 1,001, 2,001, 5,001, 10,001,
// 20,001, 30,001, 40,001, 50,001, 80,001, 100,001, 150,001, 200,001, 300,001, 500,001) that
// shows a road wherever the standard record mask shows it at either end of the bit's range.
uint16_t KitOptionalScaleMask(uint16_t standardMask);

struct KitLabelBand {
    int32_t limit;
    int16_t points, shields, lines, firstPoint, firstShield, firstLine;
};

// A 20-byte label record: class, tag, bits, text offset and two u16 (fraction point, or the
// first character's index in the fraction table).
Bytes KitLabelRecord(uint32_t cls, uint32_t tag, uint32_t bits, uint32_t text, uint16_t a,
                     uint16_t b);

// A label-layer unit, record by record.
struct KitLabelUnit {
    std::vector<KitLabelBand> bands;
    std::vector<Bytes> points, lines, shields;
    std::vector<std::pair<uint16_t, uint16_t>> fractions;
    std::u16string pool;

    uint32_t Text(const std::u16string& text); // its byte offset in the pool
    // Bits: text length 0..6, rank 8..11, anchor rule 13..16.
    void Point(uint32_t cls, int32_t rank, int32_t rule, const std::u16string& text, uint16_t fx,
               uint16_t fy);
    // One fraction point per character; countOverride >= 0 stores another count (damage).
    void Line(uint32_t cls, int32_t rank, const std::u16string& text,
              const std::vector<std::pair<uint16_t, uint16_t>>& chars, int32_t countOverride = -1);
    void Shield(uint32_t cls, int32_t rank, const std::u16string& text, uint16_t fx, uint16_t fy);
    Bytes Build() const;
};

// The damage a label unit may come with, as its readers must meet it.
enum class KitLabelDamage {
    Truncated,         // cut off inside its first record
    CountsTooLarge,    // header counts far beyond what the unit holds
    BandPastArray,     // every band's count one past its array from the band's first index
    FractionPastTable, // every line label's first character past the fraction table
    TextPastPool,      // every second point label's text past the pool (the rest intact)
    SizesOutOfRange,   // fraction-table and text-pool sizes beyond the unit
};
// Damages a unit written by KitLabelUnit; false when it holds nothing that damage touches.
bool KitDamageLabelUnit(Bytes* unit, KitLabelDamage damage);

// The fraction point of a world point in a cell (0xFFFF on the far edges), and back.
void KitCellFraction(int32_t cell, int32_t x, int32_t y, uint16_t* fx, uint16_t* fy);
KitPoint KitFractionPoint(int32_t cell, uint16_t fx, uint16_t fy);

// Map units of one display pixel at a scale (180 dots per inch) near latitude y.
void KitUnitsPerPixel(int32_t scale, int32_t y, double* upx, double* upy);

// What the label layer is made from: the road-line units (kind 2) and named-point units (kind 1)
// of the card, each with its cell.
struct KitLabelSource {
    std::vector<std::pair<int32_t, const Bytes*>> roadUnits;
    std::vector<std::pair<int32_t, const Bytes*>> pointUnits;
    int32_t roadFontPixels = 16; // the road text style's font as the display draws it
};

struct KitLabelLayer {
    std::vector<KitCell> cells; // levels 1..4; every level-2 cell with labels is divided
    std::string tsv;            // one line per record
};

// The labels, placed simply: place names at their points (anchor rule 6); road names one
// fraction point per character, 1.25 character cells apart at the band's limit, in reading
// order about the middle of each named road's longest run in the cell; route numbers at two
// thirds of the run; ranks from the label engine's class-rank table. Each cell's first place
// has a twin of the same rank at its point, read after it, which the engine hides.
KitLabelLayer KitPlaceLabels(const KitLabelSource& source);

// The scale bands of the label units of a cell level (1..4).
std::vector<int32_t> KitLabelBands(int32_t level);
