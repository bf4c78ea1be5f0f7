// Road links for positioning on layer-6 units the kit's map compiler wrote from a drawn
// network: every link read back against the compiler's own tables, the reader's edge cases,
// the link lists' helpers, and units damaged where the reader follows an index or offset.
#include "tests/build_paths.h"
#include "tests/mapdb/map_card_fixture.h"
#include "tests/osmkit/patched_card.h"
#include "tools/mapkit/patch_builder.h"
#include "tools/osmkit/road_compiler.h"

#include "platform/le_bytes.h"
#include "locate/engine/positioning.h"
#include "locate/engine/road_links.h"
#include "mapdb/road_records.h"
#include "mapdb/unit_store.h"

#include <cstdlib>
#include <memory>

namespace test_road_links {

void Put16(Bytes& b, uint32_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, uint32_t at, uint32_t v) {
    Put16(b, at, uint16_t(v));
    Put16(b, at + 2, uint16_t(v >> 16));
}

// Offsets of link k's entries in the compiler's units.
uint32_t Geometry(const CompiledCell& c, int32_t k) {
    return GetLe32(c.kind2.data() + 28) + 24 * uint32_t(k);
}
uint32_t LinkEntry(const CompiledCell& c, int32_t k) {
    return GetLe32(c.kind5.data() + 52) + 24 * uint32_t(k);
}
uint32_t Topology(const CompiledCell& c, int32_t k) {
    return GetLe32(c.kind3.data() + 52) + 12 * uint32_t(k);
}
LinkPoint Node(const CompiledCell& c, int16_t n) {
    const uint8_t* e = c.kind3.data() + GetLe32(c.kind3.data() + 56) + 16 * uint32_t(n);
    return {GetLeI32(e), GetLeI32(e + 4)};
}

class RoadLinksTest : public MapCardTest {
protected:
    void SetUp() override {
        MapCardTest::SetUp();
        RoadInput input;
        std::string error;
        ASSERT_TRUE(ReadOsmFile(NaviSourceDir() + "/tests/osmkit/road_fixture.osm", &input, &error))
            << error;
        roads_ = CompileRoads(input);
        ASSERT_GE(roads_.cells.size(), 2u);
    }
    void Write() {
        WriteCard([&](KitLayerSpec& s) {
            s.cells.clear();
            for (const CompiledCell& c : roads_.cells)
                s.cells.push_back(KitCell{c.id, {c.kind2, c.kind3, c.kind5}});
        });
        Open();
    }
    // The cell with the most links.
    CompiledCell& Busiest() {
        CompiledCell* best = &roads_.cells[0];
        for (CompiledCell& c : roads_.cells)
            if (c.links > best->links) best = &c;
        return *best;
    }

    CompiledRoads roads_;
};

TEST_F(RoadLinksTest, EveryLinkReadsAsTheCompilerWroteIt) {
    Write();
    int32_t read = 0;
    for (const CompiledCell& c : roads_.cells) {
        for (int16_t k = 1; k <= c.links; ++k) {
            SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(k));
            PositionLinkRecord r;
            LinkPoint points[LINK_SHAPE_POINTS];
            int32_t count = LINK_SHAPE_POINTS;
            ASSERT_EQ(ReadLinkForPositioning(k, uint32_t(c.id), &r, 1, points, &count), 0);
            const uint8_t* g = c.kind2.data() + Geometry(c, k);
            const uint8_t* a = c.kind5.data() + LinkEntry(c, k);
            const uint8_t* t = c.kind3.data() + Topology(c, k);
            EXPECT_EQ(r.cell, uint32_t(c.id));
            EXPECT_EQ(r.link, k);
            EXPECT_EQ(r.startNode, GetLeI16(a));
            EXPECT_EQ(r.endNode, GetLeI16(a + 2));
            EXPECT_EQ(count, GetLeI16(g + 2));
            EXPECT_EQ(r.pointCount, count);
            EXPECT_EQ(r.points, points);
            // The ends are the nodes themselves; the box holds every point.
            LinkPoint s = Node(c, r.startNode), e = Node(c, r.endNode);
            EXPECT_EQ(points[0].x, s.x);
            EXPECT_EQ(points[0].y, s.y);
            EXPECT_EQ(points[count - 1].x, e.x);
            EXPECT_EQ(points[count - 1].y, e.y);
            // (The box corners are packed: a few units of slack.)
            for (int32_t i = 0; i < count; ++i) {
                EXPECT_GE(points[i].x, r.x0 - 8);
                EXPECT_LE(points[i].x, r.x1 + 8);
                EXPECT_GE(points[i].y, r.y0 - 8);
                EXPECT_LE(points[i].y, r.y1 + 8);
            }
            EXPECT_EQ(LinkDirectionCode(r.attributes), GetLe16(t + 8));
            EXPECT_EQ(LinkClassNibble(r.attributes), GetLe32(a + 16) & 0xF);
            EXPECT_EQ(LinkKind(r.attributes), (GetLe32(g + 12) >> 8) & 0xF);
            // The side value is the link's length in metres.
            EXPECT_EQ(r.sideValue, (GetLe32(t + 4) >> 5) & 0x7FFFF);
            EXPECT_GT(r.sideValue, 0u);
            uint8_t none[LINK_NAME_BYTES] = {};
            EXPECT_EQ(std::memcmp(r.name, none, sizeof none), 0); // the kit writes no names
            uint16_t nibble = 0, kind = 0;
            EXPECT_EQ(GetLinkAttributeNibbles(uint32_t(c.id), k, &nibble, &kind), 0);
            EXPECT_EQ(nibble, LinkClassNibble(r.attributes));
            EXPECT_EQ(kind, LinkKind(r.attributes));
            ++read;
        }
    }
    EXPECT_GT(read, 20);
}

// A positioning step loads each cell it reads once and holds it to its end (nested steps to
// the outermost one's), a quarter of the pool at most; its reads are the reads outside a step,
// and at its end it holds nothing.
TEST_F(RoadLinksTest, AStepLoadsEachCellOnceAndHoldsItToItsEnd) {
    Write();
    MapInstance* m = GetMapInstance();
    ASSERT_NE(m, nullptr);
    auto readAll = [&](std::vector<std::string>* out) {
        for (const CompiledCell& c : roads_.cells)
            for (int16_t k = 1; k <= c.links; ++k) {
                PositionLinkRecord r;
                LinkPoint points[LINK_SHAPE_POINTS];
                int32_t count = LINK_SHAPE_POINTS;
                EXPECT_EQ(ReadLinkForPositioning(k, uint32_t(c.id), &r, 1, points, &count), 0);
                LinkEnds ends{};
                EXPECT_TRUE(ReadUsableLinkEnds(uint32_t(c.id), uint16_t(k), &ends) ||
                            LinkDirectionCode(r.attributes) == 3);
                r.points = nullptr;
                std::string bytes(reinterpret_cast<const char*>(&r), sizeof r);
                bytes.append(reinterpret_cast<const char*>(points), sizeof(LinkPoint) * count);
                bytes.append(reinterpret_cast<const char*>(&ends), sizeof ends);
                out->push_back(bytes);
            }
    };
    std::vector<std::string> outside, inside;
    readAll(&outside); // and every cell is cached from here on
    EXPECT_EQ(CountUnitReferences(m), 0u);
    const uint32_t servedBefore = m->cacheFigures.found;
    readAll(&outside);
    const uint32_t servedOutside = m->cacheFigures.found - servedBefore;

    BeginStepCells();
    BeginStepCells();
    const uint32_t servedAt = m->cacheFigures.found;
    readAll(&inside);
    readAll(&inside);
    EndStepCells();
    const int32_t cells = int32_t(roads_.cells.size());
    EXPECT_EQ(StepCellsHeld(), std::min(cells, 8));
    // Three units a cell, each found once; and held.
    EXPECT_EQ(m->cacheFigures.found - servedAt,
              uint32_t(3 * std::min(cells, 8)) + (cells > 8 ? 2 * servedOutside : 0u));
    EXPECT_EQ(CountUnitReferences(m), uint32_t(3 * std::min(cells, 8)));
    EndStepCells();
    EXPECT_EQ(StepCellsHeld(), 0);
    EXPECT_EQ(CountUnitReferences(m), 0u);
    EXPECT_GT(servedOutside, uint32_t(6 * cells));
    ASSERT_EQ(inside.size(), outside.size());
    for (size_t i = 0; i < inside.size(); ++i)
        EXPECT_EQ(inside[i], outside[i]) << "read " << i;
    // A second step loads them again.
    BeginStepCells();
    readAll(&inside);
    EXPECT_EQ(StepCellsHeld(), std::min(cells, 8));
    EndStepCells();
    EXPECT_EQ(CountUnitReferences(m), 0u);
}

// In a pool too small for four times a cell's units the step holds none: each read loads and
// gives back, as outside a step.
TEST_F(RoadLinksTest, ASmallPoolHoldsNoCellForTheStep) {
    WriteCard([&](KitLayerSpec& s) {
        s.cells.clear();
        for (const CompiledCell& c : roads_.cells)
            s.cells.push_back(KitCell{c.id, {c.kind2, c.kind3, c.kind5}});
    });
    const CompiledCell& c = Busiest();
    const uint32_t units = uint32_t(c.kind2.size() + c.kind3.size() + c.kind5.size());
    const uint32_t roomy = 4u << 20;
    const uint32_t overhead = roomy - Open(roomy)->poolSize;
    MapInstance* m = Open(overhead + 3 * units);
    ASSERT_LT(m->poolSize, 4 * units);
    BeginStepCells();
    LinkPoint points[LINK_SHAPE_POINTS];
    EXPECT_EQ(ReadLinkShape(1, uint32_t(c.id), points, LINK_SHAPE_POINTS) > 0, true);
    EXPECT_EQ(StepCellsHeld(), 0);
    EXPECT_EQ(CountUnitReferences(m), 0u);
    EndStepCells();
}

TEST_F(RoadLinksTest, EdgeCasesOfTheReader) {
    CompiledCell& c = Busiest();
    // Link 1 starts at node 0: its decoded first point stays.
    Put16(c.kind5, LinkEntry(c, 1), 0);
    Write();
    const uint32_t cell = uint32_t(c.id);
    LinkPoint points[LINK_SHAPE_POINTS];
    PositionLinkRecord r;

    // Room 0: nothing decoded and the buffer untouched.
    points[0] = {-7, -7};
    int32_t count = 0;
    ASSERT_EQ(ReadLinkForPositioning(2, cell, &r, 0, points, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(points[0].x, -7);
    // Without points the record holds the stored count; with a small room, the decoded one.
    ASSERT_EQ(ReadLinkForPositioning(2, cell, &r, 0, nullptr, nullptr), 0);
    const int16_t stored = GetLeI16(c.kind2.data() + Geometry(c, 2) + 2);
    EXPECT_EQ(r.pointCount, stored);
    EXPECT_EQ(r.points, nullptr);
    count = 1;
    ASSERT_EQ(ReadLinkForPositioning(2, cell, &r, 0, points, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(r.pointCount, 1);
    EXPECT_EQ(ReadLinkShape(2, cell, points, LINK_SHAPE_POINTS), stored);

    // Start node 0: both ends stay as decoded from the pool.
    count = LINK_SHAPE_POINTS;
    ASSERT_EQ(ReadLinkForPositioning(1, cell, &r, 0, points, &count), 0);
    EXPECT_EQ(r.startNode, 0);
    CellUnitView v;
    ASSERT_EQ(LoadCellUnit(c.id, 6, &v), 0);
    const uint8_t* run = v.tableA + 2 * GetLe32(c.kind2.data() + Geometry(c, 1) + 16);
    LinkPoint decoded[2];
    DecodeRecordPoint(&v, GetLe16(run), GetLe16(run + 2), &decoded[0].x, &decoded[0].y);
    run += 4 * (count - 1);
    DecodeRecordPoint(&v, GetLe16(run), GetLe16(run + 2), &decoded[1].x, &decoded[1].y);
    ReleaseCellUnit(&v);
    EXPECT_EQ(points[0].x, decoded[0].x);
    EXPECT_EQ(points[0].y, decoded[0].y);
    EXPECT_EQ(points[count - 1].x, decoded[1].x);
    EXPECT_EQ(points[count - 1].y, decoded[1].y);

    // Links outside the table, and a cell without road data.
    for (int16_t bad : {int16_t(0), int16_t(-3), int16_t(c.links + 1)}) {
        count = 5;
        r.cell = 99;
        EXPECT_EQ(ReadLinkForPositioning(bad, cell, &r, 1, points, &count), -1) << bad;
        EXPECT_EQ(count, 0);
        EXPECT_EQ(r.cell, 0u); // cleared
    }
    count = 5;
    EXPECT_NE(ReadLinkForPositioning(1, uint32_t(Level3Cell()), &r, 0, points, &count), 0);
    EXPECT_EQ(count, 0);
    uint16_t a = 0, b = 0;
    EXPECT_NE(GetLinkAttributeNibbles(cell, int16_t(c.links + 1), &a, &b), 0);
    EXPECT_EQ(a, 65535);
    EXPECT_EQ(b, 65535);
}

TEST_F(RoadLinksTest, DamagedIndicesReadAsMissing) {
    CompiledCell& c = Busiest();
    ASSERT_GE(c.links, 6);
    const uint32_t textPool = GetLe32(c.kind2.data() + 36);
    // A name at the start of the text pool; a name field five bytes on ends past the unit
    // (without texts the pool is an empty text and the 40 closing zero bytes: the route numbers'
    // attribute texts are taken out first).
    for (int32_t k = 1; k <= c.links; ++k)
        Put16(c.kind2, Geometry(c, k) + 22, 0xFFFF);
    c.kind2.assign(c.kind2.begin(), c.kind2.begin() + textPool);
    c.kind2.resize(textPool + 42u, 0);
    c.kind2[textPool] = 'A';
    c.kind2[textPool + 1] = 'B';
    Put16(c.kind2, Geometry(c, 1) + 20, 0);
    Put16(c.kind2, Geometry(c, 2) + 20, 5);
    Put32(c.kind2, Geometry(c, 3) + 16, 0x7FFFFFF0); // first point far outside
    Put16(c.kind2, Geometry(c, 4) + 2, 30000);       // more points than the pool holds
    Put16(c.kind2, Geometry(c, 5), 30000);           // side index outside the table
    Put16(c.kind5, LinkEntry(c, 6), 30000);          // node numbers outside the table
    Put16(c.kind5, LinkEntry(c, 6) + 2, 32767);
    Write();
    const uint32_t cell = uint32_t(c.id);
    PositionLinkRecord r;
    LinkPoint points[LINK_SHAPE_POINTS];
    int32_t count = LINK_SHAPE_POINTS;

    ASSERT_EQ(ReadLinkForPositioning(1, cell, &r, 1, points, &count), 0);
    EXPECT_EQ(r.name[0], 'A');
    EXPECT_EQ(r.name[1], 'B');
    ASSERT_EQ(ReadLinkForPositioning(2, cell, &r, 1, points, &count), 0);
    EXPECT_EQ(r.name[0], 0);
    for (int16_t k : {int16_t(3), int16_t(4)}) {
        count = LINK_SHAPE_POINTS;
        ASSERT_EQ(ReadLinkForPositioning(k, cell, &r, 1, points, &count), 0) << k;
        EXPECT_EQ(count, 0) << k;
        EXPECT_EQ(ReadLinkShape(k, cell, points, LINK_SHAPE_POINTS), 0) << k;
    }
    ASSERT_EQ(ReadLinkForPositioning(5, cell, &r, 0, nullptr, nullptr), 0);
    EXPECT_EQ(r.sideValue, 0u);
    // Nodes that are not in the table: the decoded ends stay.
    count = LINK_SHAPE_POINTS;
    ASSERT_EQ(ReadLinkForPositioning(6, cell, &r, 0, points, &count), 0);
    EXPECT_GT(count, 1);
    EXPECT_GE(points[0].x, r.x0 - 8);
    EXPECT_LE(points[0].x, r.x1 + 8);
}

TEST(RoadLinkLists, AttributeWordDedupeAndClipping) {
    const struct {
        uint32_t g, classWord, want;
    } words[] = {
        {0x00000031, 0x7, 0x00007031},
        {0x32000F3F, 0xF3, 0x26003F3F}, // 50 in the top byte is kept as 38 (0x26)
        {0xFF3F0000, 0x0, 0x263F0000},  //
        {0x00C0A000, 0x1, 0x00001000},  // bits 12..15 and 22..23 of G are not copied
        {0x25000000, 0x10, 0x25000000}, // the class word gives its low four bits only
    };
    for (const auto& w : words)
        EXPECT_EQ(BuildLinkAttributes(w.g, w.classWord), w.want) << w.g;

    LinkSlot slots[5] = {{1, 0, 0, 7}, {2, 0, 0, 7}, {1, 1, 2, 7}, {3, 0, 0, 7}, {2, 0, 0, 7}};
    int32_t n = 5;
    EXPECT_EQ(DedupeLinkSlots(&n, slots), 3);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(slots[0].link, 1);
    EXPECT_EQ(slots[1].link, 2);
    EXPECT_EQ(slots[2].link, 3);
    EXPECT_EQ(slots[0].direction, 0); // the first of the repeats is kept
    // The same link index in another cell is another link.
    LinkSlot other[2] = {{1, 0, 0, 7}, {1, 0, 0, 8}};
    n = 2;
    EXPECT_EQ(DedupeLinkSlots(&n, other), 2);

    // A polyline crossing the rectangle [0,100]x[0,100] twice, leaving it in between.
    const LinkPoint line[] = {{-50, 50}, {50, 50}, {150, 50}, {150, 150}, {50, 80}, {-50, 80}};
    int32_t first = 0, last = 0;
    ASSERT_EQ(SegmentsInRect(6, line, 0, 0, 100, 100, &first, &last), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 5); // ends inside the last run
    // Leaves after the first run only.
    ASSERT_EQ(SegmentsInRect(4, line, 0, 0, 100, 100, &first, &last), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
    EXPECT_EQ(SegmentsInRect(1, line, 0, 0, 100, 100, &first, &last), 0);
    const LinkPoint away[] = {{500, 500}, {600, 600}};
    EXPECT_EQ(SegmentsInRect(2, away, 0, 0, 100, 100, &first, &last), 0);
    EXPECT_EQ(first, -1);
}

TEST_F(RoadLinksTest, CurrentLinkShapeFillsTheSharedBuffer) {
    Write();
    const CompiledCell& c = Busiest();
    auto ctx = std::make_unique<PositioningContext>();
    NavContext nav{};
    nav.positioning = ctx.get();
    LinkSlot slot{2, 1, 0, uint32_t(c.id)};
    int32_t n = LoadCurrentLinkShape(&nav, &slot);
    EXPECT_EQ(n, GetLeI16(c.kind2.data() + Geometry(c, 2) + 2));
    EXPECT_EQ(ctx->linkShapeCount, n);
    EXPECT_EQ(ctx->currentLink.link, 2);
    EXPECT_EQ(ctx->currentLink.direction, 1);
    EXPECT_EQ(ctx->linkShape[0].x, Node(c, GetLeI16(c.kind5.data() + LinkEntry(c, 2))).x);
    LinkSlot gone{uint16_t(c.links + 1), 0, 0, uint32_t(c.id)};
    EXPECT_EQ(LoadCurrentLinkShape(&nav, &gone), 0);
    EXPECT_EQ(ctx->linkShapeCount, 0);
}

int32_t g_fixups, g_fixupsThatMoved;

// The road fix-up as the start-up installs it, counting the runs that moved the table.
void CountingFixup(int32_t layer, CellUnitView* view) {
    MapInstance* m = GetMapInstance();
    const uint8_t before = m->unitTableChanges;
    FixupRoadCell(layer, view);
    ++g_fixups;
    if (m->unitTableChanges != before) ++g_fixupsThatMoved;
}

class PatchedCardLinks : public MapCardTest {
protected:
    // Every link of every road cell of levels 1 and 2 as positioning reads it, one line each.
    std::vector<std::string> ReadAll(const KitCardUnits& card) {
        std::vector<std::string> lines;
        for (const auto& [key, unit] : card.units) {
            if (key.second != 5 || CellLevel(key.first) > 2) continue;
            const int32_t links = GetLeI16(unit.data() + 52 + 28);
            for (int16_t k = 1; k <= links; ++k) {
                PositionLinkRecord r;
                LinkPoint points[LINK_SHAPE_POINTS];
                int32_t count = LINK_SHAPE_POINTS;
                const int32_t rc =
                    ReadLinkForPositioning(k, uint32_t(key.first), &r, 1, points, &count);
                std::string line =
                    std::to_string(key.first) + "/" + std::to_string(k) + " " + std::to_string(rc);
                if (rc == 0) {
                    r.points = nullptr;
                    line += " " + std::string(reinterpret_cast<const char*>(&r), sizeof r);
                    line += std::string(reinterpret_cast<const char*>(points),
                                        sizeof(LinkPoint) * size_t(count));
                }
                lines.push_back(line);
            }
        }
        return lines;
    }
};

// On the patched sample card the road fix-up loads an id translation unit inside a layer-6
// load; in a small pool, making room for it moves the cache's entries. The view still names
// its own units afterwards, and positioning reads every link as it does with room to spare.
TEST_F(PatchedCardLinks, SmallPoolReadsEveryLinkAsALargeOne) {
    const std::string work = dir_.string() + "_work";
    std::string error;
    if (CachedSampleExtract().empty()) GTEST_SKIP() << "the OpenStreetMap extract is not cached";
    ASSERT_TRUE(BuildPatchedSampleCard(dir_.string(), work, &error)) << error;
    KitCardUnits card;
    ASSERT_TRUE(ReadKitCard(dir_.string(), &card, &error)) << error;

    Open(32u << 20);
    InstallRoadCellHooks(&nav_);
    const std::vector<std::string> roomy = ReadAll(card);
    ASSERT_GT(roomy.size(), 4000u);
    FreeMapDatabase();

    g_fixups = g_fixupsThatMoved = 0;
    // From pools that just hold the largest cell's three units to a few times that.
    for (uint32_t kb : {512u, 576u, 640u, 768u, 1024u}) {
        SCOPED_TRACE(std::to_string(kb) + " KB");
        MapInstance* m = Open(kb << 10);
        InstallRoadCellHooks(&nav_);
        m->roadUnitFixup = CountingFixup;
        // Each view names the units it holds, whatever the fix-up loaded after them; the
        // later rounds start from a full pool.
        for (int32_t round = 0; round < 3; ++round) {
            for (const auto& [key, unit] : card.units) {
                if (key.second != 3 || CellLevel(key.first) > 2) continue;
                CellUnitView v;
                // Level-2 cells that are divided have no base network of their own.
                if (LoadCellUnit(key.first, 6, &v) != 0) continue;
                for (int32_t i = 0; i < v.heldCount; ++i) {
                    ASSERT_NE(v.units[i], nullptr);
                    EXPECT_EQ(v.units[i], FindUnitEntry(m, v.heldCells[i], v.heldKinds[i]))
                        << key.first << " unit " << i;
                    EXPECT_EQ(v.units[i]->data, v.unitData[i]) << key.first << " unit " << i;
                }
                ReleaseCellUnit(&v);
            }
        }
        const std::vector<std::string> tight = ReadAll(card);
        ASSERT_EQ(tight.size(), roomy.size());
        int32_t differing = 0;
        for (size_t i = 0; i < tight.size(); ++i)
            if (tight[i] != roomy[i] && ++differing <= 3)
                ADD_FAILURE() << "link " << roomy[i].substr(0, roomy[i].find(' ', 0))
                              << " reads differently";
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(CountUnitReferences(m), 0u);
        FreeMapDatabase();
    }
    EXPECT_GT(g_fixups, 0);
    EXPECT_GT(g_fixupsThatMoved, 0) << "no fix-up moved the table: the pools are too large";
    RemovePatchedSampleCardSides(dir_.string(), work);
}

} // namespace test_road_links
