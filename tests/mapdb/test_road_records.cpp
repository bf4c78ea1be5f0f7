// The road records' readers against units whose index or cursor points at the unit's edge.
#include "mapdb/road_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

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

} // namespace
