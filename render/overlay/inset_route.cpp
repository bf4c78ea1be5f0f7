#include "render/overlay/inset_route.h"

#include "core/navcontext.h"
#include "mapdb/geom_double.h"
#include "render/labels/road_names.h"
#include "render/raster/pen_state.h"
#include "render/view/style_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

int32_t Manhattan(const GeoPoint& a, const GeoPoint& b) {
    return std::abs(b.x - a.x) + std::abs(b.y - a.y);
}

// The point `back` (Manhattan) before b on the segment a -> b of length d.
GeoPoint BackFrom(const GeoPoint& a, const GeoPoint& b, int32_t back, int32_t d) {
    if (d <= 0) return b;
    return {b.x + int32_t(int64_t(a.x - b.x) * back / d),
            b.y + int32_t(int64_t(a.y - b.y) * back / d)};
}

// Inserts p at index at, moving the points and every index at or behind it by one.
void InsertPoint(InsetRouteState* s, InsetNameSegment* segments, int32_t n, GeoPoint* points,
                 int32_t* count, int32_t at, const GeoPoint& p) {
    std::memmove(points + at + 1, points + at, sizeof(GeoPoint) * size_t(*count - at));
    points[at] = p;
    ++*count;
    for (int32_t* index : {&s->maneuverIndex, &s->lastInside, &s->arrowStart, &s->arrowEnd})
        if (*index >= at) ++*index;
    for (int32_t i = 0; i < n; ++i) {
        if (segments[i].first >= at) ++segments[i].first;
        if (segments[i].last >= at) ++segments[i].last;
    }
}

// The node numbers an entry gives for a cell.
int32_t NodesFor(const SketchLinkRecord& e, uint32_t cell, int32_t nodes[2]) {
    int32_t n = 0;
    if (cell == 0) return 0;
    if (e.cellId == cell) {
        nodes[n++] = e.startNode;
        nodes[n++] = e.endNode;
    } else if (e.startNeighbourCell == cell) {
        nodes[n++] = int16_t(e.startNeighbourNode);
    } else if (e.endNeighbourCell == cell) {
        nodes[n++] = int16_t(e.endNeighbourNode);
    }
    return n;
}

uint32_t Mark(const SketchLinkRecord& e) {
    return e.flags & INSET_MARK_MASK;
}
void SetMark(SketchLinkRecord* e, uint32_t mark) {
    e->flags = (e->flags & ~INSET_MARK_MASK) | mark;
}

} // namespace

InsetRouteState* InsetRouteOf(MapDrawContext* ctx) {
    return ctx != nullptr ? reinterpret_cast<InsetRouteState*>(ctx->insetRouteState) : nullptr;
}

void ClearInsetRoute(InsetRouteState* s) {
    if (s == nullptr) return;
    std::memset(s, 0, sizeof *s);
    s->arrowStart = s->arrowEnd = s->maneuverIndex = s->lastInside = -1;
    s->outlineColour = -1;
}

bool InsetLinksShareEnd(const SketchLinkRecord& a, const SketchLinkRecord& b) {
    for (uint32_t cell : {a.cellId, a.startNeighbourCell, a.endNeighbourCell}) {
        int32_t na[2], nb[2];
        const int32_t ca = NodesFor(a, cell, na), cb = NodesFor(b, cell, nb);
        for (int32_t i = 0; i < ca; ++i)
            for (int32_t j = 0; j < cb; ++j)
                if (na[i] > 0 && na[i] == nb[j]) return true;
    }
    return false;
}

int32_t IsLinkConnectedToRoute(SketchLinkRecord* links, int32_t m, int32_t i) {
    if (links == nullptr || i < 0 || i >= m) return -1;
    if (Mark(links[i]) == INSET_CONNECTED) return 0;
    SetMark(&links[i], INSET_VISITED);
    int32_t answer = -1;
    for (int32_t j = 0; j < m; ++j) {
        if (j == i || Mark(links[j]) == INSET_VISITED || !InsetLinksShareEnd(links[i], links[j]))
            continue;
        answer = IsLinkConnectedToRoute(links, m, j);
        if (answer == 0) {
            SetMark(&links[i], INSET_CONNECTED);
            return 0;
        }
    }
    return answer;
}

void MarkRouteConnectedLinks(const SketchLinkRecord* ring, int32_t n, SketchLinkRecord* links,
                             int32_t m) {
    if (links == nullptr || m < 1) return;
    for (int32_t i = 0; i < m; ++i) {
        bool touches = false;
        for (int32_t r = 0; ring != nullptr && r < n && !touches; ++r)
            touches = InsetLinksShareEnd(links[i], ring[r]);
        SetMark(&links[i], touches ? INSET_CONNECTED : 0);
    }
    for (int32_t i = 0; i < m; ++i)
        SetMark(&links[i], IsLinkConnectedToRoute(links, m, i) == 0 ? INSET_CONNECTED : 0);
}

int32_t CutPolylineAtPoint(int32_t x, int32_t y, int32_t keepTail, int32_t count,
                           GeoPoint* points) {
    if (points == nullptr || count < 2) return -1;
    GeoPoint foot{};
    int32_t k = -1;
    if (NearestPointOnPolyline(count, points, GeoPoint{x, y}, &foot, &k) != 0 || k < 0 ||
        k > count - 2)
        return -1;
    if (keepTail == 0) {
        points[k + 1] = foot;
        return k + 2;
    }
    std::memmove(points + 1, points + k + 1, sizeof(GeoPoint) * size_t(count - k - 1));
    points[0] = foot;
    return count - k;
}

int32_t CutPolylineAtPointReversed(int32_t x, int32_t y, int32_t keepTail, int32_t count,
                                   GeoPoint* points) {
    return CutPolylineAtPoint(x, y, keepTail == 0 ? 1 : 0, count, points);
}

int32_t TrimInsetRouteToClip(MapDrawContext* ctx, InsetNameSegment* segments, int32_t n,
                             GeoPoint* points, int32_t count) {
    InsetRouteState* s = InsetRouteOf(ctx);
    if (s == nullptr || points == nullptr || count < 1) return 0;
    const PenState& pen = ctx->pen;
    auto inside = [&](const GeoPoint& p) {
        return p.x >= pen.clipLeft && p.x <= pen.clipRight && p.y >= pen.clipTop &&
               p.y <= pen.clipBottom;
    };
    int32_t first = 0, last = count - 1;
    while (first < count && !inside(points[first]))
        ++first;
    if (first == count) return 0;
    while (!inside(points[last]))
        --last;
    // The cut segments keep their inside end and end on the rectangle's edge.
    GeoPoint head = points[first], tail = points[last];
    bool front = false, back = false;
    if (first > 0) {
        int32_t x0 = points[first - 1].x, y0 = points[first - 1].y, x1 = head.x, y1 = head.y;
        if (ClipLineToRect(&x0, &y0, &x1, &y1, pen.clipLeft, pen.clipTop, pen.clipRight,
                           pen.clipBottom) != 0 &&
            !(x0 == head.x && y0 == head.y)) {
            head = {x0, y0};
            front = true;
        }
    }
    if (last < count - 1) {
        int32_t x0 = tail.x, y0 = tail.y, x1 = points[last + 1].x, y1 = points[last + 1].y;
        if (ClipLineToRect(&x0, &y0, &x1, &y1, pen.clipLeft, pen.clipTop, pen.clipRight,
                           pen.clipBottom) != 0 &&
            !(x1 == tail.x && y1 == tail.y)) {
            tail = {x1, y1};
            back = true;
        }
    }
    // Index i moves to i - first (+1 with a clipped point in front); dropped ones stay in range.
    const int32_t shift = first - (front ? 1 : 0);
    const int32_t kept = last - first + 1 + (front ? 1 : 0) + (back ? 1 : 0);
    std::memmove(points + (front ? 1 : 0), points + first,
                 sizeof(GeoPoint) * size_t(last - first + 1));
    if (front) points[0] = head;
    if (back) points[kept - 1] = tail;
    auto move = [&](int32_t* index) {
        if (*index < 0) return;
        *index = std::clamp(*index - shift, 0, kept - 1);
    };
    move(&s->maneuverIndex);
    move(&s->lastInside);
    for (int32_t i = 0; segments != nullptr && i < n; ++i) {
        move(&segments[i].first);
        move(&segments[i].last);
    }
    return kept;
}

int32_t InsertInsetArrowPoints(MapDrawContext* ctx, InsetNameSegment* segments, int32_t n,
                               GeoPoint* points, int32_t count) {
    InsetRouteState* s = InsetRouteOf(ctx);
    if (s == nullptr || points == nullptr || count < 1) return 0;
    const int32_t w = ctx->viewOption.insetMargin;
    int32_t m = std::clamp(s->maneuverIndex, 0, count - 1);
    s->maneuverIndex = m;
    // The start: 80 pixels back from the manoeuvre point, or the first point.
    s->arrowStart = 0;
    s->arrowEnd = -1;
    int32_t covered = 0;
    for (int32_t k = m; k > 0; --k) {
        const int32_t d = Manhattan(points[k - 1], points[k]);
        if (covered + d < INSET_ARROW_BEFORE) {
            covered += d;
            continue;
        }
        if (covered + d == INSET_ARROW_BEFORE) {
            s->arrowStart = k - 1;
        } else {
            const GeoPoint p = BackFrom(points[k - 1], points[k], INSET_ARROW_BEFORE - covered, d);
            InsertPoint(s, segments, n, points, &count, k, p);
            s->arrowStart = k;
        }
        break;
    }
    m = s->maneuverIndex;
    // The end: past the manoeuvre point by the margin and 80 pixels, as the segments allow.
    s->arrowEnd = m;
    if (m < count - 1) {
        int32_t limit = w + INSET_ARROW_BEFORE, sum = 0, stop = -1, d = 0;
        for (int32_t j = m; j + 1 < count; ++j) {
            d = Manhattan(points[j], points[j + 1]);
            if (d >= limit || (d > 2 * w && sum + d >= limit)) {
                stop = j;
                break;
            }
            sum += d;
        }
        int32_t segment = stop, coveredEnd = 0;
        if (stop >= 0) {
            if (stop > m) limit = sum + 2 * w;
            coveredEnd = sum + d;
        } else {
            // The route's end came first: count again up to 2w + 80.
            for (int32_t j = m; j + 1 < count; ++j) {
                d = Manhattan(points[j], points[j + 1]);
                coveredEnd += d;
                segment = j;
                if (coveredEnd >= 2 * w + INSET_ARROW_BEFORE) break;
            }
        }
        const int32_t excess = coveredEnd - limit;
        if (excess <= 0) {
            s->arrowEnd = segment + 1;
        } else if (excess <= d) {
            const GeoPoint p = BackFrom(points[segment], points[segment + 1], excess, d);
            InsertPoint(s, segments, n, points, &count, segment + 1, p);
            s->arrowEnd = segment + 1;
        } else {
            s->arrowEnd = segment;
        }
    }
    // The state keeps INSET_POINT_CAPACITY points; no index may point past them.
    const int32_t kept = std::min(count, INSET_POINT_CAPACITY);
    std::memcpy(s->points, points, sizeof(GeoPoint) * size_t(kept));
    s->count = kept;
    for (int32_t* index : {&s->maneuverIndex, &s->lastInside, &s->arrowStart, &s->arrowEnd})
        if (*index >= kept) *index = kept - 1;
    for (int32_t i = 0; segments != nullptr && i < n; ++i) {
        segments[i].first = std::min(segments[i].first, kept - 1);
        segments[i].last = std::min(segments[i].last, kept - 1);
    }
    return kept;
}

int32_t InsetArrowHeadTriangle(MapDrawContext* ctx, int32_t base, InsetTriangle* t) {
    const InsetRouteState* s = InsetRouteOf(ctx);
    if (s == nullptr || t == nullptr || s->arrowEnd < 0 || s->arrowEnd >= s->count) return -1;
    const GeoPoint p = s->points[s->arrowEnd];
    const GeoPoint q = s->arrowEnd > 0 ? s->points[s->arrowEnd - 1] : p;
    const int32_t angle = p.x == q.x && p.y == q.y ? 90 : AzimuthDeg(p.y - q.y, p.x - q.x);
    const int32_t c = CosDeg(angle), sn = SinDeg(angle);
    auto scaled = [base](int32_t v) { return int32_t((int64_t(v) * base + 512) >> 10); };
    const int32_t ux = scaled(c), uy = scaled(sn); // w along the arrow
    const int32_t nx = -uy, ny = ux;               // w across it
    t->tip = {p.x + ux, p.y + uy};
    t->left = {p.x - ux + nx, p.y - uy + ny};
    t->right = {p.x - ux - nx, p.y - uy - ny};
    return 0;
}

int32_t PointRingInit(PointRing* ring, void* buffer, uint32_t capacity, uint32_t itemSize) {
    if (ring == nullptr) return -1;
    *ring = PointRing{static_cast<uint8_t*>(buffer), 0, capacity, 0, itemSize};
    return buffer != nullptr && capacity >= 1 ? 0 : -1;
}

int32_t PointRingPush(PointRing* ring, const void* items, uint32_t n) {
    if (ring == nullptr || ring->buffer == nullptr || ring->capacity < 1) return -1;
    const auto* in = static_cast<const uint8_t*>(items);
    for (uint32_t i = 0; i < n && in != nullptr; ++i) {
        std::memcpy(ring->buffer + size_t(ring->next) * ring->itemSize,
                    in + size_t(i) * ring->itemSize, ring->itemSize);
        ring->next = (ring->next + 1) % ring->capacity;
        if (ring->stored < ring->capacity) ++ring->stored;
    }
    return 0;
}

int32_t PointRingGet(const PointRing* ring, int32_t i, void* out) {
    if (ring == nullptr || ring->buffer == nullptr || out == nullptr || i < 0 ||
        uint32_t(i) >= ring->stored)
        return -1;
    const uint32_t oldest = (ring->next + ring->capacity - ring->stored) % ring->capacity;
    std::memcpy(out,
                ring->buffer + size_t((oldest + uint32_t(i)) % ring->capacity) * ring->itemSize,
                ring->itemSize);
    return 0;
}

int32_t FitSketchScale(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t width,
                       int32_t height, int32_t* cx, int32_t* cy) {
    const MapDrawContext* ctx = CurrentMapView();
    const int32_t spanX = std::abs(bx - ax), spanY = std::abs(by - ay);
    const int32_t centreX = std::min(ax, bx) + spanX / 2, centreY = std::min(ay, by) + spanY / 2;
    if (cx != nullptr) *cx = centreX;
    if (cy != nullptr) *cy = centreY;
    if (ctx == nullptr) return 0;
    double mx = 0, my = 0;
    if (MetresPerUnit(centreX, centreY, &mx, &my) != 0 || mx <= 0 || my <= 0) {
        mx = 0.03;
        my = 0.028;
    }
    const MapDrawParams& p = ctx->drawParams;
    const double pw = p.dpiX > 0 ? width * 0.0254 / p.dpiX : 0;
    const double ph = p.dpiY > 0 ? height * 0.0254 / p.dpiY : 0;
    const bool alongX = spanX >= spanY;
    const int32_t span = alongX ? spanX : spanY;
    const int32_t q = (span / 2) / 2;
    const double extent = double(span) + 2.0 * q;
    const double size = alongX ? pw : ph;
    const int32_t needed = size > 0 ? int32_t(extent / size * (alongX ? mx : my)) : 0;
    const int32_t bands = p.scaleBandCount2d;
    if (p.scaleBands2d == nullptr || bands < 1) return needed;
    for (int32_t i = 0; i < bands; ++i)
        if (p.scaleBands2d[i] >= needed) return p.scaleBands2d[i];
    return p.scaleBands2d[bands - 1];
}

int32_t SketchRouteEndHeading(const PointRing* ring, int32_t* x, int32_t* y, int32_t* heading) {
    if (heading != nullptr) *heading = -1;
    if (ring == nullptr || ring->stored < 2) return -1;
    GeoPoint a{}, b{};
    PointRingGet(ring, int32_t(ring->stored) - 2, &a);
    PointRingGet(ring, int32_t(ring->stored) - 1, &b);
    if (x != nullptr) *x = b.x;
    if (y != nullptr) *y = b.y;
    if (heading != nullptr)
        *heading = a.x == b.x && a.y == b.y ? 90 : AzimuthDeg(b.y - a.y, b.x - a.x);
    return 0;
}

int32_t PointOnBoxEdge(const GeoPoint& p, const int32_t box[4]) {
    return p.x == box[0] || p.x == box[2] || p.y == box[1] || p.y == box[3] ? 1 : 0;
}

bool InsetCharTouchesArrow(const InsetRouteState* s, int32_t cx, int32_t cy) {
    if (s == nullptr || s->arrowStart < 0 || s->arrowEnd < 0) return false;
    for (int32_t i = s->arrowStart; i < s->arrowEnd && i + 1 < s->count; ++i) {
        const GeoPoint a = s->points[i], b = s->points[i + 1];
        if (cx < std::min(a.x, b.x) - 2 || cx > std::max(a.x, b.x) + 2 ||
            cy < std::min(a.y, b.y) - 2 || cy > std::max(a.y, b.y) + 2)
            continue;
        if (int64_t(b.y - a.y) * (cx - a.x) - int64_t(b.x - a.x) * (cy - a.y) < 2) return true;
    }
    return false;
}

int32_t PlaceInsetNameChars(MapDrawContext* ctx, const ViewTransform* view, const GeoPoint* points,
                            int32_t count, const InsetNameSegment& segment, int32_t size) {
    InsetRouteState* s = InsetRouteOf(ctx);
    const int32_t L = segment.length;
    if (s == nullptr || view == nullptr || points == nullptr || L < 1 || size < 1) return 0;
    int32_t first = std::max(segment.first, 0), last = std::min(segment.last, count - 1);
    bool afterArrow = false;
    if (s->arrowStart >= 0 && s->arrowEnd >= 0) {
        if (first >= s->arrowStart && last <= s->arrowEnd) return 0;
        if (first < s->arrowStart && last >= s->arrowStart) {
            last = s->arrowStart;
        } else if (first <= s->arrowEnd && last > s->arrowEnd) {
            first = s->arrowEnd;
            afterArrow = true;
        }
    }
    if (last <= first) return 0;
    const int32_t w = ctx->viewOption.insetMargin;
    const int32_t* r = view->screenRect;
    // The visible length, segment by segment, until the name fits.
    double visible = 0;
    int32_t reached = -1;
    for (int32_t i = first; i < last; ++i) {
        int32_t x0 = points[i].x, y0 = points[i].y, x1 = points[i + 1].x, y1 = points[i + 1].y;
        if (ClipLineToRect(&x0, &y0, &x1, &y1, r[0], r[1], r[2], r[3]) != 0)
            visible += std::hypot(double(x1 - x0), double(y1 - y0));
        if (afterArrow && i == first) visible -= w; // the arrow's base
        if (visible >= double((size + 2) * L + 2)) {
            reached = i + 1;
            break;
        }
    }
    if (reached < 0) return 0;
    if (s->charCount + L > INSET_NAME_CHARS) return -1;
    const double spacing = (visible - double(size) * L) / (L + 2);
    const GeoPoint a = points[first], b = points[reached];
    const int32_t dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
    const bool reverse = (dx >= dy && b.x <= a.x) || (dx < dy && b.y <= a.y);
    // Centres along the polyline from the part's first point.
    InsetPlacedChar placed[INSET_NAME_CHARS];
    double along = spacing + size / 2 + (afterArrow ? w : 0);
    int32_t seg = first;
    double segStart = 0;
    for (int32_t c = 0; c < L; ++c, along += spacing + size) {
        double len = 0;
        while (seg < last) {
            len = std::hypot(double(points[seg + 1].x - points[seg].x),
                             double(points[seg + 1].y - points[seg].y));
            if (segStart + len >= along) break;
            segStart += len;
            ++seg;
        }
        if (seg >= last) return 0;
        const double t = len > 0 ? (along - segStart) / len : 0;
        const int32_t cx =
            int32_t(std::lround(points[seg].x + t * (points[seg + 1].x - points[seg].x)));
        const int32_t cy =
            int32_t(std::lround(points[seg].y + t * (points[seg + 1].y - points[seg].y)));
        const int32_t half = size / 2;
        if (cx - half < r[0] || cx + half > r[2] || cy - half < r[1] || cy + half > r[3]) return 0;
        if (InsetCharTouchesArrow(s, cx, cy)) return 0;
        auto overlaps = [&](const InsetPlacedChar& o) {
            return std::abs(o.x - cx) < size && std::abs(o.y - cy) < size;
        };
        for (int32_t k = 0; k < s->charCount; ++k)
            if (overlaps(s->chars[k])) return 0;
        for (int32_t k = 0; k < c; ++k)
            if (overlaps(placed[k])) return 0;
        placed[c] = {cx, cy, segment.text[reverse ? L - 1 - c : c]};
    }
    for (int32_t c = 0; c < L; ++c)
        s->chars[s->charCount++] = placed[c];
    return 1;
}

int32_t PlaceInsetNames(MapDrawContext* ctx, const ViewTransform* view, const GeoPoint* points,
                        int32_t count, const InsetNameSegment* segments, int32_t n) {
    InsetRouteState* s = InsetRouteOf(ctx);
    NavContext* nav = GetNavContext();
    if (s == nullptr) return -1;
    const TextStyleLink* link = FindTextStyleLink(nav, 0, 20007, 0, 1);
    const auto* style = link != nullptr
                            ? static_cast<const TextStyle*>(GetStyleRecord(nav, 3, link->index2d))
                            : nullptr;
    if (style == nullptr) return -1;
    const int32_t size = FontPixelSize(uint32_t(style->fontCode) & 0xFF);
    for (int32_t i = 0; segments != nullptr && i < n; ++i)
        if (PlaceInsetNameChars(ctx, view, points, count, segments[i], size) < 0) break;
    s->fontCode = style->fontCode & 0xFF;
    s->haloKind = style->haloKind;
    s->nameColour = GetPaletteColor(style->colourIndex);
    s->outlineColour = style->haloKind == 1 || style->haloKind == 2
                           ? int32_t(GetPaletteColor(style->haloValue))
                       : style->haloKind == 3 ? style->haloValue
                                              : -1;
    return 0;
}

void DrawInsetNameChars(MapDrawContext* ctx, int16_t surface) {
    const InsetRouteState* s = InsetRouteOf(ctx);
    if (s == nullptr) return;
    const int32_t size = FontPixelSize(uint32_t(s->fontCode));
    const uint32_t outline = uint32_t(s->outlineColour);
    for (int32_t i = 0; i < s->charCount && i < INSET_NAME_CHARS; ++i) {
        const InsetPlacedChar& c = s->chars[i];
        const char16_t text[2] = {c.ch, 0};
        const int32_t x = c.x - (c.ch < 256 ? size / 4 : size / 2);
        DrawOutlinedText(s->haloKind, x, c.y - size / 2, text, s->nameColour, outline, outline,
                         s->fontCode, surface);
    }
}
