// The road levels on the sample card (and on the card moved across the 116th meridian, where a
// border of levels 1 to 5 runs through Vaduz): every upper link expands to a chain of base links
// that runs from its start node to its end node with its length, through the level steps, the
// planner's record expansion and the expansion cache; the level walk, the link description, the
// road-link readers and the level resolver; the cache's limits.
#include "road_card_fixture.h"

#include "mapdb/road_topology.h"
#include "routeplan/route_expand.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace test_road_levels {

class RoadLevels : public RoadCardTest, public ::testing::WithParamInterface<int64_t> {};

TEST_P(RoadLevels, EveryUpperLinkExpandsToItsChainOfBaseLinks) {
    if (!BuildSample(GetParam())) GTEST_SKIP() << "no cached extract";
    int32_t checked[6] = {};
    std::vector<LinkListEntry> list(LEVEL5_BASE_LINKS_MAX);
    std::vector<RouteLinkRecord> records(LEVEL5_BASE_LINKS_MAX);
    std::vector<LinkListEntry> work(EXPANSION_WORK_LINKS);
    for (const KitCell& c : UpperCells()) {
        const uint32_t cell = uint32_t(c.id);
        const int32_t level = CellLevel(c.id);
        if (level != 2 && level != 4 && level != 5) continue;
        for (int32_t link = 1; link <= UpperLinkCount(cell); ++link) {
            const std::string what = "cell " + std::to_string(cell) + " link " +
                                     std::to_string(link) + " level " + std::to_string(level);
            const Ends up = UpperEnds(cell, link);
            ASSERT_TRUE(up.ok) << what;
            int32_t n = 0;
            int32_t rc;
            if (level == 2) {
                int16_t got = 0;
                rc = RoadSvc_ExpandConnectedLinks(cell, int16_t(link), list.data(), 128, &got);
                n = got;
            } else {
                rc = ResolveLinkToBaseLinks(cell, int16_t(link), list.data(), LEVEL_CHILDREN_MAX,
                                            &n);
            }
            ASSERT_EQ(rc, 0) << what;
            ASSERT_GT(n, 0) << what;
            if (n >= LEVEL_CHILDREN_MAX) continue; // bounded: the chain is cut
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(list[size_t(i)].code, level == 2 ? 1 : 2) << what;
            EXPECT_EQ(ExpectChain(list.data(), n, up.ax, up.ay, up.bx, up.by, what), up.lengthM)
                << what;
            // The planner's records: one a base link, each ending at its part's end, in either
            // direction.
            for (int32_t reverse : {0, 1}) {
                int32_t m = 0;
                ASSERT_EQ(RoutePlan_ExpandToRecords(cell, int16_t(link), reverse, work.data(),
                                                    EXPANSION_WORK_LINKS, records.data(),
                                                    int32_t(records.size()), &m),
                          0)
                    << what;
                ASSERT_EQ(m, n) << what;
                for (int32_t i = 0; i < m; ++i) {
                    const LinkListEntry& e = list[size_t(reverse ? n - 1 - i : i)];
                    const Ends b = BaseEnds(e.cell, e.link, e.direction ^ uint32_t(reverse));
                    const RouteLinkRecord& r = records[size_t(i)];
                    EXPECT_TRUE(r.cell == e.cell && r.link == e.link && r.x == b.bx &&
                                r.y == b.by &&
                                RouteLinkDirection(r) == uint32_t(e.direction ^ reverse) &&
                                RouteLinkLevel(r) == 1 && RouteLinkLengthM(r) == b.lengthM)
                        << what << " record " << i << " reverse " << reverse;
                }
            }
            ++checked[level];
        }
    }
    EXPECT_GT(checked[2], 100);
    EXPECT_GT(checked[4], 10);
    EXPECT_GT(checked[5], 5);
}

// Through the cache, a level-5 link keeps its level-4 links as groups: their base links, in
// order, are the link's chain.
TEST_P(RoadLevels, CachedExpansionsHoldTheChains) {
    if (!BuildSample(GetParam())) GTEST_SKIP() << "no cached extract";
    int32_t checked = 0;
    std::vector<LinkListEntry> list(LEVEL5_BASE_LINKS_MAX);
    for (const KitCell& c : UpperCells()) {
        const uint32_t cell = uint32_t(c.id);
        const int32_t level = CellLevel(c.id);
        if (level != 4 && level != 5) continue;
        for (int32_t link = 1; link <= UpperLinkCount(cell); ++link) {
            int32_t n = 0;
            ASSERT_EQ(ResolveLinkToBaseLinks(cell, int16_t(link), list.data(), 512, &n), 0);
            const RouteLinkExpansion* e = nullptr;
            ASSERT_EQ(RoadSvc_ExpandRouteLink(&nav_, cell, int16_t(link), 1, 0, 0, &e), 0);
            ASSERT_NE(e, nullptr);
            EXPECT_NE(e->word & EXPANSION_COMPLETE, 0u);
            EXPECT_EQ(ExpansionKind(*e), level);
            std::vector<LinkListEntry> got;
            if (level == 4) {
                const LinkListEntry* b = ExpansionBaseLinks(cache_.get(), e);
                got.assign(b, b + ExpansionCountOf(*e));
            } else {
                const RouteLinkSubEntry* subs = ExpansionSubEntries(cache_.get(), e);
                for (int32_t g = 0; g < ExpansionCountOf(*e); ++g) {
                    const LinkListEntry* b = SubEntryBaseLinks(cache_.get(), &subs[g]);
                    got.insert(got.end(), b, b + subs[g].count);
                    EXPECT_EQ(CellLevel(int32_t(subs[g].link.cell)), 4);
                }
            }
            ASSERT_EQ(int32_t(got.size()), std::min(n, level == 4 ? 128 : 512));
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_TRUE(got[i].cell == list[i].cell && got[i].link == list[i].link &&
                            got[i].direction == list[i].direction)
                    << "cell " << cell << " link " << link << " part " << i;
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
}

// The connected links kept beside the expansions answer as the map does: every level-2 link, asked
// again and again through the installed cache with room for one link, one less than its links,
// exactly its links, one more and to spare, gives the map's own answer (the services unbound) for
// that room.
TEST_P(RoadLevels, KeptConnectedLinksAnswerAsTheMap) {
    if (!BuildSample(GetParam())) GTEST_SKIP() << "no cached extract";
    struct Answer {
        int32_t rc;
        std::vector<LinkListEntry> list;
        bool operator==(const Answer& o) const {
            return rc == o.rc && list.size() == o.list.size() &&
                   std::memcmp(list.data(), o.list.data(), list.size() * sizeof list[0]) == 0;
        }
    };
    auto ask = [](uint32_t cell, int32_t link, int32_t room) {
        std::vector<LinkListEntry> out(size_t(room) + 1);
        std::memset(out.data(), 0xA5, out.size() * sizeof out[0]);
        int16_t n = 0;
        Answer a{RoadSvc_ExpandConnectedLinks(cell, int16_t(link), out.data(), room, &n), {}};
        a.list.assign(out.begin(), out.begin() + n);
        EXPECT_EQ(out[size_t(room)].cell, 0xA5A5A5A5u) << "written past the room";
        return a;
    };
    int32_t checked = 0, chains = 0;
    for (const KitCell& c : UpperCells()) {
        const uint32_t cell = uint32_t(c.id);
        if (CellLevel(c.id) != 2) continue;
        for (int32_t link = 1; link <= UpperLinkCount(cell); ++link) {
            BindExpansionCache(nullptr);
            const Answer map = ask(cell, link, 128);
            const int32_t n = int32_t(map.list.size());
            std::vector<std::pair<int32_t, Answer>> rooms;
            for (int32_t room : {1, n - 1, n, n + 1})
                if (room >= 1) rooms.emplace_back(room, ask(cell, link, room));
            BindExpansionCache(cache_.get());
            // The small rooms first: a cut answer must not be kept for a larger room.
            for (int32_t pass = 0; pass < 2; ++pass) {
                for (const auto& [room, want] : rooms)
                    EXPECT_TRUE(ask(cell, link, room) == want)
                        << "cell " << cell << " link " << link << " room " << room;
                EXPECT_TRUE(ask(cell, link, 128) == map)
                    << "cell " << cell << " link " << link << " pass " << pass;
            }
            ++checked;
            chains += n > 1 ? 1 : 0;
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_GT(chains, 10);
    EXPECT_GT(cache_->connected.slotsUsed, 0);
}

INSTANTIATE_TEST_SUITE_P(Cards, RoadLevels,
                         ::testing::Values(LONGITUDE_MOVE_E7, int64_t(1064800000)));

// One level down and the walk between levels: a level-4 link's children carry the level below
// (3); the walk to any of their level-2 cells answers all of them in order (the caller keeps
// those of its cell); the same level answers the link itself and a target above it nothing.
TEST_F(RoadCardTest, LevelWalkAnswersTheChildrenInTheTargetCell) {
    if (!BuildSample()) GTEST_SKIP() << "no cached extract";
    int32_t checked = 0;
    for (const KitCell& c : UpperCells()) {
        if (CellLevel(c.id) != 4) continue;
        const uint32_t cell = uint32_t(c.id);
        for (int32_t link = 1; link <= UpperLinkCount(cell); ++link) {
            LinkListEntry kids[LEVEL_CHILDREN_MAX], walk[LEVEL_WALK_MAX];
            int32_t n = 0;
            ASSERT_EQ(RoadSvc_ResolveLinkDown(cell, int16_t(link), kids, LEVEL_CHILDREN_MAX, &n),
                      0);
            ASSERT_GT(n, 0);
            for (int32_t i = 0; i < n; ++i)
                EXPECT_EQ(kids[i].code, 3);
            std::set<uint32_t> targets;
            for (int32_t i = 0; i < n; ++i)
                targets.insert(kids[i].cell);
            for (uint32_t target : targets) {
                std::vector<std::pair<uint32_t, uint16_t>> expected, got;
                for (int32_t i = 0; i < n; ++i)
                    expected.push_back({kids[i].cell, kids[i].link});
                const int32_t m = RoadSvc_MapLinkBetweenLevels(&nav_, target, cell, int16_t(link),
                                                               walk, LEVEL_WALK_MAX);
                for (int32_t i = 0; i < m; ++i)
                    got.push_back({walk[i].cell, walk[i].link});
                EXPECT_EQ(got, expected) << "cell " << cell << " link " << link;
            }
            EXPECT_EQ(RoadSvc_MapLinkBetweenLevels(&nav_, cell, cell, int16_t(link), walk, 8), 1);
            EXPECT_TRUE(walk[0].link == link && walk[0].cell == cell && walk[0].code == 4);
            const uint32_t above = uint32_t(CellIdAtLevel(5, int32_t(cell), nullptr));
            EXPECT_EQ(RoadSvc_MapLinkBetweenLevels(&nav_, above, cell, int16_t(link), walk, 8), 0);
            ++checked;
        }
    }
    EXPECT_GT(checked, 10);
}

// A base link's description names it and its counterparts; a level-2 link is described by its
// first base link; an upper level is refused and the entry left as it was. The level-2 chain of
// a base link starts where its level-2 link starts exactly when the link runs with it.
TEST_F(RoadCardTest, DescriptionsAndSharedEndNodes) {
    if (!BuildSample()) GTEST_SKIP() << "no cached extract";
    int32_t checked = 0;
    for (const KitCell& c : UpperCells()) {
        if (CellLevel(c.id) != 2) continue;
        const uint32_t cell = uint32_t(c.id);
        for (int32_t link = 1; link <= UpperLinkCount(cell) && checked < 400; ++link) {
            LinkListEntry parts[128];
            int16_t n = 0;
            ASSERT_EQ(RoadSvc_ExpandConnectedLinks(cell, int16_t(link), parts, 128, &n), 0);
            for (int32_t i = 0; i < n; ++i) {
                RoadLinkDetail d{};
                ASSERT_EQ(
                    ReadRoadLink(int16_t(parts[i].link), parts[i].cell, &d, 0, nullptr, nullptr),
                    0);
                AvoidedLinkEntry e{};
                ASSERT_EQ(RoutePlan_DescribeLink(&nav_, parts[i].cell, int16_t(parts[i].link), &e),
                          0);
                EXPECT_TRUE(e.cells[0] == parts[i].cell && e.links[0] == parts[i].link &&
                            e.cells[1] == cell && e.links[1] == link &&
                            e.links[2] == uint16_t(d.level4LinkId) &&
                            e.links[3] == uint16_t(d.level5LinkId));
                EXPECT_EQ(
                    LinksShareEndNode(parts[i].cell, int16_t(parts[i].link), cell, int16_t(link)),
                    parts[i].direction == 0 ? 1 : 0)
                    << "cell " << cell << " link " << link << " part " << i;
            }
            AvoidedLinkEntry whole{};
            ASSERT_EQ(RoutePlan_DescribeLink(&nav_, cell, int16_t(link), &whole), 0);
            EXPECT_TRUE(whole.cells[0] == parts[0].cell && whole.links[0] == parts[0].link &&
                        whole.links[1] == link);
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
    for (const KitCell& c : UpperCells()) {
        if (CellLevel(c.id) != 4) continue;
        AvoidedLinkEntry e{};
        e.links[0] = 77;
        EXPECT_EQ(RoutePlan_DescribeLink(&nav_, uint32_t(c.id), 1, &e), -1);
        EXPECT_EQ(e.links[0], 77);
        break;
    }
}

class ExpansionCache : public RoadCardTest {
public:
    // The cache's records agree with its header, lie without gaps and hold what a fresh expansion
    // of each entry gives.
    void ExpectConsistent() {
        const RouteExpansionCache* c = cache_.get();
        const int32_t n = CacheEntryCount(c);
        uint32_t subs = 0, bases = 0;
        for (int32_t i = 0; i < n; ++i) {
            const RouteLinkExpansion& e = c->entries[i];
            ASSERT_EQ(e.firstSub, subs) << "entry " << i;
            ASSERT_EQ(e.firstBase, bases) << "entry " << i;
            std::vector<LinkListEntry> own(512);
            int32_t m = 0;
            ASSERT_EQ(ResolveLinkToBaseLinks(e.cell, int16_t(e.link), own.data(),
                                             ExpansionKind(e) == 4 ? 128 : 512, &m),
                      0);
            if (ExpansionKind(e) == 5) {
                subs += uint32_t(ExpansionCountOf(e));
                for (int32_t g = 0; g < ExpansionCountOf(e); ++g)
                    bases += c->subs[e.firstSub + uint32_t(g)].count;
                continue;
            }
            ASSERT_EQ(ExpansionCountOf(e), m) << "entry " << i;
            for (int32_t k = 0; k < m; ++k)
                ASSERT_TRUE(c->bases[bases + uint32_t(k)].link == own[size_t(k)].link &&
                            c->bases[bases + uint32_t(k)].cell == own[size_t(k)].cell)
                    << "entry " << i << " base " << k;
            bases += uint32_t(m);
        }
        EXPECT_EQ(uint32_t(CacheSubCount(c)), subs);
        EXPECT_EQ(uint32_t(CacheBaseCount(c)), bases);
    }
    std::vector<std::pair<uint32_t, int16_t>> LinksOfLevel(int32_t level) const {
        std::vector<std::pair<uint32_t, int16_t>> out;
        for (const KitCell& c : UpperCells())
            if (CellLevel(c.id) == level)
                for (int32_t k = 1; k <= UpperLinkCount(uint32_t(c.id)); ++k)
                    out.push_back({uint32_t(c.id), int16_t(k)});
        return out;
    }
};

// 128 entries at most: the 129th removes the oldest, the others still answer; an expansion
// beyond the whole room fails.
TEST_F(ExpansionCache, KeepsTheNewestWithinItsRoom) {
    if (!BuildSample()) GTEST_SKIP() << "no cached extract";
    const auto level2 = LinksOfLevel(2);
    ASSERT_GT(level2.size(), 129u);
    const RouteLinkExpansion* e = nullptr;
    for (size_t i = 0; i < 129; ++i)
        ASSERT_EQ(RoadSvc_ExpandRouteLink(&nav_, level2[i].first, level2[i].second, 1, 0, 0, &e),
                  0);
    EXPECT_EQ(CacheEntryCount(cache_.get()), 128);
    EXPECT_EQ(FindCachedExpansion(cache_.get(), level2[0].first, level2[0].second), nullptr);
    for (size_t i = 1; i < 129; ++i) {
        const RouteLinkExpansion* hit =
            FindCachedExpansion(cache_.get(), level2[i].first, level2[i].second);
        ASSERT_NE(hit, nullptr) << i;
        const LinkListEntry* b = ExpansionBaseLinks(cache_.get(), hit);
        EXPECT_TRUE(b->link == uint16_t(level2[i].second) && b->cell == level2[i].first &&
                    b->code == 2);
    }
    // An entry that is found again is answered from the cache, not added.
    ASSERT_EQ(RoadSvc_ExpandRouteLink(&nav_, level2[5].first, level2[5].second, 1, 0, 0, &e), 0);
    EXPECT_EQ(CacheEntryCount(cache_.get()), 128);

    // Every kind of entry at once: level 4 and 5 expansions after the level-2 ones.
    for (int32_t level : {4, 5}) {
        const auto upper = LinksOfLevel(level);
        for (size_t i = 0; i < upper.size() && i < 40; ++i)
            ASSERT_EQ(RoadSvc_ExpandRouteLink(&nav_, upper[i].first, upper[i].second, 1, 0, 0, &e),
                      0);
    }
    ExpectConsistent();
    EXPECT_EQ(MakeRoomForBaseLinks(cache_.get(), EXPANSION_BASE_LINKS + 1), -1);
}

// Without the no-check flag, a level-5 route link is expanded only for the level-4 link of the
// base link asked about: the entry is not complete, and a base link of another level-4 link
// expands it again; the first base link is then answered from the cache.
TEST_F(ExpansionCache, PartialLevel5Expansions) {
    if (!BuildSample()) GTEST_SKIP() << "no cached extract";
    for (const auto& [cell, link] : LinksOfLevel(5)) {
        LinkListEntry kids[LEVEL_CHILDREN_MAX];
        int32_t n = 0;
        ASSERT_EQ(RoadSvc_ResolveLinkDown(cell, link, kids, LEVEL_CHILDREN_MAX, &n), 0);
        if (n < 2) continue;
        // A base link of the first and of the last level-4 link.
        LinkListEntry a[128], b[128];
        int32_t na = 0, nb = 0;
        ASSERT_EQ(ExpandLevel4Link(kids[0].cell, int16_t(kids[0].link), a, 128, &na), 0);
        ASSERT_EQ(ExpandLevel4Link(kids[n - 1].cell, int16_t(kids[n - 1].link), b, 128, &nb), 0);
        ASSERT_TRUE(na > 0 && nb > 0);
        const RouteLinkExpansion* e = nullptr;
        ASSERT_EQ(RoadSvc_ExpandRouteLink(&nav_, cell, link, 0, a[0].cell, int16_t(a[0].link), &e),
                  0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->word & EXPANSION_COMPLETE, 0u);
        ASSERT_EQ(ExpansionCountOf(*e), n);
        const RouteLinkSubEntry* subs = ExpansionSubEntries(cache_.get(), e);
        EXPECT_EQ(subs[0].count, na);
        EXPECT_EQ(subs[n - 1].count, 0);
        const int32_t first = int32_t(e - cache_->entries);
        ASSERT_EQ(RoadSvc_ExpandRouteLink(&nav_, cell, link, 0, b[0].cell, int16_t(b[0].link), &e),
                  0);
        EXPECT_NE(int32_t(e - cache_->entries), first);
        EXPECT_EQ(ExpansionSubEntries(cache_.get(), e)[n - 1].count, nb);
        ASSERT_EQ(RoadSvc_ExpandRouteLink(&nav_, cell, link, 0, a[0].cell, int16_t(a[0].link), &e),
                  0);
        EXPECT_EQ(int32_t(e - cache_->entries), first);
        EXPECT_EQ(CacheEntryCount(cache_.get()), 2);
        ExpectConsistent();
        return;
    }
    FAIL() << "no level-5 link of two level-4 links";
}

// Entries of `sizes` base links (an entry's links carry its index), oldest first.
void FillCache(RouteExpansionCache* c, const std::vector<int32_t>& sizes, int32_t subsEach = 0) {
    std::memset(c, 0, sizeof *c);
    uint32_t subs = 0, bases = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        RouteLinkExpansion& e = c->entries[i];
        const int32_t kind = subsEach > 0 ? 5 : 4;
        e = RouteLinkExpansion{uint32_t(subsEach > 0 ? subsEach : sizes[i]) | uint32_t(kind) << 16,
                               uint16_t(i + 1),
                               0,
                               7,
                               subs,
                               bases};
        for (int32_t g = 0; g < subsEach; ++g)
            c->subs[subs + uint32_t(g)] =
                RouteLinkSubEntry{uint16_t(g == 0 ? sizes[i] : 0), 0, {}, bases};
        subs += uint32_t(subsEach);
        for (int32_t k = 0; k < sizes[i]; ++k)
            c->bases[bases++] = LinkListEntry{uint16_t(i + 1), 0, 2, uint32_t(k)};
    }
    c->header = uint32_t(sizes.size()) | subs << 9 | bases << 19;
}

// Making room removes the first entry whose use alone covers the need, else the oldest run that
// does; later entries move down with their links; an entry that frees nothing is passed over.
TEST(ExpansionCacheRoom, RemovesTheOldestThatMakeRoom) {
    auto c = std::make_unique<RouteExpansionCache>();
    struct Case {
        const char* what;
        std::vector<int32_t> sizes;
        int32_t need;
        std::vector<uint16_t> left; // the entries kept, by their links
    } cases[] = {
        {"room free", {100, 100}, 824, {1, 2}},
        {"one entry covers", {100, 300, 100, 500}, 300, {1, 3, 4}},
        {"the oldest run covers", {150, 150, 150, 150, 150, 150}, 324, {3, 4, 5, 6}},
        {"an empty entry first", {0, 300, 300, 400}, 100, {1, 3, 4}},
        {"nothing to remove", {}, 1025, {}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        FillCache(c.get(), t.sizes);
        const int32_t at = MakeRoomForBaseLinks(c.get(), t.need);
        if (t.need > EXPANSION_BASE_LINKS) {
            EXPECT_EQ(at, -1);
            continue;
        }
        ASSERT_EQ(at, int32_t(t.left.size()));
        ASSERT_EQ(CacheEntryCount(c.get()), at);
        EXPECT_LE(t.need, EXPANSION_BASE_LINKS - CacheBaseCount(c.get()));
        uint32_t base = 0;
        for (int32_t i = 0; i < at; ++i) {
            const RouteLinkExpansion& e = c->entries[i];
            EXPECT_EQ(e.link, t.left[size_t(i)]);
            ASSERT_EQ(e.firstBase, base);
            for (int32_t k = 0; k < ExpansionCountOf(e); ++k)
                EXPECT_EQ(c->bases[base + uint32_t(k)].link, e.link);
            base += uint32_t(ExpansionCountOf(e));
        }
        EXPECT_EQ(uint32_t(CacheBaseCount(c.get())), base);
    }
    // Sub-entries: the oldest entries go for them too, and their base links' places move.
    FillCache(c.get(), {10, 20, 30}, 80);
    ASSERT_EQ(MakeRoomForSubEntries(c.get(), 150, 10), 1);
    EXPECT_EQ(c->entries[0].link, 3);
    EXPECT_EQ(c->entries[0].firstSub, 0u);
    EXPECT_EQ(c->subs[0].firstBase, 0u);
    EXPECT_EQ(c->bases[0].link, 3);
    EXPECT_EQ(CacheSubCount(c.get()), 80);
    EXPECT_EQ(CacheBaseCount(c.get()), 30);
    // The 129th entry removes the oldest first.
    FillCache(c.get(), std::vector<int32_t>(128, 1));
    EXPECT_EQ(MakeRoomForBaseLinks(c.get(), 1), 127);
    EXPECT_EQ(c->entries[0].link, 2);
}

// The road-link readers on a named base link of several shape points: the shape (exact room, one
// point less), the full reading with its end points put on the nodes, the counterparts and the
// name; bad link numbers. The level resolver pairs each road with the first list entry that
// names it at the entry's level, one pair an entry, within the room given.
TEST_F(RoadCardTest, RoadLinkReadersAndTheLevelResolver) {
    if (!BuildSample()) GTEST_SKIP() << "no cached extract";
    uint32_t cell = 0;
    int32_t link = 0, points = 0;
    LinkAttrInfo attr{};
    for (const CompiledCell& c : BaseCells()) {
        RoadView v;
        ASSERT_EQ(v.Open(c.id, 6), 0);
        for (int32_t k = 1; k <= v.u.linkCount && link == 0; ++k) {
            LinkShapeInfo s{};
            if (ReadLinkShape(v.u, k, &s) && s.pointCount >= 5 && s.nameBytes >= 4 &&
                ReadLinkAttr(v.u, k, &attr) && attr.level2 != 0) {
                cell = uint32_t(c.id);
                link = k;
                points = s.pointCount;
            }
        }
        if (link != 0) break;
    }
    ASSERT_NE(link, 0);
    const Ends ends = BaseEnds(cell, link, 0);

    std::vector<int32_t> shape(2 * size_t(points) + 2);
    int32_t count = points - 1;
    EXPECT_EQ(RoadSvc_ReadLinkShape(int16_t(link), cell, shape.data(), &count, nullptr, nullptr),
              -1);
    EXPECT_EQ(count, 0);
    count = points;
    int32_t box[4] = {};
    uint16_t extra = 0;
    ASSERT_EQ(RoadSvc_ReadLinkShape(int16_t(link), cell, shape.data(), &count, box, &extra), 0);
    EXPECT_EQ(count, points);
    EXPECT_TRUE(box[0] == shape[0] && box[1] == shape[1] && box[2] == shape[2 * points - 2] &&
                box[3] == shape[2 * points - 1]);

    struct Case {
        int32_t room;
        int32_t nameFlag;
    } cases[] = {{2, 1}, {points, 0}, {points + 3, 1}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.room);
        std::vector<int32_t> got(2 * size_t(t.room) + 2, -7);
        int32_t n = t.room;
        RoadLinkDetail d{};
        ASSERT_EQ(ReadRoadLink(int16_t(link), cell, &d, t.nameFlag, got.data(), &n), 0);
        const int32_t want = std::min(t.room, points);
        ASSERT_EQ(n, want);
        EXPECT_EQ(d.pointCount, want);
        EXPECT_EQ(d.points, got.data());
        EXPECT_EQ(got[size_t(2 * want)], -7) << "written beyond the room";
        EXPECT_TRUE(got[0] == ends.ax && got[1] == ends.ay && got[2 * want - 2] == ends.bx &&
                    got[2 * want - 1] == ends.by);
        for (int32_t i = 1; i + 1 < want; ++i)
            EXPECT_TRUE(got[2 * size_t(i)] == shape[2 * size_t(i)] &&
                        got[2 * size_t(i) + 1] == shape[2 * size_t(i) + 1]);
        EXPECT_TRUE(d.cellId == cell && d.linkId == link && d.level2LinkId == attr.level2 &&
                    d.level4LinkId == attr.level4 && d.level5LinkId == attr.level5 &&
                    d.startNode == attr.startNode && d.endNode == attr.endNode);
        EXPECT_TRUE(d.end0X == ends.ax && d.end0Y == ends.ay && d.end1X == ends.bx &&
                    d.end1Y == ends.by);
        EXPECT_EQ(int32_t(d.length), ends.lengthM);
        const int32_t nameBytes = int32_t((d.attributes >> 24) & 0x7F);
        EXPECT_TRUE(nameBytes >= 4 && nameBytes <= 38);
        if (t.nameFlag != 0) {
            char16_t name[32] = {};
            ASSERT_EQ(GetLinkName(int32_t(cell), link, name, sizeof name), 0);
            EXPECT_EQ(std::u16string(d.name), std::u16string(name).substr(0, 19));
        } else {
            EXPECT_EQ(d.name[0], 0);
        }
        EXPECT_EQ(d.name[19], 0);
    }
    RoadLinkDetail d{};
    RoadView v;
    ASSERT_EQ(v.Open(int32_t(cell), 6), 0);
    for (int32_t bad : {0, v.u.linkCount + 1}) {
        count = 8;
        EXPECT_EQ(ReadRoadLink(int16_t(bad), cell, &d, 1, shape.data(), &count), -1);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(RoadSvc_ReadLinkShape(int16_t(bad), cell, shape.data(), &count, nullptr, nullptr),
                  -1);
    }

    // The resolver: the link by itself, its level-2 link twice (only the first entry takes a
    // pair), an entry of another cell. The link pairs with its own entry (its first); the first
    // other road of the level-2 link in the cell, when there is one, with the level-2 entry.
    const uint32_t c2 = uint32_t(CellIdAtLevel(2, int32_t(cell), nullptr));
    const LinkListEntry list[] = {{uint16_t(link), 0, 1, cell},
                                  {uint16_t(attr.level2), 0, 2, c2},
                                  {uint16_t(attr.level2), 0, 2, c2},
                                  {uint16_t(link), 0, 1, cell + 1}};
    int32_t sibling = 0;
    for (int32_t k = 1; k <= v.u.linkCount && sibling == 0; ++k) {
        LinkAttrInfo other{};
        if (k != link && ReadLinkAttr(v.u, k, &other) && other.level2 == attr.level2) sibling = k;
    }
    LevelMatch pairs[8];
    int32_t got = 8;
    ASSERT_EQ(RoadSvc_ResolveLinkLevels(cell, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, list, 4,
                                        pairs, &got),
              0);
    ASSERT_EQ(got, sibling != 0 ? 2 : 1);
    EXPECT_TRUE(pairs[0].ref == 0 && pairs[0].link == link);
    if (sibling != 0) {
        EXPECT_TRUE(pairs[1].ref == 1 && pairs[1].link == sibling);
    }
    got = 1;
    ASSERT_EQ(RoadSvc_ResolveLinkLevels(cell, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, list, 4,
                                        pairs, &got),
              0);
    EXPECT_EQ(got, 1);
    // A rectangle away from the link's ends finds nothing of it.
    got = 8;
    ASSERT_EQ(RoadSvc_ResolveLinkLevels(cell, 0, 0, 10, 10, list, 4, pairs, &got), 0);
    EXPECT_EQ(got, 0);
}

} // namespace test_road_levels
