// Pictured junctions drawn in the card kit: the real planner plans each route, guidance restarts
// on it, and the table must hold the junction-picture manoeuvre with its steps, or, where the
// picture does not apply, the manoeuvres the other classifiers give. The picture keys must find
// the picture in the store as the screens ask for it.
#include "tests/guidance/engine/guidance_net_fixture.h"
#include "tests/harness/sample_map.h"
#include "tests/osmkit/sample_extract.h"

#include "guidance/guidance_sentences.h"
#include "guidance/voice/prompt_table.h"
#include "guidance/guidance_updates.h"
#include "guidance/junction/junction_picture.h"
#include "guidance/maneuvers.h"
#include "guidance/route_ring.h"
#include "mapdb/picture_store.h"
#include "tools/osmkit/junction_pictures.h"
#include "tools/voicekit/voice_words.h"

#include "core/mainsettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_junction_pictures {

const char* const kNets = "../../guidance/junction/nets/";

class JunctionPictureTest : public GuidanceNetTest {
public:
    void Guide(const std::string& net, char from, char to,
               const std::vector<std::pair<int32_t, int32_t>>& settings = {}) {
        Build(std::string(kNets) + net);
        NetRoute r;
        r.from.a = from;
        r.to.a = to;
        ASSERT_EQ(Plan(r), 0) << net << " " << from << to;
        StartGuidance();
        for (auto [id, value] : settings)
            ASSERT_EQ(SetGuidanceSetting(&nav_, id, value), 0);
        g_VehicleState.flags = 0; // the ring starts at the route's start
        ASSERT_EQ(RestartGuidance(&nav_), 0);
    }
    std::string Head(const ManeuverInfo& m) {
        char b[48];
        const char at = LetterAt(m.x, m.y);
        std::snprintf(b, sizeof b, "%u/%u c%u@%c", m.type, ManeuverSubtype(m), m.turnClass,
                      at != 0 ? at : '?');
        return b;
    }
    // The table; a junction picture with its steps in brackets and its count of listed ids.
    std::string Table() {
        std::string out;
        for (int32_t i = 0; i < guidance_->builtCount; ++i) {
            const UpcomingManeuver& m = guidance_->slots[i];
            out += (out.empty() ? "" : " ") + Head(m.info);
            if (!IsJunctionPictureManeuver(m)) continue;
            out += " [";
            for (int16_t k = 0; k < m.stepCount; ++k)
                out += (k > 0 ? " " : "") + Head(m.steps[k].head);
            out += "] n" + std::to_string(m.exitCount);
        }
        return out;
    }
    const UpcomingManeuver* Picture() {
        for (int32_t i = 0; i < guidance_->builtCount; ++i)
            if (IsJunctionPictureManeuver(guidance_->slots[i])) return &guidance_->slots[i];
        return nullptr;
    }
};

TEST_F(JunctionPictureTest, PicturedJunctionsGiveTheirManeuvers) {
    struct Case {
        const char* net;
        char from, to;
        std::vector<std::pair<int32_t, int32_t>> settings;
        const char* table;
    } const cases[] = {
        // One turn into the pictured side street; straight on there is nothing to show unless
        // setting 3 lets a picture without steps stand.
        {"picture_steps", 'A', 'D', {}, "8/1 c2@B [0/0 c2@B] n2 7/0 c7@D"},
        {"picture_steps", 'A', 'C', {}, "7/0 c7@C"},
        {"picture_steps", 'A', 'C', {{3, 1}}, "8/1 c0@B [] n2 7/0 c7@C"},
        // Two turns, then four: the picture's point is where its link begins, its class the
        // turn from its entry into its exit.
        {"picture_steps", 'G', 'J', {}, "8/1 c0@I [0/0 c2@H 0/0 c5@I] n2 7/0 c7@J"},
        {"picture_steps",
         'R',
         'a',
         {},
         "8/1 c0@Z [0/0 c2@S 0/0 c5@V 0/0 c2@W 0/0 c5@Z] n2 7/0 c7@a"},
        // The picture link 950 m on is found, 1,200 m on it is not.
        {"picture_reach", 'A', 'E', {}, "8/1 c2@C [0/0 c2@C] n1 7/0 c7@E"},
        {"picture_reach", 'F', 'J', {}, "0/0 c2@H 7/0 c7@J"},
        // A picture code makes the straight step one of its own; with setting 106 off such a
        // picture is not shown and the straight junction needs nothing.
        {"picture_reach", 'K', 'M', {}, "8/1 c0@L [8/5 c7@L] n1 7/0 c7@M"},
        {"picture_reach", 'K', 'M', {{106, 0}}, "7/0 c7@M"},
        // A picture without a name is no usable picture: the turn is told as any other.
        {"picture_reach", 'O', 'R', {}, "0/0 c2@P 7/0 c7@R"},
        // Entering a roundabout first: the picture takes that step's class.
        {"picture_roundabout", 'W', 'E', {}, "8/1 c0@S [4/4 c0@Q 5/4 c1@S] n1 7/0 c7@E"},
    };
    for (const Case& c : cases) {
        Guide(c.net, c.from, c.to, c.settings);
        EXPECT_EQ(Table(), c.table) << c.net << " " << c.from << c.to;
        TearDown();
        SetUp();
    }
}

// The record names its picture as the store lists it: the screens find the picture by the three
// keys, the run-up to the picture link is pending, and the exit's sign and road are named.
TEST_F(JunctionPictureTest, PictureKeysRunUpAndNames) {
    Guide("picture_reach", 'A', 'E');
    const UpcomingManeuver* m = Picture();
    ASSERT_NE(m, nullptr) << Table();
    uint32_t cell = 0, key = 0, item = 0;
    ASSERT_EQ(GetManeuverPictureIds(m, &cell, &key, &item), 0);
    EXPECT_EQ(cell, Between('A', 'B').cell);
    EXPECT_EQ(item, KitDrawnExitId(0, 0));
    PictureHandle handle;
    ASSERT_EQ(GetItemPicture(int32_t(cell), int32_t(key), item, &handle), 0);
    EXPECT_EQ(std::u16string(handle.caption), u"Querweg@Nord");
    // B to C is drawn 950 m long; the distance is the car's to the end of A-B (200 m).
    EXPECT_NEAR(double(m->pendingDistance), 950, 8);
    EXPECT_NEAR(double(m->info.distance), 200, 4);
    EXPECT_EQ(m->entryRingIndex, 0);
    EXPECT_EQ(m->entryLink, uint16_t(Between('A', 'B').link));
    EXPECT_EQ(m->signLink0, uint16_t(Between('C', 'E').link));
    EXPECT_EQ(std::u16string(m->info.signText), u"B13");
    char16_t name[MANEUVER_ROAD_NAME_CHARS] = {};
    CopyLinkName(Between('C', 'E').cell, Between('C', 'E').link, name, sizeof name);
    EXPECT_EQ(std::u16string(m->info.roadName), std::u16string(name));
    EXPECT_NE(name[0], 0);
    // Once the car is past the start of the pictured area the screens count down to the
    // picture's point: 250 m driven leaves 950 - 50 m to go.
    const int32_t slot = int32_t(m - guidance_->slots);
    ASSERT_EQ(RebuildUpcomingManeuvers(&nav_, 0, 250, 0), 0);
    ManeuverInfo head;
    ASSERT_EQ(GetUpcomingManeuver(&nav_, int16_t(slot), &head), 0);
    EXPECT_EQ(head.distance, guidance_->slots[slot].info.distance +
                                 int32_t(guidance_->slots[slot].pendingDistance));
    EXPECT_NEAR(double(head.distance), 900, 10);
}

// The picture's key comes from the entry link's direction: driven the other way the same link
// keys nothing, and a key whose cell lists no pictures leaves the junction to the others.
TEST_F(JunctionPictureTest, KeyOfTheEntryDirectionOnly) {
    Guide("picture_steps", 'C', 'A');
    EXPECT_EQ(Table(), "7/0 c7@A");
    const RouteLinkEntry* into = nullptr;
    for (const RouteLinkEntry* e = RingFirst(guidance_); e != nullptr; e = RingNext(guidance_, e))
        if (EntryLink(*e) == Between('B', 'A').link) into = e;
    ASSERT_NE(into, nullptr);
    UpcomingManeuver m;
    std::memset(&m, 0, sizeof m);
    EXPECT_EQ(BuildJunctionPictureManeuver(&nav_, into, &m), -1);
}

// The spoken sentence of the junction reads the picture its keys name in the store: the
// caption's part before '@', the manoeuvre's side (the caption says none), then the road the
// exit's sign names, then the part after it. A sign that says a direction keeps its own.
TEST_F(JunctionPictureTest, TheSentenceReadsThePictureItNames) {
    Guide("picture_reach", 'A', 'E');
    const UpcomingManeuver* m = Picture();
    ASSERT_NE(m, nullptr) << Table();
    MainSettings settings{};
    settings.TtsVoiceOn = 1;
    MainSettings* saved = g_MainSettings;
    g_MainSettings = &settings;
    ClearPromptTable();
    for (int32_t i = 0; i < VOICE_WORD_COUNT; ++i) {
        const VoiceWord& w = VoiceWordTable()[i];
        PromptTableEntry& e = g_PromptTable[w.id];
        e.kind = w.kind;
        for (size_t k = 0; k < w.text.size() && k + 1 < PROMPT_TEXT_UNITS; ++k)
            e.text[k] = w.text[k];
    }
    g_PromptCount = PROMPT_COUNT;
    PromptItem items[SENTENCE_ITEMS] = {};
    const int32_t n = BuildManeuverSentence(&nav_, *m, 0, 0, items, SENTENCE_ITEMS);
    ASSERT_GE(n, 1);
    ASSERT_EQ(items[0].kind, uint32_t(PROMPT_ITEM_TEXT));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(items[0].value)),
              u"Querweg\u53f3\u8f6c\u8fdb\u5165B13Nord"); // 右转进入
    // Other signs on the same junction (the turn to the right, 右转).
    const RouteLinkEntry* first = RingAt(guidance_, m->entryIndex);
    const RouteLinkEntry* last = RingAt(guidance_, m->exitIndex);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    const struct {
        std::u16string sign;
        const char16_t* direction;
        std::u16string said;
    } signs[] = {
        {u"Querweg@Nord", nullptr, u"Querweg\u8fdb\u5165B13Nord"},
        {u"Querweg\u53f3\u8f6c@Nord", u"\u53f3\u8f6c", u"Querweg\u53f3\u8f6c\u8fdb\u5165B13Nord"},
        {u"Querweg@\u9760\u53f3\u884c\u9a76", u"\u53f3\u8f6c",
         u"Querweg\u8fdb\u5165B13\u9760\u53f3\u884c\u9a76"}, // 靠右行驶 after the names
        {u"Querweg", u"\u53f3\u8f6c", u"Querweg\u53f3\u8f6c"},
        {u"Querweg*Nord\u53f3\u8f6c", u"\u53f3\u8f6c", u"Querweg\u53f3\u8f6c"},
    };
    for (const auto& c : signs) {
        char16_t sign[128] = {}, out[2 * DIRECTION_SIGN_UNITS] = {};
        std::copy(c.sign.begin(), c.sign.end(), sign);
        EXPECT_GT(BuildDirectionSignText(*first, *last, 0, sign, int32_t(sizeof sign), u"", out,
                                         int32_t(sizeof out), c.direction),
                  0);
        EXPECT_EQ(std::u16string(out), c.said);
    }
    g_MainSettings = saved;
    ClearPromptTable();
}

// The sample card's manoeuvres against the OpenStreetMap ways it was compiled from, by an
// independent script (tools/cardcheck/guidecheck.py over guide_probe): turns to the side the
// ways' GeographicLib bearings give, roundabout exits counted along the ring, the card's names
// of the roads led onto, silence where the route goes straight on along one road, and each of
// the card's pictured junctions a junction-picture manoeuvre with the kit's keys.
TEST_F(JunctionPictureTest, SampleCardAgreesWithTheExtract) {
    const std::string extract = CachedSampleExtract();
    if (extract.empty())
        GTEST_SKIP() << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
    if (!PythonHas("geographiclib")) GTEST_SKIP() << "no python3-geographiclib";
    const std::string card = dir_.string();
    ASSERT_EQ(LaySampleMap(card), "");
    ASSERT_NE(LaySamplePictures(card), "")
        << "the sample card has no junction pictures (python3-pil)";
    const std::string report = card + ".guidecheck";
    const std::string check = OracleCommand("tools/cardcheck/guidecheck.py") + " '" + card + "' " +
                              NaviBinaryDir() + "/tools/guideprobe/guide_probe > '" + report +
                              "' 2>&1";
    const int rc = std::system(check.c_str());
    std::ifstream in(report);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(rc, 0) << text;
    // Every pictured junction was found, and the routes held turns, roundabouts and names.
    EXPECT_NE(text.find("pictured junctions 5 of 5"), std::string::npos) << text;
    EXPECT_EQ(text.find(" turns 0 "), std::string::npos) << text;
    EXPECT_EQ(text.find(" roundabouts 0 "), std::string::npos) << text;
    for (const char* beside :
         {".junctions.json", ".manifest.jsonl", ".moved.osm.pbf", ".names.tsv", ".guidecheck"})
        std::filesystem::remove(card + beside);
}

} // namespace test_junction_pictures
