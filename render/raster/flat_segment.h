// Wide segments of the flat views filled straight by scan conversion between the corners that
// the quad pen puts on the rims of its end brushes, with an anti-aliased outline band along
// each long side; and the 1-pixel lines of a thin pen. The clip rectangle is inclusive here.
// Edge pixels keep their mark bit, which later brushes and edges respect.
#pragma once

#include <cstdint>

struct MapDrawContext;

struct QuadPoint {
    uint8_t recordCount;
    uint8_t recordLimit;
    uint8_t edgeSide;
    uint8_t width;
    int16_t x;
    int16_t y;
};
static_assert(sizeof(QuadPoint) == 8);

struct SegmentRecord {
    int16_t turnClass;
    uint16_t angle; // degrees from +x towards +y (screen down)
    QuadPoint endA;
    QuadPoint endB;
    QuadPoint a1; // a1 and b1 on the same side
    QuadPoint b1;
    QuadPoint a2;
    QuadPoint b2;
};

void FillWideSegmentFlat(MapDrawContext* ctx, const QuadPoint* endA, const QuadPoint* endB,
                         const SegmentRecord* segment, uint16_t* pixels, uint16_t outlineColour,
                         uint16_t lineColour);
// The anti-aliased band of one long side at (x, y); weight 0..1024 is the side's fraction.
// Up and Left run the band towards smaller y (x) from y + 1 (x + 1); Down and Right from y (x)
// towards larger. `pixels` is the raster's first pixel: the writers reach only pixels inside
// the clip, so a band at the clip's rim never addresses memory outside the raster.
// The writers' common form. alongY: the band runs along y (Up, Down) at column x, else along x
// at row y; towardsSmaller: Up and Left. exactBlend: BlendRgb565 in place of the fast blend;
// stopAtMarked: a band touching a marked pixel is left out.
void WriteEdgeBand(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight,
                   bool alongY, bool towardsSmaller, bool exactBlend, bool stopAtMarked);
void EdgeBandLeft(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight);
void EdgeBandRight(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight);
void EdgeBandUp(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight);
void EdgeBandDown(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight);
// Axis-parallel thin lines are plain; others are blended on the two pixels nearest the line
// and keep the edge mark.
void DrawThinAaLine(MapDrawContext* ctx, const QuadPoint* from, const QuadPoint* to,
                    uint16_t colour, uint16_t* pixels);
void DrawThinPlainLine(MapDrawContext* ctx, const QuadPoint* from, const QuadPoint* to,
                       uint16_t colour, uint16_t* pixels);
