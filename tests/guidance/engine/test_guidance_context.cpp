// The guidance context: its settings with their defaults and odd values, the set-up and its
// memory, the link-kind reader.
#include "tests/guidance/engine/guidance_net_fixture.h"

#include "guidance/guidance_context.h"
#include "guidance/maneuvers.h"

#include <gtest/gtest.h>

namespace test_guidance_context {

// Checks the guidance context through its public calls: set-up, settings, release and the
// link-kind reader. Most cases draw the "crossroads" network and start guidance on it, then write
// settings by numeric id and read them back, since the stored value may differ from the one
// passed. The null and missing-pool cases skip that preparation because they expect the calls to
// fail. Within a case the order counts, as the settings written stay in the same context for the
// checks that follow.
class GuidanceContextTest : public GuidanceNetTest {};

TEST_F(GuidanceContextTest, DefaultsAfterInit) {
    Build("crossroads");
    GuidanceContext* g = StartGuidance();
    const struct {
        int32_t id;
        uint32_t value;
    } defaults[] = {{0, 100}, {1, 2},   {2, 75},  {3, 0},   {4, 3000}, {5, 0},   {100, 1},
                    {101, 1}, {102, 0}, {103, 1}, {104, 1}, {105, 1},  {106, 1}, {200, 0},
                    {201, 0}, {202, 0}, {203, 0}, {400, 1}, {300, 0},  {301, 0}, {302, 0}};
    for (const auto& d : defaults) {
        // 99 is none of the expected defaults, so a getter that returns 0 without writing its
        // output is caught.
        uint32_t v = 99;
        EXPECT_EQ(GetGuidanceSetting(&nav_, d.id, &v), 0) << d.id;
        EXPECT_EQ(v, d.value) << d.id;
    }
    // The record is the context's own settings member, not a copy.
    EXPECT_EQ(GetGuidanceSettingsRecord(&nav_), &g->settings);
    // The reset left every slot empty and no last position.
    for (const UpcomingManeuver& m : g->slots) {
        EXPECT_EQ(m.info.type, MANEUVER_EMPTY);
        EXPECT_EQ(m.info.turnClass, 7u);
    }
    EXPECT_EQ(g->lastDirection, -1);
    EXPECT_EQ(g->objectDistance, 0x0FFFFFFF);
    ASSERT_NE(g->sectionLength, nullptr);
    // The times start right behind the lengths, GUIDANCE_SECTIONS elements on.
    EXPECT_EQ(g->sectionTime, g->sectionLength + GUIDANCE_SECTIONS);
    ASSERT_NE(g->ring.progress, nullptr);
    EXPECT_EQ(g->ring.count, 0);
    EXPECT_EQ(FreeGuidanceContext(&nav_), 0);
    // The context itself must outlive the call, as it is still read here; only its array pointer
    // is cleared.
    EXPECT_EQ(g->sectionLength, nullptr);
}

TEST_F(GuidanceContextTest, SettingValues) {
    Build("crossroads");
    StartGuidance();
    // The rows run in order on one context: the ignored values for id 4 leave 3000 only because
    // they come before 1200 is stored. The byte row keeps 300 - 256 = 44, and for id 5 the odd 3
    // gives 1 while the even 2 gives 0.
    const struct {
        int32_t id, value, result;
        uint32_t stored;
    } cases[] = {
        {4, 65535, 0, 3000}, // out of range: ignored without an error
        {4, -1, 0, 3000},    {4, 1200, 0, 1200}, {0, 200, 0, 72}, // 200 & 127
        {1, 300, 0, 44},                                          // a byte
        {100, 2, 0, 0},                                           // only 1 sets a flag
        {100, 1, 0, 1},      {200, 2, 0, 1}, // any non-zero sets the class switches
        {200, 0, 0, 0},      {5, 3, 0, 1},       {5, 2, 0, 0},    {3, 1, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetGuidanceSetting(&nav_, c.id, c.value), c.result) << c.id;
        uint32_t v = 99;
        ASSERT_EQ(GetGuidanceSetting(&nav_, c.id, &v), 0);
        EXPECT_EQ(v, c.stored) << c.id << " = " << c.value;
    }
    // Flag 0 shares its word with the flags: setting it keeps them.
    uint32_t v = 0;
    SetGuidanceSetting(&nav_, 0, 5);
    // The table left setting 100 at 1, so a write of setting 0 that overwrote the whole word would
    // show here.
    GetGuidanceSetting(&nav_, 100, &v);
    EXPECT_EQ(v, 1u);
    // Ids next to the ends of the valid groups, and a negative one.
    for (int32_t id : {6, 99, 107, 204, 303, 401, -1}) {
        EXPECT_EQ(SetGuidanceSetting(&nav_, id, 1), -1) << id;
        EXPECT_EQ(GetGuidanceSetting(&nav_, id, &v), -1) << id;
    }
    // The cast picks the 32-bit overload; a bare nullptr would fit the 64-bit one equally well.
    EXPECT_EQ(GetGuidanceSetting(&nav_, 4, static_cast<uint32_t*>(nullptr)), -1);
    RoadLabelFn label = [](int32_t, int32_t, char16_t*, int32_t) { return 0; };
    EXPECT_EQ(SetGuidanceSetting(&nav_, 302, label), 0);
    EXPECT_EQ(SetGuidanceSetting(&nav_, 301, label), -1); // the wrong callback for the id
    uint64_t word = 0;
    ASSERT_EQ(GetGuidanceSetting(&nav_, 302, &word), 0);
    EXPECT_EQ(word, reinterpret_cast<uintptr_t>(label));
}

TEST_F(GuidanceContextTest, NullContexts) {
    EXPECT_EQ(InitGuidanceContext(nullptr), -1);
    EXPECT_EQ(FreeGuidanceContext(nullptr), -1);
    EXPECT_EQ(GetGuidanceSettingsRecord(nullptr), nullptr);
    EXPECT_EQ(SetGuidanceSetting(nullptr, 4, 100), -1);
    uint32_t v;
    EXPECT_EQ(GetGuidanceSetting(nullptr, 4, &v), -1);
    EXPECT_EQ(ResetUpcomingManeuvers(nullptr), -1);
}

TEST_F(GuidanceContextTest, NoMapPoolFailsTheSetUp) {
    // Without the per-section arrays nothing could be guided: the set-up fails instead of
    // leaving null arrays behind.
    std::vector<uint8_t> memory(GuidanceContextSize(), 0);
    // Apart from the zeroed guidance memory, which the vector owns, every member of this context
    // stays empty.
    NavContext nav{};
    nav.guidance = reinterpret_cast<GuidanceContext*>(memory.data());
    EXPECT_EQ(InitGuidanceContext(&nav), -1);
}

TEST_F(GuidanceContextTest, RoadLinkKind) {
    Build("crossroads");
    const LinkAt ae = Between('A', 'E');
    RoadLinkInfo info;
    ASSERT_EQ(GetRoadLinkInfo(ae.cell, ae.link, &info), 0);
    uint32_t kind = 99, low = 99;
    EXPECT_EQ(GetRoadLinkKind(ae.cell, ae.link, 1, &kind), 0);
    EXPECT_EQ(kind, LinkKind(info));
    EXPECT_EQ(GetRoadLinkKind(ae.cell, ae.link, 0, &low), 0);
    EXPECT_EQ(low, LinkAttrLow(info));
    // An unknown selector still returns 0 but writes nothing, so a caller can't rely on the result
    // code alone.
    uint32_t untouched = 7;
    EXPECT_EQ(GetRoadLinkKind(ae.cell, ae.link, 2, &untouched), 0);
    EXPECT_EQ(untouched, 7u);
    EXPECT_EQ(GetRoadLinkKind(ae.cell, 0, 1, &kind), -1);
    EXPECT_EQ(GetRoadLinkKind(ae.cell, ae.link, 1, nullptr), -1);
}

} // namespace test_guidance_context
