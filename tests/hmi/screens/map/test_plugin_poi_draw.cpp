// The search filter over the plug-in layer's points: which rows stay, which move up with their
// texts and flags, and when it does nothing; the file comes from the card kit.
#include "hmi/screens/map/plugin_poi_draw.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "params/plugin_poi_layer.h"
#include "platform/pinyin.h"
#include "port/win_file.h"
#include "tools/pluginkit/plugin_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace test_plugin_poi_draw {

// Gives each test a throwaway card holding one plug-in point file and checks which search rows
// survive the filter. Lay writes the file and loads it into the shared layer; Filter then builds
// rows, runs FilterByPluginPoiNames on them in place and returns what is left. The district,
// configuration, program folder and layer are held in globals, so the fixture sets them up first
// and clears or restores them afterwards. Lay has to run before Filter, and a second Lay in the
// same test replaces the first file.
constexpr int32_t kProvince = 990000;

class PluginFilter : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders; the removal below clears leftovers from an earlier run that had the same id.
        card_ =
            std::filesystem::temp_directory_path() / ("navi_plugin_" + std::to_string(::getpid()));
        std::filesystem::remove_all(card_);
        std::filesystem::create_directories(card_);
        ASSERT_EQ(port::MountCard(card_.string()), 1);
        savedConfig_ = g_NaviConfig;
        g_NaviConfig.SpecialSymbolKind = 1922;
        settings_ = std::make_unique<MainSettings>();
        std::memset(settings_.get(), 0, sizeof(MainSettings));
        g_MainSettings = settings_.get();
        // Lay files its points under this same code; a test that changes it afterwards asks for a
        // district the file does not have.
        g_MainSettings->SearchDistrict = kProvince;
        NavContext* nav = NavContextRecord();
        std::memset(nav, 0, sizeof *nav);
        std::strcpy(nav->programFolder, port::kDefaultProgramFolder);
        g_NavContext = nav;
    }
    void TearDown() override {
        FreePluginPoiLayer();
        // The global is a bare pointer into settings_, which dies with the fixture, so it must not
        // outlive the test.
        g_MainSettings = nullptr;
        g_NavContext = nullptr;
        g_NaviConfig = savedConfig_;
        port::UnmountAll();
        std::filesystem::remove_all(card_);
    }
    // The province's points matched by these names (points past `count` get "ZZ" names).
    void Lay(uint8_t filterSwitch, const std::vector<std::u16string>& matches, int32_t count = 0) {
        KitPluginFile f;
        f.filterSwitch = filterSwitch;
        KitPluginDistrict d;
        d.code = kProvince;
        // The last field adds one character to the match name, so a row such as 蔚来空间锡兰店 holds 蔚来
        // but not 蔚来店; it stays only if the match name is the one compared.
        for (size_t i = 0; i < matches.size(); ++i)
            d.points.push_back({int32_t(i), 0, 1922, matches[i], matches[i] + u"店"});
        for (int32_t i = int32_t(matches.size()); i < count; ++i)
            d.points.push_back({i, 0, 1922, u"ZZ", u"ZZ店"});
        f.districts = {d};
        // The stream is a temporary, flushed and closed at the end of its statement, so the file
        // is complete before the layer loads it.
        const std::vector<uint8_t> bytes = BuildPluginFile(f);
        std::ofstream(card_ / PLUGIN_POI_FILE, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        LoadPluginPoiLayer();
    }
    static SearchResultRecord Row(const std::u16string& name) {
        // The zeroed record leaves zeros after the copied characters, and Filter relies on that
        // terminator when it reads the name back.
        SearchResultRecord r{};
        for (size_t i = 0; i < name.size() && i < 31; ++i)
            r.name[i] = name[i];
        return r;
    }
    // The names left after filtering rows named `names`; texts and flags carry the row index.
    std::vector<std::u16string> Filter(const std::vector<std::u16string>& names,
                                       std::vector<uint8_t>* flagsOut = nullptr,
                                       std::vector<uint8_t>* textsOut = nullptr) {
        std::vector<SearchResultRecord> rows;
        // One spare element keeps both arrays non-empty even for an empty list of names.
        std::vector<std::array<char16_t, 64>> texts(names.size() + 1);
        std::vector<uint8_t> flags(names.size() + 1, 0xEE);
        for (size_t i = 0; i < names.size(); ++i) {
            rows.push_back(Row(names[i]));
            texts[i][0] = char16_t(i);
            flags[i] = uint8_t(i);
        }
        int32_t count = int32_t(rows.size());
        // The count goes in as the number of rows and comes back as the number kept; entries past
        // it are not read below.
        FilterByPluginPoiNames(rows.data(), &count, reinterpret_cast<char16_t(*)[64]>(texts.data()),
                               flags.data());
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < count; ++i)
            out.push_back(rows[size_t(i)].name);
        if (flagsOut != nullptr)
            *flagsOut = std::vector<uint8_t>(flags.begin(), flags.begin() + count);
        if (textsOut != nullptr)
            for (int32_t i = 0; i < count; ++i)
                textsOut->push_back(uint8_t(texts[size_t(i)][0]));
        return out;
    }

    std::filesystem::path card_;
    NaviConfig savedConfig_{};
    std::unique_ptr<MainSettings> settings_;
};

TEST_F(PluginFilter, KeepsRowsHoldingAMatchNameAndMovesTheirTextsAndFlags) {
    Lay(1, {u"蔚来", u"小鹏"});
    std::vector<uint8_t> flags, texts;
    const auto left =
        Filter({u"蔚来空间锡兰店", u"锡兰汽车销售", u"小鹏锡兰店", u"加油站"}, &flags, &texts);
    EXPECT_EQ(left, (std::vector<std::u16string>{u"蔚来空间锡兰店", u"小鹏锡兰店"}));
    // Row 2 moves up into slot 1 and brings its own flag and text along; 0, 1 here would mean that
    // only the names had moved.
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, 2}));
    EXPECT_EQ(texts, (std::vector<uint8_t>{0, 2}));
}

TEST_F(PluginFilter, OnlyTheFirstNineteenCharactersCount) {
    Lay(1, {u"XY"});
    // The longest name built from these has 21 characters, below the 31 that Row copies, so the
    // cut seen here is the filter's.
    const std::u16string eighteen(18, u'a'), nineteen(19, u'a');
    const auto left = Filter({eighteen + u"XY", nineteen + u"XY", eighteen.substr(0, 17) + u"XY"});
    // "XY" at characters 19 and 20 is cut at the second; at 18 and 19 it holds.
    EXPECT_EQ(left, (std::vector<std::u16string>{eighteen.substr(0, 17) + u"XY"}));
}

TEST_F(PluginFilter, RemovingTheLastRowOnlyLowersTheCount) {
    Lay(1, {u"蔚来"});
    std::vector<uint8_t> flags;
    const auto left = Filter({u"蔚来一", u"蔚来二", u"其他"}, &flags);
    EXPECT_EQ(left.size(), 2u);
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, 1}));
}

TEST_F(PluginFilter, DoesNothingWhenSwitchedOffEmptyOrWithoutTheDistrict) {
    Lay(0, {u"蔚来"});
    // Neither name holds 蔚来, so a working filter would have removed both rows.
    EXPECT_EQ(Filter({u"加油站", u"银行"}).size(), 2u) << "switch 0";
    Lay(1, {u"蔚来"});
    g_MainSettings->SearchDistrict = 110000;
    EXPECT_EQ(Filter({u"加油站"}).size(), 1u) << "a district the file lacks";
    int32_t zero = 0;
    SearchResultRecord r = Row(u"加油站");
    // With no rows, the null text and flag arrays must not be touched.
    FilterByPluginPoiNames(&r, &zero, nullptr, nullptr);
    EXPECT_EQ(zero, 0);
}

TEST_F(PluginFilter, OnlyTheFirstTwoHundredRecordsMatch) {
    // 250 records: the last one's match name lies past the 200 the layer keeps.
    std::vector<std::u16string> matches(249, u"ZZ");
    // This is record 250, at index 249. Were it loaded, the row 蔚来空间 would stay; the ZZ records
    // before it cannot match that row, so the result is empty.
    matches.push_back(u"蔚来");
    Lay(1, matches);
    EXPECT_TRUE(Filter({u"蔚来空间"}).empty());
    EXPECT_EQ(g_PluginPoiLayer.loadedCount, 200);
}

} // namespace test_plugin_poi_draw
