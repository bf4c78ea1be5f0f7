/*
 * Runs the map database and map view inside a fuzz process and puts a position or cell through
 * drawing and road lookups, whose results are dropped: a crash or a sanitizer report is what
 * counts. A start lays the instance, pool and view out in static buffers and sets s_Started,
 * without which the frame and query functions return at once. A target that changes the map files
 * per input calls the reopen first, then frames or queries, then the input-done check, which
 * aborts if a unit is still referenced. The rest builds a small map around Vaduz or collects a
 * card's own files as seeds.
 */
#include "tests/fuzz/fuzz_map.h"

#include "core/navcontext.h"
#include "gfx/gfx_context.h"
#include "mapdb/cell_grid.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_blocks.h"
#include "mapdb/map_instance.h"
#include "mapdb/map_overlays.h"
#include "mapdb/road_records.h"
#include "mapdb/road_search.h"
#include "mapdb/road_topology.h"
#include "mapdb/unit_cache.h"
#include "mapdb/unit_store.h"
#include "platform/le_bytes.h"
#include "port/win_debug.h"
#include "port/win_file.h"
#include "render/view/draw_request.h"
#include "render/overlay/road_queries.h"
#include "render/labels/label_engine.h"
#include "render/view/map_view.h"
#include "tools/mapkit/render_units.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t W = 120, H = 80; // screen; the map surface is twice as large
constexpr uint32_t kPoolBytes = 6u << 20;

// Holds the map instance and its pool. It stays allocated between starts, and a later start does
// not clear it as a whole.
std::vector<uint8_t> s_Memory;
std::vector<uint8_t> s_View;
NavContext s_Nav;
// Set once InitMapDatabase has succeeded and dropped by FuzzMapStop, so a failed start leaves it
// false.
bool s_Started = false;
uint16_t s_LayerFiles = 0; // the data set's layer files at the start, for a reopen

// Halves the edges before adding them, so the sum of two large coordinates cannot overflow
// int32_t. The price is up to one unit of rounding: edges 3 and 5 give 1 + 2 = 3, not 4. The
// result is always 0.
int32_t CellCentre(int32_t cell, int32_t* x, int32_t* y) {
    int32_t x0, y0, x1, y1;
    CellRect(cell, &x0, &y0, &x1, &y1);
    *x = x0 / 2 + x1 / 2;
    *y = y0 / 2 + y1 / 2;
    return 0;
}

} // namespace

NavContext* FuzzNav() {
    return &s_Nav;
}

void FuzzPutKitMap() {
    KitMapSpec spec;
    // The kit's shapes are laid around this same point, so the map's default position lands on
    // them.
    spec.defaultX = kFuzzVaduzX;
    spec.defaultY = kFuzzVaduzY;
    WriteMapSet(FuzzCard(), spec, FuzzKitLayerFiles());
}

void FuzzMapStop() {
    // Also after a start that failed half-way: the pool's memory is unpoisoned for reuse.
    FreeMapDatabase();
    s_Started = false;
    // The stand-in keeps every debug line; kept from one input to the next they look like a
    // leak to libFuzzer, which then runs each input a second time to look for it.
    port::DebugOutputClear();
}

bool FuzzMapStart() {
    FuzzMapStop();
    // The map instance starts cleared, as the start-up allocates it; the pool behind it is
    // cleared by the database's own start: zeroing megabytes twice for every input cost more
    // than the input's reading.
    if (s_Memory.size() != kPoolBytes + 16) s_Memory.assign(kPoolBytes + 16, 0);
    // Unlike the pool, the view's memory is zeroed on every start, which also wipes the draw
    // parameters; they are filled in again below.
    s_View.assign(MapViewMemorySize(), 0);
    std::memset(&s_Nav, 0, sizeof s_Nav);
    std::snprintf(s_Nav.programFolder, sizeof s_Nav.programFolder, "%s",
                  port::kDefaultProgramFolder);
    // Rounds the buffer's address up to a multiple of 16: one ending in 0x08 moves on to the next
    // ending in 0x00. At most 15 bytes are skipped, which the 16 extra bytes of s_Memory cover, so
    // kPoolBytes still fit behind the aligned address.
    s_Nav.mapInstance = reinterpret_cast<MapInstance*>(
        (reinterpret_cast<uintptr_t>(s_Memory.data()) + 15) & ~uintptr_t(15));
    s_Nav.mapInstanceSize = kPoolBytes;
    std::memset(s_Nav.mapInstance, 0, sizeof(MapInstance));
    s_Nav.mapDraw = reinterpret_cast<MapDrawContext*>(s_View.data());
    g_NavContext = &s_Nav;
    if (InitMapDatabase(&s_Nav) != 0) return false;
    s_Started = true;
    InstallRoadCellHooks(&s_Nav);
    // These have to be in place before MapViewInit, which is handed the same context.
    MapDrawParams& p = s_Nav.mapDraw->drawParams;
    p.screenWidth = W;
    p.screenHeight = H;
    p.dpiX = p.dpiY = 96;
    p.mapSurface = 1;
    p.displaySurface = 2;
    p.anchorSurface = 3;
    MapViewInit(&s_Nav);
    // Taken after MapViewInit, which opens the map. If it is 0, FuzzMapReopen does a full start
    // instead of the short one.
    s_LayerFiles = s_Nav.mapInstance->layerFileCount;
    // The graphics context outlives the map's restarts, so it is made once per process. If
    // creation fails the flag stays false and the next start tries again; the start itself still
    // returns true.
    static bool gfx = false;
    if (!gfx) {
        GfxSetScreenSize(W, H, nullptr);
        gfx = GfxCreateContext() == 0;
    }
    return true;
}

namespace {

// Every unit out of the cache, its memory back to the gap and poisoned (a pointer kept into one
// is reported), and the layer files closed: what a reopen reads is the next input's alone.
void EmptyDataSet(MapInstance* m) {
    ReleaseUnusedUnits();
    // Without the lock the compaction is skipped, but the files below are closed all the same.
    if (EnterMapLock(m) == 0) {
        CompactUnitPool(m, m->poolSize);
        LeaveMapLock(m);
    }
    // A closed slot is set to null, so this can run twice in a row, as it does when
    // FuzzMapInputDone is followed by FuzzMapReopen, without closing a stream twice.
    for (uint32_t i = 0; i < MAP_FILE_HANDLES; ++i)
        if (m->fileHandles[i] != nullptr) {
            FileClose(m->fileHandles[i]);
            m->fileHandles[i] = nullptr;
        }
    // The role pointers are cleared, not closed, so that none stays set once the handles are gone.
    m->fileRole0 = m->fileRole1x = m->fileRole2x = m->fileRole4x = m->fileRole9 = m->fileRole2 =
        m->fileRole1 = m->fileRole4 = m->fileRole3 = nullptr;
}

} // namespace

// Call it after the input has released its views. The references are counted before the units are
// emptied, and the abort makes libFuzzer record the input as a finding.
void FuzzMapInputDone() {
    MapInstance* m = GetMapInstance();
    if (s_Started && m != nullptr && m->opened != 0 && m->fileHandles != nullptr) {
        if (const uint32_t held = CountUnitReferences(m)) {
            std::fprintf(stderr, "fuzz: %u unit references still held after the input\n", held);
            std::abort();
        }
        EmptyDataSet(m);
    }
    // Kept to the next input, the debug lines and open files would look like a leak to
    // libFuzzer, which then runs each input a second time to look for it.
    port::DebugOutputClear();
}

// On the short path the result is true even if the header is missing or the layer files do not
// open: the queries are meant to meet such data too. The outcome of the opening is in openResult.
bool FuzzMapReopen() {
    MapInstance* m = GetMapInstance();
    // Laying out the pool, probing for patch tables and the view's tables cost more than most
    // inputs' reading: done once.
    if (!s_Started || m == nullptr || m->opened == 0 || m->headers == nullptr ||
        m->fileHandles == nullptr || s_LayerFiles == 0)
        return FuzzMapStart();
    EmptyDataSet(m);
    // Put back to the count of the full start, so a count changed under an earlier input does not
    // carry over.
    m->layerFileCount = s_LayerFiles;
    // Cleared before reading: with a missing or short NAVIMAP.PXD the unread bytes are then zero,
    // not the last input's header.
    std::memset(m->headers, 0, NAVIMAP_HEADER_BYTES);
    m->headerRead = 0;
    if (Stream* s =
            OpenDataFile("NAVIMAP.PXD", "rb", m->roots[0].path, m->separator, m->pathBuffer)) {
        m->headerRead = uint8_t(ReadAt(m->headers, s, 0, NAVIMAP_HEADER_BYTES));
        FileClose(s);
    }
    const int32_t rc = OpenLayerFiles(m);
    // After a failed open the index block tables are zeroed as well, so no entry of an earlier
    // data set can be looked up.
    m->openResult = uint32_t(rc);
    if (rc != 0)
        for (uint32_t i = 0; i < m->layerFileCount; ++i)
            std::memset(m->layerFiles[i].index.blockTable, 0, INDEX_BLOCK_TABLE_BYTES);
    LabelEngineInit(&s_Nav);
    return true;
}

// Any mode other than 1 and 2 draws north-up.
void FuzzMapFrame(int32_t x, int32_t y, int32_t scale, int32_t mode) {
    if (!s_Started) return;
    // Road names and route-number shields on, as the start-up sets them.
    MapRenderOptions& options = s_Nav.mapDraw->renderOptions;
    // Replaces the low byte and keeps the higher bits: 0x12FF becomes 0x1211.
    options.displayFlags = (options.displayFlags & ~0xFFu) | 0x11u;
    if (mode == 2)
        MapViewDrawBirdsEye(x, y, 0, 0, W - 1, H - 1, W / 2, H / 2, scale, 300, 1);
    else
        MapViewDraw(x, y, 0, 0, W - 1, H - 1, W / 2, H / 2, scale, mode == 1 ? 30 : 0, 1);
    // The screens' road and place questions against the frame just drawn.
    RoadHit hits[5];
    FindRoadsNearPoint(x, y, 300, hits, 5);
    RoadHit hit;
    FindNearestRoadInView(x, y, 10, 0, nullptr, &hit);
    // The cell found here feeds the point lookup below. It starts at 0, so that lookup has a
    // defined cell even if no line is found.
    int32_t cell = 0, line = 0, distance = 0;
    FindNearestRoadLine(x, y, 10, &cell, &line, &distance);
    char16_t name[20];
    FindNearestPointName(x, y, 500, 20, name, &distance);
    // Room for 32 points of two coordinates, which is why count is set back to 32 before each
    // lookup.
    int32_t points[64];
    for (int32_t id = 0; id < 4; ++id) {
        int32_t count = 32;
        RoadLinePointsById(cell, id, &count, points);
    }
    RoadLineRef refs[8];
    // The sums are made in 64 bits because x and y may lie near the ends of int32_t: 2147483000 +
    // 20000 would overflow before the clamp could act.
    FindRoadLinesInRect(ClampToField(int64_t(x) - 20000), ClampToField(int64_t(x) + 20000),
                        ClampToField(int64_t(y) - 20000), ClampToField(int64_t(y) + 20000), scale,
                        1, 8, refs);
}

// The road questions run against the north-up frame alone; the other two are just drawn.
void FuzzMapFrames(int32_t x, int32_t y, int32_t scale) {
    FuzzMapFrame(x, y, scale, 0);
    if (!s_Started) return;
    MapViewDraw(x, y, 0, 0, W - 1, H - 1, W / 2, H / 2, scale, 30, 1);
    MapViewDrawBirdsEye(x, y, 0, 0, W - 1, H - 1, W / 2, H / 2, scale, 300, 1);
}

// The caps bound the time a hostile count can cost: 24 layers of 64 records by 64 steps make at
// most 98304 steps for a cell.
void FuzzCellQueries(int32_t cell, int32_t x, int32_t y, int32_t nearLevel) {
    if (!s_Started) return;
    for (int32_t layer = 0; layer < 24; ++layer) {
        CellUnitView view;
        // Zeroed because the release at the end of the round runs whether or not the load
        // succeeded.
        std::memset(&view, 0, sizeof view);
        if (LoadCellUnit(cell, layer, &view) == 0) {
            int32_t count = 0;
            CellUnitRecordCount(&view, &count);
            for (int32_t r = 0; r < count && r < 64; ++r) {
                // A failed seek ends the whole layer, not just this record.
                if (SeekCellUnitRecord(r, &view) != 0) break;
                for (int32_t i = 0; i < 64 && NextCellUnitRecord(&view) != nullptr; ++i) {
                    int32_t points = 64;
                    GeoPoint shape[64];
                    GetCurrentRecordShape(&view, &points, shape);
                    GetCurrentRecordCode(&view);
                    GetCurrentRecordAttributes(&view);
                }
            }
        }
        // Needed on every round: a unit left referenced here would make FuzzMapInputDone abort.
        ReleaseCellUnit(&view);
    }
    int32_t cx, cy;
    CellCentre(cell, &cx, &cy);
    int32_t links = 0, nodes = 0;
    {
        // The inner block ends the view's life before the link queries run. Just the two counts
        // leave it, and both stay 0 if Open fails, so the loops below do nothing.
        RoadView road;
        if (road.Open(cell, 6) == 0) {
            links = road.u.linkCount;
            nodes = road.u.nodeCount;
        }
    }
    for (int32_t link = 0; link < links && link < 48; ++link) {
        char16_t name[64];
        // The size is in bytes, 128 for 64 characters. The name must be fetched first, since
        // StepAlongName takes it as input; StepStraight may then write over it.
        GetLinkName(cell, link, name, sizeof name);
        GeoPoint shape[256];
        int32_t count = 256;
        GetLinkShapePoints(cell, link, &count, shape);
        LinkRef children[16];
        GetLinkChildren(cell, link, children, 16, &count);
        char number[32];
        int32_t size = sizeof number;
        GetRoadNumber(cell, link, number, &size);
        GetLinkBranchNumber(cell, link);
        GetLinkTrafficCode(cell, link);
        int32_t outCell = 0, outLink = 0, outNode = 0, outDirection = 0, length = 0;
        int32_t nameBytes = sizeof name;
        GeoRect box{cx - 50000, cy - 50000, cx + 50000, cy + 50000};
        StepAlongName(cell, link, 1, 0, name, &box, &outCell, &outLink, &outNode, &outDirection);
        StepStraight(cell, link, 1, 1, &outCell, &outLink, &outNode, &outDirection, &length, name,
                     &nameBytes);
        StepAlongKind10(cell, link, 1, 0, &outCell, &outLink, &outNode, &outDirection, &length);
    }
    // Nodes count from 1 and links from 0: three nodes are 1, 2 and 3, three links 0, 1 and 2.
    for (int32_t node = 1; node <= nodes && node <= 48; ++node) {
        LinkRef at[32];
        int32_t count = 0;
        GetLinksAtNode(cell, node, 32, &count, at);
    }
    for (int32_t level : {1, 2, 4}) {
        // A negative nearLevel searches all three levels, 2 searches level 2 alone, and a value
        // such as 3 searches none.
        if (nearLevel >= 0 && level != nearLevel) continue;
        int16_t link16 = -1;
        int32_t found = -1, link = -1;
        SnapPointToLink(level, x, y, 175000, &link16, &found);
        int32_t quality = 0;
        FindNearestLink(level, cx, cy, 50000, &link, &found, &quality);
    }
    LinkRef near[32];
    int32_t count = 0;
    FindLinksNearPoint(x, y, 20000, 32, &count, near);
    NearbyObject objects[16];
    CollectObjectsAround(x, y, 2000, objects, 16);
    std::vector<LinkRef> traced(64);
    // Goes in as the room in traced, so it must match the vector's size.
    int32_t tracedCount = int32_t(traced.size());
    // The name is that of the kit's roads, so an input close to the kit's map has something to
    // trace.
    TraceNamedRoad(x, y, u"Landstrasse", cx - 50000, cy - 50000, cx + 50000, cy + 50000,
                   &tracedCount, traced.data());
}

// Areas, names and objects go into the level 2 cell at Vaduz and the roads into the level 1 cell.
// The list is filled by the last assignment, so a non-empty list is a complete one.
const std::vector<KitMapFile>& FuzzKitLayerFiles() {
    // Building a layer file lays out every level's grid: once is enough.
    static std::vector<KitMapFile> files;
    if (!files.empty()) return files;
    const int32_t l1 = CellIdAtPoint(1, kFuzzVaduzX, kFuzzVaduzY);
    const int32_t l2 = CellIdAtPoint(2, kFuzzVaduzX, kFuzzVaduzY);
    const int32_t x = kFuzzVaduzX, y = kFuzzVaduzY;
    // A closed ring of five points, the last repeating the first; half is half the side, so 1000
    // gives a square of 2000.
    auto square = [](int32_t cx, int32_t cy, int32_t half) {
        return std::vector<KitPoint>{{cx - half, cy - half},
                                     {cx - half, cy + half},
                                     {cx + half, cy + half},
                                     {cx + half, cy - half},
                                     {cx - half, cy - half}};
    };
    KitRenderUnit areas;
    areas.unitKind = 0;
    areas.cell = l2;
    areas.subUnits.push_back({107, 1, 0xFFFF, {KitShapeItem(l2, square(x - 3000, y, 1000))}});
    areas.subUnits.push_back({22, 1, 0xFFFF, {KitShapeItem(l2, square(x + 3000, y, 1000))}});
    areas.subUnits.push_back(
        {49, 2, 0xFFFF, {KitShapeItem(l2, {{x - 4000, y + 2500}, {x + 4000, y + 2500}}, 3)}});
    KitRenderUnit names;
    names.unitKind = 1;
    names.cell = l2;
    names.subUnits.push_back(
        {300, 3, 0xFFFF, {KitNamedPointItem(l2, 300, {x + 500, y + 500}, u"Vaduz")}});
    KitRenderUnit roads;
    roads.unitKind = 2;
    roads.cell = l1;
    KitSubUnit road{157, 5, 0xFFFF, {}};
    // The text is stored once in the unit, and the three roads below share the returned value.
    uint32_t name = KitAddText(&roads, u"Landstrasse");
    // Three bent roads that all pass through (x, y), their ends at y - 1500, y - 1800 and y -
    // 2100, so they meet in one point.
    for (int32_t i = 0; i < 3; ++i)
        road.items.push_back(KitRoadItem(
            &roads, {{x - 3000, y - 1500 - 300 * i}, {x, y}, {x + 3000, y - 1500 - 300 * i}},
            uint32_t(i), uint16_t(name)));
    // The unit gets a copy, so the items have to be complete by now.
    roads.subUnits.push_back(road);
    KitRenderUnit objects;
    objects.unitKind = 8;
    objects.cell = l2;
    objects.subUnits.push_back({9, 7, 0xFFFF, {KitObjectItem(9, {x + 100, y - 100})}});
    std::vector<KitPoi> pois(3);
    for (size_t i = 0; i < pois.size(); ++i) {
        pois[i].code = uint32_t(1922 + i);
        pois[i].point = {x + 200 * int32_t(i), y + 300};
        pois[i].name = u"Post";
    }
    KitLayerSpec bg{
        0, 2, 4, KIT_LAYER_HEADER_BYTES, {{l2, {BuildRenderUnit(areas), BuildRenderUnit(names)}}}};
    // The road cell lists three units, the last two empty.
    KitLayerSpec rd{1, 3, 4, KIT_LAYER_HEADER_BYTES, {{l1, {BuildRenderUnit(roads), {}, {}}}}};
    KitLayerSpec poi{2, 1, 4, KIT_LAYER_HEADER_BYTES, KitPoiCells(pois)};
    KitLayerSpec obj{4, 1, 4, KIT_LAYER_HEADER_BYTES, {{l2, {BuildRenderUnit(objects)}}}};
    files = {{"NAVIBG.PXD", 0, BuildLayerFile(bg, nullptr)},
             {"NAVIROAD.PXD", 1, BuildLayerFile(rd, nullptr)},
             {"NAVIPOI.PXD", 2, BuildLayerFile(poi, nullptr)},
             {"NAVICODE.PXD", 4, BuildLayerFile(obj, nullptr)}};
    return files;
}

// A missing or short NAVIMAP.PXD gives an empty list. Otherwise the header's directory names the
// files to read.
std::vector<KitMapFile> FuzzCardMapFiles(const std::string& card) {
    std::vector<KitMapFile> files;
    if (card.empty()) return files;
    Bytes header = FuzzReadFile(card + "/NAVIMAP.PXD");
    if (header.size() < NAVIMAP_HEADER_BYTES) return files;
    files.push_back({"NAVIMAP.PXD", -1, header});
    const uint32_t count = GetLe16(header.data() + HDR_DIRECTORY_COUNT);
    // Entry 0 is passed over: a count of 5 reads entries 1 to 4. The second bound stops a count
    // larger than the directory.
    for (uint32_t i = 1; i < count && i < MAP_DIRECTORY_ENTRIES; ++i) {
        const uint8_t* e = header.data() + HDR_DIRECTORY + 32 * i;
        // The name fills bytes 12 to 31 of the 32-byte entry and need not end in a zero; the
        // resize cuts it at the first zero, if there is one.
        std::string name(reinterpret_cast<const char*>(e + 12), 20);
        name.resize(std::strlen(name.c_str()));
        Bytes bytes = FuzzReadFile(card + "/" + name);
        // A file that is absent or empty is left out silently, so the list can be shorter than the
        // directory.
        if (!bytes.empty()) files.push_back({name, int32_t(GetLe32(e + 4)), bytes});
    }
    return files;
}
