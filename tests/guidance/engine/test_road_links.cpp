// The road-link readers on drawn networks, where every heading, length and turn follows from
// the drawing: the letters' positions are the truth, not the records the readers decode.
#include "tests/guidance/engine/guidance_net_fixture.h"
#include "tests/harness/sample_map.h"
#include "tests/osmkit/sample_extract.h"

#include "guidance/road_links.h"
#include "mapdb/map_instance.h"
#include "mapdb/mapdb_result.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_road_links {

class RoadLinkTest : public GuidanceNetTest {};

TEST(RoadLinkNumbers, HeadingsAndTurnClasses) {
    // 1/64 degree rounds half up.
    const int32_t headings[][2] = {{359 * 64, 359}, {32, 1}, {31, 0}, {0, 0}, {90 * 64 + 40, 91}};
    for (const auto& h : headings)
        EXPECT_EQ(HeadingFrom64ths(h[0]), h[1]) << h[0];
    const int32_t classes[][2] = {{10, 0},  {11, 6},  {45, 6},  {46, 5},  {155, 5}, {156, 4},
                                  {180, 4}, {181, 3}, {204, 3}, {205, 2}, {314, 2}, {315, 1},
                                  {349, 1}, {350, 0}, {360, 0}, {-1, 7},  {361, 7}, {0, 0}};
    for (const auto& c : classes)
        EXPECT_EQ(ClassifyTurnAngle(c[0]), c[1]) << c[0];
}

TEST(RoadLinkNumbers, TurnAngleFromStoredHeadings) {
    // A link leaves its start node eastwards (heading0 0) and its end node westwards (180);
    // driven in direction 0 it arrives heading east.
    RoadLinkInfo a{}, b{};
    a.heading0 = 0, a.heading1 = 180;
    const struct {
        int16_t h0, h1;
        int32_t direction;
        int32_t angle;
    } cases[] = {
        {0, 180, 0, 0},    // straight on
        {90, 270, 0, 90},  // leaves northwards: a left turn
        {270, 90, 0, 270}, // southwards: right
        {180, 0, 1, 0},    // driven backwards it heads east too
        {180, 0, 0, 180},  // back the way it came
    };
    for (const auto& c : cases) {
        b.heading0 = c.h0, b.heading1 = c.h1;
        EXPECT_EQ(LinkTurnAngle(a, 0, b, c.direction), c.angle) << c.h0 << " " << c.direction;
        uint16_t angle = 0, left = 9;
        uint32_t turn = 99;
        TurnInfo(a, 0, b, c.direction, &angle, &turn, &left);
        EXPECT_EQ(angle, c.angle);
        EXPECT_EQ(turn, uint32_t(ClassifyTurnAngle(c.angle)));
        EXPECT_EQ(left, c.angle > 180 ? 1 : 0);
    }
    TurnInfo(a, 0, b, 0, nullptr, nullptr, nullptr); // outputs are optional
}

TEST(RoadLinkNumbers, RoadClasses) {
    RouteLinkRecord r{};
    r.lengthWord = 1000u << 5;
    r.flags = 450; // 80 km/h
    EXPECT_EQ(RouteRecordRoadClass(r), 2);
    r.flags = 451;
    EXPECT_EQ(RouteRecordRoadClass(r), 1);
    r.flags = 0; // no time: 60 km/h
    EXPECT_EQ(RouteRecordRoadClass(r), 1);
    r.flags = 1u << 22;
    EXPECT_EQ(RouteRecordRoadClass(r), 3);
    RouteLinkEntry e{};
    e.w2 = 80u << 24;
    EXPECT_EQ(RouteLinkRoadClass(e), 2);
    e.w3 = 1u << 12;
    e.w2 = 30u << 24;
    EXPECT_EQ(RouteLinkRoadClass(e), 3);
    RoadLinkInfo i{};
    i.lengthWord = 79u << 24;
    EXPECT_EQ(LinkInfoRoadClass(i), 1);
    i.attributes = 1u << 16;
    EXPECT_EQ(LinkInfoRoadClass(i), 3);
    EXPECT_EQ(SpeedToRoadClass(80), 2);
}

TEST_F(RoadLinkTest, CrossroadsAsDrawn) {
    Build("crossroads");
    // A - E - C runs east, B above E, D below; 50 m a character.
    const struct {
        char from, to;
        int32_t heading; // leaving `from`
        int32_t metres;
    } links[] = {{'A', 'E', 0, 200}, {'E', 'C', 0, 200}, {'E', 'B', 90, 100}, {'D', 'E', 90, 100}};
    std::vector<std::u16string> names; // synthetic, one per way
    for (const auto& l : links) {
        const LinkAt at = Between(l.from, l.to);
        RoadLinkInfo info;
        ASSERT_EQ(GetRoadLinkInfo(at.cell, at.link, &info), 0);
        EXPECT_EQ(info.cellId, at.cell);
        EXPECT_EQ(info.linkId, at.link);
        const int32_t leaving = at.direction == 0 ? info.heading0 : info.heading1;
        const int32_t other = at.direction == 0 ? info.heading1 : info.heading0;
        EXPECT_NEAR(leaving, l.heading, 1) << l.from << l.to;
        EXPECT_NEAR(other, (l.heading + 180) % 360, 1) << l.from << l.to;
        EXPECT_NEAR(int32_t(LinkLengthM(info)), l.metres, 2) << l.from << l.to;
        EXPECT_EQ(LinkOneWay(info), 0u);
        EXPECT_GT(LinkSpeed(info), 0u);
        EXPECT_GE(LinkShapePointCount(info), 2u);
        // The shape's ends are the letters.
        const char endA = LetterAt(info.end0X, info.end0Y), endB = LetterAt(info.end1X, info.end1Y);
        EXPECT_TRUE((endA == l.from && endB == l.to) || (endA == l.to && endB == l.from));
        // The node entries of both ends.
        RouteLinkEntry start, end;
        ASSERT_EQ(GetRouteLinkEntry(at.cell, info.startNode, &start), 0);
        ASSERT_EQ(GetRouteLinkEntry(at.cell, info.endNode, &end), 0);
        EXPECT_EQ(NodeNumber(start), uint32_t(info.startNode));
        const char startLetter = at.direction == 0 ? l.from : l.to;
        EXPECT_EQ(LetterAt(NodeX(start), NodeY(start)), startLetter);
        const RouteLinkEntry& atE = LetterAt(NodeX(start), NodeY(start)) == 'E' ? start : end;
        EXPECT_EQ(NodeLinkCount(atE), 4u);
        // The shape and its length.
        GeoPoint* shape = AllocRouteLinkShape(info);
        ASSERT_NE(shape, nullptr);
        const int32_t n = int32_t(LinkShapePointCount(info));
        EXPECT_NEAR(PolylineLengthMetres(n, shape, 0, -1), l.metres, 2);
        EXPECT_EQ(PolylineLengthMetres(n, shape, n - 1, -1), 0);
        EXPECT_EQ(MapFree(shape), 0);
        char16_t name[20];
        ASSERT_EQ(CopyLinkName(at.cell, at.link, name, sizeof name), 0);
        names.push_back(name);
    }
    ASSERT_EQ(names.size(), 4u);
    EXPECT_FALSE(names[0].empty());
    EXPECT_EQ(names[0], names[1]);
    EXPECT_EQ(names[2], names[3]);
    EXPECT_NE(names[0], names[2]);
    // Turns at E from the west: left to B, right to D, on to C.
    const LinkAt ae = Between('A', 'E');
    RoadLinkInfo in;
    ASSERT_EQ(GetRoadLinkInfo(ae.cell, ae.link, &in), 0);
    const struct {
        char to;
        int32_t turnClass;
    } turns[] = {{'B', 5}, {'D', 2}, {'C', 0}};
    for (const auto& t : turns) {
        const LinkAt out = Between('E', t.to);
        RoadLinkInfo next;
        ASSERT_EQ(GetRoadLinkInfo(out.cell, out.link, &next), 0);
        uint32_t turn = 99;
        TurnInfo(in, ae.direction, next, out.direction, nullptr, &turn, nullptr);
        EXPECT_EQ(turn, uint32_t(t.turnClass)) << t.to;
    }
}

TEST_F(RoadLinkTest, BadNumbersAndCells) {
    Build("crossroads");
    const LinkAt ae = Between('A', 'E');
    RoadView hv;
    ASSERT_EQ(hv.Open(int32_t(ae.cell), 6), 0);
    const int32_t links = hv.u.linkCount, nodes = hv.u.nodeCount;
    RoadLinkInfo info{};
    info.linkId = 77;
    RouteLinkEntry entry{};
    const struct {
        uint32_t cell;
        int32_t number;
        int32_t result;
    } cases[] = {{ae.cell, 0, -1}, {ae.cell, links + 1, -1}, {0, 1, MAPDB_BAD_ARGUMENT}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetRoadLinkInfo(c.cell, c.number, &info), c.result) << c.number;
        EXPECT_EQ(info.linkId, 77); // untouched
    }
    EXPECT_EQ(GetRouteLinkEntry(ae.cell, nodes + 1, &entry), -1);
    EXPECT_EQ(GetRouteLinkEntry(ae.cell, 1, nullptr), -1);
    EXPECT_EQ(GetRoadLinkInfo(ae.cell, 1, nullptr), -1);
    EXPECT_EQ(GetLinkHeading(0, 1, 0), 0);
    char16_t text[8];
    EXPECT_EQ(GetLinkSignText(ae.cell, ae.link, 0, text, 1), -1);
    EXPECT_EQ(GetLinkSignText(ae.cell, ae.link, 0, text, sizeof text), -1); // it has no sign
    EXPECT_EQ(CopyLinkName(ae.cell, ae.link, nullptr, 8), -1);
}

TEST_F(RoadLinkTest, ContinuationAcrossCellBorder) {
    Build("cell_borders");
    // The border between columns 7 and 8 cuts A - B: the link from A ends on the border.
    LinkAt fromA;
    RouteLinkEntry node{};
    for (const CompiledCell& c : roads_.cells) {
        RoadView hv;
        if (hv.Open(c.id, 6) != 0) continue;
        for (int32_t k = 1; k <= hv.u.linkCount && fromA.link == 0; ++k) {
            RoadLinkInfo info;
            if (GetRoadLinkInfo(uint32_t(c.id), k, &info) != 0) continue;
            RouteLinkEntry s, e;
            ASSERT_EQ(GetRouteLinkEntry(uint32_t(c.id), info.startNode, &s), 0);
            ASSERT_EQ(GetRouteLinkEntry(uint32_t(c.id), info.endNode, &e), 0);
            if (LetterAt(NodeX(s), NodeY(s)) == 'A' && NodeBorder(e) && NodeY(e) == Y('A'))
                fromA = LinkAt{uint32_t(c.id), k, 0}, node = e;
            if (LetterAt(NodeX(e), NodeY(e)) == 'A' && NodeBorder(s) && NodeY(s) == Y('A'))
                fromA = LinkAt{uint32_t(c.id), k, 1}, node = s;
        }
    }
    ASSERT_NE(fromA.link, 0);
    EXPECT_GT(NodeX(node), X('A'));
    EXPECT_LT(NodeX(node), X('B'));
    RouteLinkEntry next{}, kept{};
    kept.cellId = 12345;
    EXPECT_EQ(GetContinuationEntry(node, nullptr), 0);
    ASSERT_EQ(GetContinuationEntry(node, &next), 0);
    EXPECT_NE(next.cellId, node.cellId);
    EXPECT_EQ(NodeX(next), NodeX(node));
    EXPECT_EQ(NodeY(next), NodeY(node));
    EXPECT_EQ(NodeBorder(next), 1u);
    // And back again.
    RouteLinkEntry back{};
    ASSERT_EQ(GetContinuationEntry(next, &back), 0);
    EXPECT_EQ(back.cellId, node.cellId);
    EXPECT_EQ(NodeNumber(back), NodeNumber(node));
    // Off the border nothing is written.
    RouteLinkEntry a{};
    RoadLinkInfo info;
    ASSERT_EQ(GetRoadLinkInfo(fromA.cell, fromA.link, &info), 0);
    ASSERT_EQ(
        GetRouteLinkEntry(fromA.cell, fromA.direction == 0 ? info.startNode : info.endNode, &a), 0);
    EXPECT_EQ(GetContinuationEntry(a, &kept), 0);
    EXPECT_EQ(kept.cellId, 12345u);
}

// Runs a checker script of tools/cardcheck on the card with guide_probe: its exit status, its
// report in *text.
int32_t RunCardCheck(const std::string& script, const std::string& card, std::string* text) {
    const std::string report = card + "." + script + ".txt";
    const std::string run = OracleCommand("tools/cardcheck/" + script) + " '" + card + "' " +
                            NaviBinaryDir() + "/tools/guideprobe/guide_probe > '" + report +
                            "' 2>&1";
    const int rc = std::system(run.c_str());
    std::ifstream in(report);
    text->assign(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(report);
    return rc;
}

// Every level-1 link of the sample card read as guidance reads it equals what cardcheck's own
// decoder reads from the units (nodes, attributes, headings within the rounding, end points,
// node entries, names, sign and node texts); and the route totals of a long route, the same
// with two via points and a short one equal the GeographicLib lengths of their links between
// where they begin and end (1 m a link).
TEST_F(RoadLinkTest, SampleCardAgreesWithTheDecoderAndGeodesicLengths) {
    if (CachedSampleExtract().empty())
        GTEST_SKIP() << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
    if (!PythonHas("geographiclib networkx"))
        GTEST_SKIP() << "no python3-geographiclib or python3-networkx";
    const std::string card = dir_.string();
    ASSERT_EQ(LaySampleMap(card), "");
    std::string text;
    EXPECT_EQ(RunCardCheck("linkcheck.py", card, &text), 0) << text;
    EXPECT_NE(text.find(" failures 0"), std::string::npos) << text;
    EXPECT_EQ(RunCardCheck("lengthcheck.py", card, &text), 0) << text;
    EXPECT_NE(text.find("3 sections"), std::string::npos) << text;
    for (const char* beside :
         {".junctions.json", ".manifest.jsonl", ".moved.osm.pbf", ".names.tsv"})
        std::filesystem::remove(card + beside);
}

// The sample card has no direction signs or node texts: a kit card with both (a motorway exit
// with a signed ramp, a junction named by its ref, a toll booth, a two-way road signed each way)
// against the decoder.
TEST_F(RoadLinkTest, KitSignsAndNodeTextsAgreeWithTheDecoder) {
    if (!PythonHas("networkx")) GTEST_SKIP() << "no python3-networkx";
    Build("../../guidance/junction/nets/exit_signs");
    std::string text;
    EXPECT_EQ(RunCardCheck("linkcheck.py", dir_.string(), &text), 0) << text;
    EXPECT_NE(text.find(" failures 0"), std::string::npos) << text;
    // The ramp's sign and the two-way road's, on the links of their ways; the junction's ref and
    // the toll booth's name at both ends of the links that meet there.
    EXPECT_EQ(text.find(" signs 0 "), std::string::npos) << text;
    EXPECT_EQ(text.find(" node texts 0 "), std::string::npos) << text;
}

} // namespace test_road_links
