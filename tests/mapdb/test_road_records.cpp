// The road records' readers against units whose index or cursor points at the unit's edge.
#include "mapdb/road_records.h"
#include "mapdb/road_topology.h"
#include "mapdb/unit_cache.h"
#include "platform/le_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace test_road_records {

TEST(ShapeItem, OnlyARecordWhollyInsideTheUnitIsRead) {
    std::vector<uint8_t> unit(64, 0);
    unit[40] = 7; // link 7 in the record at 40
    RoadUnits u{};
    u.shape = unit.data();
    u.shapeSize = uint32_t(unit.size());
    const struct {
        const char* what;
        const uint8_t* record;
        bool read;
    } cases[] = {
        {"first record", unit.data(), true},
        {"last whole record", unit.data() + 40, true},
        {"record cut by the unit's end", unit.data() + 41, false},
        {"record past the end", unit.data() + 64, false},
    };
    for (const auto& c : cases) {
        LinkShapeInfo s{};
        EXPECT_EQ(ReadShapeItem(u, c.record, &s), c.read) << c.what;
        if (c.read && c.record == unit.data() + 40) {
            EXPECT_EQ(s.link, 7);
        }
    }
}

// The cursor's record readers: a record cut by the unit's end gives no code and no attributes
// (the fuzz target's finding: the attributes' offset was read past the unit).
TEST(ShapeItem, TheCursorsReadersTakeOnlyAWholeRecord) {
    // A shape unit of 128 bytes: the text pool at 100 holds "A" and its end.
    std::vector<uint8_t> unit(128, 0);
    PutLe32(unit.data() + 36, 100);
    PutLe16(unit.data() + 100, u'A');
    CellUnitView view{};
    view.layer = 6;
    view.heldCount = 1;
    view.heldKinds[0] = 2;
    view.unitData[0] = unit.data();
    view.unitSizes[0] = uint32_t(unit.size());
    view.cursor.itemKind = ITEM_KIND_LINK_SHAPE;
    // The whole record at 76 names the text by its attributes' offset (+22).
    PutLe16(unit.data() + 76 + 22, 0);
    view.cursor.item = unit.data() + 76;
    const char16_t* text = GetCurrentRecordAttributes(&view);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], u'A');
    for (const uint32_t at : {105u, 120u, 127u}) {
        view.cursor.item = unit.data() + at;
        EXPECT_EQ(GetCurrentRecordAttributes(&view), nullptr) << at;
        EXPECT_EQ(GetCurrentRecordCode(&view), -1) << at;
    }
}

// A pool text is read only when a UTF-16 terminator (two zero bytes at an even offset) follows
// it inside the unit: zero bytes that straddle two characters end nothing.
TEST(PoolText, OnlyATextEndedInsideTheUnitIsRead) {
    const struct {
        const char* what;
        std::vector<uint8_t> pool; // the unit's bytes from the text pool on
        int32_t offset;
        bool read;
    } cases[] = {
        {"terminated", {'A', 0, 'B', 0, 0, 0, 'C', 0}, 0, true},
        {"the terminator is the unit's last two bytes", {'A', 0, 'B', 0, 0, 0}, 2, true},
        {"an empty text", {0, 0, 'A', 0}, 0, true},
        {"zeros across two characters only", {'A', 0, 0, 'B', 'C', 0}, 0, false},
        {"zeros across characters, then a terminator", {'A', 0, 0, 'B', 0, 0}, 0, true},
        {"the unit ends inside the terminator", {'A', 0, 'B', 0, 0}, 0, false},
        {"no zero at all", {'A', 'B', 'C', 'D'}, 0, false},
        {"an odd offset", {'A', 0, 0, 0, 0, 0}, 1, false},
        {"the offset at the unit's end", {'A', 0, 0, 0}, 4, false},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> unit{0xEE, 0xEE}; // the pool starts at 2
        unit.insert(unit.end(), c.pool.begin(), c.pool.end());
        RoadUnits u{};
        u.shape = unit.data();
        u.shapeSize = uint32_t(unit.size());
        u.textPool = 2;
        const char16_t* text = PoolText(u, c.offset);
        EXPECT_EQ(text != nullptr, c.read) << c.what;
        if (text != nullptr) {
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(text), unit.data() + 2 + c.offset) << c.what;
        }
    }
}

} // namespace test_road_records
