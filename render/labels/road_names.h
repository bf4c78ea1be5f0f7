// Road names and route-number shields of the road pass, and the drawing of the placed-name lists
// at the end of a frame. A road offers its name at the middle of its longest piece, or, with a
// route number, its name at a third and its shield at two thirds of its length; the shield is
// built from picture pieces (a cap, one piece per character, a cap) that the map screens draw.
// The same shield painter serves the label engine (its options 108 and 109).
#pragma once

#include <cstdint>

struct NavContext;
struct CellUnitView;
struct ViewTransform;
struct ViewRequestRect;
struct PlacedName;

// points: the item's count packed u16 pairs of the unit; box: its world box.
PlacedName* PlaceRoadShield(const ViewTransform* view, const CellUnitView* unit,
                            const char16_t* name, const uint8_t* points, int32_t count,
                            const int32_t box[4], int32_t textColour, int32_t haloColour,
                            int32_t font, int32_t haloKind, uint32_t featureId);
// The pieces (piece i runs from point i to i + 1; |dx| + |dy| lengths) that carry the name (at
// a third of the length) and the shield (at two thirds). points: count x, y pairs.
void ShieldAndNamePieces(const int32_t* points, int32_t count, int32_t* namePiece,
                         int32_t* shieldPiece);
void NameRotation(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* sin, int32_t* cos);
// 0 when map names are written horizontally (this system's data), else 1.
int32_t MapTextRotates();
// Tests: answer as if the map text script were `script` (-1: the map's own again).
void SetMapTextScriptForTest(int32_t script);

// 0 with the shield's size, -1 when the number does not begin with G or S or a character has
// no piece.
int32_t MeasureShieldText(NavContext* nav, const char16_t* text, int32_t* width, int32_t* height);
int32_t MeasureShieldLabel(int32_t scale, int32_t classCode, const char16_t* text, int32_t length,
                           int32_t* width, int32_t* height);
// Centred on (x, y); 0 drawn, -1 (nothing drawn) for a number MeasureShieldText refuses.
int32_t DrawShieldLabel(int32_t scale, int32_t classCode, const char16_t* text, int32_t length,
                        int32_t x, int32_t y, int16_t surface);

int32_t DrawPlacedNames(int16_t surface, int32_t centreX, int32_t centreY,
                        const ViewTransform* view, const ViewRequestRect* request,
                        int32_t birdsEyeFlag);
// Outline kinds: 2 eight neighbours, 4 shadow and bold, 5 both; others plain on background.
void DrawOutlinedText(int32_t kind, int32_t x, int32_t y, const char16_t* text, uint32_t textColour,
                      uint32_t background, uint32_t haloColour, int32_t font, int16_t surface);
// Index + 1 of the first drawn slot the display box collides with, or 0.
int32_t PlacedNameCollides(const int32_t box[4], const ViewTransform* view, int32_t dx, int32_t dy,
                           int32_t kind);
int32_t RotatedNameCollides(const int32_t box[4], int32_t sin, int32_t cos, int32_t flag,
                            const ViewTransform* view, int32_t dx, int32_t dy);
// The sign of a bird's-eye road name drawn at the box's top-left; the text's place in it.
// 0, or -1 without a fitting sign (the text then stays at the box's top-left).
int32_t DrawSignedRoadName(NavContext* nav, const ViewTransform* view, const PlacedName* slot,
                           const int32_t box[4], int32_t* x, int32_t* y, int16_t surface);

// What DrawPlacedNames draws, for tests: one call per name or shield drawn, display box given.
using PlacedNameObserver = void (*)(const PlacedName* slot, const int32_t box[4]);
void SetPlacedNameObserver(PlacedNameObserver observer);
