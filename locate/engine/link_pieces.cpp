/*
 * Cuts the shapes of nearby links into nearly straight pieces and finds the point on them closest
 * to a position. CollectLinkPieces goes through nearLinks and passes the part of each shape that
 * meets the search box to SplitLinkIntoPieces, which stores pieces through AddPiece.
 * NearestPieceWithin later projects a position onto each stored piece with ProjectOntoPolyline and
 * keeps the nearest. A piece refers to its link by slot number, so pieces must be collected again
 * whenever nearLinks has been rewritten.
 */
#include "locate/engine/link_pieces.h"

#include "core/navcontext.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/road_links.h"
#include "mapdb/geom_double.h"

#include <cstdlib>

namespace {

// Least-squares sums of a run of points, relative to the run's base point and scaled by 0.001.
struct Sums {
    // Sums can be swapped or continued only when they were built on the same base and scale.
    double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    int32_t n = 0;
    void Add(const LinkPoint& p, const LinkPoint& base) {
        double x = double(p.x - base.x) * 0.001, y = double(p.y - base.y) * 0.001;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
        ++n;
    }
    int32_t Heading(const LinkPoint& a, const LinkPoint& b) const {
        // A fitted line has no sense of its own, so the step from a to b goes along with the sums,
        // unscaled.
        return RegressionHeading(n, sx, sy, sxx, sxy, syy, double(b.x - a.x), double(b.y - a.y));
    }
};

bool ChordMeetsBox(const LinkPoint& a, const LinkPoint& b, int32_t xmin, int32_t ymin, int32_t xmax,
                   int32_t ymax) {
    return SegmentMeetsRect(xmin, ymin, xmax, ymax, a.x, a.y, b.x, b.y) != 0;
}

} // namespace

void AddPiece(NavContext* nav, const LinkPiece* piece) {
    if (nav == nullptr || nav->positioning == nullptr || piece == nullptr) return;
    PositioningContext* ctx = nav->positioning;
    // lastPieceIndex is the index of the last piece, -1 when there is none. Once the table is
    // full, further pieces are dropped without notice to the caller.
    if (ctx->lastPieceIndex >= PIECE_SLOTS - 1) return;
    ctx->match.pieces[++ctx->lastPieceIndex] = *piece;
}

int32_t SplitLinkIntoPieces(NavContext* nav, int32_t slot, int32_t count, const LinkPoint* points,
                            int32_t first, int32_t last, int32_t xmin, int32_t ymin, int32_t xmax,
                            int32_t ymax) {
    if (count < 2 || points == nullptr || nav == nullptr || nav->positioning == nullptr) return 0;
    if (first < 0 || last >= count || first > last) return 0;
    PositioningContext* ctx = nav->positioning;
    const LinkPoint& base = points[first];
    Sums sums;
    int32_t prev = -1;
    int32_t start = first;
    // prev is captured by reference and goes into the piece as its heading, so a finished piece
    // has to be added before prev takes the next heading. Pieces whose end-to-end chord misses the
    // box are left out.
    auto add = [&](int32_t from, int32_t to) {
        if (!ChordMeetsBox(points[from], points[to], xmin, ymin, xmax, ymax)) return;
        LinkPiece piece{int16_t(prev),  int16_t(slot),  int16_t(from), int16_t(to),
                        points[from].x, points[from].y, points[to].x,  points[to].y};
        AddPiece(nav, &piece);
    };
    for (int32_t s = first; s < last; ++s) {
        // The new point is added before the turn is tested. If the shape does turn, sums is
        // replaced by pair below, which removes the point from the old run.
        sums.Add(points[s + 1], base);
        if (s == first) {
            sums.Add(points[s], base);
            prev = sums.Heading(points[s], points[s + 1]);
            continue;
        }
        Sums pair;
        pair.Add(points[s], base);
        pair.Add(points[s + 1], base);
        int32_t h2 = pair.Heading(points[s], points[s + 1]);
        // The new segment is compared with the heading of the whole run, not just with the segment
        // before, so a slow curve is split too once it has drifted far enough. With a step of 10
        // and segments heading 90, 91 and 0, the first two form one piece and the third starts
        // another.
        if (prev == -1 || std::abs(prev - h2) <= ctx->pieceAngleStep) {
            prev = sums.Heading(points[s], points[s + 1]);
            continue;
        }
        // The direction turned: the piece so far ends here and the next starts at this point.
        add(start, s);
        // Neighbouring pieces share the corner point, so there is no gap between them.
        start = s;
        sums = pair;
        prev = h2;
    }
    // The last run has no turn to end it. When first equals last the loop never runs and the
    // heading is still -1.
    add(start, last);
    return 1;
}

void CollectLinkPieces(NavContext* nav, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) {
    if (nav == nullptr || nav->positioning == nullptr) return;
    PositioningContext* ctx = nav->positioning;
    // Discards the pieces of the previous search.
    ctx->lastPieceIndex = -1;
    for (int32_t i = 0; i < ctx->nearLinkCount && i < NEAR_LINK_SLOTS; ++i) {
        const LinkSlot& s = ctx->nearLinks[i];
        ctx->linkShapeCount = LINK_SHAPE_POINTS;
        int32_t count = ReadLinkShape(int16_t(s.link), s.cell, ctx->linkShape, LINK_SHAPE_POINTS);
        ctx->linkShapeCount = count;
        int32_t first = 0, last = 0;
        if (count > 0 &&
            SegmentsInRect(count, ctx->linkShape, xmin, ymin, xmax, ymax, &first, &last) == 1)
            SplitLinkIntoPieces(nav, i, count, ctx->linkShape, first, last, xmin, ymin, xmax, ymax);
    }
}

int32_t ProjectOntoPolyline(NavContext*, int32_t count, const LinkPoint* points, int32_t first,
                            int32_t last, int32_t px, int32_t py, int32_t* fx, int32_t* fy,
                            uint16_t* segment, uint16_t* kind, double* distance, uint16_t* inside) {
    if (inside != nullptr) *inside = 0;
    if (points == nullptr || count <= last || first < 0) return 0;
    bool taken = false;
    double best = 0.0;
    uint16_t bestOwnKind = 0;
    for (int32_t i = first; i < last; ++i) {
        int32_t x = 0, y = 0;
        double d = 0.0;
        uint16_t own = 0;
        int32_t result = ProjectPointOnSegment(px, py, points[i].x, points[i].y, points[i + 1].x,
                                               points[i + 1].y, &x, &y, &d, &own);
        // The first segment is taken whatever its distance; after that only a strictly smaller one
        // wins, so on a tie the earlier segment stays.
        if (taken && !(d < best)) continue;
        taken = true;
        best = d;
        bestOwnKind = own;
        if (fx != nullptr) *fx = x;
        if (fy != nullptr) *fy = y;
        if (kind != nullptr) *kind = uint16_t(result);
        // When the foot is the segment's end, the index of that point is given: a foot on the end
        // of segment 3 is reported as 4.
        if (segment != nullptr) *segment = uint16_t(result == 2 ? i + 1 : i);
    }
    if (!taken) return 0;
    if (inside != nullptr) *inside = bestOwnKind == 3 ? 1 : 0;
    if (distance != nullptr) *distance = best;
    return 1;
}

int32_t NearestPieceWithin(NavContext* nav, int32_t x, int32_t y, int32_t* fx, int32_t* fy,
                           int32_t* link, int32_t* linkLevel2, int32_t* segment, int32_t* along,
                           int32_t* routeSide, uint32_t* cell, int32_t* classNibble) {
    // These two get their "nothing found" values up front; the other outputs stay untouched when 0
    // is returned.
    if (cell != nullptr) *cell = 0xFFFFFFFFu;
    if (classNibble != nullptr) *classNibble = 65535;
    if (nav == nullptr || nav->positioning == nullptr) return 0;
    PositioningContext* ctx = nav->positioning;
    bool taken = false;
    double best = 0.0;
    for (int32_t i = 0; i <= ctx->lastPieceIndex && i < PIECE_SLOTS; ++i) {
        const LinkPiece& p = ctx->match.pieces[i];
        if (p.slot < 0 || p.slot >= ctx->nearLinkCount) continue;
        const LinkSlot& s = ctx->nearLinks[p.slot];
        PositionLinkRecord r;
        int32_t count = LINK_SHAPE_POINTS;
        // The shape is read again for each piece because linkShape holds one link at a time.
        // Afterwards it holds the last link read, which need not be the nearest.
        if (ReadLinkForPositioning(int16_t(s.link), s.cell, &r, 0, ctx->linkShape, &count) != 0)
            continue;
        ctx->linkShapeCount = count;
        int32_t px = 0, py = 0;
        uint16_t seg = 0, kind = 0, inside = 0;
        double d = 0.0;
        if (ProjectOntoPolyline(nav, count, ctx->linkShape, p.firstPoint, p.lastPoint, x, y, &px,
                                &py, &seg, &kind, &d, &inside) != 1)
            continue;
        // The distance must be strictly below maxMatchDistance, and on a tie the earlier piece
        // stays.
        if (!(d < ctx->maxMatchDistance) || (taken && !(d < best))) continue;
        taken = true;
        best = d;
        if (fx != nullptr) *fx = px;
        if (fy != nullptr) *fy = py;
        if (link != nullptr) *link = r.link;
        if (linkLevel2 != nullptr) *linkLevel2 = r.linkLevel2;
        if (segment != nullptr) *segment = seg;
        if (cell != nullptr) *cell = r.cell;
        if (classNibble != nullptr) *classNibble = int32_t(LinkClassNibble(r.attributes));
    }
    if (!taken) return 0;
    // Both are fixed values, not worked out from the piece that was found.
    if (along != nullptr) *along = 1;
    if (routeSide != nullptr) *routeSide = 65535;
    return 1;
}
