// The export block of planned routes on the drawn ladders: its size and sum (checked by the kit's
// own validator), read back into links and rebuilt with the tail replacement into the block's
// records; damaged blocks and short outputs are refused before anything is read.
#include "route_net_fixture.h"

#include "platform/le_bytes.h"
#include "routeplan/route_export.h"
#include "routeplan/saved_route.h"
#include "mapdb/road_topology.h"
#include "mapdb/unit_cache.h"
#include "mapdb/unit_packages.h"
#include "mapdb/cell_grid.h"
#include "mapdb/table_store.h"
#include "port/win_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace test_route_export {

class RouteExport : public RouteNetTest {
public:
    void PlanTop(const std::vector<char>& via) {
        NetRoute r;
        r.from = NetPoint{'A', 0, 0};
        r.to = NetPoint{'D', 0, 0};
        for (char v : via)
            r.via.push_back(NetPoint{v, 0, 0});
        ASSERT_EQ(Plan(r), 0);
    }

    // The block of the stored route in block_ (4-aligned words).
    int32_t Export(uint32_t* bytes) {
        block_.assign((RoutePlan_ExportSize(&nav_) + EXPORT_HEADER_BYTES) / 4 + 1, 0);
        return RoutePlan_BuildExportBlock(&nav_, nav_.route->list, Bytes(),
                                          uint32_t(block_.size() * 4), bytes);
    }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(block_.data()); }

    // The kit's validator on the first n bytes of the block.
    std::string Validate(uint32_t n) {
        const std::string path = Host("route.export");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes()), n);
        const std::string command =
            OracleCommand("tools/routekit/exportcheck.py") + " '" + path + "'";
        std::string out;
        FILE* p = popen(command.c_str(), "r");
        char line[256];
        while (p != nullptr && std::fgets(line, sizeof line, p) != nullptr)
            out += line;
        if (p != nullptr) pclose(p);
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    // The block's records, section by section.
    std::vector<std::vector<RouteLinkRecord>> BlockRecords(uint32_t bytes) {
        std::vector<std::vector<RouteLinkRecord>> legs;
        const uint8_t* b = Bytes();
        uint32_t at = 52;
        for (uint32_t s = 0; s < GetLe32(b + 36); ++s) {
            const uint32_t q = GetLe32(b + at + 64) >> 18;
            at += 72;
            std::vector<RouteLinkRecord> leg(q);
            std::memcpy(leg.data(), b + at, q * sizeof(RouteLinkRecord));
            at += q * 24;
            legs.push_back(leg);
        }
        EXPECT_EQ(at, bytes);
        return legs;
    }

    std::vector<uint32_t> block_;
};

// A one-leg route over three base links (E up to A, then along the top to C): 36 + 16 + 72 + 3 x 24
// bytes, summed after the header.
TEST_F(RouteExport, OneLegOfThreeRecords) {
    Build("ladder");
    NetRoute r;
    r.from = NetPoint{'E', 0, 0};
    r.to = NetPoint{'C', 0, 0};
    ASSERT_EQ(Plan(r), 0);
    ASSERT_EQ(RouteLetters(), "EABC");
    ASSERT_EQ(RouteSectionLinkCount(nav_.route->list->sections[0]), 3u);
    uint32_t bytes = 0;
    ASSERT_EQ(Export(&bytes), 0);
    EXPECT_EQ(bytes, 196u);
    uint32_t sum = 0;
    for (uint32_t i = 36; i < 196; ++i)
        sum += Bytes()[i];
    EXPECT_EQ(GetLe32(Bytes() + 16), sum);
    EXPECT_EQ(GetLe32(Bytes() + 12), 196u);
    EXPECT_EQ(Validate(bytes), "ok 1 3");
    EXPECT_EQ(RoutePlan_CheckExportHeader(Bytes(), bytes, nullptr), 1);
    Bytes()[40] ^= 1;
    EXPECT_EQ(RoutePlan_CheckExportHeader(Bytes(), bytes, nullptr), 0);
    std::vector<ExportLinkItem> items(8);
    uint32_t count = 0;
    EXPECT_EQ(RoutePlan_ReadExportBlock(&nav_, Bytes(), bytes, 1,
                                        reinterpret_cast<uint8_t*>(items.data()), 64, &count),
              ROUTE_NO_REQUEST);
    EXPECT_EQ(count, 0u);
}

// Planned routes (upper-level records on the wide ladder) leave at base level, read back as
// links, and the tail replacement rebuilds each leg from them into the block's records.
TEST_F(RouteExport, BlocksReadBackAndRebuildTheirLegs) {
    struct Case {
        const char* net;
        std::vector<char> via;
    };
    const Case cases[] = {{"ladder", {}}, {"ladder", {'B', 'C'}}, {"ladder_wide", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.net) + " via " + std::string(c.via.begin(), c.via.end()));
        TearDown();
        SetUp();
        Build(c.net);
        PlanTop(c.via);
        uint32_t bytes = 0;
        ASSERT_EQ(Export(&bytes), 0);
        const auto legs = BlockRecords(bytes);
        ASSERT_EQ(legs.size(), c.via.size() + 1);
        size_t all = 0;
        for (const auto& leg : legs)
            all += leg.size();
        EXPECT_EQ(Validate(bytes), "ok " + std::to_string(legs.size()) + " " + std::to_string(all));

        std::vector<ExportLinkItem> items(all);
        uint32_t count = 0;
        ASSERT_EQ(RoutePlan_ReadExportBlock(&nav_, Bytes(), bytes, 1,
                                            reinterpret_cast<uint8_t*>(items.data()),
                                            uint32_t(all * 8), &count),
                  0);
        ASSERT_EQ(count, all);
        // One item short: refused.
        uint32_t shortCount = 0;
        EXPECT_EQ(RoutePlan_ReadExportBlock(&nav_, Bytes(), bytes, 1,
                                            reinterpret_cast<uint8_t*>(items.data()),
                                            uint32_t(all * 8 - 8), &shortCount),
                  ROUTE_TABLE_FULL);

        // Mode 2: runs of one cell; their links in order are mode 1's.
        std::vector<uint32_t> groups(all * 3 + 4);
        uint32_t cells = 0;
        ASSERT_EQ(RoutePlan_ReadExportBlock(&nav_, Bytes(), bytes, 2,
                                            reinterpret_cast<uint8_t*>(groups.data()),
                                            uint32_t(groups.size() * 4), &cells),
                  0);
        const uint8_t* g = reinterpret_cast<const uint8_t*>(groups.data());
        size_t item = 0;
        for (uint32_t k = 0; k < cells; ++k) {
            const uint32_t cell = GetLe32(g), n = GetLe32(g + 4);
            g += 8;
            for (uint32_t i = 0; i < n; ++i, g += 4, ++item) {
                ASSERT_LT(item, all);
                EXPECT_EQ(items[item].cell, cell);
                EXPECT_EQ(items[item].link, GetLe16(g));
                EXPECT_EQ(items[item].direction, GetLe16(g + 2));
            }
        }
        EXPECT_EQ(item, all);

        // Rebuilt leg by leg from the links, the store holds the block's records.
        std::vector<RouteSection> sections(nav_.route->list->sections,
                                           nav_.route->list->sections + legs.size());
        size_t at = 0;
        for (size_t s = 0; s < legs.size(); ++s) {
            const int32_t points[4] = {sections[s].startX, sections[s].startY, sections[s].endX,
                                       sections[s].endY};
            std::vector<RouteTailLink> links;
            for (size_t k = 0; k < legs[s].size(); ++k, ++at)
                links.push_back(
                    RouteTailLink{items[at].link, items[at].direction, 0, items[at].cell});
            ASSERT_EQ(RoutePlan_ReplaceRouteTail(&nav_, s == 0 ? -1 : int32_t(s), points,
                                                 links.data(), int32_t(links.size())),
                      0);
        }
        for (size_t s = 0; s < legs.size(); ++s) {
            const RouteSectionList& list = *nav_.route->list;
            ASSERT_EQ(RouteSectionLinkCount(list.sections[s]), legs[s].size());
            for (size_t k = 0; k < legs[s].size(); ++k)
                EXPECT_EQ(std::memcmp(RouteSectionLink(list, list.sections[s], uint32_t(k)),
                                      &legs[s][k], sizeof(RouteLinkRecord)),
                          0)
                    << "leg " << s << " record " << k;
        }
    }
}

// Damaged blocks: each is refused with the code of its fault, counts checked even when the sum
// was made to match them.
TEST_F(RouteExport, DamagedBlocksAreRefused) {
    Build("ladder");
    PlanTop({'B'});
    uint32_t bytes = 0;
    ASSERT_EQ(Export(&bytes), 0);
    const std::vector<uint32_t> good = block_;
    auto resum = [&](uint8_t* b) {
        PutLe32(b + 16, RoutePlan_ExportChecksum(b + 36, GetLe32(b + 12) - 36));
    };
    struct Case {
        const char* what;
        std::function<void(uint8_t*)> spoil;
        uint32_t size;
        int32_t mode;
        int32_t expect;
    };
    const Case cases[] = {
        {"intact", [](uint8_t*) {}, bytes, 1, 0},
        {"a record byte", [](uint8_t* b) { b[140] ^= 0x10; }, bytes, 1, ROUTE_NO_REQUEST},
        {"size word beyond the block", [](uint8_t* b) { PutLe32(b + 12, 100000); }, bytes, 1,
         ROUTE_NO_REQUEST},
        {"cut short", [](uint8_t*) {}, bytes - 4, 1, ROUTE_NO_REQUEST},
        {"magic", [&](uint8_t* b) { b[0] = 'Q'; }, bytes, 1, ROUTE_NO_REQUEST},
        {"section count beyond the block",
         [&](uint8_t* b) {
             PutLe32(b + 36, 1000);
             resum(b);
         },
         bytes, 1, ROUTE_NO_REQUEST},
        {"record count beyond the block",
         [&](uint8_t* b) {
             PutLe32(b + 52 + 64, GetLe32(b + 52 + 64) | 0x3FFFu << 18);
             resum(b);
         },
         bytes, 1, ROUTE_NO_REQUEST},
        {"mode 3", [](uint8_t*) {}, bytes, 3, ROUTE_NO_REQUEST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        block_ = good;
        c.spoil(Bytes());
        std::vector<ExportLinkItem> items(64);
        uint32_t count = 99;
        EXPECT_EQ(RoutePlan_ReadExportBlock(&nav_, Bytes(), c.size, c.mode,
                                            reinterpret_cast<uint8_t*>(items.data()), 64 * 8,
                                            &count),
                  c.expect);
        if (c.expect != 0) {
            EXPECT_EQ(count, 0u);
        }
    }
    // A block off its 4-byte boundary is refused too.
    std::vector<uint32_t> shifted(good.size() + 1);
    std::memcpy(reinterpret_cast<uint8_t*>(shifted.data()) + 2, good.data(), bytes);
    std::vector<ExportLinkItem> items(64);
    uint32_t count = 0;
    EXPECT_EQ(RoutePlan_ReadExportBlock(&nav_, reinterpret_cast<uint8_t*>(shifted.data()) + 2,
                                        bytes, 1, reinterpret_cast<uint8_t*>(items.data()), 512,
                                        &count),
              ROUTE_NO_REQUEST);
}

TEST_F(RouteExport, SmallOutputsAndEmptyLegs) {
    Build("ladder");
    PlanTop({});
    block_.assign(64, 0);
    uint32_t bytes = 1;
    EXPECT_EQ(RoutePlan_BuildExportBlock(&nav_, nav_.route->list, Bytes(), 52, &bytes),
              ROUTE_TABLE_FULL);
    // Room for the section but not its three records.
    EXPECT_EQ(RoutePlan_BuildExportBlock(&nav_, nav_.route->list, Bytes(), 52 + 72 + 48, &bytes),
              ROUTE_TABLE_FULL);
    EXPECT_EQ(bytes, 0u);
    // A leg without records: no block.
    RouteSectionList empty = *nav_.route->list;
    std::vector<RouteSection> sections(1);
    empty.sections = sections.data();
    empty.count = 1;
    block_.assign(256, 0);
    EXPECT_EQ(RoutePlan_BuildExportBlock(&nav_, &empty, Bytes(), 1024, &bytes), 0);
    EXPECT_EQ(bytes, 0u);
}

// Both parts in one buffer: the copy (its header, then sections and records) comes back into the
// store through the copy reader, the block behind it at a 4-byte boundary reads back.
TEST_F(RouteExport, CopyAndBlockInOneBuffer) {
    Build("ladder");
    PlanTop({'C'});
    std::vector<RouteSection> sections(nav_.route->list->sections, nav_.route->list->sections + 2);
    std::vector<RouteLinkRecord> links(nav_.route->links,
                                       nav_.route->links + nav_.route->linkCount);
    std::vector<uint32_t> out(4096);
    uint8_t* o = reinterpret_cast<uint8_t*>(out.data());
    uint32_t bytes = 0;
    EXPECT_EQ(RoutePlan_ExportRoute(&nav_, 3, 3, o, 16384, &bytes), -1);
    EXPECT_EQ(RoutePlan_ExportRoute(&nav_, 8, 1, o, 16384, &bytes), -1);
    EXPECT_EQ(RoutePlan_ExportRoute(&nav_, 3, 1, o, 100, &bytes), ROUTE_NO_MEMORY);
    ASSERT_EQ(RoutePlan_ExportRoute(&nav_, 3, 1, o, 16384, &bytes), 0);
    const uint32_t copy = RoutePlan_CopyRouteSize(&nav_);
    const uint32_t blockAt = (copy + 3) & ~3u;
    EXPECT_EQ(RoutePlan_CheckExportHeader(o + blockAt, bytes - blockAt, nullptr), 1);
    EXPECT_EQ(bytes, blockAt + GetLe32(o + blockAt + 12));

    RoutePlan_ClearRoute(&nav_);
    RouteCopyHeader header{{GetLe32(o), GetLe32(o + 4), GetLe32(o + 8)}, 0};
    ASSERT_EQ(RoutePlan_CopyRouteIn(&nav_, &header, o + 16, copy - 16), 0);
    ASSERT_EQ(nav_.route->linkCount, int16_t(links.size()));
    EXPECT_EQ(std::memcmp(nav_.route->list->sections, sections.data(), 2 * sizeof(RouteSection)),
              0);
    EXPECT_EQ(std::memcmp(nav_.route->links, links.data(), links.size() * sizeof(RouteLinkRecord)),
              0);
}

// The parts about the block's links: the link shapes (read back by the map database's own
// reader of such parts and compared with the map's shapes and names), the cells along them and
// those cells' stored units, one after another behind the block.
TEST_F(RouteExport, ShapesCellsAndCellDataOfTheBlocksLinks) {
    Build("ladder");
    PlanTop({'C'});
    std::vector<uint32_t> out(1 << 20);
    uint8_t* o = reinterpret_cast<uint8_t*>(out.data());
    const uint32_t size = uint32_t(out.size() * 4);
    uint32_t bytes = 0;
    ASSERT_EQ(RoutePlan_ExportRoute(&nav_, 2 | 4 | 32 | 16, 1, o, size, &bytes), 0);
    const uint32_t blockBytes = GetLe32(o + 12);
    ASSERT_EQ(RoutePlan_CheckExportHeader(o, blockBytes, nullptr), 1);
    std::vector<uint8_t> items(4096);
    uint32_t count = 0;
    ASSERT_EQ(RoutePlan_ReadExportBlock(&nav_, o, blockBytes, 1, items.data(), 4096, &count), 0);
    ASSERT_GT(count, 2u);
    const auto* links = reinterpret_cast<const ExportLinkItem*>(items.data());

    // The shapes: a whole, summed part whose every record the map's reader finds.
    uint32_t at = (blockBytes + 3) & ~3u;
    const uint8_t* shapes = o + at;
    const uint32_t shapeBytes = GetLe32(shapes + 4);
    ASSERT_EQ(CopyCheckedHeader(0, shapes, int32_t(shapeBytes), nullptr), 0);
    EXPECT_EQ(GetLe32(shapes + 12), 44 * count);
    EXPECT_EQ(shapeBytes, 32 + GetLe32(shapes + 12) + GetLe32(shapes + 20) + GetLe32(shapes + 28));
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const uint8_t *record = nullptr, *points = nullptr, *text = nullptr;
        ASSERT_EQ(
            GetUnitRecordParts(shapes, shapeBytes, int32_t(i), &record, nullptr, &points, &text),
            0);
        EXPECT_EQ(GetLe16(record), links[i].link);
        GeoPoint shape[64];
        int32_t n = 64;
        ASSERT_GT(GetLinkShapePoints(int32_t(links[i].cell), links[i].link, &n, shape), 0);
        ASSERT_EQ(GetLe16(record + 2), uint32_t(n));
        for (int32_t k = 0; k < n; ++k) {
            EXPECT_EQ(int32_t(GetLe32(points + 8 * k)), shape[k].x);
            EXPECT_EQ(int32_t(GetLe32(points + 8 * k + 4)), shape[k].y);
        }
        // The ends in the record are the shape's ends.
        EXPECT_EQ(int32_t(GetLe32(record + 4)), shape[0].x);
        EXPECT_EQ(int32_t(GetLe32(record + 16)), shape[n - 1].y);
        char16_t name[32] = {};
        GetLinkName(int32_t(links[i].cell), links[i].link, name, sizeof name);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), std::u16string(name));
    }
    at += (shapeBytes + 3) & ~3u;

    // The cells: each link's own cell among them, each once.
    const uint32_t cells = GetLe32(o + at);
    ASSERT_GE(cells, 1u);
    std::vector<uint32_t> ids;
    for (uint32_t k = 0; k < cells; ++k)
        ids.push_back(GetLe32(o + at + 4 + 4 * k));
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_NE(std::find(ids.begin(), ids.end(), links[i].cell), ids.end());
    std::vector<uint32_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    at += 4 + 4 * cells;

    // Their data: per cell the head and the route network's unit as the map holds it.
    for (uint32_t k = 0; k < cells; ++k) {
        SCOPED_TRACE(ids[k]);
        const uint8_t* head = o + at;
        EXPECT_EQ(GetLe32(head + 48), ids[k]);
        EXPECT_EQ(GetLe32(head + 16), 56u);
        uint32_t end = 56;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(GetLe32(head + 4 * i), GetLe32(head + 32 + 4 * i));
            EXPECT_EQ(GetLe32(head + 16 + 4 * i), end);
            end += GetLe32(head + 4 * i);
        }
        CellUnitView view;
        std::memset(&view, 0, sizeof view);
        ASSERT_EQ(LoadCellUnit(int32_t(ids[k]), 4, &view), 0);
        ASSERT_EQ(GetLe32(head + 8), view.size);
        EXPECT_EQ(std::memcmp(head + GetLe32(head + 24), view.data, view.size), 0);
        ReleaseCellUnit(&view);
        at += (end + 3) & ~3u;
    }
    EXPECT_EQ(bytes, at);

    // Too small for the cell list: 3.
    EXPECT_EQ(RoutePlan_ExportRoute(&nav_, 2 | 32, 1, o, blockBytes + 4, &bytes), ROUTE_NO_MEMORY);
}

// The table form: each part is the record of its flag under the caller's key, byte for byte the
// buffer form's part; each listed cell's layers are its unit-package parts, a level-1 cell's parent
// marked; the table's version record gathers the flags written. The table is read back after it
// was closed and opened again.
TEST_F(RouteExport, TheTableFormKeepsEachPartUnderTheKey) {
    Build("ladder", 40u << 20);
    PlanTop({'C'});
    const uint32_t all = 1 | 2 | 4 | 16 | 32;
    std::vector<uint32_t> out(1 << 20);
    uint8_t* o = reinterpret_cast<uint8_t*>(out.data());
    uint32_t bufferBytes = 0;
    ASSERT_EQ(RoutePlan_ExportRoute(&nav_, all, 1, o, uint32_t(out.size() * 4), &bufferBytes), 0);
    // The buffer form's parts, one after another at 4-byte boundaries.
    const uint32_t copyBytes = RoutePlan_CopyRouteSize(&nav_);
    const uint32_t blockAt = (copyBytes + 3) & ~3u, blockBytes = GetLe32(o + blockAt + 12);
    const uint32_t shapesAt = (blockAt + blockBytes + 3) & ~3u,
                   shapeBytes = GetLe32(o + shapesAt + 4);
    const uint32_t cellsAt = (shapesAt + shapeBytes + 3) & ~3u, cells = GetLe32(o + cellsAt);
    ASSERT_GE(cells, 1u);

    const std::string name = std::string(port::kDefaultProgramFolder) + "\\ROUTEOUT";
    TableHandle* t = nullptr;
    ASSERT_EQ(OpenOrCreateUnitTable(name.c_str(), 1, &t, nullptr), 0);
    uint32_t bytes = 0;
    EXPECT_EQ(RoutePlan_ExportRouteToTable(&nav_, all, t, 0, &bytes), -1) << "key 0 is the table's";
    EXPECT_EQ(RoutePlan_ExportRouteToTable(&nav_, 64, t, 7, &bytes), -1);
    EXPECT_EQ(RoutePlan_ExportRouteToTable(&nav_, all, nullptr, 7, &bytes), -1);
    ASSERT_EQ(RoutePlan_ExportRoute(&nav_, all, 2, reinterpret_cast<uint8_t*>(t), 7, &bytes), 0);
    // A second export under another key, the block alone.
    uint32_t blockOnly = 0;
    ASSERT_EQ(RoutePlan_ExportRouteToTable(&nav_, 2, t, 8, &blockOnly), 0);
    EXPECT_EQ(blockOnly, blockBytes);
    ASSERT_EQ(CloseUnitTable(t), 0);
    t = nullptr;
    ASSERT_EQ(OpenOrCreateUnitTable(name.c_str(), 0, &t, nullptr), 0);

    auto record = [&](uint32_t key, uint32_t part) {
        std::vector<uint8_t> data;
        const int32_t n = PatchHasRecord(t, key, 16, part);
        if (n < 1) return data;
        data.resize(size_t(n));
        int32_t length = 0;
        EXPECT_EQ(ReadPatchRecord(key, 16, part, t, data.data(), n, &length), 0);
        return data;
    };
    auto same = [&](const std::vector<uint8_t>& got, uint32_t at, uint32_t n) {
        return got.size() == n && std::memcmp(got.data(), o + at, n) == 0;
    };
    EXPECT_TRUE(same(record(7, 1), 0, copyBytes));
    EXPECT_TRUE(same(record(7, 2), blockAt, blockBytes));
    EXPECT_TRUE(same(record(8, 2), blockAt, blockBytes));
    EXPECT_TRUE(same(record(7, 4), shapesAt, shapeBytes));
    EXPECT_TRUE(same(record(7, 32), cellsAt, 4 + 4 * cells));
    EXPECT_TRUE(record(8, 1).empty());
    EXPECT_TRUE(record(8, 4).empty());

    // Each cell's layers as the buffer form's blobs (layers 11, 12, 4, 9 as parts 3, 1, 2, 5).
    uint32_t dataBytes = 0;
    uint32_t at = cellsAt + 4 + 4 * cells;
    const uint32_t parts[4] = {3, 1, 2, 5};
    for (uint32_t k = 0; k < cells; ++k) {
        const uint32_t cell = GetLe32(o + cellsAt + 4 + 4 * k);
        SCOPED_TRACE(cell);
        const uint8_t* head = o + at;
        ASSERT_EQ(GetLe32(head + 48), cell);
        uint32_t end = 56;
        for (int i = 0; i < 4; ++i) {
            const uint32_t n = GetLe32(head + 4 * i);
            const std::vector<uint8_t> got = record(cell, parts[i]);
            if (n == 0) {
                EXPECT_TRUE(got.empty()) << i;
            } else {
                EXPECT_TRUE(same(got, at + GetLe32(head + 16 + 4 * i), n)) << i;
            }
            dataBytes += n;
            end += n;
        }
        EXPECT_GT(GetLe32(head + 8), 0u) << "the route network of a cell the route crosses";
        if (CellLevel(int32_t(cell)) == 1) {
            EXPECT_EQ(PatchHasRecord(t, uint32_t(ParentCellOf(int32_t(cell))), 16, 7), 1);
        }
        at += (end + 3) & ~3u;
    }
    EXPECT_EQ(bytes, copyBytes + blockBytes + shapeBytes + 4 + 4 * cells + dataBytes);

    uint8_t version[VERSION_RECORD_BYTES];
    ASSERT_EQ(ReadTableInfoRecord(t, 0, version), 0);
    EXPECT_EQ(std::memcmp(version, "peltrino", 8), 0);
    EXPECT_EQ(GetLe32(version + VERSION_RECORD_KINDS), all);
    ASSERT_EQ(CloseUnitTable(t), 0);

    // Without a route nothing is written.
    RoutePlan_ClearRoute(&nav_);
    ASSERT_EQ(OpenOrCreateUnitTable(name.c_str(), 0, &t, nullptr), 0);
    EXPECT_EQ(RoutePlan_ExportRouteToTable(&nav_, 2, t, 9, &bytes), -1);
    EXPECT_EQ(PatchHasRecord(t, 9, 16, 2), 0);
    ASSERT_EQ(CloseUnitTable(t), 0);
}

} // namespace test_route_export
