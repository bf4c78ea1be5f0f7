// Unit-package tables (written by the store's writers and by the kit's own table writer), the
// named update table and its edition check, table units, the stored route, checked blocks.
#include "tests/mapdb/map_card_fixture.h"

#include "platform/le_bytes.h"
#include "mapdb/map_overlays.h"
#include "mapdb/table_store.h"
#include "mapdb/unit_packages.h"
#include "mapdb/unit_store.h"
#include "core/planned_route.h"
#include "tools/mapkit/kit_tables.h"
#include "tools/tablekit/kit_table.h"

#include <numeric>

namespace test_unit_packages {

// Stores unit packages in tables and reads them back through the store's readers and the kit's own
// reader, so that neither side is checked only against itself. Most tests write a card, often a
// kit-made table too, open the map with this much memory, open the table inside the map pool and
// then load units or a stored route through it. Expected results include refusals, which must
// leave the caller's data and the reference count as they were. Tables and views have to be closed
// or released before the map database is freed. The last test needs no card: it checks byte sums,
// block headers and record offsets on plain buffers.
constexpr uint32_t kTableMemory = 40u << 20;

// Adds to the card fixture two ways to reach one table: Virtual gives the path the store opens,
// while KitRead goes through Host to the same file on the host.
class UnitPackageTest : public MapCardTest {
protected:
    static std::string Virtual(const std::string& name) {
        return std::string(port::kDefaultProgramFolder) + "\\" + name;
    }
    // Every row of a table as the kit's reader sees it: key words, the five words, the data.
    std::map<std::pair<uint32_t, uint32_t>, KitUnitRow> KitRead(const std::string& name) {
        KitTableContents c;
        EXPECT_TRUE(ReadKitTableShape(Host(name), &c));
        std::map<std::pair<uint32_t, uint32_t>, KitUnitRow> rows;
        for (const KitRow& r : c.rows) {
            // A record starts with seven little-endian words: the cell at 0, the part at 4 and the
            // five words from 8 to 27. The data is not among them; it comes from field 6.
            KitUnitRow u{GetLe32(r.record.data()), GetLe32(r.record.data() + 4), {}, {}};
            for (int i = 0; i < 5; ++i)
                u.words[i] = GetLe32(r.record.data() + 8 + 4 * i);
            u.data.assign(r.values[6].begin(), r.values[6].end());
            // A second row with the same key would replace the first, so callers that compare the
            // row count also notice a duplicate.
            rows[{u.cell, u.part}] = u;
        }
        return rows;
    }
};

// Byte i is seed + 7 * i modulo 256, so seed 1 gives 1, 8, 15 and so on. Different seeds differ
// from the first byte, which shows up parts that were swapped.
Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 7);
    return b;
}

// A package of four parts behind its 56-byte directory.
Bytes Package(uint32_t cell, const Bytes parts[4], const uint32_t inflated[4], uint32_t total) {
    Bytes p(UNIT_PACKAGE_DIRECTORY_BYTES, 0);
    for (int i = 0; i < 4; ++i) {
        PutLe32(p.data() + 4 * i, uint32_t(parts[i].size()));
        // The offset is read before the part is appended, so it is where the part will start.
        // Parts of 40, 25, 0 and 9 bytes get the offsets 56, 96, 0 and 121; an empty part has
        // offset 0.
        PutLe32(p.data() + 16 + 4 * i, parts[i].empty() ? 0 : uint32_t(p.size()));
        PutLe32(p.data() + 32 + 4 * i, inflated[i]);
        p.insert(p.end(), parts[i].begin(), parts[i].end());
    }
    PutLe32(p.data() + 48, cell);
    PutLe32(p.data() + 52, total);
    return p;
}

TEST_F(UnitPackageTest, StoredPackagesReadBackAndMatchTheKitsReading) {
    WriteCard();
    Open(kTableMemory);
    TableHandle* t = nullptr;
    int32_t size = 0;
    ASSERT_EQ(OpenOrCreateUnitTable(Virtual("UNITS").c_str(), 1, &t, &size), 0);
    ASSERT_GT(size, 0);
    int32_t cell = VaduzCell(), parent = ParentCellOf(cell);
    // The slots of a package do not map to part numbers in order: slot 0 becomes part 3, slot 1
    // part 1 and slot 3 part 5. The empty slot 2 leaves no row.
    const Bytes parts[4] = {Pattern(40, 1), Pattern(25, 2), Bytes(), Pattern(9, 4)};
    const uint32_t inflated[4] = {400, 250, 0, 90};
    Bytes package = Package(uint32_t(cell), parts, inflated, 740);
    Bytes single = Pattern(33, 9);
    // Besides the parts of the cell, this store writes a one-byte record as part 7 of the parent
    // cell, which the cases and the row list below expect.
    ASSERT_EQ(StoreUnitPackage(package.data(), int32_t(package.size()), 0, 0, 0, 16,
                               UNIT_PART_PACKAGE, t),
              0);
    // With cell 0 the part comes from the kind and not from the part argument: kind 4 lands in
    // part 3, kind 1 in part 1. The sizes 300 and 200 end up in the fifth and fourth word.
    ASSERT_EQ(StoreUnitPackage(single.data(), 33, 300, 200, 0, 4, 0, t), 0);
    ASSERT_EQ(StoreUnitPackage(single.data(), 33, 300, 200, 0, 1, 0, t), 0);
    // Refused kinds store nothing.
    for (uint32_t bits : {3u, 32u, 6u})
        EXPECT_EQ(StoreUnitPackage(single.data(), 33, 1, 1, cell, bits, 2, t), -1) << bits;
    // Sound except for the cell word, so the missing cell alone causes the refusal.
    Bytes noCell = Package(0, parts, inflated, 740);
    EXPECT_EQ(StoreUnitPackage(noCell.data(), int32_t(noCell.size()), 0, 0, 0, 16, 6, t), -1);
    Bytes overlong = package;
    // The first part claims 100000 bytes while the whole package has 130.
    PutLe32(overlong.data(), 100000);
    EXPECT_EQ(StoreUnitPackage(overlong.data(), int32_t(overlong.size()), 0, 0, 0, 16, 6, t), -1);

    // Through the readers.
    struct Case {
        uint32_t cell, kindBits, part;
        Bytes data;
    } cases[] = {
        {uint32_t(cell), 16, 3, parts[0]},
        {uint32_t(cell), 16, 1, parts[1]},
        {uint32_t(cell), 16, 5, parts[3]},
        {uint32_t(parent), 16, 7, Bytes{1}},
        {uint32_t(parent), 3, 7, Bytes{1}},
        {0, 4, 0, single},
        {0, 1, 0, single},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PatchHasRecord(t, c.cell, c.kindBits, c.part), int32_t(c.data.size())) << c.part;
        Bytes got(64, 0xEE);
        // A length the read failed to set would stay at -5, and the resize below would throw
        // instead of passing.
        int32_t length = -5;
        ASSERT_EQ(ReadPatchRecord(c.cell, c.kindBits, c.part, t, got.data(), 64, &length), 0);
        got.resize(size_t(length));
        EXPECT_EQ(got, c.data) << c.part;
    }
    EXPECT_EQ(PatchHasRecord(t, uint32_t(cell), 16, 2), 0); // the empty part
    // Asking for kinds 1 and 2 together is refused here with -1, although the same bits are
    // accepted for part 7 of the parent.
    EXPECT_EQ(PatchHasRecord(t, 0, 3, 0), -1);
    Bytes small(32);
    int32_t length = -5;
    // The record has 33 bytes and the buffer 32: the read gives code 3 and sets the length to 0,
    // not to the size needed.
    EXPECT_EQ(ReadPatchRecord(0, 4, 0, t, small.data(), 32, &length), 3);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(ReadPatchRecord(0, 2, 0, t, small.data(), 32, &length), -1);

    // The version record: kinds 4 and 1 ORed, the package's 16 never.
    uint8_t version[VERSION_RECORD_BYTES];
    ASSERT_EQ(ReadTableInfoRecord(t, 0, version), 0);
    EXPECT_EQ(Bytes(version, version + 80), KitVersionRecord(5, "KIT01 SAMPLE"));
    // KitRead opens the file on its own, so the table is closed first.
    ASSERT_EQ(CloseUnitTable(t), 0);

    // The kit's reader sees the same records, field by field.
    auto rows = KitRead("UNITS");
    // The words are the kind, the stored size twice, the inflated size and the total. Part 3 of
    // the cell came from slot 0 and so reads 16, 40, 40, 400, 740.
    struct Words {
        uint32_t cell, part, words[5];
    } want[] = {
        {0, 0, {0, 80, 80, 80, 80}},
        {0, 1, {1, 33, 33, 200, 300}},
        {0, 3, {4, 33, 33, 200, 300}},
        {uint32_t(cell), 1, {16, 25, 25, 250, 740}},
        {uint32_t(cell), 3, {16, 40, 40, 400, 740}},
        {uint32_t(cell), 5, {16, 9, 9, 90, 740}},
        {uint32_t(parent), 7, {16, 1, 1, 1, 0}},
    };
    // The exact count also proves that the refused stores and the empty part left no row behind.
    ASSERT_EQ(rows.size(), std::size(want));
    for (const Words& w : want) {
        auto it = rows.find({w.cell, w.part});
        ASSERT_NE(it, rows.end()) << w.cell << "/" << w.part;
        EXPECT_EQ(std::vector<uint32_t>(it->second.words, it->second.words + 5),
                  std::vector<uint32_t>(w.words, w.words + 5))
            << w.cell << "/" << w.part;
    }
}

TEST_F(UnitPackageTest, KitWrittenTableReadsAndTakesFurtherStores) {
    WriteCard();
    int32_t cell = VaduzCell();
    // The version record starts with kind 2 alone; storing kind 8 below turns it into 2 | 8 = 10,
    // while the store of kind 16 adds nothing.
    ASSERT_TRUE(WriteKitUnitTable(Host("KITUNITS"),
                                  {{0, 0, {0, 80, 80, 80, 80}, KitVersionRecord(2, "KIT01 SAMPLE")},
                                   {uint32_t(cell), 2, {16, 5, 5, 50, 50}, Pattern(5, 3)}}));
    Open(kTableMemory);
    TableHandle* t = nullptr;
    ASSERT_EQ(OpenOrCreateUnitTable(Virtual("KITUNITS").c_str(), 0, &t, nullptr), 0);
    EXPECT_EQ(PatchHasRecord(t, uint32_t(cell), 16, 2), 5);
    Bytes got(5);
    int32_t length = 0;
    ASSERT_EQ(ReadPatchRecord(uint32_t(cell), 16, 2, t, got.data(), 5, &length), 0);
    EXPECT_EQ(got, Pattern(5, 3));
    // A store rewrites the existing record and ORs its kind into the version record.
    Bytes next = Pattern(7, 8);
    ASSERT_EQ(StoreUnitPackage(next.data(), 7, 70, 70, cell, 16, 2, t), 0);
    ASSERT_EQ(StoreUnitPackage(next.data(), 7, 70, 70, 0, 8, 0, t), 0);
    uint8_t version[VERSION_RECORD_BYTES];
    ASSERT_EQ(ReadTableInfoRecord(t, 0, version), 0);
    EXPECT_EQ(Bytes(version, version + 80), KitVersionRecord(10, "KIT01 SAMPLE"));
    ASSERT_EQ(CloseUnitTable(t), 0);
    auto rows = KitRead("KITUNITS");
    // The version record, the rewritten part 2 and the new record of kind 8: the rewrite must not
    // add a second row.
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ((rows[{uint32_t(cell), 2}].data), next);
    // Opening for update does not create a missing table.
    EXPECT_EQ(OpenTableForUpdateAlloc(Virtual("NONE").c_str(), &t, nullptr), -1);
}

// A table handle holds 8-byte fields: the tables opened in the map pool lie on 8 bytes however
// the pool's 4-byte aligned blocks before them fall, and closing gives their room back (the
// fuzz target's misaligned handle, tests/fuzz/findings/fuzz_unit_packages).
TEST_F(UnitPackageTest, TablesInTheMapPoolLieOnEightBytes) {
    WriteCard();
    const int32_t cell = VaduzCell();
    ASSERT_TRUE(WriteKitUnitTable(Host("UPDATE"),
                                  {{uint32_t(cell), 1, {16, 0, 0, 0, 0}, UnitFor(cell, 2, 77)}}));
    Open(kTableMemory);
    // Measured before the first table is opened; each round has to come back to this figure, so
    // padding added for alignment must be returned as well.
    const uint32_t room = MapPoolFreeRoom();
    // A block of 4 bytes moves what follows it by half an alignment step, so one of the two rounds
    // meets a start that is off by 4.
    for (uint32_t before : {0u, 4u}) {
        SCOPED_TRACE(before);
        void* shift = before > 0 ? MapAlloc(before) : nullptr;
        ASSERT_EQ(OpenNamedUpdateTable(Virtual("UPDATE").c_str()), 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(GetMapInstance()->updateTable) % 8, 0u);
        TableHandle* t = nullptr;
        ASSERT_EQ(OpenOrCreateUnitTable(Virtual("UNITS").c_str(), 1, &t, nullptr), 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % 8, 0u);
        EXPECT_EQ(CloseUnitTable(t), 0);
        EXPECT_EQ(CloseNamedUpdateTable(), 0);
        if (shift != nullptr) {
            EXPECT_EQ(MapFree(shift), 0);
        }
        EXPECT_EQ(MapPoolFreeRoom(), room);
    }
}

TEST_F(UnitPackageTest, UpdateTableServesUnitsWhenItsEditionMatches) {
    WriteCard();
    int32_t cell = VaduzCell();
    Bytes unit = UnitFor(cell, 2, 77);
    struct Case {
        const char* what;
        bool record;
        std::string edition;
        bool used;
    } cases[] = {
        {"edition of the map", true, "KIT01 SAMPLE", true},
        {"another edition", true, "KIT02 SAMPLE", false},
        {"no edition record", false, "", true},
    };
    for (const Case& c : cases) {
        // The fill of 77 makes this unit differ from the card's unit for the same cell, so the
        // loaded bytes tell which source served them.
        std::vector<KitUnitRow> rows = {{uint32_t(cell), 1, {16, 0, 0, 0, 0}, unit}};
        // Put in front to keep the rows in ascending key order, 0/0 before the cell.
        if (c.record)
            rows.insert(rows.begin(), {0, 0, {0, 80, 80, 80, 80}, KitVersionRecord(2, c.edition)});
        ASSERT_TRUE(WriteKitUnitTable(Host("UPDATE"), rows));
        MapInstance* m = Open(kTableMemory);
        // The name carries an extension here, yet the table written as UPDATE opens. Another
        // edition does not make the open fail; it only leaves updateTableValid at 0, and loads
        // then take the card's unit.
        ASSERT_EQ(OpenNamedUpdateTable(Virtual("UPDATE.CDX").c_str()), 0) << c.what;
        EXPECT_EQ(m->updateTableValid, c.used ? 1 : 0) << c.what;
        CellUnitView v;
        ASSERT_EQ(LoadCellUnit(cell, 2, &v), 0);
        Bytes want = c.used ? unit : UnitFor(cell, 2);
        EXPECT_EQ(Bytes(v.data, v.data + v.size), want) << c.what;
        EXPECT_EQ(FindUnitEntry(m, cell, 2)->UnitFlag & 0xF, c.used ? UNIT_GENERATED : 0u);
        ReleaseCellUnit(&v);
        ASSERT_EQ(CloseNamedUpdateTable(), 0);
        FreeMapDatabase();
    }
    Open(kTableMemory);
    EXPECT_EQ(OpenNamedUpdateTable(Virtual("MISSING").c_str()), MAPDB_LOCK_CALLBACK_FAILED);
}

// A stored route: checked 36-byte header, route header, sections with their links.
Bytes StoredRoute(const std::vector<uint32_t>& linksPerSection, uint32_t version = 20091001) {
    Bytes r(36 + 16, 0);
    PutLe32(r.data() + 36, uint32_t(linksPerSection.size()));
    PutLe32(r.data() + 40, 0xAB);
    for (size_t s = 0; s < linksPerSection.size(); ++s) {
        Bytes section(STORED_ROUTE_SECTION_BYTES, 0);
        PutLe32(section.data(), uint32_t(1000 + s));
        // The link count sits in the bits from 18 up, and bit 16 is set below it: 3 links give 3
        // << 18 | 1 << 16 = 0xD0000.
        PutLe32(section.data() + 64, linksPerSection[s] << 18 | 1u << 16);
        r.insert(r.end(), section.begin(), section.end());
        for (uint32_t k = 0; k < linksPerSection[s]; ++k) {
            Bytes link = Pattern(STORED_ROUTE_LINK_BYTES, uint8_t(s * 16 + k));
            r.insert(r.end(), link.begin(), link.end());
        }
    }
    PutLe32(r.data() + 8, version);
    // Comes last because the sum covers everything from byte 36 on. The version at byte 8 lies
    // outside it, so a route of another version still has a valid sum and is refused for its
    // version alone.
    PutLe32(r.data() + 16, ByteSum(r.data() + 36, int32_t(r.size() - 36)));
    return r;
}

TEST_F(UnitPackageTest, StoredRouteLoadsOrIsRefused) {
    WriteCard();
    Bytes good = StoredRoute({2, 0, 3});
    Bytes badSum = good;
    // The sum is left as it was, so this single flipped bit in the first section no longer agrees
    // with it.
    badSum[60] ^= 1;
    Bytes overSections = StoredRoute({1, 1, 1, 1});
    Bytes cut = good;
    cut.resize(cut.size() - 24);
    // The sum is made valid again after the cut, so that the missing last link is what gets
    // refused, not the sum. The next two units are repaired for the same reason.
    PutLe32(cut.data() + 16, ByteSum(cut.data() + 36, int32_t(cut.size() - 36)));
    Bytes claims = StoredRoute({1});
    // This is the first section's link count. Its case has a capacity of 9000, above 5000, so the
    // capacity check cannot be what refuses it.
    PutLe32(claims.data() + 36 + 16 + 64, 5000u << 18); // more links than the unit holds
    PutLe32(claims.data() + 16, ByteSum(claims.data() + 36, int32_t(claims.size() - 36)));
    Bytes manySections = StoredRoute({});
    PutLe32(manySections.data() + 36, 3); // sections beyond the unit's end
    PutLe32(manySections.data() + 16,
            ByteSum(manySections.data() + 36, int32_t(manySections.size() - 36)));
    struct Case {
        const char* what;
        Bytes unit;
        int16_t capacity;
        int32_t code;
    } cases[] = {
        {"sound", good, 8, 0},
        {"no section", StoredRoute({}), 8, 0},
        {"another version", StoredRoute({2, 0, 3}, 20091002), 8, -1},
        {"altered byte", badSum, 8, -1},
        {"more sections than via points allow", overSections, 8, -1},
        {"links beyond the route's capacity", good, 4, -1},
        {"last link cut off", cut, 8, -1},
        {"link count beyond the unit", claims, 9000, -1},
        {"section count beyond the unit", manySections, 8, -1},
        {"header only", Bytes(36, 0), 8, -1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteKitUnitTable(Host("UPDATE"), {{0, 2, {2, 0, 0, 0, 0}, c.unit}}));
        Open(kTableMemory);
        ASSERT_EQ(OpenNamedUpdateTable(Virtual("UPDATE").c_str()), 0);
        // Three places match the via point limit of 2 set below, which allows one section more
        // than via points; the unit with four sections must be refused before it writes past them.
        RouteSection sections[3] = {};
        sections[0].startX = 77;
        std::vector<RouteLinkRecord> links(size_t(c.capacity));
        PlannedRoute route{};
        // Starts as present, so that a refused load has to clear it.
        route.present = 1;
        route.sectionList.sections = sections;
        route.links = links.data();
        route.linkCapacity = c.capacity;
        nav_.route = &route;
        nav_.viaPointLimit = 2;
        EXPECT_EQ(LoadStoredRoute(&nav_), c.code) << c.what;
        EXPECT_EQ(route.present, c.code == 0 ? 1 : 0) << c.what;
        if (c.code != 0) {
            EXPECT_EQ(sections[0].startX, 77) << c.what; // the route as it was
        } else if (c.unit == good) {
            EXPECT_EQ(route.sectionList.count, 3u);
            EXPECT_EQ(route.sectionList.criterion, 0xABu);
            EXPECT_EQ(route.linkCount, 5);
            EXPECT_EQ(sections[2].startX, 1002);
            EXPECT_EQ(route.sectionList.links, links.data());
            // A section's first link is the sum of the counts before it: with 2, 0 and 3 links the
            // sections start at 0, 2 and 2.
            EXPECT_EQ(sections[0].firstLink, 0u);
            EXPECT_EQ(sections[2].firstLink, 2u);
            EXPECT_EQ(sections[2].marks >> 18, 3u);
            // Field by field: the record as the bytes of the unit give it.
            const Bytes stored = Pattern(24, 2 * 16 + 1);
            EXPECT_EQ(links[3].link, GetLe16(stored.data()));
            EXPECT_EQ(links[3].flags, GetLe32(stored.data() + 8));
            EXPECT_EQ(links[3].y, int32_t(GetLe32(stored.data() + 16)));
            EXPECT_EQ(links[3].cell, GetLe32(stored.data() + 20));
        }
        // The route, its sections and its links are locals of this round, so the fixture must not
        // keep a pointer to them.
        nav_.route = nullptr;
        EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u) << c.what;
        CloseNamedUpdateTable();
        FreeMapDatabase();
    }
    // Without an update table there is no stored route.
    Open();
    PlannedRoute route{};
    RouteSection section{};
    route.sectionList.sections = &section;
    nav_.route = &route;
    EXPECT_EQ(LoadStoredRoute(&nav_), MAPDB_DATA_ABSENT);
    nav_.route = nullptr;
}

TEST_F(UnitPackageTest, TableUnitsAreCachedUntilTheirKindIsStored) {
    WriteCard();
    ASSERT_TRUE(WriteKitUnitTable(Host("UPDATE"), {{0, 3, {4, 0, 0, 0, 0}, Pattern(90, 5)}}));
    MapInstance* m = Open(kTableMemory);
    CellUnitView v;
    EXPECT_EQ(LoadTableUnit(4, &v), MAPDB_DATA_ABSENT); // no update table yet
    ASSERT_EQ(OpenNamedUpdateTable(Virtual("UPDATE").c_str()), 0);
    ASSERT_EQ(LoadTableUnit(4, &v), 0);
    EXPECT_EQ(Bytes(v.data, v.data + v.size), Pattern(90, 5));
    // Table units share the cache with cell units; they are entered under cell 0 and a kind
    // derived from the table kind.
    CellUnitEntry* e = FindUnitEntry(m, 0, TableUnitKind(4, 0));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->UnitFlag & 0xF, UNIT_GENERATED);
    EXPECT_NE(e->UnitFlag & 32, 0u);
    EXPECT_EQ(EvictTableUnit(4), MAPDB_LOCK_CALLBACK_FAILED); // still held
    ReleaseCellUnit(&v);
    EXPECT_EQ(LoadTableUnit(8, &v), MAPDB_DATA_ABSENT);
    // Storing the kind again makes the next load read the new value.
    Bytes next = Pattern(60, 6);
    // The cached 90 bytes are no longer held at this point. The store must drop them from the
    // cache, or the load below would return them instead of the new 60.
    ASSERT_EQ(StoreUnitPackage(next.data(), 60, 60, 60, 0, 4, 0,
                               static_cast<TableHandle*>(m->updateTable)),
              0);
    ASSERT_EQ(LoadTableUnit(4, &v), 0);
    EXPECT_EQ(Bytes(v.data, v.data + v.size), next);
    ReleaseCellUnit(&v);
    EXPECT_EQ(CountUnitReferences(m), 0u);
}

TEST(CheckedBlocks, SumsAndRecordParts) {
    EXPECT_EQ(ByteSum(nullptr, 5), 0u);
    uint8_t bytes[3] = {200, 100, 255};
    // The sum is wider than a byte: 200 + 100 + 255 stays 555 and does not wrap.
    EXPECT_EQ(ByteSum(bytes, 3), 555u);
    EXPECT_EQ(ByteSum(bytes, 0), 0u);
    EXPECT_EQ(ByteSum(bytes, -1), 0u);

    Bytes block = Pattern(100, 3);
    // In this layout the sum stands at offset 0 and covers the 68 bytes behind the 32-byte header.
    PutLe32(block.data(), ByteSum(block.data() + 32, 68));
    Bytes headerOnly(32, 0);
    Bytes wrong = block;
    wrong[99] ^= 1;
    struct Case {
        const char* what;
        Bytes data;
        int32_t code;
    } cases[] = {{"sum holds", block, 0},
                 {"header only checks against 0", headerOnly, 0},
                 {"altered byte", wrong, -1},
                 {"shorter than a header", Bytes(20, 0), -1}};
    for (const Case& c : cases) {
        uint8_t dest[32] = {};
        EXPECT_EQ(CopyCheckedHeader(0, c.data.data(), int32_t(c.data.size()), dest), c.code)
            << c.what;
        if (c.code == 0) {
            EXPECT_EQ(std::memcmp(dest, c.data.data(), 32), 0);
        }
    }
    EXPECT_EQ(CopyCheckedHeader(0, nullptr, 40, nullptr), -1);

    Bytes b36 = Pattern(80, 9);
    // The 36-byte header keeps its sum at offset 16, over the 44 bytes behind it. Its copy
    // function answers 1 for a match and 0 for a refusal, unlike CopyCheckedHeader with 0 and -1.
    PutLe32(b36.data() + 16, ByteSum(b36.data() + 36, 44));
    uint8_t dest[36] = {};
    EXPECT_EQ(CopyCheckedHeader36(b36.data(), 80, dest), 1);
    EXPECT_EQ(std::memcmp(dest, b36.data(), 36), 0);
    b36[40] ^= 4;
    EXPECT_EQ(CopyCheckedHeader36(b36.data(), 80, dest), 0);
    EXPECT_EQ(CopyCheckedHeader36(b36.data(), 30, dest), 0);

    // Record parts: two 44-byte records, points at 200 + 8 x, text at 300 + t.
    Bytes r(400, 0);
    PutLe32(r.data() + 16, 200);
    PutLe32(r.data() + 24, 300);
    // Record 1 starts at 32 + 44 = 76. Its point index 3 leads to 200 + 8 * 3 = 224 and its text
    // offset 10 to 300 + 10 = 310.
    PutLe32(r.data() + 32 + 44 + 24, 3);
    PutLe16(r.data() + 32 + 44 + 28, 10);
    const uint8_t *record, *tail, *points, *text;
    ASSERT_EQ(GetUnitRecordParts(r.data(), 400, 1, &record, &tail, &points, &text), 0);
    EXPECT_EQ(record, r.data() + 76);
    EXPECT_EQ(tail, r.data() + 108);
    EXPECT_EQ(points, r.data() + 224);
    EXPECT_EQ(text, r.data() + 310);
    struct Outside {
        const char* what;
        uint32_t length;
        int32_t index;
        uint32_t pointsAt;
        int16_t textAt;
    } outside[] = {
        {"record past the end", 400, 8, 200, 0}, {"negative index", 400, -1, 200, 0},
        {"points past the end", 400, 1, 390, 0}, {"text before the block", 400, 1, 200, -400},
        {"text past the end", 400, 1, 200, 200}, {"block too short", 100, 1, 20, 0},
    };
    // Each case breaks one bound: record 8 would end at 32 + 9 * 44 = 428, points at 390 + 24 =
    // 414, and text at 300 - 400 or 300 + 200; in a block of 100 bytes record 1 would end at 120.
    for (const Outside& o : outside) {
        Bytes d = r;
        PutLe32(d.data() + 16, o.pointsAt);
        PutLe16(d.data() + 32 + 44 + 28, uint16_t(o.textAt));
        // Cleared in each round to show that a refusal leaves the output untouched. The other
        // three outputs are passed as null.
        record = nullptr;
        EXPECT_EQ(
            GetUnitRecordParts(d.data(), o.length, o.index, &record, nullptr, nullptr, nullptr), -1)
            << o.what;
        EXPECT_EQ(record, nullptr) << o.what;
    }
}

} // namespace test_unit_packages
