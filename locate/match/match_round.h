// One map-matching round: every straight piece near the car gets a sense of driving (from the
// heading, the junction being passed, the links that continue the car's road or the continuity
// paths), the car's foot on it, its planned-route side and a score, and is stored as a
// MatchResult. Also LinksConnected, the one test of whether a car can drive from one link
// into another.
#pragma once

#include "locate/engine/positioning_context.h"

#include <cstdint>

struct NavContext;

// 1 when a piece reached the store (even when the store refused it), else 0.
int32_t MatchRound(NavContext* nav);
void StoreMatchResult(NavContext* nav, int32_t piece, double score, int32_t headingDiff,
                      int32_t footX, int32_t footY, int32_t segment, int32_t projectionKind,
                      double distance, int32_t direction, int32_t routeSide, int32_t routeIndex);
// 1 along, 0 against, -1 neither; diff: the heading difference of the sense returned.
int32_t PieceDirection(NavContext* nav, int32_t heading, int32_t pieceHeading,
                       int32_t directionCode, int16_t* diff);
// As above, accepting only the sense hint (0 or 1).
int32_t PieceDirectionWithHint(NavContext* nav, int32_t heading, int32_t pieceHeading,
                               int32_t directionCode, int32_t hint, int16_t* diff);
// 0 not connected, 1 a car can drive from A into B (also for the same link, and two two-way
// links sharing an end), 2 from B into A. ends: 1 first of A = first of B, 2 first = last,
// 3 last = first, 4 last = last, 0 none; not written for the same link.
int32_t LinksConnected(uint32_t cellA, uint16_t linkA, uint32_t cellB, uint16_t linkB,
                       uint16_t* ends);
// The link of a result (its piece's nearLinks slot); false when the slot is not valid.
bool ResultLink(const PositioningContext* ctx, int32_t result, LinkSlot* link);
// The previous round's entry point, kept for the program's life; InitPositioning forgets it.
void ForgetLastOriginPoint();
