/*
 * Draws the planned route over the visible cells of a frame as chains of points gathered in one
 * shared RoutePolylineBuffer. For each unmarked section the walk appends the first link, then the
 * links between cell by cell, then the last link, with the end links trimmed to where the leg
 * starts and ends. Shapes come from the road services; where one cannot be read, a straight step
 * between link points usually takes its place. Pieces that meet join into one line, and a gap
 * makes AppendRoutePoints draw what it holds, so a final flush must follow the walk.
 */
#include "render/frame/route_line.h"

#include "core/navcontext.h"
#include "mapdb/cell_grid.h"
#include "mapdb/geom_double.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "render/frame/map_frame.h"
#include "render/labels/route_pen.h"
#include "render/view/map_view.h"
#include "render/view/style_tables.h"
#include "core/planned_route.h"
#include "routeplan/road_services.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t ROUTE_PEN_FEATURE = 20004; // area style whose width is the mark size
constexpr int32_t ROUTE_ARROW_MODE = 100;
constexpr int32_t CONNECTED_BASE_LINKS = 128;
constexpr int32_t END_LINK_EXPANSION = 16;
constexpr int32_t LEVEL_MAP_ENTRIES = 256;
constexpr int32_t RESOLVED_CAPACITY = int32_t(ROUTE_RESOLVED_BYTES / sizeof(LevelMatch));

// Frees a map-pool block when it goes out of scope.
struct MapBlock {
    void* p;
    // p stays null both for zero bytes and when the pool has no room, so callers test p before
    // use. Zero is a valid request for no block, as DrawRouteLine makes when the view has its own
    // buffer.
    explicit MapBlock(uint32_t bytes) : p(bytes > 0 ? MapAlloc(bytes) : nullptr) {}
    ~MapBlock() {
        if (p != nullptr) MapFree(p);
    }
    MapBlock(const MapBlock&) = delete;
    MapBlock& operator=(const MapBlock&) = delete;
};

uint32_t LinkCount(const RouteSection& s) {
    return RouteSectionLinkCount(s);
}

const RouteLinkRecord& LinkOf(const RouteSectionList* list, const RouteSection* s, uint32_t k) {
    return *RouteSectionLink(*list, *s, k);
}

// Takes any two opposite corners, since a step between link points may run in any direction.
// Touching the edge counts as overlap, and a rectangle shrunk to one point works too.
bool RectOverlapsView(const ViewTransform* view, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t* v = view->visibleRect;
    return std::min(x0, x1) <= v[2] && std::max(x0, x1) >= v[0] && std::min(y0, y1) <= v[3] &&
           std::max(y0, y1) >= v[1];
}

// Tests the bounding box and not the line, so a shape that bends round a corner of the view may
// pass without touching it. An empty shape is never visible, which also keeps points[0] from being
// read.
bool BoxOverlapsView(const ViewTransform* view, const int32_t* points, int32_t count) {
    if (count < 1) return false;
    int32_t box[4] = {points[0], points[1], points[0], points[1]};
    for (int32_t i = 1; i < count; ++i) {
        box[0] = std::min(box[0], points[2 * i]);
        box[1] = std::min(box[1], points[2 * i + 1]);
        box[2] = std::max(box[2], points[2 * i]);
        box[3] = std::max(box[3], points[2 * i + 1]);
    }
    return RectOverlapsView(view, box[0], box[1], box[2], box[3]);
}

// The cell of that level containing the cell (-1 none).
int32_t LevelOf(int32_t level, uint32_t cell) {
    return CellIdAtLevel(level, int32_t(cell), nullptr);
}

bool CellListed(const uint32_t* cells, int32_t count, uint32_t cell) {
    for (int32_t i = 0; i < count; ++i)
        if (cells[i] == cell) return true;
    return false;
}

void ReversePoints(int32_t* points, int32_t count) {
    for (int32_t i = 0, j = count - 1; i < j; ++i, --j) {
        std::swap(points[2 * i], points[2 * j]);
        std::swap(points[2 * i + 1], points[2 * j + 1]);
    }
}

// One shape through the read service into room points; false when the read fails or the shape
// does not fit.
bool ReadShape(ReadLinkShapeFn read, int16_t link, uint32_t cell, int32_t* points, int32_t room,
               int32_t* count) {
    *count = room;
    if (read(link, cell, points, count, nullptr, nullptr) != 0) return false;
    return *count >= 0 && *count <= room;
}

int32_t DrawingLevel(const ViewTransform* view) {
    MapDrawContext* ctx = CurrentMapView();
    if (view->mode == VIEW_BIRDS_EYE && ctx != nullptr) return ctx->drawParams.birdsEyeScaleLevel;
    int32_t level = 1;
    ScaleToCellLevel(view->scale, &level);
    return level;
}

} // namespace

// Draws the collected chain in mode 0 and empties the buffer in either mode. A lone point is
// dropped, as a line needs two. Emptying also forgets the last point, so the next append starts a
// new line without a joint test.
void FlushRoutePoints(int16_t surface, ViewTransform* view, RoutePolylineBuffer* buffer,
                      int32_t markSize) {
    if (buffer->mode == 0 && buffer->count >= 2) {
        MapDrawContext* ctx = CurrentMapView();
        // Projected into the screen half, never over the world points: a bird's-eye clip adds
        // crossing points and would overtake the points still to be read.
        if (ctx != nullptr && ((ctx->renderOptions.displayFlags >> 16) & 0xF) != 0)
            DrawWorldPolylineWithMarks(surface, view, buffer->worldPoints, buffer->count,
                                       buffer->screenPoints, markSize);
        else
            DrawWorldPolyline(surface, view, nullptr, buffer->worldPoints, buffer->count,
                              buffer->screenPoints, ROUTE_ARROW_MODE, nullptr);
    }
    buffer->count = 0;
}

// Adds a piece in travel order and returns 0, or -1 when it cannot be stored. Mode 0 draws
// whenever a gap or a full buffer ends the chain; mode 1 only collects, with the lengths of its
// parts in partCounts, and fails when full, because flushing would lose the points.
int32_t AppendRoutePoints(int16_t surface, ViewTransform* view, const int32_t* points,
                          int32_t count, RoutePolylineBuffer* buffer, int32_t reverse,
                          int32_t markSize) {
    if (buffer == nullptr || buffer->worldPoints == nullptr) return -1;
    if (buffer->mode == 1 ? buffer->partCounts == nullptr : buffer->screenPoints == nullptr)
        return -1;
    if (count < 1) return 0;
    if (count > buffer->capacity - buffer->count) {
        if (buffer->mode == 1) return -1;
        FlushRoutePoints(surface, view, buffer, markSize);
    }
    int32_t* world = buffer->worldPoints;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = reverse != 0 ? count - 1 - i : i;
        const int32_t x = points[2 * at], y = points[2 * at + 1];
        // Only the first point of a piece is compared with the end of the chain. A chain ending at
        // (5, 7) followed by (5, 7), (9, 7) grows by (9, 7) alone; a piece starting at (6, 7)
        // begins a new line.
        if (i == 0 && buffer->count > 0) {
            const int32_t last = buffer->count - 1;
            if (world[2 * last] == x && world[2 * last + 1] == y) continue; // the chain goes on
            if (buffer->mode == 0) {
                FlushRoutePoints(surface, view, buffer, markSize);
            } else {
                // partIndex counts from 1, so the part being closed is stored at partIndex - 1.
                // The length of the last part stays in partPoints, since a length is written here
                // only when another part opens.
                if (buffer->partIndex - 1 < buffer->partCapacity)
                    buffer->partCounts[buffer->partIndex - 1] = buffer->partPoints;
                ++buffer->partIndex;
                buffer->partPoints = 0;
                if (buffer->partIndex > buffer->partCapacity) return -1;
            }
        }
        if (buffer->count >= buffer->capacity) return -1; // a piece larger than the buffer
        world[2 * buffer->count] = x;
        world[2 * buffer->count + 1] = y;
        ++buffer->count;
        if (buffer->mode == 1) {
            ++buffer->partPoints;
            if (buffer->partIndex > buffer->partCapacity) return -1;
        }
    }
    return 0;
}

// Selects the links of section s between its two end links that belong to the cell, keeping route
// order. Their index and section go to the parallel positions array, so that a straight step can
// find its neighbours. Bad arguments give 0, and a full array ends the search.
int16_t CollectRouteLinksInCell(NavContext*, const RouteSectionList* sections, int32_t s,
                                uint32_t cell, RouteLinkRef* refs, RouteLinkPos* positions,
                                int32_t capacity, int32_t fromCar, int32_t carIndex) {
    if (sections == nullptr || s < 0 || uint32_t(s) >= sections->count || refs == nullptr ||
        positions == nullptr)
        return 0;
    const RouteSection* section = &sections->sections[s];
    const int32_t n = int32_t(LinkCount(*section));
    const int32_t L = CellLevel(int32_t(cell));
    // Cells under which a link of this area may be filed: the cell itself and containing cells of
    // higher levels. A level-1 cell gives up to four ids, itself and its cells at levels 2, 4 and
    // 5. Lookups that yield no cell are left out.
    uint32_t ids[4];
    int32_t idCount = 0;
    auto add = [&](int32_t id) {
        if (id > 0 && idCount < 4) ids[idCount++] = uint32_t(id);
    };
    if (L == 1) {
        add(int32_t(cell));
        add(LevelOf(2, cell));
    } else if (L == 2 || L == 5) {
        add(int32_t(cell));
    } else if (L == 4) {
        add(int32_t(cell));
        add(LevelOf(5, cell));
    }
    if (L >= 1 && L <= 3) {
        add(LevelOf(4, cell));
        add(LevelOf(5, cell));
    }
    int32_t found = 0;
    const int32_t first = fromCar != 0 ? std::max(1, carIndex + 1) : 1;
    // DrawSectionEnd handles links 0 and n - 1, so a section of 5 links offers 1, 2 and 3 here and
    // one of 2 or fewer offers none. fromCar moves the start to the link after carIndex.
    for (int32_t k = first; k < n - 1 && found < capacity; ++k) {
        const RouteLinkRecord& r = LinkOf(sections, section, uint32_t(k));
        const int32_t level = int32_t(RouteLinkLevel(r));
        bool match = false;
        for (int32_t i = 0; i < idCount && !match; ++i)
            match = ids[i] == r.cell;
        if (!match && level < L) match = LevelOf(L, r.cell) == int32_t(cell);
        if (!match) continue;
        refs[found] = RouteLinkRef{r.link, uint8_t(RouteLinkDirection(r)), uint8_t(level), r.cell};
        positions[found] = RouteLinkPos{uint16_t(k), uint16_t(s)};
        ++found;
    }
    return int16_t(found);
}

// The substitute for an end link without a shape. Mode 0 runs from the section's first point to
// the point of link 0, mode 1 from the point of link n - 2 to the last point; a single link spans
// both. With append set only the far end is written, for a caller that already has points in
// front.
int32_t StraightEndSegment(const RouteSectionList* sections, const RouteSection* section,
                           int32_t append, int32_t mode, int32_t* points) {
    const uint32_t n = LinkCount(*section);
    int32_t a[2] = {section->firstPointX, section->firstPointY};
    int32_t b[2] = {section->lastPointX, section->lastPointY};
    if (mode == 0 && n > 1) {
        const RouteLinkRecord& r = LinkOf(sections, section, 0);
        b[0] = r.x;
        b[1] = r.y;
    } else if (mode == 1 && n >= 2) {
        const RouteLinkRecord& r = LinkOf(sections, section, n - 2);
        a[0] = r.x;
        a[1] = r.y;
    }
    if (append != 0) {
        points[0] = b[0];
        points[1] = b[1];
        return 1;
    }
    points[0] = a[0];
    points[1] = a[1];
    points[2] = b[0];
    points[3] = b[1];
    return 2;
}

// Returns the end link's points in travel order, at most ROUTE_SHAPE_CAPACITY, or 0 when there is
// nothing to draw in the visible cells. The link's level E against the drawing level D picks the
// way: a higher-level link is expanded into its parts, an equal one is read directly, and a lower
// one is read only for D 2 and E 1, otherwise drawn straight.
int32_t ReadEndLinkShape(NavContext* nav, const ViewTransform* view, const uint32_t* cells,
                         int32_t cellCount, const RouteSectionList* sections,
                         const RouteSection* section, int32_t mode, int32_t* points) {
    const uint32_t n = LinkCount(*section);
    if (n < 1) return 0;
    const auto read = RoadService<ReadLinkShapeFn>(nav, ROAD_SVC_READ_LINK_SHAPE);
    if (read == nullptr) return 0;
    const int32_t D = DrawingLevel(view);
    const RouteLinkRecord& link = LinkOf(sections, section, mode == 1 ? n - 1 : 0);
    const int32_t E = int32_t(RouteLinkLevel(link));
    const uint32_t dir = RouteLinkDirection(link);
    int32_t count = 0;
    if (E > D) {
        bool parentVisible = false;
        for (int32_t i = 0; i < cellCount && !parentVisible; ++i)
            parentVisible = LevelOf(2, cells[i]) == int32_t(link.cell);
        const auto expand =
            RoadService<ExpandConnectedLinksFn>(nav, ROAD_SVC_EXPAND_CONNECTED_LINKS);
        if (!parentVisible || expand == nullptr) return 0;
        LinkListEntry entries[END_LINK_EXPANSION];
        int16_t got = 0;
        if (expand(link.cell, int16_t(link.link), entries, END_LINK_EXPANSION, &got) != 0 ||
            got < 1)
            return StraightEndSegment(sections, section, 0, mode, points);
        got = std::min<int16_t>(got, END_LINK_EXPANSION);
        int32_t total = 0;
        for (int32_t i = 0; i < got && total < ROUTE_SHAPE_CAPACITY; ++i) {
            const LinkListEntry& e = entries[dir != 0 ? got - 1 - i : i];
            if (e.cell == 0) continue;
            int32_t* at = points + 2 * total;
            int32_t read_n = 0;
            // Room for the straight substitute stays free behind the shapes.
            if (!ReadShape(read, int16_t(e.link), e.cell, at, ROUTE_SHAPE_CAPACITY - 1 - total,
                           &read_n))
                return total + StraightEndSegment(sections, section, 1, mode, at);
            // With link direction 1, a part flagged 0 is reversed and one flagged 1 is kept; equal
            // flags mean the shape already runs the travelled way.
            if ((e.direction ^ dir) == 1) ReversePoints(at, read_n);
            // Neighbouring parts share their joint. Parts of 4 and 3 points meeting there give 6
            // points, not 7; without this the doubled point would leave a zero-length segment in
            // the shape that DrawPartialLink searches for the foot.
            if (total > 0 && read_n > 0 && at[0] == at[-2] && at[1] == at[-1]) {
                std::memmove(at, at + 2, size_t(read_n - 1) * 2 * sizeof(int32_t));
                --read_n;
            }
            total += read_n;
        }
        return total;
    }
    if (E == D) {
        if (!CellListed(cells, cellCount, link.cell)) return 0;
        if (!ReadShape(read, int16_t(link.link), link.cell, points, ROUTE_SHAPE_CAPACITY, &count))
            return StraightEndSegment(sections, section, 0, mode, points);
        if (dir != 0) ReversePoints(points, count);
        return count;
    }
    // The shape of a level-1 link is used as it is in a level-2 frame, without asking for its cell
    // in the list. A failed read falls through to the straight segment below, which does ask.
    if (D == 2 && E == 1 &&
        ReadShape(read, int16_t(link.link), link.cell, points, ROUTE_SHAPE_CAPACITY, &count)) {
        if (dir != 0) ReversePoints(points, count);
        return count;
    }
    if (!CellListed(cells, cellCount, uint32_t(LevelOf(D, link.cell)))) return 0;
    return StraightEndSegment(sections, section, 0, mode, points);
}

// Mode 3 trims an only link at both ends, mode 0 the start, mode 1 the end. Trimming writes the
// foot into the shape block in place and appends what remains. It returns 3 without memory, 0 for
// an empty shape and -1 when a foot is not found; WalkRouteSections stops on any nonzero result.
int32_t DrawPartialLink(NavContext* nav, ViewTransform* view, int16_t surface,
                        const uint32_t* cells, int32_t cellCount, const RouteSectionList* sections,
                        const RouteSection* section, int32_t mode, RoutePolylineBuffer* buffer,
                        int32_t markSize) {
    MapBlock block(ROUTE_SHAPE_BYTES);
    if (block.p == nullptr) return 3;
    auto* shape = static_cast<int32_t*>(block.p);
    const int32_t n = ReadEndLinkShape(nav, view, cells, cellCount, sections, section, mode, shape);
    if (n < 1) return 0;
    auto* geo = reinterpret_cast<GeoPoint*>(shape);
    // The foot of the leg's start or end on the shape. With its flag set the leg begins (ends)
    // exactly at its polyline point: that point is the foot, projected only for its segment.
    auto foot = [&](bool start, GeoPoint* f, int32_t* segment) {
        const bool flag = start ? section->startFlag != 0 : section->endFlag != 0;
        const GeoPoint p = start ? (flag ? GeoPoint{section->firstPointX, section->firstPointY}
                                         : GeoPoint{section->startX, section->startY})
                                 : (flag ? GeoPoint{section->lastPointX, section->lastPointY}
                                         : GeoPoint{section->endX, section->endY});
        // f first receives the projection and is then replaced by p when the flag is set. The
        // segment must have a point behind it, because the callers write to segment + 1.
        if (NearestPointOnPolyline(n, geo, p, f, segment) != 0) return false;
        if (flag) *f = p;
        return *segment >= 0 && *segment <= n - 2;
    };
    const int32_t* piece = shape;
    int32_t count = n;
    if (mode == 3) {
        GeoPoint a{}, b{};
        int32_t sa = 0, sb = 0;
        if (n < 2 || !foot(true, &a, &sa) || !foot(false, &b, &sb)) return -1;
        if (sa == sb) {
            geo[sa] = a;
            geo[sa + 1] = b;
            piece = shape + 2 * sa;
            count = 2;
        } else {
            // In shape order, whichever foot lies first.
            const int32_t lo = std::min(sa, sb), hi = std::max(sa, sb);
            const GeoPoint first = sa < sb ? a : b, last = sa < sb ? b : a;
            geo[lo] = first;
            geo[hi + 1] = last;
            piece = shape + 2 * lo;
            count = hi - lo + 2;
        }
    } else if (mode == 0 && section->startFlag == 0) {
        GeoPoint a{};
        int32_t sa = 0;
        if (n < 2 || !foot(true, &a, &sa)) return -1;
        geo[sa] = a;
        piece = shape + 2 * sa;
        count = n - sa;
    } else if (mode == 1 && section->endFlag == 0) {
        GeoPoint b{};
        int32_t sb = 0;
        if (n < 2 || !foot(false, &b, &sb)) return -1;
        // The cut falls behind the foot's segment: segment 2 overwrites point 3 and leaves 4
        // points, 0 to 3.
        geo[sb + 1] = b;
        count = sb + 2;
    }
    return AppendRoutePoints(surface, view, piece, count, buffer, 0, markSize);
}

// Phase 0 must come before the inner links and the other phase after them, or the chain would
// break at both joints. A section of one link is drawn whole in phase 0, and its closing call does
// nothing. The car outputs are set to 0.
int32_t DrawSectionEnd(NavContext* nav, const RouteSectionList* sections,
                       const RouteSection* section, ViewTransform* view, int16_t surface,
                       const uint32_t* cells, int32_t cellCount, int32_t phase, int32_t,
                       RoutePolylineBuffer* buffer, void*, int32_t* carSection, int32_t* carIndex,
                       int32_t markSize) {
    if (carSection != nullptr) *carSection = 0;
    if (carIndex != nullptr) *carIndex = 0;
    const uint32_t n = LinkCount(*section);
    if (phase == 0)
        return DrawPartialLink(nav, view, surface, cells, cellCount, sections, section,
                               n == 1 ? 3 : 0, buffer, markSize);
    if (n == 1) return 0;
    return DrawPartialLink(nav, view, surface, cells, cellCount, sections, section, 1, buffer,
                           markSize);
}

// Stands in for the shape of link k: a step from the point of the link before it to its own point.
// Link 0 starts at the end of the previous section when that has links, otherwise at the section's
// first point. A step out of view returns 0 without adding anything.
int32_t AppendStraightLinkStep(NavContext*, const RouteSectionList* sections, ViewTransform* view,
                               int16_t surface, int32_t s, int32_t k, int32_t pointOnly,
                               RoutePolylineBuffer* buffer, int32_t markSize) {
    if (sections == nullptr || s < 0 || uint32_t(s) >= sections->count || k < 0) return -1;
    const RouteSection* section = &sections->sections[s];
    if (uint32_t(k) >= LinkCount(*section)) return -1;
    const RouteLinkRecord& r = LinkOf(sections, section, uint32_t(k));
    int32_t step[4] = {section->firstPointX, section->firstPointY, r.x, r.y};
    if (k > 0) {
        const RouteLinkRecord& p = LinkOf(sections, section, uint32_t(k - 1));
        step[0] = p.x;
        step[1] = p.y;
    } else if (s > 0) {
        const RouteSection* before = &sections->sections[s - 1];
        const uint32_t m = LinkCount(*before);
        if (m > 0) {
            const RouteLinkRecord& p = LinkOf(sections, before, m - 1);
            step[0] = p.x;
            step[1] = p.y;
        }
    }
    if (pointOnly == 0) {
        if (!RectOverlapsView(view, step[0], step[1], step[2], step[3])) return 0;
    } else {
        // The line goes on at the link's point with the straight step from the link point
        // before it, so that it stays one line where a shape could not be read.
        if (!RectOverlapsView(view, r.x, r.y, r.x, r.y)) return 0;
    }
    return AppendRoutePoints(surface, view, step, 2, buffer, 0, markSize);
}

// The argument what picks the question: 2 asks for the base links in all, 4 for the number of
// groups and 5 whether there are groups. The kind lies in bits 16 to 30, a count in the low 16.
// 0x00040007 is kind 4 with 7 links; 0x00050003 is kind 5, whose three groups of 4, 2 and 5 sum to
// 11. Other kinds count as one link.
int32_t ExpansionCount(int32_t what, const RouteLinkExpansion* record) {
    if (record == nullptr) return 0;
    const uint32_t kind = (record->word >> 16) & 0x7FFF;
    const int32_t low = int32_t(record->word & 0xFFFF);
    if (what == 4) return kind == 5 ? low : 0;
    if (what == 5) return kind == 5 ? 1 : 0;
    if (what != 2) return 0;
    if (kind == 4) return low;
    if (kind != 5) return 1;
    const RouteLinkSubEntry* subs = ExpansionSubEntries(RoadServiceExpansionCache(), record);
    int32_t sum = 0;
    for (int32_t g = 0; g < low && subs != nullptr; ++g)
        sum += subs[g].count;
    return sum;
}

// Works downwards: the resolve service matches route links to the cell, each match expands to sub
// links, each sub link to connected base links, and the shapes of those are appended. A step that
// fails on the way is replaced by a straight one. Order and reversal are settled at each level, so
// the pieces come out in travel order and can join.
int32_t DrawRouteLinksInBaseCell(NavContext* nav, const RouteSectionList* sections,
                                 ViewTransform* view, int16_t surface, uint32_t cell,
                                 const RouteLinkRef* refs, const RouteLinkPos* positions,
                                 int32_t count, void* work, RoutePolylineBuffer* buffer,
                                 int32_t markSize) {
    const auto resolve = RoadService<ResolveLinkLevelsFn>(nav, ROAD_SVC_RESOLVE_LINK_LEVELS);
    const auto read = RoadService<ReadLinkShapeFn>(nav, ROAD_SVC_READ_LINK_SHAPE);
    if (resolve == nullptr || read == nullptr) return -1;
    MapBlock block(ROUTE_BASE_WORK_BYTES);
    if (block.p == nullptr) return -1;
    auto* matches = static_cast<LevelMatch*>(block.p);
    auto* shape = reinterpret_cast<int32_t*>(static_cast<uint8_t*>(block.p) + ROUTE_RESOLVED_BYTES);
    const int32_t* v = view->visibleRect;
    int32_t resolved = RESOLVED_CAPACITY;
    if (resolve(cell, v[0], v[1], v[2], v[3], refs, count, matches, &resolved) != 0) {
        // Without the levels only base links can be stepped straight; the other cells still draw.
        for (int32_t i = 0; i < count; ++i)
            if (refs[i].code > 1) return 0;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t r =
                AppendStraightLinkStep(nav, sections, view, surface, positions[i].section,
                                       positions[i].index, 0, buffer, markSize);
            if (r != 0) return r;
        }
        return 0;
    }
    const auto expand = RoadService<ExpandRouteLinkFn>(nav, ROAD_SVC_EXPAND_ROUTE_LINK);
    if (expand == nullptr) return -1;
    resolved = std::clamp(resolved, 0, RESOLVED_CAPACITY);
    const auto connected =
        RoadService<ExpandConnectedLinksFn>(nav, ROAD_SVC_EXPAND_CONNECTED_LINKS);
    const int32_t level2 = LevelOf(2, cell);
    auto* bases = static_cast<LinkListEntry*>(work);
    auto inCell = [&](const LinkListEntry& e) {
        // Base links of an upper link carry level 2 whether they lie in an undivided level-2
        // cell or in a level-1 cell of a divided one.
        if (e.code == 2 && CellLevel(int32_t(e.cell)) == 1) return e.cell == cell;
        // Level-1 entries must name this very cell, and the remaining level-2 entries the level-2
        // cell above it; entries of other codes pass. Without the filter, a link that spans
        // several cells would be drawn again in each of them.
        return !(e.code == 2 && int32_t(e.cell) != level2) && !(e.code == 1 && e.cell != cell);
    };
    for (int32_t m = 0; m < resolved; ++m) {
        const int32_t i = matches[m].ref;
        if (i < 0 || i >= count) continue;
        const RouteLinkRef& ref = refs[i];
        const RouteLinkPos& pos = positions[i];
        const RouteLinkExpansion* record = nullptr;
        if (expand(nav, ref.cell, int16_t(ref.link), 1, cell, 0, &record) != 0) record = nullptr;
        const LinkListEntry* expanded = ExpansionBaseLinks(RoadServiceExpansionCache(), record);
        const int32_t subCount = expanded != nullptr ? std::max(0, ExpansionCount(2, record)) : 0;
        if (subCount == 0) {
            if (AppendStraightLinkStep(nav, sections, view, surface, pos.section, pos.index, 0,
                                       buffer, markSize) != 0)
                return 0;
            continue;
        }
        bool firstSub = true;
        for (int32_t j = 0; j < subCount; ++j) {
            const LinkListEntry& sub = expanded[ref.direction != 0 ? subCount - 1 - j : j];
            if (!inCell(sub)) continue;
            const bool isFirst = firstSub;
            firstSub = false;
            int16_t got = 0;
            if (connected == nullptr ||
                connected(sub.cell, int16_t(sub.link), bases, CONNECTED_BASE_LINKS, &got) != 0) {
                const int32_t r =
                    AppendStraightLinkStep(nav, sections, view, surface, pos.section, pos.index,
                                           isFirst ? 0 : 1, buffer, markSize);
                if (r != 0) return r;
                break;
            }
            got = std::clamp<int16_t>(got, 0, CONNECTED_BASE_LINKS);
            const bool along = ref.direction == sub.direction;
            bool firstBase = true;
            for (int32_t b = 0; b < got; ++b) {
                const LinkListEntry& base = bases[along ? b : got - 1 - b];
                if (!inCell(base)) continue;
                const bool baseFirst = firstBase;
                firstBase = false;
                int32_t n = 0;
                if (!ReadShape(read, int16_t(base.link), base.cell, shape, ROUTE_SHAPE_CAPACITY,
                               &n)) {
                    const int32_t r =
                        AppendStraightLinkStep(nav, sections, view, surface, pos.section, pos.index,
                                               baseFirst ? 0 : 1, buffer, markSize);
                    if (r != 0) return r;
                    break;
                }
                if (!BoxOverlapsView(view, shape, n)) continue;
                int32_t reverse;
                // A level-2 route link that is its own sub link needs only the two flags compared.
                // Otherwise, for flags of 0 and 1, the result is the exclusive or of all three
                // directions: route 1, sub 1, base 0 gives 0, while route 1, sub 0, base 0 gives
                // 1.
                if (ref.code == 2 && sub.link == ref.link && sub.cell == ref.cell)
                    reverse = ref.direction ^ base.direction;
                else if (sub.direction != 0)
                    reverse = ref.direction == base.direction ? 1 : 0;
                else
                    reverse = ref.direction ^ base.direction;
                const int32_t r =
                    AppendRoutePoints(surface, view, shape, n, buffer, reverse, markSize);
                if (r != 0) return r;
            }
        }
    }
    return 0;
}

// Serves the cells that are not of level 1. Links of a level below the cell's are read only in
// level-2 cells and are otherwise stepped straight; links at or above the cell's level are first
// mapped to links of that level, then read.
int32_t DrawRouteLinksInUpperCell(NavContext* nav, const RouteSectionList* sections,
                                  ViewTransform* view, int16_t surface, uint32_t cell,
                                  const RouteLinkRef* refs, const RouteLinkPos* positions,
                                  int32_t count, void* work, RoutePolylineBuffer* buffer,
                                  int32_t markSize) {
    const auto read = RoadService<ReadLinkShapeFn>(nav, ROAD_SVC_READ_LINK_SHAPE);
    if (read == nullptr) return -1;
    MapBlock block(ROUTE_SHAPE_BYTES);
    if (block.p == nullptr) return -1;
    auto* shape = static_cast<int32_t*>(block.p);
    const int32_t L = CellLevel(int32_t(cell));
    auto* entries = static_cast<LinkListEntry*>(work);
    int32_t result = 0;
    for (int32_t i = 0; i < count; ++i) {
        const RouteLinkRef& ref = refs[i];
        const RouteLinkPos& pos = positions[i];
        if (int32_t(ref.code) < L) {
            int32_t n = 0;
            if (L == 2 &&
                ReadShape(read, int16_t(ref.link), ref.cell, shape, ROUTE_SHAPE_CAPACITY, &n)) {
                if (!BoxOverlapsView(view, shape, n)) continue;
                result =
                    AppendRoutePoints(surface, view, shape, n, buffer, ref.direction, markSize);
                if (result != 0) break;
                continue;
            }
            result = AppendStraightLinkStep(nav, sections, view, surface, pos.section, pos.index, 0,
                                            buffer, markSize);
            if (result != 0) break;
            continue;
        }
        const auto map = RoadService<MapLinkBetweenLevelsFn>(nav, ROAD_SVC_MAP_LINK_BETWEEN_LEVELS);
        if (map == nullptr) break;
        const int32_t got =
            std::min(map(nav, cell, ref.cell, int16_t(ref.link), entries, LEVEL_MAP_ENTRIES),
                     LEVEL_MAP_ENTRIES);
        for (int32_t j = 0; j < got; ++j) {
            const LinkListEntry& e = entries[ref.direction != 0 ? got - 1 - j : j];
            // Entries in other cells are left to those cells' own turn, which keeps them from
            // being drawn twice.
            if (e.cell != cell) continue;
            int32_t n = 0;
            if (!ReadShape(read, int16_t(e.link), e.cell, shape, ROUTE_SHAPE_CAPACITY, &n)) {
                result = AppendStraightLinkStep(nav, sections, view, surface, pos.section,
                                                pos.index, 1, buffer, markSize);
                if (result != 0) break;
                continue;
            }
            if (!BoxOverlapsView(view, shape, n)) continue;
            result = AppendRoutePoints(surface, view, shape, n, buffer,
                                       (e.direction ^ ref.direction) & 1, markSize);
            if (result != 0) break;
        }
    }
    return result;
}

// Sections with marks are skipped whole. refs and positions are refilled for each cell, so they
// hold nothing beyond one draw call; capacity is the link total of the route, enough for any
// section. A failing end link ends the walk and leaves what is collected to the caller's flush.
void WalkRouteSections(NavContext* nav, const RouteSectionList* sections, ViewTransform* view,
                       int16_t surface, const uint32_t* cells, int32_t cellCount,
                       RouteLinkRef* refs, RouteLinkPos* positions, uint32_t capacity,
                       void* expansion, RoutePolylineBuffer* buffer, int32_t markSize) {
    for (uint32_t s = 0; s < sections->count; ++s) {
        const RouteSection* section = &sections->sections[s];
        if (RouteSectionMarks(*section) != 0) continue;
        int32_t carSection = 0, carIndex = 0;
        if (DrawSectionEnd(nav, sections, section, view, surface, cells, cellCount, 0, int32_t(s),
                           buffer, expansion, &carSection, &carIndex, markSize) != 0)
            return;
        for (int32_t c = 0; c < cellCount; ++c) {
            const int16_t n = CollectRouteLinksInCell(nav, sections, int32_t(s), cells[c], refs,
                                                      positions, int32_t(capacity), 0, 0);
            if (n < 1) continue;
            const int32_t r =
                CellLevel(int32_t(cells[c])) == 1
                    ? DrawRouteLinksInBaseCell(nav, sections, view, surface, cells[c], refs,
                                               positions, n, expansion, buffer, markSize)
                    : DrawRouteLinksInUpperCell(nav, sections, view, surface, cells[c], refs,
                                                positions, n, expansion, buffer, markSize);
            // A failed cell gives up the remaining cells of this section only; its last link and
            // the later sections still follow.
            if (r != 0) break;
        }
        if (DrawSectionEnd(nav, sections, section, view, surface, cells, cellCount, 1, int32_t(s),
                           buffer, expansion, &carSection, &carIndex, markSize) != 0)
            return;
    }
}

// Returns 0 once the walk has run, even if parts of it gave up, -1 for missing input or a first or
// last section without links, 3 without memory, or the nonzero code of CollectVisibleCells.
int32_t DrawRouteLine(NavContext* nav, RouteSectionList* sections, ViewTransform* view,
                      int16_t surface, int32_t styleId) {
    MapDrawContext* ctx = CurrentMapView();
    if (nav == nullptr || ctx == nullptr || view == nullptr || sections == nullptr ||
        sections->count < 1 || sections->sections == nullptr || sections->links == nullptr)
        return -1;
    const RouteSection* all = sections->sections;
    if (LinkCount(all[0]) < 1 || LinkCount(all[sections->count - 1]) < 1) return -1;
    // Up to 11 legs of 14-bit counts: the total needs more than 16 bits.
    uint32_t total = 0;
    for (uint32_t s = 0; s < sections->count; ++s)
        total += LinkCount(all[s]);
    if (total < 1) return -1;
    const uint64_t workBytes =
        uint64_t(total) * (sizeof(RouteLinkRef) + sizeof(RouteLinkPos)) + ROUTE_EXPANSION_BYTES;
    if (workBytes > 0x7FFFFFFFu) return 3;
    MapBlock work{uint32_t(workBytes)};
    if (work.p == nullptr) return 3;
    std::memset(work.p, 0, size_t(workBytes));
    auto* refs = static_cast<RouteLinkRef*>(work.p);
    auto* positions = reinterpret_cast<RouteLinkPos*>(refs + total);
    void* expansion = positions + total;

    uint32_t cells[FRAME_CELL_CAPACITY];
    int32_t cellCount = FRAME_CELL_CAPACITY;
    // This can fail, so it comes before the pen flags are touched, and its early return has
    // nothing to restore.
    const int32_t listed = CollectVisibleCells(1, view, cells, &cellCount);
    if (listed != 0) return listed;
    cellCount = std::min(cellCount, FRAME_CELL_CAPACITY);

    int32_t markSize = 0;
    if (const AreaStyle* pen = FindAreaStyleByFeature(nav, ROUTE_PEN_FEATURE, 0)) {
        SetSurfacePenFromAreaStyle(surface, pen);
        markSize = pen->width;
    }
    uint32_t& layerFlags = ctx->renderOptions.layerFlags;
    const uint32_t savedPen = layerFlags & 0x000F0000u;
    // Bits 24 to 27 are copied into bits 16 to 19 while the route is drawn: 0x03010000 becomes
    // 0x03030000. savedPen keeps 0x00010000, which has to be put back on each later return.
    layerFlags = (layerFlags & ~0x000F0000u) | ((layerFlags >> 8) & 0x000F0000u);
    RoutePenFromStyle(view, styleId, surface);

    // The frame's point buffer: screen points in its first half, world points in its second. A
    // view without one (a caller's own) gets a buffer of its own.
    MapBlock own(view->pointBuffer == nullptr ? ROUTE_SHAPE_BYTES : 0);
    void* points = view->pointBuffer != nullptr ? view->pointBuffer : own.p;
    if (points == nullptr) {
        layerFlags = (layerFlags & ~0x000F0000u) | savedPen;
        return 3;
    }
    RoutePolylineBuffer buffer{};
    buffer.mode = 0;
    buffer.screenPoints = static_cast<int32_t*>(points);
    // Each point takes two values, so the world half starts 2 x ROUTE_BUFFER_CAPACITY values in,
    // and the block must hold twice that capacity in points.
    buffer.worldPoints = buffer.screenPoints + 2 * ROUTE_BUFFER_CAPACITY;
    buffer.capacity = ROUTE_BUFFER_CAPACITY;

    WalkRouteSections(nav, sections, view, surface, cells, cellCount, refs, positions, total,
                      expansion, &buffer, markSize);
    // The walk leaves its last chain in the buffer. It has to be drawn before the pen bits are put
    // back, or it would be drawn under other flags than the rest of the route.
    FlushRoutePoints(surface, view, &buffer, markSize);
    layerFlags = (layerFlags & ~0x000F0000u) | savedPen;
    return 0;
}
