// Straight pieces of the links near the car: every link of nearLinks that meets a search box is
// cut where its direction turns by more than pieceAngleStep, each piece with the heading of a
// least-squares fit of its points; and the projection of a point onto a run of shape points.
#pragma once

#include "locate/engine/positioning_context.h"

#include <cstdint>

struct NavContext;

// Empties the pieces and cuts every link of nearLinks that meets the box.
void CollectLinkPieces(NavContext* nav, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax);
// Cuts points first..last of the link of nearLinks entry slot; 0 for fewer than 2 points.
int32_t SplitLinkIntoPieces(NavContext* nav, int32_t slot, int32_t count, const LinkPoint* points,
                            int32_t first, int32_t last, int32_t xmin, int32_t ymin, int32_t xmax,
                            int32_t ymax);
// Appends a piece while fewer than 100 are held; a further one is dropped.
void AddPiece(NavContext* nav, const LinkPiece* piece);
// The nearest segment of points first..last to (px, py); ties keep the earlier segment. segment
// is the index of the point that starts it (the next one when the foot fell on its end), kind
// the segment projection's result, inside 1 for a foot strictly inside. 0: no segment.
int32_t ProjectOntoPolyline(NavContext* nav, int32_t count, const LinkPoint* points, int32_t first,
                            int32_t last, int32_t px, int32_t py, int32_t* fx, int32_t* fy,
                            uint16_t* segment, uint16_t* kind, double* distance, uint16_t* inside);
// The foot on the nearest piece closer than maxMatchDistance; 0 when none (the outputs other
// than cell and classNibble then keep what they held).
int32_t NearestPieceWithin(NavContext* nav, int32_t x, int32_t y, int32_t* fx, int32_t* fy,
                           int32_t* link, int32_t* linkLevel2, int32_t* segment, int32_t* along,
                           int32_t* routeSide, uint32_t* cell, int32_t* classNibble);
