// Map matching on the sample card's roads against the moved extract, with networkx as the
// reference (tools/cardcheck/matchcheck.py through the match probe): LinksConnected for every
// pair of links sharing an end, IsForkAtNode at every node of three to ten links, and rounds at
// 1,000 seeded points on public roads; the continuity paths from 300 seeded links against the
// graph's walks (tools/cardcheck/pathcheck.py). And a kit drive along the card's links, matched
// round by round while searching afresh (state 12, continuity paths rebuilt every time).
#include "tests/build_paths.h"
#include "tests/mapdb/map_card_fixture.h"
#include "tests/harness/sample_map.h"
#include "tests/osmkit/sample_extract.h"
#include "tools/gpskit/sample_drive.h"
#include "tools/matchprobe/match_kit.h"

#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "locate/engine/matched_track.h"
#include "locate/engine/positioning.h"
#include "locate/engine/road_links.h"
#include "locate/engine/track_rings.h"
#include "locate/match/continuity_paths.h"
#include "locate/match/match_round.h"
#include "mapdb/cell_grid.h"
#include "mapdb/road_topology.h"
#include "mapdb/unit_store.h"
#include "routeplan/road_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

TEST(SampleCardMatching, AgreesWithTheExtractsDirectedGraph) {
    std::string extract = CachedSampleExtract();
    if (extract.empty())
        GTEST_SKIP() << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
    if (!PythonHas("networkx")) GTEST_SKIP() << "no python3-networkx";
    const std::string card =
        (std::filesystem::temp_directory_path() / ("navi_matchcheck_" + std::to_string(::getpid())))
            .string();
    std::filesystem::remove_all(card);
    ASSERT_EQ(LaySampleMap(card), "");
    const std::string report = card + ".matchcheck";
    std::string check = OracleCommand("tools/cardcheck/matchcheck.py") + " '" + card + "' " +
                        NaviBinaryDir() + "/tools/matchprobe/match_probe > '" + report + "' 2>&1";
    int rc = std::system(check.c_str());
    std::ifstream in(report);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(rc, 0) << text;
    // The share of rounds 10 m off the road that still find it, for the record.
    std::printf("%s", text.c_str());
    // The continuity paths from seeded links against the graph's walks.
    check = OracleCommand("tools/cardcheck/pathcheck.py") + " '" + card + "' " + NaviBinaryDir() +
            "/tools/matchprobe/match_probe > '" + report + "' 2>&1";
    rc = std::system(check.c_str());
    std::ifstream paths(report);
    text.assign(std::istreambuf_iterator<char>(paths), {});
    EXPECT_EQ(rc, 0) << text;
    std::printf("%s", text.c_str());
    // The card and what the kit leaves beside it.
    const std::string stem = std::filesystem::path(card).filename().string();
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        if (e.path().filename().string().rfind(stem, 0) == 0) std::filesystem::remove_all(e.path());
}

namespace test_sample_card {

// The sample card's map (compiled from the cached extract once per test run) in the fixture's
// card folder.
class SampleDriveTest : public MapCardTest {
protected:
    void SetUp() override {
        MapCardTest::SetUp();
        if (CachedSampleExtract().empty())
            GTEST_SKIP() << "the OpenStreetMap extract is not cached";
        ASSERT_EQ(LaySampleMap(dir_.string()), "");
        MapInstance* m = Open(8u << 20);
        ASSERT_EQ(m->openResult, 0u);
        InstallRoadCellHooks(&nav_);
        ctx_ = std::make_unique<PositioningContext>();
        nav_.positioning = ctx_.get();
        ASSERT_EQ(InitPositioning(&nav_), 0);
    }
    void TearDown() override {
        MapCardTest::TearDown();
        for (const char* extra :
             {".manifest.jsonl", ".moved.osm.pbf", ".names.tsv", ".junctions.json", ".pois.tsv"})
            std::filesystem::remove(dir_.string() + extra);
    }
    std::unique_ptr<PositioningContext> ctx_;
};

TEST_F(SampleDriveTest, ADriveMatchedRoundByRoundWhileSearchingStaysOnItsRoad) {
    std::vector<matchkit::DriveLink> path;
    int16_t fromNode = 0;
    ASSERT_TRUE(matchkit::DrivePathNorthOf(kVaduzX, kVaduzY, &path, &fromNode));
    ASSERT_GE(path.size(), 5u);
    // Every link is driven in a sense its direction code allows.
    for (const matchkit::DriveLink& l : path) {
        PositionLinkRecord r;
        ASSERT_EQ(ReadLinkForPositioning(int16_t(l.link), l.cell, &r, 0, nullptr, nullptr), 0);
        uint32_t code = LinkDirectionCode(r.attributes);
        EXPECT_TRUE(code == 0 || code == (l.along == 1 ? 1u : 2u)) << l.cell << ":" << l.link;
    }
    std::vector<matchkit::DriveFixTruth> fixes = matchkit::DriveAlongLinks(path);
    ASSERT_GE(fixes.size(), 60u);

    // The continuity origin: the start node, on the first link.
    ctx_->currentLink = LinkSlot{path[0].link, path[0].along, 0, path[0].cell};
    ctx_->match.continuityOrigin = ContinuityOrigin{fromNode, fixes[0].x, fixes[0].y, path[0].cell};
    PushGpsTrackPoint(&nav_, fixes[0].x, fixes[0].y, 0, 0, fixes[0].heading);
    PushContinuityOrigin(&nav_);
    int32_t onTruth = 0, moving = 0, withPaths = 0;
    for (const matchkit::DriveFixTruth& f : fixes) {
        PushGpsTrackPoint(&nav_, f.x, f.y, 0, 0, f.heading);
        int32_t chosen = matchkit::MatchRoundAt(&nav_, f.x, f.y, f.heading, MATCH_CANDIDATE);
        withPaths += ctx_->match.pathCount > 0;
        if (f.speedKmh <= 0) continue;
        ++moving;
        LinkSlot l{};
        if (chosen >= 0 && ResultLink(ctx_.get(), chosen, &l) && l.cell == f.cell &&
            l.link == f.link && ctx_->match.results[chosen].direction == f.along)
            ++onTruth;
    }
    // The drive stays within reach of the origin's paths only for a while; most of its fixes
    // are matched to the link and sense the car was on (the rest sit at junctions).
    std::printf("drive: %zu links, %zu fixes, %d of %d moving fixes on the true link and sense, "
                "%d rounds with paths\n",
                path.size(), fixes.size(), onTruth, moving, withPaths);
    EXPECT_GT(withPaths, 0);
    EXPECT_GE(onTruth, moving * 95 / 100) << onTruth << " of " << moving;
}

// The kit's heading is the car's direction on the ground, as a receiver's course is: at the
// card's latitude a metre is 47 map units east but 32 north, so a heading taken from map units
// would turn a diagonal road's course by up to 11 degrees.
TEST_F(SampleDriveTest, TheKitsHeadingIsTheDirectionOnTheGround) {
    std::vector<matchkit::DriveLink> path;
    int16_t fromNode = 0;
    ASSERT_TRUE(matchkit::DrivePathNorthOf(kVaduzX, kVaduzY, &path, &fromNode));
    const std::vector<matchkit::DriveFixTruth> fixes = matchkit::DriveAlongLinks(path);
    ASSERT_GE(fixes.size(), 60u);
    int32_t checked = 0, off = 0;
    for (size_t i = 1; i < fixes.size(); ++i) {
        const matchkit::DriveFixTruth &a = fixes[i - 1], &b = fixes[i];
        const double dx = (b.x - a.x) / 47.0, dy = (b.y - a.y) / 32.0;
        // A straight step of a moving car, on one link.
        if (std::hypot(dx, dy) < 5.0 || a.link != b.link || a.heading != b.heading) continue;
        const double ground = std::atan2(dy, dx) * 180.0 / M_PI;
        const double d = std::fabs(std::remainder(ground - b.heading, 360.0));
        ++checked;
        off += d > 1.5 ? 1 : 0;
    }
    EXPECT_GT(checked, 30);
    EXPECT_EQ(off, 0) << "of " << checked;
}

// The sample card's own replay drives the card's roads: every fix's true point lies within a
// metre of a link, the drive moves on from its start and ends by its legs' end.
TEST_F(SampleDriveTest, TheSampleDriveKeepsToTheCardsLinks) {
    const std::string make =
        NaviBinaryDir() + "/tools/gpskit/make_gps_drive '" + dir_.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const gpskit::DriveSpec spec = gpskit::SampleCardDriveOf(dir_.string());
    const gpskit::DriveSpec legs = gpskit::SampleCardDrive();
    ASSERT_GT(spec.polyline.size(), legs.polyline.size());
    auto units = [](double degrees) { return int32_t(std::lround(degrees * 3600000.0)); };
    const std::vector<gpskit::DriveFix> fixes = gpskit::MakeDrive(spec);
    ASSERT_EQ(fixes.size(), size_t(spec.seconds));
    int32_t off = 0;
    for (const gpskit::DriveFix& f : fixes) {
        LinkRef near[16];
        int32_t n = 0;
        // 50 units: about a metre east-west, a metre and a half north-south.
        if (FindLinksNearPoint(units(f.truth.lon), units(f.truth.lat), 50, 16, &n, near) != 0 ||
            n == 0)
            ++off;
    }
    EXPECT_EQ(off, 0) << "of " << fixes.size() << " fixes";
    auto metres = [](const gpskit::LonLat& a, const gpskit::LonLat& b) {
        return std::hypot((a.lon - b.lon) * 111320.0 * std::cos(a.lat * M_PI / 180.0),
                          (a.lat - b.lat) * 111320.0);
    };
    EXPECT_LT(metres(spec.polyline.front(), legs.polyline.front()), 150.0);
    EXPECT_LT(metres(spec.polyline.back(), legs.polyline.back()), 150.0);
    EXPECT_GT(metres({fixes.back().truth.lon, fixes.back().truth.lat}, spec.polyline.front()),
              2000.0);
    std::filesystem::remove(gpskit::SampleDriveRoadPath(dir_.string()));
    std::filesystem::remove(dir_.string() + ".truth.txt");
}

// A kit drive along the card's links through the positioning step, one fix a second: after
// every fix the published link is the true one or its neighbour on the driven chain, the step
// holds no cell any more, and the flag word's level-2 sense is the one the link's level-2 chain
// gives (kept from publish to publish while the link stays).
TEST_F(SampleDriveTest, DriveThroughThePositioningStepStaysOnItsRoad) {
    std::vector<matchkit::DriveLink> path;
    int16_t fromNode = 0;
    ASSERT_TRUE(matchkit::DrivePathNorthOf(kVaduzX, kVaduzY, &path, &fromNode));
    std::vector<matchkit::DriveFixTruth> fixes = matchkit::DriveAlongLinks(path);
    ASSERT_GE(fixes.size(), 60u);
    g_NavContext = &nav_;
    uint32_t clock = 235930; // across midnight
    int32_t onRoad = 0, counted = 0, firstMatched = -1, senses = 0;
    for (size_t i = 0; i < fixes.size(); ++i) {
        const matchkit::DriveFixTruth& f = fixes[i];
        GpsFix fix{};
        fix.lon = f.x;
        fix.lat = f.y;
        fix.course = uint16_t((450 - f.heading) % 360);
        fix.speed = uint32_t(f.speedKmh / 1.852 * 3600);
        fix.utcTime = clock;
        fix.satellites = 8;
        fix.flags = GPS_FLAG_PORT_ATTACHED;
        clock = clock == 235959 ? 0 : clock % 100 == 59 ? clock + 41 : clock + 1;
        PositioningStep(&fix);
        const VehicleState& v = g_VehicleState;
        EXPECT_EQ(StepCellsHeld(), 0);
        EXPECT_EQ(CountUnitReferences(nav_.mapInstance), 0u) << "fix " << i;
        int32_t level2Cell = 0;
        CellIdAtLevel(2, int32_t(ctx_->matchedCell), &level2Cell);
        const bool joined =
            LinksShareEndNode(ctx_->matchedCell, int16_t(ctx_->matchedLink), uint32_t(level2Cell),
                              int16_t(ctx_->matchedLinkLevel2)) != 0;
        const bool along = (v.flags & POSITION_ALONG_LINK) != 0;
        EXPECT_EQ((v.flags & POSITION_LEVEL2_SENSE) != 0, joined == along) << "fix " << i;
        senses += joined ? 1 : 0;
        if (firstMatched < 0 && v.linkClass >= 0) firstMatched = int32_t(i);
        if (firstMatched < 0) continue;
        // The neighbours on the chain: the links before and after the true one.
        bool on = false;
        for (size_t k = 0; k < path.size() && !on; ++k) {
            if (path[k].cell != f.cell || path[k].link != f.link) continue;
            for (size_t n = k > 0 ? k - 1 : 0; n <= k + 1 && n < path.size(); ++n)
                on = on || (v.cell == path[n].cell && v.link == path[n].link);
        }
        ++counted;
        onRoad += on;
    }
    // The chain of driven links ends with links the car drove, in the order it drove them.
    const MatchedLinkHistory& chain = ctx_->match.driven;
    EXPECT_GE(chain.count, 2);
    size_t at = 0;
    for (int32_t i = 0; i < chain.count; ++i) {
        const HistoryLink& e = chain.entries[i];
        while (at < path.size() && (path[at].cell != e.cellId || path[at].link != e.linkIndex))
            ++at;
        EXPECT_LT(at, path.size()) << "chain entry " << i << " is not a later link of the drive";
    }
    g_NavContext = nullptr;
    std::printf("drive of %zu fixes: first matched fix %d, %d of %d on the true road, %d "
                "publishes on a link that starts its level-2 chain\n",
                fixes.size(), firstMatched, onRoad, counted, senses);
    ASSERT_GE(firstMatched, 0);
    EXPECT_LT(firstMatched, 10);
    EXPECT_GE(onRoad * 100, counted * 98);
    // Both senses came up: the kept answer was asked again as the link changed.
    EXPECT_GT(senses, 0);
    EXPECT_LT(senses, int32_t(fixes.size()));
}

} // namespace test_sample_card
