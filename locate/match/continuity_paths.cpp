/*
 * Works out which roads the car can have taken since a remembered origin, so that a nearby link
 * can be checked against them. Origins are pushed into a short history; the build step picks one
 * near the car, measures the distance driven since, and lets a depth-first search follow the road
 * links from there. The search keeps its open branches on a stack in the matching block and writes
 * the paths into the table that the link lookup reads. That lookup therefore reflects the latest
 * build, and the link shape buffer in the context is overwritten by each link read.
 */
#include "locate/match/continuity_paths.h"

#include "core/navcontext.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/road_links.h"
#include "locate/engine/track_rings.h"
#include "mapdb/geom_int.h"
#include "mapdb/road_topology.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// At about 35 units a metre the box reaches some 900 m to each side of the car.
constexpr int32_t ORIGIN_BOX = 32000;
// About 43 m of allowance on top of the measured track.
constexpr int32_t DRIVEN_SLACK = 1500;
constexpr int32_t LINKS_PER_NODE = 10;

// Borders count as inside. The members run xmin, xmax, ymin, ymax, while ClipPathLinkToBox takes
// xmin, ymin, xmax, ymax; all are plain integers, so a mix-up compiles.
struct Box {
    int32_t xmin, xmax, ymin, ymax;
    bool Holds(const LinkPoint& p) const {
        return p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax;
    }
};

bool Same(const LinkPoint& a, const LinkPoint& b) {
    return a.x == b.x && a.y == b.y;
}

// Reads a link into a path link (its points in digitised order); false when it cannot be used.
bool ReadPathLink(PositioningContext* ctx, uint32_t cell, uint16_t link, PathLink* out) {
    PositionLinkRecord r;
    int32_t count = LINK_SHAPE_POINTS;
    // The count goes in as the buffer's capacity and is replaced by the number of points read, or
    // by 0 on failure.
    ctx->linkShapeCount = LINK_SHAPE_POINTS;
    if (ReadLinkForPositioning(int16_t(link), cell, &r, 0, ctx->linkShape, &count) != 0 ||
        count <= 0) {
        ctx->linkShapeCount = 0;
        return false;
    }
    ctx->linkShapeCount = count;
    // Code 3 is refused for both directions. Codes 1 and 2 pass here, because the search must
    // first know from which end the link is entered.
    if (LinkDirectionCode(r.attributes) == 3) return false;
    out->cell = cell;
    out->link = link;
    out->startNode = r.startNode;
    out->endNode = r.endNode;
    out->directionCode = uint8_t(LinkDirectionCode(r.attributes));
    out->traversal = 0;
    out->pointCount = int16_t(count);
    std::memcpy(out->points, ctx->linkShape, sizeof(LinkPoint) * size_t(count));
    // Filled in by the search after clipping, so that it covers the kept points alone.
    out->length = 0;
    return true;
}

// Copies hold only what readers look at: a link's kept points, a path's links. A path is some
// 20 KB whole, and the search copied one at every fork.
void CopyPathLink(PathLink* to, const PathLink& from) {
    const int32_t n = from.pointCount < 0                   ? 0
                      : from.pointCount > LINK_SHAPE_POINTS ? LINK_SHAPE_POINTS
                                                            : from.pointCount;
    // Copies every field placed before points in one go. A field added behind points must be
    // copied by name, as length is below.
    std::memcpy(to, &from, offsetof(PathLink, points));
    std::memcpy(to->points, from.points, sizeof(LinkPoint) * size_t(n));
    to->length = from.length;
}

void CopyPath(ContinuityPath* to, const ContinuityPath& from) {
    to->linkCount = from.linkCount;
    for (int32_t i = 0; i < from.linkCount && i < PATH_LINK_SLOTS; ++i)
        CopyPathLink(&to->links[i], from.links[i]);
}

// Does not check for room: the caller makes sure that linkCount is below PATH_LINK_SLOTS.
void Append(ContinuityPath* path, const PathLink& link) {
    CopyPathLink(&path->links[path->linkCount++], link);
}

} // namespace

double PathPointsLength(const LinkPoint* points, int32_t count) {
    if (points == nullptr || count < 2) return 0.0;
    double sum = 0.0;
    for (int32_t i = 0; i + 1 < count; ++i)
        sum += PlainDistance(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
    return sum;
}

int32_t PathContainsLink(uint32_t cell, uint16_t link, const ContinuityPath* path) {
    if (path == nullptr) return 0;
    for (int32_t i = 0; i < path->linkCount && i < PATH_LINK_SLOTS; ++i)
        if (path->links[i].cell == cell && path->links[i].link == link) return 1;
    return 0;
}

// The result 0 means the first path, and is also returned when no path matches.
int32_t FindPathEndingWith(uint32_t cell, uint16_t link, int32_t traversal,
                           const ContinuityPath* paths, int32_t count) {
    if (paths == nullptr) return 0;
    for (int32_t i = 0; i < count && i < PATH_SLOTS; ++i) {
        const ContinuityPath& p = paths[i];
        if (p.linkCount <= 0) continue;
        const PathLink& last = p.links[p.linkCount - 1];
        if (last.cell == cell && last.link == link && last.traversal == traversal) return i;
    }
    return 0;
}

// Keeps the part of a link that runs from the given node to the box border. Returns 1 when the
// whole link is inside, 0 when it was cut, and -1 when there are no points or the node's end is
// already outside; the points are changed in the case 0 alone.
int32_t ClipPathLinkToBox(PathLink* pl, int16_t node, int32_t xmin, int32_t ymin, int32_t xmax,
                          int32_t ymax) {
    if (pl == nullptr || pl->pointCount <= 0) return -1;
    Box box{xmin, xmax, ymin, ymax};
    int32_t n = pl->pointCount;
    if (node == pl->startNode) {
        int32_t k = 0;
        // With five points of which 0 to 2 are inside, k stops at 3: point 3 moves onto the border
        // and four points remain.
        while (k < n && box.Holds(pl->points[k]))
            ++k;
        if (k == n) return 1;
        if (k == 0) return -1;
        LinkPoint a = pl->points[k - 1], b = pl->points[k];
        // Clipping may alter both ends, so it works on copies and just the outer one is written
        // back.
        if (ClipLineToRect(&a.x, &a.y, &b.x, &b.y, xmin, ymin, xmax, ymax)) pl->points[k] = b;
        pl->pointCount = int16_t(k + 1);
        return 0;
    }
    int32_t k = n - 1;
    while (k >= 0 && box.Holds(pl->points[k]))
        --k;
    if (k < 0) return 1;
    if (k == n - 1) return -1;
    LinkPoint a = pl->points[k + 1], b = pl->points[k];
    if (ClipLineToRect(&a.x, &a.y, &b.x, &b.y, xmin, ymin, xmax, ymax)) pl->points[k] = b;
    // Entered from the end node, the kept points are the tail and must move to the front. With
    // five points of which 3 and 4 are inside, k is 2 and points 2 to 4 become 0 to 2.
    std::memmove(&pl->points[0], &pl->points[k], sizeof(LinkPoint) * size_t(n - k));
    pl->pointCount = int16_t(n - k);
    return 0;
}

// A limit of -1 means no limit. The sum is 64 bits wide, so adding many lengths cannot overflow,
// and a path exactly as long as the limit still passes.
int32_t PathWithinLength(int32_t maxLength, const ContinuityPath* path) {
    if (maxLength == -1) return 1;
    if (path == nullptr) return 0;
    int64_t sum = 0;
    for (int32_t i = 0; i < path->linkCount && i < PATH_LINK_SLOTS; ++i)
        sum += path->links[i].length;
    return sum <= maxLength ? 1 : 0;
}

int32_t PushPathState(NavContext* nav, const PathSearchState* state) {
    if (nav == nullptr || nav->positioning == nullptr || state == nullptr) return 0;
    MatchingBlock& m = nav->positioning->match;
    // Writing before the check is within bounds because the count is brought back below
    // PATH_STACK_SLOTS on every push. A branch given up here keeps its path in the table; it is
    // just not extended further.
    m.pathStack[m.pathStackCount++] = *state;
    if (m.pathStackCount >= PATH_STACK_SLOTS) {
        // The oldest open branch is given up.
        std::memmove(&m.pathStack[0], &m.pathStack[1],
                     sizeof(PathSearchState) * size_t(PATH_STACK_SLOTS - 1));
        m.pathStackCount = PATH_STACK_SLOTS - 1;
    }
    return m.pathStackCount;
}

// Returns the number of states left, so 0 is a success and -1 alone means that nothing was popped.
int32_t PopPathState(NavContext* nav, PathSearchState* state) {
    if (nav == nullptr || nav->positioning == nullptr) return -1;
    MatchingBlock& m = nav->positioning->match;
    if (m.pathStackCount <= 0) return -1;
    --m.pathStackCount;
    if (state != nullptr) *state = m.pathStack[m.pathStackCount];
    return m.pathStackCount;
}

// Returns 1 for missing arguments or an unusable origin link, else 0, also when the path table
// fills up early. In each case pathCount tells how many paths are valid.
int32_t SearchContinuityPaths(NavContext* nav, uint32_t cell, uint16_t link, int16_t node,
                              int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax,
                              int32_t maxLength, ContinuityPath* paths, int32_t* pathCount) {
    if (pathCount != nullptr) *pathCount = 0;
    if (nav == nullptr || nav->positioning == nullptr || paths == nullptr || pathCount == nullptr)
        return 1;
    PositioningContext* ctx = nav->positioning;
    MatchingBlock& m = ctx->match;
    m.pathStackCount = 0;

    PathLink entry;
    if (!ReadPathLink(ctx, cell, link, &entry)) return 1;
    // J is the point where the path leaves the link last added. Traversal 0 means driven from
    // first to last point, 1 the reverse.
    LinkPoint J = entry.points[0];
    if (node == entry.endNode)
        J = entry.points[entry.pointCount - 1];
    else
        entry.traversal = 1;
    // The result is not needed here: the search goes on from the node even if the origin link is
    // cut, which merely shortens its length.
    ClipPathLinkToBox(&entry, node, xmin, ymin, xmax, ymax);
    entry.length = int32_t(PathPointsLength(entry.points, entry.pointCount));
    paths[0].linkCount = 0;
    Append(&paths[0], entry);
    *pathCount = 1;

    int32_t current = 0;
    uint32_t currentCell = cell;
    uint16_t currentLink = link;
    int16_t currentNode = node;
    PathLink next;
    for (;;) {
        LinkRef listed[LINKS_PER_NODE];
        int32_t n = 0;
        // A failed lookup is treated as a dead end: the path stays as it is and the next open
        // branch is taken.
        if (GetLinksAtNode(int32_t(currentCell), currentNode, LINKS_PER_NODE, &n, listed) != 0)
            n = 0;
        bool firstTaken = false;
        for (int32_t i = 0; i < n; ++i) {
            const LinkRef& L = listed[i];
            // Skips the link just driven, which would be a turn back at the node.
            if (L.cell == currentCell && L.link == currentLink) continue;
            if (!ReadPathLink(ctx, L.cell, L.link, &next)) continue;
            int16_t nextNode, enteredNode;
            LinkPoint exit;
            // The end that touches J gives the direction of travel; a link whose first point
            // differs is taken to touch with its last. Code 2 bars driving from first to last
            // point, code 1 the reverse.
            if (Same(next.points[0], J)) {
                if (next.directionCode == 2) continue;
                next.traversal = 0;
                enteredNode = next.startNode;
                nextNode = next.endNode;
                exit = next.points[next.pointCount - 1];
            } else {
                if (next.directionCode == 1) continue;
                next.traversal = 1;
                enteredNode = next.endNode;
                nextNode = next.startNode;
                exit = next.points[0];
            }
            int32_t clip = ClipPathLinkToBox(&next, enteredNode, xmin, ymin, xmax, ymax);
            next.length = int32_t(PathPointsLength(next.points, next.pointCount));
            ContinuityPath* target;
            int32_t targetIndex;
            if (!firstTaken) {
                ContinuityPath& path = paths[current];
                // A link may occur once in a path, which keeps the search from going round in
                // circles.
                if (PathContainsLink(L.cell, L.link, &path) || path.linkCount >= PATH_LINK_SLOTS)
                    continue;
                // The path is saved before it grows, because further links at this node branch off
                // from the unextended state. Path A with the links B, C and D ahead becomes A-B in
                // its own slot, then A-C and A-D in new ones.
                CopyPath(&m.pathWork, path);
                Append(&path, next);
                firstTaken = true;
                target = &path;
                targetIndex = current;
            } else {
                if (m.pathWork.linkCount >= PATH_LINK_SLOTS ||
                    PathContainsLink(L.cell, L.link, &m.pathWork))
                    continue;
                targetIndex = *pathCount;
                target = &paths[targetIndex];
                CopyPath(target, m.pathWork);
                Append(target, next);
                // With the table full the search ends at once and the paths found so far stand.
                // States left on the stack are discarded by the next search.
                if (++*pathCount >= PATH_SLOTS) return 0;
            }
            if (target->linkCount >= PATH_LINK_SLOTS) continue;
            // A link that leaves the box or takes the path over the limit is still part of the
            // path, but nothing is added behind it.
            if (clip == 1 && PathWithinLength(maxLength, target) == 1) {
                // Filled by position: the entered side first, then the exit side, with the same
                // cell given for both.
                PathSearchState state{
                    L.link, enteredNode, L.cell, J.x,        J.y, nextNode, int16_t(next.traversal),
                    L.cell, exit.x,      exit.y, targetIndex};
                PushPathState(nav, &state);
            }
        }
        PathSearchState state;
        // The newest branch is taken first. A path has at most one state on the stack, so the
        // popped path still ends with the link stored in the state.
        if (PopPathState(nav, &state) < 0) break;
        current = state.path;
        currentCell = state.cell;
        currentNode = state.exitNode;
        J = LinkPoint{state.exitX, state.exitY};
        currentLink = state.link;
    }
    return 0;
}

int32_t BuildContinuityPaths(NavContext* nav) {
    if (nav == nullptr || nav->positioning == nullptr) return 0;
    PositioningContext* ctx = nav->positioning;
    MatchingBlock& m = ctx->match;
    Box box{ctx->stepX - ORIGIN_BOX, ctx->stepX + ORIGIN_BOX, ctx->stepY - ORIGIN_BOX,
            ctx->stepY + ORIGIN_BOX};
    // Emptied before the origin is looked for, so that a build without an origin leaves no paths
    // of an earlier one to be found.
    for (ContinuityPath& p : m.paths)
        p.linkCount = 0;
    m.pathCount = 0;
    const OriginEntry* origin = nullptr;
    // The history runs from oldest to newest, so this picks the oldest origin still inside the
    // box.
    for (int32_t i = 0; i < m.originCount && i < ORIGIN_SLOTS && origin == nullptr; ++i)
        if (box.Holds(LinkPoint{m.originHistory[i].x, m.originHistory[i].y}))
            origin = &m.originHistory[i];
    if (origin == nullptr) return 0;
    double driven = 0.0;
    // Without a recorded track the driven distance stays 0 and the limit is the allowance alone.
    if (ctx->trackRingNewest >= 0) {
        int32_t from = origin->trackIndex, to = ctx->trackRingNewest;
        GpsTrackSpan(nav, &from, &to);
        for (int32_t i = to; i > from; --i) {
            int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            GetGpsTrackPoint(nav, i - 1, &x0, &y0);
            GetGpsTrackPoint(nav, i, &x1, &y1);
            double dx = double(x1) - double(x0), dy = double(y1) - double(y0);
            driven += std::sqrt(dx * dx + dy * dy);
        }
    }
    // A track of 7,000 units gives a limit of 8,500.
    int32_t maxLength = int32_t(driven + DRIVEN_SLACK);
    // The low 16 bits of linkWord are the link number; direction and code sit above them. If the
    // search fails, pathCount is left at 0.
    SearchContinuityPaths(nav, origin->cell, uint16_t(origin->linkWord & 0xFFFF), origin->node,
                          box.xmin, box.xmax, box.ymin, box.ymax, maxLength, m.paths, &m.pathCount);
    return m.pathCount;
}

// Returns the index of the first path that holds the link, -2 when the link's traversal there
// equals direction, and -1 when it is on no path or the slot is invalid. The first hit decides;
// later paths are not examined.
int32_t FindLinkOnPaths(NavContext* nav, int32_t slot, int32_t direction) {
    if (nav == nullptr || nav->positioning == nullptr) return -1;
    PositioningContext* ctx = nav->positioning;
    if (slot < 0 || slot >= ctx->nearLinkCount || slot >= NEAR_LINK_SLOTS) return -1;
    const LinkSlot& s = ctx->nearLinks[slot];
    const MatchingBlock& m = ctx->match;
    for (int32_t p = 0; p < m.pathCount && p < PATH_SLOTS; ++p)
        for (int32_t i = 0; i < m.paths[p].linkCount && i < PATH_LINK_SLOTS; ++i) {
            const PathLink& l = m.paths[p].links[i];
            if (l.cell == s.cell && l.link == s.link)
                return int32_t(l.traversal) == direction ? -2 : p;
        }
    return -1;
}

int32_t PushContinuityOrigin(NavContext* nav) {
    if (nav == nullptr || nav->positioning == nullptr) return 0;
    PositioningContext* ctx = nav->positioning;
    MatchingBlock& m = ctx->match;
    if (m.originCount >= ORIGIN_SLOTS) {
        // Drops the oldest origin. These two moves are written out for a history of three entries
        // and must change along with ORIGIN_SLOTS.
        m.originHistory[0] = m.originHistory[1];
        m.originHistory[1] = m.originHistory[2];
        m.originCount = ORIGIN_SLOTS - 1;
    }
    const LinkSlot& c = ctx->currentLink;
    const ContinuityOrigin& o = m.continuityOrigin;
    // The track index marks where measuring the driven distance will begin. Link 0x1234 with
    // direction 1 and code 2 packs to 0x02011234.
    m.originHistory[m.originCount++] =
        OriginEntry{o.node,
                    int16_t(ctx->trackRingNewest),
                    uint32_t(c.link) | uint32_t(c.direction) << 16 | uint32_t(c.code) << 24,
                    o.x,
                    o.y,
                    o.cell};
    return m.originCount;
}
