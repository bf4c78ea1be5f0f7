// The plug-in layer's file on a card: which district is loaded and reloaded, what a damaged
// directory or a cut file gives, and that a layer nobody configured is never opened.
#include "params/plugin_poi_layer.h"

#include "params/params_slots.h"
#include "tests/params/params_fixture.h"
#include "tools/pluginkit/plugin_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace test_plugin_poi_layer {

// The search district picks the district (mode 2); without a district file a code is its own
// level-1 ancestor.
constexpr int32_t kProvinceA = 110000, kProvinceB = 320000;

KitPluginDistrict District(int32_t code, int32_t points, const std::u16string& prefix) {
    KitPluginDistrict d;
    d.code = code;
    for (int32_t i = 0; i < points; ++i)
        d.points.push_back({400000000 + i * 1000, 100000000 + i * 1000, 1922,
                            prefix + std::u16string(1, char16_t(u'A' + i % 26)),
                            prefix + u"店" + std::u16string(1, char16_t(u'a' + i % 26))});
    return d;
}

class PluginLayer : public ParamsCard {
protected:
    void SetUp() override {
        ParamsCard::SetUp();
        g_NaviConfig.SpecialSymbolKind = 1922;
        g_NaviConfig.SpecialPoiKind = 0;
        g_MainSettings->SearchDistrict = kProvinceA;
    }
    void TearDown() override {
        FreePluginPoiLayer();
        ParamsCard::TearDown();
    }
    void Write(const std::vector<uint8_t>& bytes) { WriteFile(card_ / PLUGIN_POI_FILE, bytes); }
    static std::vector<uint8_t> TwoProvinces() {
        KitPluginFile f;
        f.districts = {District(kProvinceB, 3, u"B"), District(kProvinceA, 5, u"A")};
        return BuildPluginFile(f);
    }
    static int32_t Loaded() { return g_PluginPoiLayer.loadedCount; }
};

TEST_F(PluginLayer, NeitherSpecialKindNeverOpensTheFile) {
    Write(TwoProvinces());
    g_NaviConfig.SpecialSymbolKind = 0;
    EXPECT_EQ(LoadPluginPoiLayer(), 0);
    EXPECT_EQ(g_PluginPoiLayer.file, nullptr);
    EXPECT_EQ(LoadPluginDistrict(2), -1);
    EXPECT_EQ(PluginFilterSwitch(), 0);
    // Either kind opens it.
    g_NaviConfig.SpecialPoiKind = 1;
    LoadPluginPoiLayer();
    EXPECT_NE(g_PluginPoiLayer.file, nullptr);
}

TEST_F(PluginLayer, ADistrictChangeReloadsAndTheSameReadsNothing) {
    Write(TwoProvinces());
    LoadPluginPoiLayer();
    ASSERT_EQ(LoadPluginDistrict(2), 0);
    EXPECT_EQ(Loaded(), 5);
    EXPECT_EQ(std::u16string(g_PluginPoiLayer.records[0].matchName), u"AA");
    EXPECT_EQ(std::u16string(g_PluginPoiLayer.records[4].displayName), u"A店e");
    EXPECT_EQ(g_PluginPoiLayer.records[1].x, 400001000);
    EXPECT_EQ(g_PluginPoiLayer.records[1].kind, 1922u);
    // The same district: nothing is read, even when the file changed meanwhile.
    Write(std::vector<uint8_t>(10, 0));
    EXPECT_EQ(LoadPluginDistrict(2), 1);
    EXPECT_EQ(Loaded(), 5);
    Write(TwoProvinces());
    g_MainSettings->SearchDistrict = kProvinceB;
    ASSERT_EQ(LoadPluginDistrict(2), 0);
    EXPECT_EQ(Loaded(), 3);
    EXPECT_EQ(std::u16string(g_PluginPoiLayer.records[2].matchName), u"BC");
    // A district the directory lacks: nothing loaded, not the previous one.
    g_MainSettings->SearchDistrict = 440000;
    EXPECT_EQ(LoadPluginDistrict(2), -1);
    EXPECT_EQ(g_PluginPoiLayer.loadedIndex, -1);
}

TEST_F(PluginLayer, DamagedDirectoriesAndRecords) {
    struct Case {
        const char* name;
        int32_t districts; // 1: province A alone; 200: A is the last of 200
        int32_t points;    // of province A
        uint32_t n;        // the directory's count (0: as written)
        size_t cutTo;      // the file cut to this many bytes (0: whole)
        uint32_t offset;   // province A's offset (0: as written)
        int32_t result;    // of the load
        int32_t loaded;
    } cases[] = {
        {"250 records give the first 200", 1, 250, 0, 0, 0, 0, 200},
        {"200 districts, the last found", 200, 3, 0, 0, 0, 0, 3},
        {"a count of 201 is clamped to the slots", 200, 3, 201, 0, 0, 0, 3},
        {"a count of 65,535 is clamped to the slots", 200, 3, 65535, 0, 0, 0, 3},
        {"a directory cut short is no layer", 1, 5, 0, 2000, 0, -1, 0},
        {"records cut in the middle give those whole", 1, 5, 0,
         PLUGIN_DIRECTORY_BYTES + 2 * PLUGIN_RECORD_BYTES + 70, 0, 0, 2},
        {"an offset past the end gives none", 1, 5, 0, 0, 1000000, 0, 0},
        {"an offset near the 4 GiB end gives none", 1, 5, 0, 0, 0xFFFFFF00u, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitPluginFile f;
        for (int32_t i = 0; i + 1 < c.districts; ++i)
            f.districts.push_back(District(100000 + i, 1, u"X"));
        f.districts.push_back(District(kProvinceA, c.points, u"A"));
        std::vector<uint8_t> bytes = BuildPluginFile(f);
        const uint32_t slot = uint32_t(c.districts - 1);
        if (c.n != 0) PutPluginWord(&bytes, PLUGIN_COUNT_OFFSET, c.n);
        if (c.offset != 0) PutPluginWord(&bytes, PLUGIN_OFFSETS_OFFSET + 4 * slot, c.offset);
        if (c.cutTo != 0) bytes.resize(c.cutTo);
        Write(bytes);
        LoadPluginPoiLayer();
        EXPECT_EQ(LoadPluginDistrict(2), c.result);
        EXPECT_EQ(Loaded(), c.loaded);
        if (c.loaded > 0) {
            EXPECT_EQ(std::u16string(g_PluginPoiLayer.records[0].matchName), u"AA")
                << "province A's own records";
        }
        FreePluginPoiLayer();
    }
}

TEST_F(PluginLayer, NamesEndWithinTheirTwentyUnits) {
    KitPluginFile f;
    KitPluginDistrict d;
    d.code = kProvinceA;
    d.points.push_back({1, 2, 1922, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", u"abcdefghijklmnopqrstuvwxyz"});
    f.districts = {d};
    Write(BuildPluginFile(f));
    LoadPluginPoiLayer();
    ASSERT_EQ(LoadPluginDistrict(2), 0);
    ASSERT_EQ(Loaded(), 1);
    EXPECT_EQ(std::u16string(g_PluginPoiLayer.records[0].matchName), u"ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(std::u16string(g_PluginPoiLayer.records[0].displayName), u"abcdefghijklmnopqrs");
}

TEST_F(PluginLayer, TheMapPositionPicksTheDistrictThroughTheSlot) {
    // Without a district file the map position lies in no district: nothing is loaded, whether
    // the map follows the car or not.
    Write(TwoProvinces());
    for (int32_t follows : {0, 1}) {
        g_ParamsSlots.MapFollowsVehicle = follows != 0 ? +[]() -> int32_t { return 1; }
                                                       : +[]() -> int32_t { return 0; };
        EXPECT_EQ(GetPluginDistrictCode(1), -1);
    }
    g_ParamsSlots = g_DefaultParamsSlots;
    EXPECT_EQ(GetPluginDistrictCode(2), kProvinceA);
}

} // namespace test_plugin_poi_layer
