/*
 * Turns packed road records of a map cell into unpacked link and node values, then derives driving
 * answers from them. The readers open a RoadView on the stack, check numbers and offsets against
 * its units, copy what they need and let the view go on return. Values then flow by copy: a link
 * record feeds the road class, turn and shape functions, and a node entry feeds the node text and
 * border crossing. No state is shared between calls, so the order of calls matters only where one
 * result is the next one's input.
 */
#include "guidance/road_links.h"

#include "guidance/map_text.h"
#include "mapdb/cell_grid.h"
#include "mapdb/cell_index.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_records.h"
#include "mapdb/road_search.h"
#include "mapdb/road_topology.h"
#include "platform/le_bytes.h"

#include <cstring>

namespace {

// Tested on the link attribute flags; GetRoadLinkInfo copies the same bit to attributes3 bit 2,
// where LinkHasSignText finds it.
constexpr uint32_t kSignTextFlag = 1u << 12;

// The node-text table of a layer-6 view: one i32 pool offset per node, from the attribute
// unit's header (0 when the unit has none).
bool NodeTextOffset(const RoadUnits& u, int32_t node, uint32_t* offset) {
    // Node numbers start at 1 and index the table directly, so node 3 is read at byte 12 and
    // nodeTextCount itself is a valid number.
    if (u.attr == nullptr || u.nodeTextTable == 0 || node < 1 || node > u.nodeTextCount)
        return false;
    // 64-bit arithmetic keeps a large table offset from wrapping past the size check below.
    const uint64_t at = u.nodeTextTable + uint64_t(node) * 4;
    if (at + 4 > u.attrSize) return false;
    const int32_t v = GetLeI32(u.attr + at);
    if (v <= 0) return false;
    *offset = uint32_t(v);
    return true;
}

} // namespace

// The result points into the shape unit and is not a copy, so it must be used while the view is
// open. The callers here copy it out first.
const char16_t* CellPoolText(const RoadUnits& u, uint32_t offset, int32_t* unitCount) {
    *unitCount = 0;
    if (u.shape == nullptr || u.textPool == 0) return nullptr;
    const uint64_t at = uint64_t(u.textPool) + offset;
    // A text at an odd byte is damage (the writer places them on whole characters).
    if (at + 2 > u.shapeSize || (at & 1) != 0) return nullptr;
    const int32_t room = int32_t((u.shapeSize - at) / 2);
    const uint8_t* p = u.shape + at;
    int32_t n = 0;
    // A unit is zero only when both its bytes are; the byte test ends the scan at a terminator or
    // at the last whole unit of the pool.
    while (n < room && (p[2 * n] | p[2 * n + 1]) != 0)
        ++n;
    *unitCount = n;
    return reinterpret_cast<const char16_t*>(p);
}

int32_t GetRouteLinkEntry(uint32_t cell, int32_t node, RouteLinkEntry* out) {
    if (out == nullptr) return -1;
    RoadView hv;
    const int32_t rc = hv.Open(int32_t(cell), 6);
    if (rc != 0) return rc;
    RoadNodeInfo n;
    if (hv.u.topo == nullptr || !ReadRoadNode(hv.u, int32_t(uint16_t(node)), &n)) return -1;
    *out = RouteLinkEntry{cell, uint32_t(n.x), uint32_t(n.y), n.flags};
    return 0;
}

// Returns a table index, not a link number, for use with LinkShapeRecordOf. The link's own slot is
// tried first; otherwise the whole table is scanned from 1.
int32_t FindLinkGeometry(const RoadUnits& u, int32_t link) {
    LinkShapeInfo s;
    if (ReadLinkShape(u, link, &s) && s.link == link) {
        // ReadLinkShape searches the table when the own slot holds another link; find its index.
        const uint8_t* own = LinkShapeRecordOf(u, link);
        if (own != nullptr && GetLeI16(own) == link) return link;
    }
    for (int32_t k = 1; k <= u.shapeCount; ++k) {
        const uint8_t* r = LinkShapeRecordOf(u, k);
        if (r != nullptr && GetLeI16(r) == link) return k;
    }
    return -1;
}

int32_t GetRoadLinkInfo(uint32_t cell, int32_t link, RoadLinkInfo* out) {
    if (out == nullptr) return -1;
    RoadView hv;
    const int32_t rc = hv.Open(int32_t(cell), 6);
    if (rc != 0) return rc;
    const RoadUnits& u = hv.u;
    // Link numbers often arrive through int16_t fields; the cast undoes sign extension, so -1
    // becomes 65535 again.
    link = int32_t(uint16_t(link));
    TopologyLinkInfo t;
    LinkAttrInfo a;
    if (!ReadTopologyLink(u, link, &t) || !ReadLinkAttr(u, link, &a)) return -1;
    int32_t sign1 = 0, sign0 = 0;
    // The extra record is optional: if it cannot be read both signs fall back to 0 and the link is
    // still returned, unlike a missing topology or attribute record.
    if (a.extra > 0 && !ReadLinkExtra(u, a.extra, &sign1, &sign0, nullptr)) sign1 = sign0 = 0;
    RoadLinkInfo info{};
    info.cellId = cell;
    info.startNode = int16_t(a.startNode);
    info.endNode = int16_t(a.endNode);
    info.level2LinkId = int16_t(a.level2);
    info.level4LinkId = int16_t(a.level4);
    info.level5LinkId = int16_t(a.level5);
    info.roadExtra = a.trafficCode;
    info.heading0 = int16_t(HeadingFrom64ths(a.length0));
    info.heading1 = int16_t(HeadingFrom64ths(a.length1));
    info.sign1 = int16_t(sign1);
    info.sign0 = int16_t(sign0);
    const uint32_t w0 = t.w0, w1 = t.w1;
    // Repacks the bits into the layout described at RoadLinkInfo; the Link... accessors depend on
    // these positions, so both must change together.
    info.attributes = ((w0 >> 6) & 0xFu) | ((w0 >> 10) & 0xFu) << 4 | ((w0 >> 14) & 7u) << 9 |
                      (a.flags & 0xFu) << 12 | ((w1 >> 4) & 1u) << 16 | (w0 >> 17) << 17;
    uint32_t speed = w1 >> 24;
    if (speed == 0) speed = 60;
    // Bit 4 of w1 is left out here because it is the fixed-class bit already placed in attributes;
    // the 19-bit length therefore moves down from bit 5 to bit 4.
    info.lengthWord = (w1 & 0xFu) | ((w1 >> 5) & 0x7FFFFu) << 4 | speed << 24;
    info.attributes3 =
        (t.code & 3u) | ((a.flags >> 12) & 1u) << 2 | ((a.flags >> 13) & 1u) << 6 | (w0 & 7u) << 26;
    // Shape data is optional too. Without it the point count and both end points stay 0 from the
    // initialiser, and the call still succeeds.
    const int32_t g = FindLinkGeometry(u, link);
    LinkShapeInfo s;
    if (g > 0 && ReadShapeItem(u, LinkShapeRecordOf(u, g), &s)) {
        info.linkId = int16_t(s.link);
        info.attributes3 |= (uint32_t(s.pointCount) & 0xFFFFu) << 10;
        // The shape's first and last points: the record's corners bound the shape, they are
        // not its ends.
        if (s.pointCount > 0) {
            ShapePoint(&hv.v, u, s, 0, &info.end0X, &info.end0Y);
            ShapePoint(&hv.v, u, s, s.pointCount - 1, &info.end1X, &info.end1Y);
        }
    } else {
        info.linkId = int16_t(link);
    }
    *out = info;
    return 0;
}

int32_t SpeedToRoadClass(uint16_t speedKmh) {
    return speedKmh < 80 ? 1 : 2;
}

// The low 16 flag bits act as a time in tenths of a second, so 36 * metres / time gives km/h: 500
// m in 225 tenths is 80 km/h, class 2. A time of 0 counts as 60 km/h, which also avoids the
// division by zero.
int32_t RouteRecordRoadClass(const RouteLinkRecord& r) {
    if (r.flags & (1u << 22)) return 3;
    const uint32_t t = r.flags & 0xFFFFu;
    const uint32_t length = r.lengthWord >> 5;
    const uint16_t speed = t == 0 ? 60 : uint16_t(36u * length / t);
    return SpeedToRoadClass(speed);
}

int32_t LinkInfoRoadClass(const RoadLinkInfo& i) {
    return LinkFixedClass(i) ? 3 : SpeedToRoadClass(uint16_t(LinkSpeed(i)));
}

// A speed byte of 0 needs no special case: it gives class 1, just as 60 would.
int32_t RouteLinkRoadClass(const RouteLinkEntry& e) {
    return EntryFixedClass(e) ? 3 : SpeedToRoadClass(uint16_t(EntrySpeed(e)));
}

int32_t HeadingFrom64ths(int32_t v) {
    // Works in tenths of a degree and rounds halves up for non-negative values: 2912 becomes 455
    // tenths, then 46 degrees.
    return ((v * 10) / 64 + 5) / 10;
}

// The stored heading of a direction is the one leaving its first node; a link is left at the
// other end, so the arrival takes the opposite direction's heading turned round.
int32_t LinkTurnAngle(const RoadLinkInfo& a, int32_t directionA, const RoadLinkInfo& b,
                      int32_t directionB) {
    // Example: a driven in direction 0 with heading1 200 arrives heading 20; if b leaves at
    // heading0 110, the angle is 90, a left turn.
    const int32_t ha = directionA != 0 ? a.heading0 : a.heading1;
    int32_t arrival = ha - 180;
    if (arrival < 0) arrival += 360;
    const int32_t hb = directionB != 0 ? b.heading1 : b.heading0;
    int32_t angle = hb - arrival;
    if (angle < 0) angle += 360;
    return angle;
}

int32_t GetLinkHeading(uint32_t cell, int32_t link, int32_t end) {
    RoadView hv;
    if (hv.Open(int32_t(cell), 4) != 0) return 0;
    TopologyLinkInfo t;
    if (!ReadTopologyLink(hv.u, int32_t(uint16_t(link)), &t)) return 0;
    return end != 0 ? t.headingStart : t.headingEnd;
}

// The end arguments behave as the directions of LinkTurnAngle: non-zero endA picks the start
// heading of A, while B's end is inverted because B is left from the node where it is entered.
int32_t LinkTurnAngleByHeading(uint32_t cellA, int32_t linkA, int32_t endA, uint32_t cellB,
                               int32_t linkB, int32_t endB) {
    int32_t arrival = GetLinkHeading(cellA, linkA, endA) - 180;
    if (arrival < 0) arrival += 360;
    int32_t angle = GetLinkHeading(cellB, linkB, endB == 0 ? 1 : 0) - arrival;
    return angle < 0 ? angle + 360 : angle;
}

// Angles above 180 are made negative, so both sides share the limits 10, 45 and 155: 90 gives 5,
// 270 becomes -90 and gives 2, 350 becomes -10 and gives 0. Anything outside 0 to 360 gives 7.
int32_t ClassifyTurnAngle(int32_t a) {
    if (a < 0 || a > 360) return 7;
    const int32_t s = a <= 180 ? a : a - 360;
    if (s >= -10 && s <= 10) return 0;
    if (s > 0) return s <= 45 ? 6 : s <= 155 ? 5 : 4;
    return s >= -45 ? 1 : s >= -155 ? 2 : 3;
}

// Any output may be null and is then skipped. The last one depends on the raw angle alone, so 355
// sets it to 1 although its class is 0.
void TurnInfo(const RoadLinkInfo& a, int32_t da, const RoadLinkInfo& b, int32_t db, uint16_t* angle,
              uint32_t* turnClass, uint16_t* leftFlag) {
    const int32_t v = LinkTurnAngle(a, da, b, db);
    if (angle != nullptr) *angle = uint16_t(v);
    if (turnClass != nullptr) *turnClass = uint32_t(ClassifyTurnAngle(v));
    if (leftFlag != nullptr) *leftFlag = v > 180 ? 1 : 0;
}

void TurnInfoByNode(const RoadLinkInfo& a, int32_t da, const RoadLinkInfo& b, int32_t db,
                    uint16_t* angle, uint32_t* turnClass, uint16_t* leftFlag) {
    TurnInfo(a, da, b, db, angle, turnClass, leftFlag);
}

int32_t CopyLinkName(uint32_t cell, int32_t link, char16_t* dest, int16_t sizeBytes) {
    if (dest == nullptr || sizeBytes < 1) return -1;
    GetLinkName(int32_t(cell), int32_t(uint16_t(link)), dest, sizeBytes);
    // Forces a terminator into the last whole unit, even if the name filled the buffer: for 7
    // bytes that is unit 2. A 1-byte buffer has no such unit.
    if (sizeBytes >= 2) dest[sizeBytes / 2 - 1] = 0;
    return 0;
}

int32_t GetLinkSignText(uint32_t cell, int32_t link, int32_t part, char16_t* dest,
                        int16_t sizeBytes) {
    if (dest == nullptr || sizeBytes < 2) return -1;
    RoadView hv;
    const int32_t rc = hv.Open(int32_t(cell), 6);
    if (rc != 0) return rc;
    // From here on a failure leaves dest an empty text; the earlier returns leave it untouched.
    dest[0] = 0;
    const RoadUnits& u = hv.u;
    link = int32_t(uint16_t(link));
    TopologyLinkInfo t;
    LinkAttrInfo a;
    if (!ReadTopologyLink(u, link, &t) || !ReadLinkAttr(u, link, &a)) return -1;
    if ((a.flags & kSignTextFlag) == 0 || a.extra <= 0 || u.extraTable == 0) return -1;
    const uint64_t at = u.extraTable + uint64_t(a.extra) * LINK_EXTRA_BYTES;
    if (at + LINK_EXTRA_BYTES > u.attrSize) return -1;
    // The pool offset is the upper 24 bits of the record's first word, and 0 means no text.
    const uint32_t offset = GetLe32(u.attr + at) >> 8;
    if (offset == 0) return -1;
    int32_t units = 0;
    const char16_t* text = CellPoolText(u, offset, &units);
    if (text == nullptr) return -1;
    // The pool may end before a terminator: copy from a bounded local text.
    char16_t local[512];
    const int32_t n = units < 511 ? units : 511;
    std::memcpy(local, text, size_t(n) * 2);
    local[n] = 0;
    if ((t.code & 3u) != 0) {
        MapTextCopyAs(0, dest, local, sizeBytes);
        return 0;
    }
    // For "A*B" star becomes 1; with no separator it stops at n, so part 0 below gets the whole
    // text.
    int32_t star = 0;
    while (star < n && local[star] != u'*')
        ++star;
    if (part != 0) {
        // Without a separator there is no second part.
        MapTextCopyAs(0, dest, star < n ? local + star + 1 : local + n, sizeBytes);
    } else {
        // The size includes the terminator: with star at 1 it is 4 bytes, which makes the copy
        // stop after "A".
        const int32_t bytes = (star + 1) * 2;
        MapTextCopyAs(0, dest, local, bytes < sizeBytes ? bytes : sizeBytes);
    }
    return 0;
}

void* CopyRouteLinkText(const RouteLinkEntry& node, void* dest, int32_t sizeBytes) {
    RoadView hv;
    if (dest == nullptr || hv.Open(int32_t(node.cellId), 6) != 0) return nullptr;
    // Needs a node entry: in a ring entry the same bits of w3 belong to the full length.
    const int32_t number = int32_t(NodeNumber(node));
    if (number < 1 || number > hv.u.nodeCount) return nullptr;
    uint32_t offset = 0;
    if (!NodeTextOffset(hv.u, number, &offset)) return nullptr;
    int32_t units = 0;
    const char16_t* text = CellPoolText(hv.u, offset, &units);
    if (text == nullptr) return nullptr;
    const int32_t room = sizeBytes / 2;
    // With no room for even a terminator nothing is written and dest itself comes back, so null is
    // kept for a missing text.
    if (room < 1) return dest;
    const int32_t n = units < room - 1 ? units : room - 1;
    char16_t* out = static_cast<char16_t*>(dest);
    std::memcpy(out, text, size_t(n) * 2);
    out[n] = 0;
    return out + n;
}

GeoPoint* AllocRouteLinkShape(const RoadLinkInfo& info) {
    const uint32_t count = LinkShapePointCount(info);
    if (count < 1) return nullptr;
    GeoPoint* points = static_cast<GeoPoint*>(MapAlloc(count * sizeof(GeoPoint)));
    if (points == nullptr) return nullptr;
    // Passed by address, then checked again: if no points were delivered the block is freed here
    // and the caller owns nothing.
    int32_t got = int32_t(count);
    GetLinkShapePoints(int32_t(info.cellId), info.linkId, &got, points);
    if (got < 1) {
        MapFree(points);
        return nullptr;
    }
    return points;
}

LinkShape::LinkShape(const RoadLinkInfo& info) {
    points = AllocRouteLinkShape(info);
    count = points != nullptr ? int32_t(LinkShapePointCount(info)) : 0;
}
LinkShape::~LinkShape() {
    if (points != nullptr) MapFree(points);
}

const RouteLinkRecord* RouteRecordAt(const RouteSectionList* route, uint32_t s, uint32_t k) {
    if (route == nullptr || route->sections == nullptr || s >= route->count) return nullptr;
    const RouteSection& section = route->sections[s];
    if (k >= RouteSectionLinkCount(section)) return nullptr;
    return RouteSectionLink(*route, section, k);
}

int32_t PolylineLengthMetres(int32_t count, const GeoPoint* points, int32_t from, int32_t to) {
    if (to < 0) to = count - 1;
    if (points == nullptr || from < 0 || from >= to || to >= count) return 0;
    double sum = 0;
    for (int32_t i = from; i < to; ++i)
        sum += DistanceMetres(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
    return int32_t(sum + 0.5);
}

int32_t GetRouteRecordEntry(const RouteLinkRecord& r, RouteLinkEntry* out) {
    int32_t cell = -1;
    uint16_t node = 0;
    MapUpperLinkToBase(int32_t(r.cell), r.link, r.x, r.y, &cell, &node);
    return GetRouteLinkEntry(uint32_t(cell), node, out);
}

int32_t IsDividedCell(const RouteLinkRecord& r) {
    int32_t flag = 0;
    // A failed lookup is treated like flag 0, so the cell then counts as divided.
    if (CellHasBaseData(int32_t(r.cell), &flag) != 0) flag = 0;
    return flag == 1 ? 0 : 1;
}

int32_t GetContinuationEntry(const RouteLinkEntry& node, RouteLinkEntry* out) {
    if (!NodeBorder(node)) return 0;
    int32_t cell = -1, number = 0;
    {
        // The inner scope closes this cell's view before the neighbour's cell is opened. With a
        // null out the call only tests whether the crossing can be resolved.
        RoadView hv;
        if (hv.Open(int32_t(node.cellId), 6) != 0 ||
            !CrossBorder(hv.u, int32_t(NodeNumber(node)), &cell, &number))
            return -1;
    }
    if (out == nullptr) return 0;
    return GetRouteLinkEntry(uint32_t(cell), number, out);
}
