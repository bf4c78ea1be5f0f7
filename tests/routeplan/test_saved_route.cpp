// The route's stored forms: the kit's saved routes (tools/routekit/savedroute.py, written apart
// from the planner) load and save again byte for byte, its damaged streams leave no route; exact
// buffers and one byte less; a kept leg; failed file writes; route copies through the four
// buffers of the alternative routes, a damaged copy leaving the store as it was; a leg rebuilt
// from its base links.
#include "road_card_fixture.h"

#include "platform/fileio.h"
#include "port/win_file.h"
#include "routeplan/route_expand.h"
#include "routeplan/saved_route.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace test_saved_route {

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

class SavedRoute : public RoadCardTest {
public:
    void SetUp() override {
        RoadCardTest::SetUp();
        kit_ = Host("kit");
        const std::string run =
            OracleCommand("tools/routekit/savedroute.py") + " '" + kit_ + "' > /dev/null";
        ASSERT_EQ(std::system(run.c_str()), 0);
    }
    std::vector<uint8_t> Kit(const std::string& name) { return ReadAll(kit_ + "/" + name); }
    int32_t Load(std::vector<uint8_t> bytes, uint32_t* used, int32_t keep = -1) {
        return RoutePlan_LoadRoute(&nav_, 0, keep, bytes.data(), uint32_t(bytes.size()), used);
    }
    std::vector<uint8_t> Save(int32_t* rc, uint32_t room = 1u << 20) {
        std::vector<uint8_t> out(room);
        uint32_t n = 0;
        *rc = RoutePlan_SaveRoute(&nav_, 0, out.data(), room, &n);
        out.resize(n);
        return out;
    }
    std::string kit_;
};

// The kit's streams load and save again as the same bytes; an exact buffer takes the save, one
// byte less gives 0x80041102; the loaded store answers the stream's legs and records.
TEST_F(SavedRoute, KitStreamsRoundTrip) {
    BuildNet("crossroads");
    for (const char* name : {"example.route", "three.route"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> stream = Kit(name);
        uint32_t used = 0;
        ASSERT_EQ(Load(stream, &used), 0);
        EXPECT_EQ(used, stream.size());
        EXPECT_EQ(RoutePlan_SavedRouteSize(&nav_), stream.size());
        int32_t rc = 0;
        EXPECT_EQ(Save(&rc, uint32_t(stream.size())), stream);
        EXPECT_EQ(rc, 0);
        Save(&rc, uint32_t(stream.size()) - 1);
        EXPECT_EQ(rc, ROUTE_TABLE_FULL);
        // The legs' records lie packed from the buffer's start in leg order.
        const RouteSectionList& list = *nav_.route->list;
        uint32_t at = 0;
        for (uint32_t s = 0; s < list.count; ++s) {
            EXPECT_EQ(list.sections[s].firstLink, at);
            at += RouteSectionLinkCount(list.sections[s]);
        }
        EXPECT_EQ(uint32_t(nav_.route->linkCount), at);
    }
    const RouteSectionList& list = *nav_.route->list;
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list.criterion, 2u);
    EXPECT_EQ(RouteSectionLinkCount(list.sections[2]), 5u);
    EXPECT_EQ(RouteSectionLink(list, list.sections[2], 4)->link, 124);
}

// Damaged streams give -1 or 0x80041102 and leave no route, whatever the store held before; a
// buffer shorter than the list head gives 0x80041102.
TEST_F(SavedRoute, DamagedStreamsLeaveNoRoute) {
    BuildNet("crossroads");
    struct Case {
        const char* file;
        int32_t expected;
    } cases[] = {{"sections12.route", -1},
                 {"overcount.route", ROUTE_TABLE_FULL},
                 {"zerolength.route", -1},
                 {"short.route", ROUTE_TABLE_FULL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        uint32_t used = 0;
        ASSERT_EQ(Load(Kit("three.route"), &used), 0);
        EXPECT_EQ(Load(Kit(c.file), &used), c.expected);
        EXPECT_EQ(used, 0u);
        EXPECT_EQ(nav_.route->present, 0);
        EXPECT_EQ(nav_.route->list->count, 0u);
        EXPECT_EQ(nav_.route->linkCount, 0);
    }
    std::vector<uint8_t> head = Kit("example.route");
    uint32_t used = 0;
    EXPECT_EQ(RoutePlan_LoadRoute(&nav_, 0, -1, head.data(), 15, &used), ROUTE_TABLE_FULL);
    EXPECT_EQ(RoutePlan_LoadRoute(&nav_, 0, -1, nullptr, 408, &used), -1);
    int32_t rc = 0;
    Save(&rc);
    EXPECT_EQ(rc, -1) << "no route to save";
}

// Keeping leg 0 of a one-leg route: the saved legs after it follow its records.
TEST_F(SavedRoute, LoadKeepingTheFirstLeg) {
    BuildNet("crossroads");
    uint32_t used = 0;
    ASSERT_EQ(Load(Kit("three.route"), &used), 0);
    const StoreImage three = Image(nav_);
    // A route of one leg: the first leg of three.route alone.
    std::vector<uint8_t> one = Kit("three.route");
    ASSERT_EQ(Load(Kit("example.route"), &used), 0);
    const StoreImage example = Image(nav_);
    nav_.route->list->count = 1;
    nav_.route->linkCount = 10;
    EXPECT_EQ(Load(one, &used, 1), -1) << "a kept leg beyond the count";
    ASSERT_EQ(Load(one, &used, 0), 0);
    const StoreImage got = Image(nav_);
    ASSERT_EQ(got.count, 3u);
    EXPECT_EQ(got.sections[0], example.sections[0]);
    EXPECT_EQ(got.records[0], example.records[0]);
    for (int s : {1, 2}) {
        EXPECT_EQ(got.sections[size_t(s)], three.sections[size_t(s)]);
        EXPECT_EQ(got.records[size_t(s)], three.records[size_t(s)]);
    }
    EXPECT_EQ(nav_.route->list->sections[1].firstLink, 10u);
    EXPECT_EQ(nav_.route->linkCount, 16);
}

// The file forms: a stream on the card round-trips from its position; a write that fails (a full
// medium) saves nothing; a file cut short loads nothing.
TEST_F(SavedRoute, FileForms) {
    BuildNet("crossroads");
    uint32_t used = 0;
    ASSERT_EQ(Load(Kit("three.route"), &used), 0);
    const StoreImage saved = Image(nav_);
    const std::string path = std::string(port::kDefaultProgramFolder) + "\\route.bin";
    Stream* out = FileOpen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(WriteBytes("head", 4, out), 4u);
    EXPECT_EQ(RoutePlan_SaveRouteFile(out), Kit("three.route").size());
    FileClose(out);
    EXPECT_EQ(ReadAll(Host("route.bin")).size(), 4 + Kit("three.route").size());

    Stream* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(RoutePlan_SaveRouteFile(full), 0u);
    std::fclose(full);

    RoutePlan_ClearRoute(&nav_);
    Stream* in = FileOpen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    FileSeek(in, 4, 0);
    EXPECT_EQ(RoutePlan_LoadRouteFile(in), Kit("three.route").size());
    FileClose(in);
    EXPECT_EQ(Image(nav_), saved);

    std::vector<uint8_t> cut = Kit("three.route");
    cut.resize(cut.size() - 3);
    std::ofstream(Host("cut.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(cut.data()), std::streamsize(cut.size()));
    in = FileOpen((std::string(port::kDefaultProgramFolder) + "\\cut.bin").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(RoutePlan_LoadRouteFile(in), 0u);
    FileClose(in);
    EXPECT_EQ(nav_.route->present, 0);
}

// Copies: out into each of the four buffers of the alternative routes and back in from another;
// one byte too few gives 3 and leaves the header; the kit's copy goes in, its damaged copies
// leave the store as it was.
TEST_F(SavedRoute, CopiesThroughTheAlternativeRouteBuffers) {
    BuildNet("crossroads");
    uint32_t used = 0;
    ASSERT_EQ(Load(Kit("three.route"), &used), 0);
    const StoreImage three = Image(nav_);
    std::vector<std::vector<uint8_t>> buffers(4, std::vector<uint8_t>(MULTI_ROUTE_BUFFER_SIZE));
    RouteCopyHeader headers[4] = {};
    const uint32_t size = RoutePlan_CopyRouteSize(&nav_) - 16;
    EXPECT_EQ(size, 24u * (3 * 3 + 9));
    RouteCopyHeader untouched{{7, 7, 7}, 7};
    EXPECT_EQ(RoutePlan_CopyRouteOut(&nav_, &untouched, buffers[0].data(), int32_t(size) - 1), 3);
    EXPECT_EQ(untouched.words[0], 7u);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(RoutePlan_CopyRouteOut(&nav_, &headers[i], buffers[size_t(i)].data(),
                                         int32_t(buffers[size_t(i)].size())),
                  0);
    // The kit's copy is three.route's legs: the same bytes as ours.
    const std::vector<uint8_t> kitCopy = Kit("example.copy");
    EXPECT_TRUE(std::equal(kitCopy.begin(), kitCopy.end(), buffers[3].begin()));
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(Load(Kit("example.route"), &used), 0);
        ASSERT_EQ(RoutePlan_CopyRouteIn(&nav_, &headers[i], buffers[size_t(3 - i)].data(),
                                        uint32_t(buffers[size_t(3 - i)].size())),
                  0);
        EXPECT_EQ(Image(nav_), three);
    }
    ASSERT_EQ(Load(Kit("example.route"), &used), 0);
    const StoreImage example = Image(nav_);
    RouteCopyHeader head{};
    const std::vector<uint8_t> h = Kit("example.copyhead");
    std::memcpy(&head, h.data(), sizeof head);
    struct Case {
        const char* what;
        std::vector<uint8_t> copy;
        uint32_t sections;
    } cases[] = {{"a count beyond the store", Kit("overcount.copy"), 3},
                 {"cut one record short", Kit("short.copy"), 3},
                 {"12 sections", kitCopy, 12},
                 {"no section", kitCopy, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RouteCopyHeader bad = head;
        bad.words[0] = c.sections;
        EXPECT_EQ(RoutePlan_CopyRouteIn(&nav_, &bad, c.copy.data(), uint32_t(c.copy.size())), -1);
        EXPECT_EQ(Image(nav_), example);
    }
    ASSERT_EQ(RoutePlan_CopyRouteIn(&nav_, &head, kitCopy.data(), uint32_t(kitCopy.size())), 0);
    EXPECT_EQ(Image(nav_), three);
}

} // namespace test_saved_route
