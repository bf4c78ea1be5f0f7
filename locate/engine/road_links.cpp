#include "locate/engine/road_links.h"

#include "core/navcontext.h"
#include "platform/le_bytes.h"
#include "mapdb/geom_double.h"
#include "mapdb/map_instance.h"
#include "mapdb/unit_cache.h"

#include <cstring>

namespace {

constexpr uint32_t LINK_ENTRY_BYTES = 24;
constexpr uint32_t GEOMETRY_ENTRY_BYTES = 24;
constexpr uint32_t NODE_ENTRY_BYTES = 16;
constexpr uint32_t SIDE_ENTRY_BYTES = 12;
constexpr uint32_t ATTRIBUTE_TABLE_AT = UNIT_HEADER_BYTES; // word 0 of the extended header

// One unit of the view: a table pointer is good only for the bytes that lie inside it.
struct UnitSpan {
    const uint8_t* data;
    uint32_t size;
    // The n bytes at table + at, or null when they do not lie inside the unit.
    const uint8_t* At(const uint8_t* table, uint64_t at, uint64_t n) const {
        if (data == nullptr || table == nullptr || table < data) return nullptr;
        uint64_t offset = uint64_t(table - data) + at;
        return offset + n <= size ? data + offset : nullptr;
    }
};

// The data the view holds, not its entries: those move whenever a later load compacts the table.
UnitSpan Span(const CellUnitView& view, int32_t i) {
    return i < view.heldCount ? UnitSpan{view.unitData[i], view.unitSizes[i]}
                              : UnitSpan{nullptr, 0};
}

// The layer-6 tables of one loaded cell.
struct RoadTables {
    UnitSpan topology; // kind 3: nodes and side table
    UnitSpan shapes;   // kind 2: geometry, points, names
    UnitSpan attributes;
    const uint8_t* linkTable;
};

RoadTables Tables(const CellUnitView& view) {
    RoadTables t{Span(view, 0), Span(view, 1), Span(view, 2), nullptr};
    const uint8_t* word = t.attributes.At(t.attributes.data, ATTRIBUTE_TABLE_AT, 4);
    if (word != nullptr) t.linkTable = t.attributes.data + GetLe32(word);
    return t;
}

// Coordinates of node n, false when the node is not in the table.
bool NodePoint(const CellUnitView& view, const RoadTables& t, int16_t n, LinkPoint* p) {
    if (n <= 0) return false;
    const uint8_t* e = t.topology.At(view.roadTables[0], uint64_t(n) * NODE_ENTRY_BYTES, 8);
    if (e == nullptr) return false;
    p->x = GetLeI32(e);
    p->y = GetLeI32(e + 4);
    return true;
}

int32_t DecodePoints(const CellUnitView& view, const RoadTables& t, const uint8_t* geometry,
                     LinkPoint* points, int32_t room) {
    int32_t stored = GetLeI16(geometry + 2);
    uint32_t first = GetLe32(geometry + 16);
    if (stored <= 0 || room <= 0) return 0;
    // The whole stored run must lie in the pool: a damaged start or count reads as no points.
    const uint8_t* run = t.shapes.At(view.tableA, uint64_t(first) * 2, uint64_t(stored) * 4);
    if (run == nullptr) return 0;
    int32_t n = room < stored ? room : stored;
    for (int32_t i = 0; i < n; ++i)
        DecodeRecordPoint(&view, GetLe16(run + 4 * i), GetLe16(run + 4 * i + 2), &points[i].x,
                          &points[i].y);
    return n;
}

// A link's entries in the link and geometry tables, null where they do not lie in their units.
void LinkEntries(const CellUnitView& view, const RoadTables& t, int16_t link, const uint8_t** entry,
                 const uint8_t** geometry) {
    if (link < 1 || link > view.itemCount) return;
    *entry = t.attributes.At(t.linkTable, uint64_t(link) * LINK_ENTRY_BYTES, LINK_ENTRY_BYTES);
    *geometry =
        t.shapes.At(view.itemTable, uint64_t(link) * GEOMETRY_ENTRY_BYTES, GEOMETRY_ENTRY_BYTES);
}

// The cells a positioning step reads, each loaded once and held until the step ends: a step
// read the same few cells dozens of times, each read a load and a release. They are the step's
// own references; the map database's queries still take and give back theirs. Held units cannot
// leave the cache, so the step holds at most a quarter of the pool: the rest stays free for the
// loads that make room as before.
constexpr int32_t STEP_CELLS = 8;
struct StepCells {
    int32_t depth;
    int32_t count;
    uint64_t bytes;
    uint32_t cells[STEP_CELLS];
    CellUnitView views[STEP_CELLS];
};
StepCells s_Step;

uint64_t StepViewBytes(const CellUnitView& v) {
    uint64_t n = 0;
    for (int32_t i = 0; i < v.heldCount; ++i)
        n += v.unitSizes[i];
    return n;
}

// A cell's layer-6 view: held by the step, or loaded into *own for the caller to give back.
struct CellRead {
    const CellUnitView* view;
    CellUnitView own;
    bool owned;
};

int32_t OpenCellRead(uint32_t cell, CellRead* r) {
    r->owned = false;
    r->view = nullptr;
    if (s_Step.depth > 0) {
        for (int32_t i = 0; i < s_Step.count; ++i)
            if (s_Step.cells[i] == cell) {
                r->view = &s_Step.views[i];
                return 0;
            }
    }
    int32_t rc = LoadCellUnit(int32_t(cell), 6, &r->own);
    if (rc != 0) return rc;
    const MapInstance* m = GetMapInstance();
    const uint64_t bytes = StepViewBytes(r->own);
    if (s_Step.depth > 0 && s_Step.count < STEP_CELLS && m != nullptr &&
        (s_Step.bytes + bytes) * 4 <= m->poolSize) {
        const int32_t i = s_Step.count++;
        s_Step.cells[i] = cell;
        s_Step.views[i] = r->own;
        s_Step.bytes += bytes;
        r->view = &s_Step.views[i];
        return 0;
    }
    r->owned = true;
    r->view = &r->own;
    return 0;
}

void CloseCellRead(CellRead* r) {
    if (r->owned) ReleaseCellUnit(&r->own);
    r->owned = false;
}

} // namespace

void BeginStepCells() {
    ++s_Step.depth;
}

void EndStepCells() {
    if (s_Step.depth < 1 || --s_Step.depth > 0) return;
    for (int32_t i = 0; i < s_Step.count; ++i)
        ReleaseCellUnit(&s_Step.views[i]);
    s_Step.count = 0;
    s_Step.bytes = 0;
}

int32_t StepCellsHeld() {
    return s_Step.count;
}

uint32_t BuildLinkAttributes(uint32_t g, uint32_t classWord) {
    uint32_t top = g >> 24;
    if (top > 38) top = 38;
    return (g & 0xFFu) | (g & 0xF00u) | (classWord & 0xFu) << 12 | (g & 0x3F0000u) | top << 24;
}

int32_t ReadLinkForPositioning(int16_t link, uint32_t cell, PositionLinkRecord* record,
                               uint16_t wantName, LinkPoint* points, int32_t* count) {
    if (record != nullptr) std::memset(record, 0, sizeof *record);
    CellRead read;
    int32_t rc = OpenCellRead(cell, &read);
    if (rc != 0) {
        if (count != nullptr) *count = 0;
        return rc;
    }
    const CellUnitView& view = *read.view;
    RoadTables t = Tables(view);
    const uint8_t* entry = nullptr;
    const uint8_t* geometry = nullptr;
    LinkEntries(view, t, link, &entry, &geometry);
    if (entry == nullptr || geometry == nullptr) {
        CloseCellRead(&read);
        if (count != nullptr) *count = 0;
        return -1;
    }
    int16_t startNode = GetLeI16(entry);
    int16_t endNode = GetLeI16(entry + 2);

    if (wantName != 0 && record != nullptr) {
        int16_t nameAt = GetLeI16(geometry + 20);
        const uint8_t* name =
            nameAt >= 0 ? t.shapes.At(view.tableB, uint64_t(nameAt), LINK_NAME_BYTES) : nullptr;
        if (name != nullptr) std::memcpy(record->name, name, LINK_NAME_BYTES);
    }

    int32_t decoded = 0;
    bool pointsAsked = points != nullptr && count != nullptr;
    if (pointsAsked && view.roadTables[0] != nullptr) {
        decoded = DecodePoints(view, t, geometry, points, *count);
        LinkPoint p;
        if (decoded > 0 && startNode > 0 && endNode > 0) {
            // The shape's ends are the nodes themselves, not their packed approximations.
            if (NodePoint(view, t, startNode, &p)) points[0] = p;
            if (NodePoint(view, t, endNode, &p)) points[decoded - 1] = p;
        }
    }
    if (count != nullptr) *count = decoded;

    if (record != nullptr) {
        record->cell = cell;
        record->link = uint16_t(link);
        record->linkLevel2 = GetLeI16(entry + 8);
        record->word12 = GetLeI16(entry + 12);
        record->word14 = GetLeI16(entry + 14);
        record->startNode = startNode;
        record->endNode = endNode;
        record->pointCount = pointsAsked ? int16_t(decoded) : GetLeI16(geometry + 2);
        record->attributes = BuildLinkAttributes(GetLe32(geometry + 12), GetLe32(entry + 16));
        int16_t side = GetLeI16(geometry);
        const uint8_t* sideEntry =
            side >= 0 ? t.topology.At(view.roadTables[1], uint64_t(side) * SIDE_ENTRY_BYTES,
                                      SIDE_ENTRY_BYTES)
                      : nullptr;
        if (sideEntry != nullptr) record->sideValue = (GetLe32(sideEntry + 4) >> 5) & 0x7FFFF;
        DecodeRecordPoint(&view, GetLe16(geometry + 4), GetLe16(geometry + 6), &record->x0,
                          &record->y0);
        DecodeRecordPoint(&view, GetLe16(geometry + 8), GetLe16(geometry + 10), &record->x1,
                          &record->y1);
        record->points = points;
    }
    CloseCellRead(&read);
    return 0;
}

int32_t ReadLinkEnds(int16_t link, uint32_t cell, uint32_t* attributes, int16_t* startNode,
                     int16_t* endNode, LinkPoint* first, LinkPoint* last) {
    CellRead read;
    int32_t rc = OpenCellRead(cell, &read);
    if (rc != 0) return rc;
    const CellUnitView& view = *read.view;
    RoadTables t = Tables(view);
    const uint8_t* entry = nullptr;
    const uint8_t* geometry = nullptr;
    LinkEntries(view, t, link, &entry, &geometry);
    rc = -1;
    if (entry != nullptr && geometry != nullptr && view.roadTables[0] != nullptr) {
        int16_t s = GetLeI16(entry), e = GetLeI16(entry + 2);
        int32_t stored = GetLeI16(geometry + 2);
        uint32_t at = GetLe32(geometry + 16);
        const uint8_t* run =
            stored > 0 ? t.shapes.At(view.tableA, uint64_t(at) * 2, uint64_t(stored) * 4) : nullptr;
        if (run != nullptr) {
            // The points a read with room for a full shape ends with.
            int32_t n = stored < LINK_SHAPE_POINTS ? stored : LINK_SHAPE_POINTS;
            LinkPoint a, b, p;
            DecodeRecordPoint(&view, GetLe16(run), GetLe16(run + 2), &a.x, &a.y);
            DecodeRecordPoint(&view, GetLe16(run + 4 * (n - 1)), GetLe16(run + 4 * (n - 1) + 2),
                              &b.x, &b.y);
            if (s > 0 && e > 0) {
                if (NodePoint(view, t, s, &p)) a = p;
                if (n == 1) b = a; // one point: both replacements land on it
                if (NodePoint(view, t, e, &p)) b = p;
                if (n == 1) a = b;
            }
            *first = a;
            *last = b;
            if (attributes != nullptr)
                *attributes = BuildLinkAttributes(GetLe32(geometry + 12), GetLe32(entry + 16));
            if (startNode != nullptr) *startNode = s;
            if (endNode != nullptr) *endNode = e;
            rc = 0;
        }
    }
    CloseCellRead(&read);
    return rc;
}

bool ReadUsableLinkEnds(uint32_t cell, uint16_t link, LinkEnds* e) {
    uint32_t attributes = 0;
    if (ReadLinkEnds(int16_t(link), cell, &attributes, &e->startNode, &e->endNode, &e->first,
                     &e->last) != 0)
        return false;
    e->code = LinkDirectionCode(attributes);
    return e->code != 3;
}

int32_t ReadLinkShape(int16_t link, uint32_t cell, LinkPoint* points, int32_t max) {
    int32_t count = max;
    if (ReadLinkForPositioning(link, cell, nullptr, 0, points, &count) != 0) return 0;
    return count;
}

int32_t SegmentsInRect(int32_t count, const LinkPoint* points, int32_t xmin, int32_t ymin,
                       int32_t xmax, int32_t ymax, int32_t* first, int32_t* last) {
    if (points == nullptr || count < 2) return 0;
    *first = -1;
    *last = 65535;
    bool inRun = false;
    for (int32_t i = 0; i + 1 < count; ++i) {
        bool meets = SegmentMeetsRect(xmin, ymin, xmax, ymax, points[i].x, points[i].y,
                                      points[i + 1].x, points[i + 1].y) != 0;
        if (meets) {
            if (*first < 0) *first = i;
            inRun = true;
        } else if (inRun) {
            *last = i;
            inRun = false;
        }
    }
    if (inRun) *last = count - 1;
    return *first >= 0 ? 1 : 0;
}

int32_t LoadCurrentLinkShape(NavContext* nav, const LinkSlot* slot) {
    if (nav == nullptr || nav->positioning == nullptr || slot == nullptr) return 0;
    PositioningContext* ctx = nav->positioning;
    ctx->currentLink = *slot;
    ctx->linkShapeCount = ReadLinkShape(slot->link, slot->cell, ctx->linkShape, LINK_SHAPE_POINTS);
    return ctx->linkShapeCount;
}

int32_t DedupeLinkSlots(int32_t* count, LinkSlot* slots) {
    if (count == nullptr || slots == nullptr) return 0;
    int32_t kept = 0;
    for (int32_t i = 0; i < *count; ++i) {
        bool seen = false;
        for (int32_t j = 0; j < kept && !seen; ++j)
            seen = slots[j].link == slots[i].link && slots[j].cell == slots[i].cell;
        if (!seen) slots[kept++] = slots[i];
    }
    *count = kept;
    return kept;
}
