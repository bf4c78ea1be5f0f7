#include "routeplan/route_search.h"

#include "core/vehiclestate.h"
#include "mapdb/cell_grid.h"
#include "mapdb/map_instance.h"
#include "mapdb/mapdb_result.h"
#include "mapdb/road_topology.h"
#include "routeplan/leg_ends.h"
#include "routeplan/leg_planning.h"
#include "routeplan/road_levels.h"
#include "routeplan/route_cost.h"
#include "routeplan/route_result.h"
#include "routeplan/route_writer.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int32_t LAYER_ROUTE_NETWORK = 4;
constexpr uint32_t UNIT_KIND_TOPOLOGY = 3;

bool Forward(int32_t kind) {
    return kind != 8;
}

bool Estimating(int32_t kind) {
    return kind != 3 && kind != 5 && kind != 7 && kind != 8;
}

// The cell a run of this kind starts in: the upper cell of the source entries for the kinds
// that start on their level, the lower cell for those that come down or go up from level 2.
bool UsesLowerCell(int32_t kind) {
    return kind >= 3 && kind <= 6;
}

// The foot's place on its link: metres from the link's start node and from the foot to its end
// node, kept within the link's length (the shape's metres and the length differ by roundings).
struct FootPlace {
    uint32_t head, tail;
};

FootPlace PlaceOn(const NetLink& l, const SearchDescriptor* d) {
    const uint32_t length = NetLinkLength(l);
    const uint32_t tail = std::min<uint32_t>(uint32_t(std::max(d->metres, 0)), length);
    return {length - tail, tail};
}

// Direction bit 0: the entry drives the link from its start node.
uint32_t FootToFar(const NetEntry& e, FootPlace f) {
    return e.dir == 0 ? f.tail : f.head;
}
uint32_t NearToFoot(const NetEntry& e, FootPlace f) {
    return e.dir == 0 ? f.head : f.tail;
}
// Start and end on one link: whether the entry drives from the start's foot towards the end's.
bool EndAhead(const NetEntry& e, FootPlace start, FootPlace end) {
    return e.dir == 0 ? end.head >= start.head : end.head <= start.head;
}

uint32_t PartCost(const CostModel& costs, NetLink l, const LinkMark* m, uint32_t metres) {
    l.w1 = (l.w1 & ~(0x7FFFFu << 5)) | (metres & 0x7FFFFu) << 5;
    return LinkCostIn(costs, l, m);
}

// The end link is costed up to its foot when the run ends by driving it (two end targets).
bool EndsOnLink(const SearchDescriptor* target, int32_t kind, const SearchCriteria& criteria) {
    return criteria.forward && target->footKnown &&
           (kind == 9 || ((kind == 0 || kind == 4) && !target->collected)) &&
           target->list->count == 2;
}

// The predecessor's entry and link and the node expanded, as the expansion of a popped item has
// them read, else null.
struct Popped {
    const NetEntry* entry;
    const NetLink* link;
    const NetNode* from;
};

[[gnu::always_inline]] inline LinkMark* RelaxEntry(NavContext* nav, SearchView* view, int32_t entry,
                                                   int32_t predecessor,
                                                   const SearchCriteria* criteria, int32_t fromNode,
                                                   int32_t prevNode, const uint32_t* entryCost,
                                                   const SearchDescriptor* start,
                                                   Popped popped = {nullptr, nullptr, nullptr});

void ReportCell(RoutePlanContext* plan, const SearchView* view) {
    if (plan->cellHook == nullptr) return;
    const CellMarkEntry* record = view->entry >= 0 ? &plan->cells.entries[view->entry] : nullptr;
    plan->cellHook(plan->runCellLimit, plan->runCellsOpened, view->u.entryCount + 1, record);
}

// Every cell a run opens stays open until the run ends, its tables kept in the cell's record
// here (indexed as the cell table): a run's items alternate between its cells, and giving a cell
// back and loading it again took a third of a plan, and keeping a few only, looked for among
// them and moved in and out, still a twentieth to an eighth. The view takes a kept cell's tables.
// A run gives them all back when it ends, and before it opens a cell that then fails to load, so
// that memory kept for them never changes what a run can open. Held units cannot leave the
// cache, so a run holds at most a quarter of the pool, as the positioning step does: past it the
// cells the run took least lately go back (their units stay in the cache until room is made) and
// are opened again when the run comes back to them; the rest of the pool stays free for the
// search worker and the map's drawing.
struct HeldCell {
    RoadUnits u;
    int32_t heldCount;
    int32_t heldCells[3];
    int32_t heldKinds[3];
    uint32_t bytes;
};
HeldCell g_held[CELL_TABLE_RECORDS];
uint8_t g_isHeld[CELL_TABLE_RECORDS];
uint32_t g_taken[CELL_TABLE_RECORDS]; // the count of takes when the view last took each
int32_t g_heldTotal = 0;
uint64_t g_heldBytes = 0;
uint32_t g_takes = 0;
HeldCellFigures g_heldFigures{};
uint32_t g_heldShare = 4;

void ReleaseHeld(int32_t i) {
    SearchView v;
    SearchViewClear(&v);
    v.v.heldCount = g_held[i].heldCount;
    std::memcpy(v.v.heldCells, g_held[i].heldCells, sizeof v.v.heldCells);
    std::memcpy(v.v.heldKinds, g_held[i].heldKinds, sizeof v.v.heldKinds);
    SearchViewRelease(&v);
    g_isHeld[i] = 0;
    --g_heldTotal;
    g_heldBytes -= g_held[i].bytes;
}

void ReleaseHeldCells() {
    for (int32_t i = 0; i < CELL_TABLE_RECORDS && g_heldTotal > 0; ++i)
        if (g_isHeld[i]) ReleaseHeld(i);
    g_heldTotal = 0;
    g_heldBytes = 0;
}

void TakeHeld(int32_t record) {
    g_taken[record] = ++g_takes;
}

// Past a quarter of the pool, the cells taken least lately go back, never the view's own.
void KeepHeldWithinCap(int32_t keep) {
    const MapInstance* m = GetMapInstance();
    const uint64_t cap = m != nullptr ? m->poolSize / g_heldShare : UINT64_MAX;
    while (g_heldBytes > cap) {
        int32_t oldest = -1;
        for (int32_t i = 0; i < CELL_TABLE_RECORDS; ++i)
            if (g_isHeld[i] && i != keep &&
                (oldest < 0 || int32_t(g_taken[i] - g_taken[oldest]) < 0))
                oldest = i;
        if (oldest < 0) return;
        ReleaseHeld(oldest);
        ++g_heldFigures.givenBack;
    }
}

// The units the view opened go to its cell's record; the view borrows them from there on.
void HoldView(SearchView* view) {
    if (view->v.heldCount == 0) return;
    if (view->entry < 0 || g_isHeld[view->entry]) {
        ReleaseCellUnit(&view->v);
        view->v.heldCount = 0;
        return;
    }
    HeldCell& h = g_held[view->entry];
    static_assert(sizeof h.heldCells == sizeof view->v.heldCells);
    h.u = view->u;
    h.heldCount = view->v.heldCount;
    std::memcpy(h.heldCells, view->v.heldCells, sizeof h.heldCells);
    std::memcpy(h.heldKinds, view->v.heldKinds, sizeof h.heldKinds);
    h.bytes = 0;
    for (int32_t i = 0; i < h.heldCount; ++i)
        h.bytes += view->v.unitSizes[i];
    g_isHeld[view->entry] = 1;
    ++g_heldTotal;
    g_heldBytes += h.bytes;
    TakeHeld(view->entry);
    view->v.heldCount = 0;
    KeepHeldWithinCap(view->entry);
    g_heldFigures.peakBytes = std::max(g_heldFigures.peakBytes, g_heldBytes);
}

// Leaves the view's cell for cell, opened again; the cell's own error (the view cleared) on
// failure.
int32_t Reopen(NavContext* nav, int32_t level, uint32_t cell, SearchView* view) {
    RoutePlanContext* plan = nav->routePlan;
    HoldView(view);
    if (cell == 0) {
        SearchViewClear(view);
        return ROUTE_LINK_MISSING;
    }
    const int32_t known = RoutePlan_FindCellEntry(nav, cell);
    if (known >= 0 && g_isHeld[known]) {
        // As opening a cell the run already holds: its record, reused past the cell limit. The
        // unit view's other fields are read by nothing but the opening of a cell, which fills
        // them afresh.
        view->u = g_held[known].u;
        view->cell = cell;
        view->entry = known;
        TakeHeld(known);
        if (plan->cells.count >= plan->runCellLimit) plan->cells.entries[known].reused = 1;
        return 0;
    }
    int32_t rc = RoutePlan_OpenSearchCell(nav, level, cell, plan->runKind, view);
    if (rc != 0 && rc != ROUTE_TABLE_FULL && g_heldTotal > 0) {
        ReleaseHeldCells();
        rc = RoutePlan_OpenSearchCell(nav, level, cell, plan->runKind, view);
    }
    if (rc != 0) return rc;
    if (known >= 0) ++g_heldFigures.openedAgain;
    HoldView(view);
    return 0;
}

// Opens cell unless the view holds it; when that fails the previous cell is opened again.
// 0 when the view holds cell, 1 when it holds the previous one again, else the error.
int32_t SwitchCell(NavContext* nav, int32_t level, uint32_t cell, SearchView* view) {
    if (view->cell == cell && view->cell != 0) return 0;
    const uint32_t previous = view->cell;
    if (Reopen(nav, level, cell, view) == 0) return 0;
    int32_t rc = Reopen(nav, level, previous, view);
    return rc == 0 ? 1 : rc;
}

// SwitchCell to the cell of a record of the run's cell table, as a popped item names its cell:
// a cell the run holds is taken as Reopen takes it, without looking its record up (a third of
// the items change cells).
int32_t SwitchToRecord(NavContext* nav, int32_t level, int32_t record, SearchView* view) {
    RoutePlanContext* plan = nav->routePlan;
    if (record == view->entry) return 0;
    if (!g_isHeld[record] || view->v.heldCount != 0)
        return SwitchCell(nav, level, plan->cells.entries[record].cell, view);
    view->u = g_held[record].u;
    view->cell = plan->cells.entries[record].cell;
    view->entry = record;
    TakeHeld(record);
    if (plan->cells.count >= plan->runCellLimit) plan->cells.entries[record].reused = 1;
    return 0;
}

void AppendJunction(RoutePlanContext* plan, SearchView* view, SearchEndpointList* list,
                    int32_t node, int32_t slot, uint32_t cost) {
    NetNode n{};
    if (list->count >= ENDPOINTS_MAX || !NetNodeAt(view->u, node, &n)) return;
    SearchEndpoint& e = list->entries[list->count++];
    std::memset(&e, 0, sizeof e);
    e.x = n.x;
    e.y = n.y;
    e.node = uint16_t(node);
    e.arrivalSlot = uint16_t(slot);
    e.crossEntry = int16_t(slot);
    e.arrivalLink = 0;
    e.state = std::min<uint32_t>(cost, ENDPOINT_COST_MAX);
    e.lowerCell = view->cell;
    int32_t upper = -1;
    CellIdAtLevel(2, int32_t(view->cell), &upper);
    e.upperCell = uint32_t(upper);
    (void)plan;
}

bool JunctionListed(const SearchEndpointList* list, const NetNode& n) {
    for (int32_t i = 0; i < list->count; ++i)
        if (list->entries[i].x == n.x && list->entries[i].y == n.y) return true;
    return false;
}

// The car's direction bit (29: it drives its link from the start node) for the start link, or
// 2 when the start link is not the car's (a car on no road: the leg starts where its position
// snaps, either way). The bit holds for the car's own link; on the upper road that link belongs
// to, it holds where that road is drawn the same way as the link and turns round where not.
uint32_t CarDirectionOnStartLink(NavContext* nav, const SearchDescriptor* source) {
    const VehicleState* car = nav->vehicle;
    if (car == nullptr) return 2;
    const uint32_t bit = (car->flags >> 29) & 1u;
    if (source->cell == car->cell && source->link == car->link) return bit;
    if (CellLevel(int32_t(source->cell)) != 2 || CellLevel(int32_t(car->cell)) != 1) return 2;
    int32_t upper = 0;
    uint32_t upperCell = 0;
    if (RoutePlan_MapLinkToLevel2(nav, car->link, car->cell, &upper, &upperCell) != 0 ||
        upper != int32_t(source->link) || upperCell != source->cell)
        return 2;
    if (LinksShareEndNode(car->cell, int16_t(car->link), source->cell, int16_t(source->link)) == 0)
        return bit ^ 1u;
    return bit;
}

// Relaxes the seed entries of the start or end link: one entry, two, or the node.
int32_t SeedLinkEnds(NavContext* nav, int32_t level, SearchView* view, SearchDescriptor* source,
                     SearchDescriptor* target, const SearchCriteria* criteria) {
    RoutePlanContext* plan = nav->routePlan;
    const int32_t kind = source->kind;
    int32_t atNode = 0, first = 0, second = 0, node = 0;
    int32_t rc;
    if (kind == 8) {
        rc = RoutePlan_ChooseEndEntries(plan, view->u, view->cell, source, &atNode, &first, &second,
                                        &node);
    } else {
        const uint32_t direction = CarDirectionOnStartLink(nav, source);
        rc = RoutePlan_ChooseStartEntries(nav, view->u, source->link, source, plan->replanMode,
                                          criteria->criterion, direction, &atNode, &first, &second,
                                          &node);
    }
    if (rc != 0) return rc;
    const uint32_t zero = 0;
    // Seeds on the link cost only the part driven from the foot; the backward run's foot is
    // the end's.
    const SearchDescriptor* foot =
        (kind == 8 ? target : source)->footKnown ? (kind == 8 ? target : source) : nullptr;
    if (atNode) {
        if (source->list != nullptr && source->list->count > 0) source->list->entries[0].atNode = 1;
        if ((kind == 7 || kind == 8) && RoutePlan_IsJunction(view->u, node)) {
            AppendJunction(plan, view, target->list, node, 0, 0);
            return 0;
        }
        return RoutePlan_RelaxNode(nav, level, node, 0, criteria, view, source, 0);
    }
    for (int32_t index : {first, second}) {
        NetEntry e{};
        if (index > 0 && NetEntryAt(view->u, index, &e))
            RelaxEntry(nav, view, index, 0, criteria, e.near, 0, &zero, foot);
    }
    return 0;
}

// Kinds 4 and 6: down from the upper level's end portals into their lower cells.
int32_t SeedFromUpperArrivals(NavContext* nav, int32_t level, SearchView* view,
                              SearchDescriptor* source, const SearchCriteria* criteria) {
    RoutePlanContext* plan = nav->routePlan;
    SearchEndpointList* list = source->list;
    for (int32_t i = 0; i < list->count; ++i)
        list->entries[i].handled = 0;
    for (int32_t i = 0; i < list->count; ++i) {
        SearchEndpoint& head = list->entries[i];
        if (!EndpointReached(head) || head.handled != 0) continue;
        const uint32_t cell = head.lowerCell;
        int32_t rc = SwitchCell(nav, level, cell, view);
        if (rc == 1) continue;
        if (rc != 0) return rc;
        for (int32_t j = i; j < list->count; ++j) {
            SearchEndpoint& e = list->entries[j];
            if (!EndpointReached(e) || e.handled != 0 || e.lowerCell != cell) continue;
            const int32_t node = NetNodeAtPoint(view->u, e.x, e.y);
            if (node == 0) continue;
            e.handled = uint16_t(node);
            NetNode n{};
            NetNodeAt(view->u, node, &n);
            const uint32_t cost = EndpointCost(e);
            if (!NetNodeBorder(n)) {
                const int32_t arrival = RoutePlan_FindNodeLinkToNode(view->u, node, e.arrivalLink);
                NetEntry a{};
                if (!NetEntryAt(view->u, arrival, &a)) continue;
                for (int32_t k = 0; k < NetNodeEntryCount(n); ++k) {
                    NetEntry f{};
                    if (!NetEntryAt(view->u, NetNodeFirstEntry(n) + k, &f)) continue;
                    const uint32_t turn = uint32_t(
                        RoutePlan_TurnCostAtNode(plan, view->u, a.near, node, arrival, f.link, 1,
                                                 criteria->criterion, plan->regionMode));
                    const uint32_t c = AddCost(cost, turn);
                    RoutePlan_Relax(nav, view, f.index, 0, criteria, node, a.near, &c);
                }
                continue;
            }
            NetEntry f{};
            NetLink l{};
            if (NetNodeEntryCount(n) > 0 && NetEntryAt(view->u, NetNodeFirstEntry(n), &f) &&
                NetLinkAt(view->u, f.link, &l) && NetLinkUpper(l) != e.arrivalLink) {
                RoutePlan_Relax(nav, view, f.index, 0, criteria, node, 0, &cost);
            } else {
                rc = RoutePlan_CrossBorder(nav, level, node, view, criteria, source, 0, cost, 0);
                if (rc != 0 && rc != 1) return rc;
                // The crossing may have left the view in the neighbour: back to this cell.
                rc = SwitchCell(nav, level, cell, view);
                if (rc != 0) break;
            }
        }
    }
    return 0;
}

} // namespace

void SearchViewClear(SearchView* view) {
    std::memset(&view->v, 0, sizeof view->v);
    std::memset(&view->u, 0, sizeof view->u);
    view->cell = 0;
    view->entry = -1;
}

void SearchViewRelease(SearchView* view) {
    ReleaseCellUnit(&view->v);
    SearchViewClear(view);
}

LinkMark* SearchMarks(RoutePlanContext* plan, int32_t cellEntry) {
    if (cellEntry < 0 || cellEntry >= CELL_TABLE_RECORDS || plan->arena == nullptr) return nullptr;
    return reinterpret_cast<LinkMark*>(plan->arena + plan->cells.entries[cellEntry].marks);
}

// ---- Cells and marks ----

int32_t RoutePlan_CellLimit(const RoutePlanContext* plan, int32_t kind) {
    const int32_t s = plan->scaleWord;
    const int32_t mode = plan->mode;
    // The whole leg's level-1 run may fill the cell table: it decides whether any way exists.
    if (kind == 9 && plan->levelOneLeg) return CELL_TABLE_CELLS;
    int32_t limit;
    switch (kind) {
    case 0:
    case 1:
        limit = mode == 0 ? 6 * s : mode == 1 ? 3 * s : 2 * s;
        break;
    case 2:
        limit = 8 * s;
        break;
    case 3:
    case 4:
        limit = mode == 0 ? 9 * s / 2 : mode == 1 ? 3 * s : 2 * s;
        break;
    case 5:
    case 6:
        limit = mode == 0 ? 2 * s : 3 * s / 2;
        break;
    case 7:
    case 8:
        limit = 9 * s / 8;
        break;
    default:
        limit = 2 * s;
        break;
    }
    return int16_t(limit);
}

void RoutePlan_ResetSearch(NavContext* nav) {
    RoutePlanContext* plan = nav->routePlan;
    // The marks a run cuts from the arena are cleared as they are cut.
    plan->arenaUsed = 0;
    std::memset(&plan->cells, 0, sizeof plan->cells);
    OpenList_Init(&plan->open, plan->openEntries, OPEN_LIST_CAPACITY, plan->arena);
}

int32_t RoutePlan_FindCellEntry(NavContext* nav, uint32_t cell) {
    const CellMarkTable& t = nav->routePlan->cells;
    const int32_t home = int32_t(cell & 63u);
    if (t.entries[home].cell == cell && cell != 0) return home;
    for (int32_t i = 0; i < t.overflow; ++i)
        if (t.entries[CELL_TABLE_CELLS + i].cell == cell) return CELL_TABLE_CELLS + i;
    return -1;
}

int32_t RoutePlan_AllocMarks(NavContext* nav, int32_t slots, uint32_t* offset) {
    RoutePlanContext* plan = nav->routePlan;
    const uint64_t bytes = uint64_t(slots) * sizeof(LinkMark);
    if (plan->arena == nullptr || uint64_t(plan->arenaUsed) + bytes > plan->arenaSize)
        return ROUTE_TABLE_FULL;
    *offset = plan->arenaUsed;
    std::memset(plan->arena + plan->arenaUsed, 0, size_t(bytes));
    plan->arenaUsed += uint32_t(bytes);
    if (plan->arenaUsed > plan->peakArenaUsed) plan->peakArenaUsed = plan->arenaUsed;
    return 0;
}

int32_t RoutePlan_AddCellEntry(NavContext* nav, uint32_t cell, int32_t slots) {
    CellMarkTable& t = nav->routePlan->cells;
    if (t.count >= CELL_TABLE_CELLS) return -1;
    int32_t index = int32_t(cell & 63u);
    if (t.entries[index].cell != 0) {
        if (t.overflow >= CELL_TABLE_RECORDS - CELL_TABLE_CELLS) return -1;
        index = CELL_TABLE_CELLS + t.overflow;
    }
    uint32_t offset = 0;
    if (RoutePlan_AllocMarks(nav, slots, &offset) != 0) return -1;
    if (index >= CELL_TABLE_CELLS) ++t.overflow;
    t.entries[index] = CellMarkEntry{cell, int16_t(slots), 0, 0, offset};
    ++t.count;
    return index;
}

int32_t RoutePlan_OpenSearchCell(NavContext* nav, int32_t level, uint32_t cell, int32_t kind,
                                 SearchView* view) {
    RoutePlanContext* plan = nav->routePlan;
    SearchViewRelease(view);
    (void)kind;
    const int32_t known = RoutePlan_FindCellEntry(nav, cell);
    if (known < 0 && plan->cells.count >= plan->runCellLimit) return ROUTE_TABLE_FULL;
    int32_t rc = OpenRoadView(int32_t(cell), LAYER_ROUTE_NETWORK, &view->v);
    if (rc != 0) {
        SearchViewClear(view);
        return rc;
    }
    ReadRoadUnits(&view->v, &view->u);
    // Marks name their slot and predecessor in 14 bits: a cell with more entries cannot be
    // searched.
    if (view->u.topo == nullptr || view->u.entryCount > MARK_SLOT_MAX) {
        SearchViewRelease(view);
        return MAPDB_DATA_ABSENT;
    }
    view->cell = cell;
    if (known >= 0) {
        view->entry = known;
        if (plan->cells.count >= plan->runCellLimit) plan->cells.entries[known].reused = 1;
        return 0;
    }
    const int32_t slots = view->u.entryCount + 1;
    const int32_t index = RoutePlan_AddCellEntry(nav, cell, slots);
    if (index < 0) {
        SearchViewRelease(view);
        return ROUTE_TABLE_FULL;
    }
    view->entry = index;
    ++plan->runCellsOpened;
    ++plan->cellsOpenedTotal;
    RoutePlan_ApplyAvoidedLinks(nav, view->u, cell, SearchMarks(plan, index), slots, level);
    return 0;
}

// ---- Relaxation ----

LinkMark* RoutePlan_Relax(NavContext* nav, SearchView* view, int32_t entry, int32_t predecessor,
                          const SearchCriteria* criteria, int32_t fromNode, int32_t prevNode,
                          const uint32_t* entryCost) {
    RoutePlanContext* plan = nav->routePlan;
    RoutePlan_PrepareCosts(plan, criteria->criterion, plan->regionMode, &plan->runCosts);
    return RelaxEntry(nav, view, entry, predecessor, criteria, fromNode, prevNode, entryCost,
                      nullptr);
}

namespace {

// start: the leg end whose link this seed drives from the foot on. Inlined into the expansion
// of a popped item, which runs it for every entry of the node (with no entry cost and no start).
[[gnu::always_inline]] inline LinkMark* RelaxEntry(NavContext* nav, SearchView* view, int32_t entry,
                                                   int32_t predecessor,
                                                   const SearchCriteria* criteria, int32_t fromNode,
                                                   int32_t prevNode, const uint32_t* entryCost,
                                                   const SearchDescriptor* start, Popped popped) {
    RoutePlanContext* plan = nav->routePlan;
    NetEntry e{};
    NetLink l{};
    if (view->entry < 0 || !NetEntryAt(view->u, entry, &e) || !NetLinkAt(view->u, e.link, &l))
        return nullptr;
    const CellMarkEntry& record = plan->cells.entries[view->entry];
    if (record.slots <= e.mark) return nullptr;
    LinkMark* marks = SearchMarks(plan, view->entry);
    LinkMark* m = &marks[e.mark];
    if (MarkState(*m) == MARK_CLOSED) return nullptr;
    NetNode from{};
    bool haveFrom;
    if (popped.from != nullptr) {
        from = *popped.from;
        haveFrom = true;
    } else {
        haveFrom = NetNodeAt(view->u, fromNode, &from);
    }
    if (!RoutePlan_DecodedLinkAdmissible(view->u, criteria->forward, criteria->options,
                                         criteria->criterion, e, l, m, haveFrom ? &from : nullptr,
                                         fromNode, prevNode))
        return nullptr;
    const CostModel& costs = plan->runCosts;
    const SearchDescriptor* end = plan->runEnd;
    const bool onEnd = end != nullptr && view->cell == end->cell && e.link == end->link;
    uint32_t c;
    if (start != nullptr || onEnd) {
        uint32_t metres;
        if (start != nullptr) {
            const FootPlace s = PlaceOn(l, start);
            metres = FootToFar(e, s);
            if (onEnd) {
                const FootPlace t = PlaceOn(l, end);
                if (EndAhead(e, s, t)) metres = s.head > t.head ? s.head - t.head : t.head - s.head;
            }
        } else {
            metres = NearToFoot(e, PlaceOn(l, end));
        }
        c = PartCost(costs, l, m, metres);
    } else {
        c = LinkCostIn(costs, l, m);
    }
    if (entryCost != nullptr) {
        c = AddCost(c, *entryCost);
    } else if (predecessor > 0 && predecessor < record.slots) {
        NetEntry p{};
        NetLink pl{};
        uint32_t turn = 0;
        const bool known = popped.entry != nullptr && popped.entry->index == predecessor;
        if (known) {
            p = *popped.entry;
            pl = *popped.link;
        }
        if (known || (NetEntryAt(view->u, predecessor, &p) && NetLinkAt(view->u, p.link, &pl))) {
            if (criteria->forward) {
                turn = TurnCostIn(costs, p, pl, e, l);
            } else {
                // Backwards the car drives the new link first and the popped one after it: the
                // turn is costed as driven, from the new link into the popped one, with each
                // entry seen from the node the car comes from.
                NetEntry arrival = e, departure = p;
                arrival.dir ^= 1u;
                departure.dir ^= 1u;
                turn = TurnCostIn(costs, arrival, l, departure, pl);
            }
        }
        c = AddCost(AddCost(c, MarkCost(marks[predecessor])), turn);
    }
    // The estimate only where the heap takes the item or a new key for it.
    auto estimate = [&] {
        return criteria->estimate
                   ? RoutePlan_Estimate(plan, view->u, view->cell, &e, criteria->criterion)
                   : 0u;
    };
    const uint32_t offset = uint32_t(reinterpret_cast<uint8_t*>(m) - plan->arena);
    if (MarkState(*m) == MARK_OPEN) {
        if (c < MarkCost(*m)) {
            m->w0 = (m->w0 & 0x1FFu) | c << 9;
            m->w1 = (m->w1 & ~(0x3FFFu << 1)) | uint32_t(predecessor & 0x3FFF) << 1;
            OpenList_Update(&plan->open, offset, estimate());
        }
        return nullptr;
    }
    NetNode far{};
    NetNodeAt(view->u, e.far, &far);
    uint32_t w0 = MARK_OPEN;
    w0 |= uint32_t(NetNodeBorder(far)) << 2 | NetNodeSide(far) << 3;
    if (haveFrom) w0 |= uint32_t(NetNodeBorder(from)) << 5 | NetNodeSide(from) << 6;
    m->w0 = w0 | c << 9;
    m->w1 = (m->w1 & 0xE0000000u) | uint32_t(predecessor & 0x3FFF) << 1 |
            uint32_t(e.mark & 0x3FFF) << 15;
    OpenList_Push(&plan->open, offset, estimate(), view->entry);
    if (plan->open.count > plan->peakOpenCount) plan->peakOpenCount = plan->open.count;
    return m;
}

// An entry onto the end link of a run that costs it to the foot, from a popped item.
[[gnu::noinline]] void RelaxOntoEnd(NavContext* nav, SearchView* view, int32_t entry,
                                    int32_t predecessor, const SearchCriteria* criteria,
                                    int32_t fromNode, int32_t prevNode, Popped popped) {
    RelaxEntry(nav, view, entry, predecessor, criteria, fromNode, prevNode, nullptr, nullptr,
               popped);
}

// The estimate's distance of the nodes a run pushed items at, kept by their cell's record and
// node: a node is estimated again for each link into it that the run pushes, and the distance
// took a tenth of a plan. Direct-mapped (a slot another node takes is computed again), each key
// with the run's number, so that a run finds nothing an earlier one kept; the aim and criterion
// of the run that kept them, for RoutePlan_KeptEstimateMismatches.
struct KeptEstimate {
    uint32_t key; // node (bits 0-14), cell record (15-21), run (22-31)
    uint32_t value;
};
constexpr uint32_t KEPT_ESTIMATES = 4096;
KeptEstimate g_kept[KEPT_ESTIMATES];
uint32_t g_keptRun = 0;
int32_t g_keptAimX = 0, g_keptAimY = 0;
uint32_t g_keptCriterion = 0;

static_assert(CELL_TABLE_RECORDS <= 128, "a cell record takes 7 bits of a key");

void NewKeptEstimates(int32_t aimX, int32_t aimY, uint32_t criterion) {
    g_keptRun = (g_keptRun + 1) & 0x3FFu;
    if (g_keptRun == 0) {
        std::memset(g_kept, 0, sizeof g_kept);
        g_keptRun = 1;
    }
    g_keptAimX = aimX;
    g_keptAimY = aimY;
    g_keptCriterion = criterion;
}

uint32_t KeptKey(int32_t record, int32_t node) {
    return uint32_t(node) | uint32_t(record) << 15 | g_keptRun << 22;
}
KeptEstimate& KeptSlot(int32_t record, int32_t node) {
    return g_kept[(uint32_t(node) + uint32_t(record) * 1031u) & (KEPT_ESTIMATES - 1)];
}

// What every expansion of a run takes the same, prepared as the run starts: the stores into the
// marks and the heap could alias the planner's fields, so that each expansion read and derived
// them again (a fifth of its instructions).
struct RunConstants {
    CostModel costs;
    uint32_t criterion, options;
    int32_t forward;
    bool estimating;
    int32_t tx, ty; // the estimate's aim
    uint8_t* arena;
    OpenList* open;
    const SearchDescriptor* end; // the end link costed to the foot, else null
};

RunConstants RunConstantsOf(RoutePlanContext* plan, const SearchCriteria& criteria) {
    RunConstants r{};
    r.costs = plan->runCosts;
    r.criterion = criteria.criterion;
    r.options = criteria.options;
    r.forward = criteria.forward;
    r.estimating = criteria.estimate != 0;
    EstimateTarget(plan, &r.tx, &r.ty);
    r.arena = plan->arena;
    r.open = &plan->open;
    r.end = plan->runEnd;
    return r;
}

// The expansion of a popped item e at its far node n (not a border node): every entry of n
// relaxed with e as predecessor, as RelaxEntry relaxes them, with what is the same for all of
// them read once (e's link el, its cost, the cell's marks, the run's constants). An entry onto
// the end link of a run that costs it to the foot goes through RelaxEntry itself. The node's
// entries are read from the unit directly: the unit's check at its opening found them inside
// it, and only the part of the range within the view's count is read, as NetEntryAt reads.
void ExpandNode(NavContext* nav, SearchView* view, const NetEntry& e, const NetLink& el,
                const NetNode& n, const SearchCriteria& criteria, const RunConstants& r) {
    RoutePlanContext* plan = nav->routePlan;
    const RoadUnits& u = view->u;
    if (u.topo == nullptr) return;
    const CostModel& costs = r.costs;
    const uint32_t criterion = r.criterion, options = r.options;
    const int32_t forward = r.forward;
    const int32_t tx = r.tx, ty = r.ty;
    const int32_t predecessor = e.mark;
    LinkMark* const marks = SearchMarks(plan, view->entry);
    const uint32_t cell = view->cell;
    const int32_t slots = plan->cells.entries[view->entry].slots;
    const uint32_t predCost = MarkCost(marks[predecessor]);
    // Links no entry has (a link is at most 65535): the end link costed to the foot, and the
    // target's link whose entries the estimate counts as 0, where they are not in this cell.
    const int32_t endLink = r.end != nullptr && cell == r.end->cell ? int32_t(r.end->link) : -1;
    const SearchEndpointList* targets = plan->target.list;
    const int32_t zeroLink =
        targets != nullptr && targets->count > 0 && cell == targets->entries[0].upperCell
            ? int32_t(plan->target.link)
            : -1;
    const uint32_t nodeWord = uint32_t(NetNodeBorder(n)) << 5 | NetNodeSide(n) << 6;
    const int32_t first = std::max(NetNodeFirstEntry(n), 1);
    const int32_t last = std::min(NetNodeFirstEntry(n) + NetNodeEntryCount(n) - 1, u.entryCount);
    const uint8_t* p = u.topo + u.entryTable + uint32_t(first) * NODE_LINK_ENTRY_BYTES;
    for (int32_t k = first; k <= last; ++k, p += NODE_LINK_ENTRY_BYTES) {
        const int32_t mark = GetLe16(p);
        if (slots <= mark) continue;
        LinkMark* m = &marks[mark];
        const uint32_t state = MarkState(*m);
        // An open mark no cheaper than the popped one's cost cannot be lowered from it: every
        // cost of the step (the link, its part to the foot, the turn) is at least 0. Most
        // entries of a node are reached again so, once per link into the node.
        if (state == MARK_CLOSED || (state == MARK_OPEN && predCost >= MarkCost(*m))) continue;
        const NetEntry f = NetEntryFrom(p, k);
        NetLink l{};
        if (!NetLinkAt(u, f.link, &l) ||
            !RoutePlan_DecodedLinkAdmissible(u, forward, options, criterion, f, l, m, &n, e.far,
                                             e.near))
            continue;
        if (f.link == endLink) {
            RelaxOntoEnd(nav, view, k, predecessor, &criteria, e.far, e.near, Popped{&e, &el, &n});
            continue;
        }
        const uint32_t linkCost = AddCost(LinkCostIn(costs, l, m), predCost);
        if (state == MARK_OPEN && linkCost >= MarkCost(*m)) continue; // the turn adds to it
        uint32_t turn;
        if (forward) {
            turn = TurnCostIn(costs, e, el, f, l);
        } else {
            NetEntry arrival = f, departure = e;
            arrival.dir ^= 1u;
            departure.dir ^= 1u;
            turn = TurnCostIn(costs, arrival, l, departure, el);
        }
        const uint32_t c = AddCost(linkCost, turn);
        if (state == MARK_OPEN && c >= MarkCost(*m)) continue;
        const uint32_t offset = uint32_t(reinterpret_cast<uint8_t*>(m) - r.arena);
        NetNode far{};
        const bool haveFar = NetNodeAt(u, f.far, &far);
        uint32_t h = 0;
        if (r.estimating && haveFar && f.link != zeroLink) {
            // A node's number is at most the unit's node count, below 32,768.
            const uint32_t key = KeptKey(view->entry, f.far);
            KeptEstimate& kept = KeptSlot(view->entry, f.far);
            if (kept.key == key) {
                h = kept.value;
            } else {
                h = EstimateBetween(far.x, far.y, tx, ty, criterion);
                kept = KeptEstimate{key, h};
            }
        }
        if (state == MARK_OPEN) {
            m->w0 = (m->w0 & 0x1FFu) | c << 9;
            m->w1 = (m->w1 & ~(0x3FFFu << 1)) | uint32_t(predecessor & 0x3FFF) << 1;
            OpenList_Update(r.open, offset, h);
            continue;
        }
        m->w0 = MARK_OPEN | uint32_t(NetNodeBorder(far)) << 2 | NetNodeSide(far) << 3 | nodeWord |
                c << 9;
        m->w1 = (m->w1 & 0xE0000000u) | uint32_t(predecessor & 0x3FFF) << 1 |
                uint32_t(mark & 0x3FFF) << 15;
        OpenList_Push(r.open, offset, h, view->entry);
        if (r.open->count > plan->peakOpenCount) plan->peakOpenCount = r.open->count;
    }
}

} // namespace

int32_t RoutePlan_RelaxNode(NavContext* nav, int32_t level, int32_t node, int32_t prevNode,
                            const SearchCriteria* criteria, SearchView* view,
                            SearchDescriptor* source, uint32_t entryCost) {
    NetNode n{};
    if (!NetNodeAt(view->u, node, &n)) return 0;
    for (int32_t i = 0; i < NetNodeEntryCount(n); ++i)
        RoutePlan_Relax(nav, view, NetNodeFirstEntry(n) + i, 0, criteria, node, prevNode,
                        &entryCost);
    if (!NetNodeBorder(n)) return 0;
    int32_t rc = RoutePlan_CrossBorder(nav, level, node, view, criteria, source, 0, entryCost, 1);
    return rc == 1 ? 0 : rc;
}

int32_t RoutePlan_CrossBorder(NavContext* nav, int32_t level, int32_t node, SearchView* view,
                              const SearchCriteria* criteria, SearchDescriptor* source,
                              int32_t predecessor, uint32_t cost, int32_t checkBounds) {
    NetNode n{};
    if (!NetNodeAt(view->u, node, &n) || !NetNodeBorder(n)) return 1;
    int32_t cell = -1, counterpart = 0;
    if (!BorderContinuationOf(view->u, int32_t(NetNodeSide(n)), node, &cell, &counterpart) ||
        counterpart < 1 || cell <= 0)
        return 1;
    if (checkBounds) {
        int32_t x0, y0, x1, y1;
        if (CellRect(cell, &x0, &y0, &x1, &y1) < 1) return 1;
        if (x1 < source->x0 || x0 > source->x1 || y1 < source->y0 || y0 > source->y1) return 1;
    }
    const uint32_t previous = view->cell;
    if (Reopen(nav, level, uint32_t(cell), view) != 0) {
        int32_t rc = Reopen(nav, level, previous, view);
        return rc == 0 ? 1 : rc;
    }
    NetNode c{};
    if (!NetNodeAt(view->u, counterpart, &c)) return 0;
    for (int32_t i = 0; i < NetNodeEntryCount(c); ++i)
        RoutePlan_Relax(nav, view, NetNodeFirstEntry(c) + i, predecessor, criteria, counterpart, 0,
                        &cost);
    return 0;
}

// ---- Seeding ----

int32_t RoutePlan_SeedOpenList(NavContext* nav, int32_t level, SearchView* view,
                               SearchDescriptor* source, SearchDescriptor* target) {
    RoutePlanContext* plan = nav->routePlan;
    const SearchCriteria* criteria = &plan->runCriteria;
    SearchEndpointList* list = source->list;
    switch (source->kind) {
    case 0:
    case 3:
    case 9:
    case 7:
        if (source->kind != 7 && source->collected) {
            for (int32_t i = 0; i < list->count; ++i) {
                const SearchEndpoint& e = list->entries[i];
                int32_t rc = SwitchCell(nav, level, e.upperCell, view);
                if (rc == 1) continue;
                if (rc != 0) return rc;
                const int32_t node = NetNodeAtPoint(view->u, e.x, e.y);
                if (node == 0) continue;
                rc = RoutePlan_RelaxNode(nav, level, node, 0, criteria, view, source,
                                         EndpointCost(e));
                if (rc != 0) return rc;
            }
            return 0;
        }
        return SeedLinkEnds(nav, level, view, source, target, criteria);
    case 8:
        return SeedLinkEnds(nav, level, view, source, target, criteria);
    case 1:
    case 2:
    case 5:
        for (int32_t i = 0; i < list->count; ++i) {
            const SearchEndpoint& e = list->entries[i];
            if (!EndpointReached(e) || e.crossEntry <= 0) continue;
            int32_t rc = SwitchCell(nav, level, e.upperCell, view);
            if (rc == 1) continue;
            if (rc != 0) return rc;
            NetEntry f{};
            if (!NetEntryAt(view->u, e.crossEntry, &f)) continue;
            const uint32_t cost = EndpointCost(e);
            RoutePlan_Relax(nav, view, f.index, 0, criteria, f.near, 0, &cost);
        }
        return 0;
    case 4:
    case 6:
        return SeedFromUpperArrivals(nav, level, view, source, criteria);
    default:
        return ROUTE_BAD_ARGUMENT;
    }
}

// ---- Goal tests ----

bool RoutePlan_IsJunction(const RoadUnits& view, int32_t node) {
    NetNode n{};
    if (!NetNodeAt(view, node, &n) || NetNodeBorder(n) || NetNodeEntryCount(n) < 3) return false;
    for (int32_t i = 0; i < NetNodeEntryCount(n); ++i) {
        NetEntry e{};
        NetLink l{};
        if (NetEntryAt(view, NetNodeFirstEntry(n) + i, &e) && NetLinkAt(view, e.link, &l) &&
            NetLinkKind(l) < 4 && l.code != 3)
            return true;
    }
    return false;
}

namespace {

void MarkReached(SearchEndpointList* list, SearchEndpoint& t, uint32_t cost, const LinkMark& mark,
                 int32_t link, int32_t node, uint32_t cell, bool lower) {
    if (!EndpointReached(t)) ++list->reached;
    t.state = ENDPOINT_REACHED | std::min<uint32_t>(cost, ENDPOINT_COST_MAX);
    t.arrivalSlot = uint16_t(MarkOwnSlot(mark));
    t.arrivalLink = uint16_t(link);
    t.handled = uint16_t(node);
    if (lower)
        t.lowerCell = cell;
    else
        t.upperCell = cell;
}

// Kind 9, and kinds 0 and 4 without collected targets: the end list.
[[gnu::noinline]] int32_t GoalAtEndList(RoutePlanContext* plan, SearchView* view, int32_t prevNode,
                                        int32_t node, const NetNode& n, LinkMark* mark,
                                        const NetEntry& popped, SearchDescriptor* source,
                                        SearchDescriptor* target) {
    SearchEndpointList* list = target->list;
    const uint32_t cost = MarkCost(*mark);
    if (list->count == 1) {
        SearchEndpoint& t = list->entries[0];
        if (EndpointReached(t) && EndpointCost(t) < cost) return 1;
        if (n.x != t.x || n.y != t.y) return 0;
        if (!EndpointReached(t)) {
            MarkReached(list, t, cost, *mark, popped.link, node, view->cell, false);
            list->reached = 1;
            return 3;
        }
        if (cost < EndpointCost(t))
            MarkReached(list, t, cost, *mark, popped.link, node, view->cell, false);
        return 1;
    }
    // Two ends: the goal is driving the end link itself (GoalTestAt has looked at the link).
    const SearchEndpoint& a = list->entries[0];
    const SearchEndpoint& b = list->entries[1];
    const int32_t na = a.node, nb = b.node;
    const bool straight = prevNode == na && node == nb, back = prevNode == nb && node == na;
    if (!straight && !back) return 0;
    // Start and end on one link, a seed driving away from the end: it arrives nowhere, and the
    // search goes on round to the end.
    const bool sameLink = source->link == target->link && source->cell == target->cell &&
                          source->list != nullptr && source->list->count > 0 &&
                          !source->list->entries[0].atNode && !source->collected;
    const bool feet = plan->runEnd != nullptr && source->footKnown;
    if (sameLink && feet && MarkPredecessor(*mark) == 0) {
        NetLink l{};
        if (NetLinkAt(view->u, popped.link, &l) &&
            !EndAhead(popped, PlaceOn(l, source), PlaceOn(l, target))) {
            mark->w0 &= ~3u;
            return 0;
        }
    }
    // Without the start's foot, on one one-way link with the end behind the start: the first
    // arrival over the link is the start itself; the search goes on round to it.
    if (sameLink && !feet && !plan->sameLinkChecked) {
        NetLink l{};
        if (NetLinkAt(view->u, popped.link, &l) && (l.code == 1 || l.code == 2)) {
            plan->sameLinkChecked = 1;
            const bool ahead = popped.dir == 0 ? target->metres <= source->metres
                                               : target->metres >= source->metres;
            if (!ahead) {
                mark->w0 &= ~3u;
                return 0;
            }
        }
    }
    MarkReached(list, list->entries[0], cost, *mark, popped.link, node, view->cell, false);
    return straight ? 1 : 2;
}

// A bit of 64 for a point: a node whose bit no listed node has is none of them. The run's target
// list, its count when its bits were taken, and the bits: most items are at no listed node, and
// comparing each with up to 32 took a twentieth of a plan.
uint32_t PointBit(int32_t x, int32_t y) {
    return (uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u) >> 26;
}
const SearchEndpointList* g_filterList = nullptr;
int32_t g_filterCount = -1;
uint64_t g_filterBits = 0;

void FilterListedNodes(const SearchEndpointList* list) {
    g_filterList = list;
    g_filterCount = list->count;
    g_filterBits = 0;
    for (int32_t i = 0; i < list->count; ++i)
        g_filterBits |= uint64_t(1) << PointBit(list->entries[i].x, list->entries[i].y);
}

// Portal lists, and kinds 0 and 4 with collected targets.
[[gnu::noinline]] int32_t GoalAtListedNodes(RoutePlanContext* plan, SearchView* view,
                                            int32_t prevNode, int32_t node, const NetNode& n,
                                            LinkMark* mark, const NetEntry& popped,
                                            SearchDescriptor* target,
                                            const SearchCriteria* criteria) {
    SearchEndpointList* list = target->list;
    const int32_t kind = target->kind;
    bool matched = false;
    for (int32_t i = 0; i < list->count; ++i) {
        SearchEndpoint& t = list->entries[i];
        if (t.x != n.x || t.y != n.y) continue;
        uint64_t cost = MarkCost(*mark);
        const bool climbing = kind == 3 || kind == 5;
        if (climbing && !NetNodeBorder(n)) {
            if (t.turnEntry == 0)
                t.turnEntry =
                    uint16_t(RoutePlan_FindNodeLinkByNumber(view->u, node, t.crossLink, 1));
            NetEntry onto{};
            NetNode prev{};
            if (NetNodeBanCount(n) > 0 && NetEntryAt(view->u, t.turnEntry, &onto) &&
                NetNodeAt(view->u, prevNode, &prev) &&
                RoutePlan_TurnBanned(view->u, node, NetNodeNumber(prev), onto.far))
                return 0;
            cost += uint32_t(RoutePlan_TurnCostAtNode(plan, view->u, prevNode, node, popped.index,
                                                      t.crossLink, 3, criteria->criterion,
                                                      plan->regionMode));
        }
        const bool collected = (kind == 0 || kind == 4) && target->collected;
        if (collected) {
            if (!EndpointReached(t)) t.baseCost = EndpointCost(t);
            cost += t.baseCost;
        }
        cost = std::min<uint64_t>(cost, ENDPOINT_COST_MAX);
        matched = true;
        if (!EndpointReached(t)) {
            MarkReached(list, t, uint32_t(cost), *mark, popped.link, node, view->cell, climbing);
            if (list->reached >= list->count) return 1;
        } else if (cost < EndpointCost(t)) {
            MarkReached(list, t, uint32_t(cost), *mark, popped.link, node, view->cell, climbing);
        }
    }
    // An end junction is one way to the leg's end, not the only one: the best way to another
    // can pass it (a street on from where a service road leaves it), so the run goes on.
    if (matched && (kind == 0 || kind == 4) && target->collected) return 0;
    return matched ? 3 : 0;
}

// The goal test of a popped entry at its far node n (read: haveNode). Inline in the run, so
// that most items, on no end link and at no listed node, leave without a call (the calls took a
// twentieth of a plan).
[[gnu::always_inline]] inline int32_t GoalTestAt(RoutePlanContext* plan, SearchView* view,
                                                 const NetEntry& popped, const NetNode& n,
                                                 bool haveNode, LinkMark* mark,
                                                 SearchDescriptor* source, SearchDescriptor* target,
                                                 const SearchCriteria* criteria) {
    const int32_t kind = target->kind;
    const int32_t node = popped.far, prevNode = popped.near;
    SearchEndpointList* list = target->list;
    if (kind == 7 || kind == 8) {
        if (list->count >= plan->endpointLimit) return 1;
        if (!haveNode || JunctionListed(list, n)) return 0;
        if (!RoutePlan_IsJunction(view->u, node)) return 0;
        AppendJunction(plan, view, list, node, MarkOwnSlot(*mark), MarkCost(*mark));
        return 3;
    }
    if (kind == 9 || ((kind == 0 || kind == 4) && !target->collected)) {
        if (list->count != 1 &&
            (list->count != 2 || view->cell != target->cell || popped.link != target->link))
            return 0;
        return GoalAtEndList(plan, view, prevNode, node, n, mark, popped, source, target);
    }
    if (list != g_filterList || list->count != g_filterCount) FilterListedNodes(list);
    if (((g_filterBits >> PointBit(n.x, n.y)) & 1u) == 0) return 0;
    return GoalAtListedNodes(plan, view, prevNode, node, n, mark, popped, target, criteria);
}

} // namespace

int32_t RoutePlan_GoalTest(NavContext* nav, int32_t, SearchView* view, int32_t prevNode,
                           int32_t node, LinkMark* mark, SearchDescriptor* source,
                           SearchDescriptor* target, const SearchCriteria* criteria) {
    NetEntry popped{};
    if (!NetEntryAt(view->u, MarkOwnSlot(*mark), &popped)) return 0;
    // As the run asks it: of the popped entry, at its far node.
    popped.far = node;
    popped.near = prevNode;
    NetNode n{};
    const bool haveNode = NetNodeAt(view->u, node, &n);
    FilterListedNodes(target->list);
    return GoalTestAt(nav->routePlan, view, popped, n, haveNode, mark, source, target, criteria);
}

void RoutePlan_GetHeldCellFigures(HeldCellFigures* out) {
    *out = g_heldFigures;
}

void RoutePlan_ResetHeldCellFigures() {
    g_heldFigures = HeldCellFigures{};
}

void RoutePlan_SetHeldPoolShare(int32_t divisor) {
    if (divisor > 0) g_heldShare = uint32_t(divisor);
}

int32_t RoutePlan_KeptEstimateMismatches(NavContext* nav, int32_t* kept) {
    const RoutePlanContext* plan = nav->routePlan;
    int32_t mismatches = 0;
    *kept = 0;
    for (const KeptEstimate& k : g_kept) {
        if (k.key >> 22 != g_keptRun) continue;
        ++*kept;
        const int32_t node = int32_t(k.key & 0x7FFFu), record = int32_t(k.key >> 15 & 0x7Fu);
        RoadView v;
        NetNode n{};
        if (v.Open(int32_t(plan->cells.entries[record].cell), LAYER_ROUTE_NETWORK) != 0 ||
            !NetNodeAt(v.u, node, &n) ||
            EstimateBetween(n.x, n.y, g_keptAimX, g_keptAimY, g_keptCriterion) != k.value)
            ++mismatches;
    }
    return mismatches;
}

// ---- The run ----

int32_t RoutePlan_SearchLoop(NavContext* nav, int32_t level, SearchDescriptor* source,
                             SearchDescriptor* target) {
    RoutePlanContext* plan = nav->routePlan;
    if (source->list == nullptr || target->list == nullptr) return ROUTE_BAD_ARGUMENT;
    const int32_t kind = source->kind;
    plan->runKind = kind;
    plan->runCellLimit = int16_t(RoutePlan_CellLimit(plan, kind));
    plan->runCellsOpened = 0;
    plan->sameLinkChecked = 0;
    RoutePlan_SearchBounds(nav, 1, kind, source, target, nullptr);
    const RouteRequest* request = plan->waypoints;
    SearchCriteria& criteria = plan->runCriteria;
    criteria.criterion = request != nullptr ? request->criterion : 1;
    criteria.options = request != nullptr ? request->avoidOptions : 0;
    criteria.estimate = Estimating(kind) ? 1 : 0;
    criteria.forward = Forward(kind) ? 1 : 0;
    criteria.level = uint8_t(level);
    RoutePlan_PrepareCosts(plan, criteria.criterion, plan->regionMode, &plan->runCosts);
    FilterListedNodes(target->list);
    RoutePlan_ResetSearch(nav);
    plan->runEnd = EndsOnLink(target, kind, criteria) ? target : nullptr;
    const RunConstants run = RunConstantsOf(plan, criteria);
    NewKeptEstimates(run.tx, run.ty, run.criterion);

    SearchView view;
    SearchViewClear(&view);
    uint32_t first = 0;
    for (int32_t i = 0; i < source->list->count && first == 0; ++i) {
        const SearchEndpoint& e = source->list->entries[i];
        const uint32_t cell = UsesLowerCell(kind) ? e.lowerCell : e.upperCell;
        if (cell != 0 && cell != 0xFFFFFFFFu &&
            GetCellUnitSize(int32_t(cell), UNIT_KIND_TOPOLOGY) > 0)
            first = cell;
    }
    if (first == 0) return ROUTE_LINK_MISSING;
    ReleaseHeldCells();
    int32_t rc = RoutePlan_OpenSearchCell(nav, level, first, kind, &view);
    if (rc != 0) return rc;
    HoldView(&view);
    rc = RoutePlan_SeedOpenList(nav, level, &view, source, target);
    if (rc != 0) {
        SearchViewRelease(&view);
        ReleaseHeldCells();
        return rc;
    }
    ReportCell(plan, &view);

    int32_t result = 0;
    bool finished = false;
    OpenListEntry item{};
    if (OpenList_Pop(&plan->open, &item) != 0) result = ROUTE_NOT_FOUND;
    while (result == 0) {
        if (plan->cancel) {
            plan->cancel = 0;
            result = ROUTE_CANCELLED;
            break;
        }
        ++plan->itemsPopped;
        LinkMark* m = reinterpret_cast<LinkMark*>(plan->arena + OpenListMark(item));
        m->w0 = (m->w0 & ~3u) | MARK_CLOSED;
        bool expand = MarkOwnSlot(*m) != 0;
        const int32_t record = OpenListCellRecord(item);
        if (expand && record != view.entry) {
            rc = SwitchToRecord(nav, level, record, &view);
            if (rc == 1) {
                expand = false;
            } else if (rc != 0) {
                result = rc;
                break;
            } else {
                ReportCell(plan, &view);
            }
        }
        NetEntry e{};
        if (expand && NetEntryAt(view.u, MarkOwnSlot(*m), &e) && e.far != 0) {
            NetNode n{};
            const bool haveNode = NetNodeAt(view.u, e.far, &n);
            if (plan->visitHook != nullptr) plan->visitHook(n.x, n.y, 0, criteria.forward);
            const int32_t goal =
                GoalTestAt(plan, &view, e, n, haveNode, m, source, target, &criteria);
            if (goal == 1 || goal == 2) {
                finished = true;
                break;
            }
            if (goal == 0) {
                NetLink el{};
                if (!NetNodeBorder(n)) {
                    // The popped entry is every relaxation's predecessor here: read once.
                    const bool read = e.index == e.mark && NetLinkAt(view.u, e.link, &el);
                    if (read && haveNode && view.entry >= 0 && e.mark > 0 &&
                        e.mark < plan->cells.entries[view.entry].slots) {
                        ExpandNode(nav, &view, e, el, n, criteria, run);
                    } else {
                        const Popped popped{read ? &e : nullptr, read ? &el : nullptr,
                                            haveNode ? &n : nullptr};
                        for (int32_t i = 0; i < NetNodeEntryCount(n); ++i)
                            RelaxEntry(nav, &view, NetNodeFirstEntry(n) + i, e.mark, &criteria,
                                       e.far, e.near, nullptr, nullptr, popped);
                    }
                } else {
                    rc = RoutePlan_CrossBorder(nav, level, e.far, &view, &criteria, source, e.mark,
                                               MarkCost(*m), 1);
                    if (rc != 0 && rc != 1) {
                        result = rc;
                        break;
                    }
                    ReportCell(plan, &view);
                }
            }
        }
        if (OpenList_Pop(&plan->open, &item) != 0) result = ROUTE_NOT_FOUND;
        // The item most likely next is the heap's top now: its mark is on its way while this one
        // is expanded.
        if (plan->open.count > 0)
            __builtin_prefetch(plan->arena + OpenListMark(plan->open.entries[0]));
    }
    SearchViewRelease(&view);
    ReleaseHeldCells();
    if (result == ROUTE_CANCELLED) return ROUTE_CANCELLED;
    const bool reachedAny = target->list->reached > 0;
    if (!source->collected && !reachedAny) return ROUTE_NOT_FOUND;
    if (finished || result == ROUTE_NOT_FOUND) return RoutePlan_RecordPaths(nav, target, kind);
    if ((kind == 0 || kind == 4) && reachedAny) return RoutePlan_RecordPaths(nav, target, kind);
    return result;
}
