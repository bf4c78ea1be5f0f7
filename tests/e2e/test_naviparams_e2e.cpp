// The main parameter file through whole runs: the file a first start writes against the card
// kit's writer (each made from the format on its own, so a wrong offset or default on either
// side shows), and a kit file with the user's map content taken in at start-up.
#include "tests/build_paths.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"

#include "tools/cfgkit/cfgkit.h"
#include "tools/paramkit/navi_params.h"
#include "tools/paramkit/paramkit.h"
#include "tools/paramkit/sample_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace test_naviparams_e2e {

namespace fs = std::filesystem;
using paramkit::Bytes;

constexpr size_t kVehicleAt = 240, kVehicleSize = 144;
constexpr size_t kSettingsAt = 384, kSettingsSaved = 22142;

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

int32_t I32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

// The sample configuration with a case's changes, written to the card.
std::unique_ptr<ConfigWriter> WriteConfig(const std::string& card,
                                          const std::function<void(ConfigWriter*)>& edit) {
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    if (edit) edit(config.get());
    EXPECT_EQ(ConfigWriteFile(config.get(), (card + "/NaviResFile/NaviConfig.dll").c_str()),
              CFGKIT_OK);
    return config;
}

void RunFor(const std::string& card, uint32_t ms) {
    HarnessOptions options;
    options.card = card;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    HarnessAdvance(ms);
    ASSERT_TRUE(HarnessRunning());
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
}

NaviParamsProbe ProbeParams() {
    NaviParamsProbe probe{};
    auto fn =
        LoadedEntry<int32_t (*)(NaviParamsProbe*)>(NaviProbedLibraryPath(), "NaviProbeParams");
    EXPECT_NE(fn, nullptr);
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&probe)); }, &ok);
    EXPECT_EQ(ok, 1);
    return probe;
}

bool DigestOf(const Bytes& file, size_t blockAt, size_t size, size_t digestAt) {
    uint8_t md5[16];
    paramkit::Md5(file.data() + blockAt, size, md5);
    return std::equal(md5, md5 + 16, file.begin() + long(digestAt));
}

struct ConfigCase {
    const char* what;
    std::function<void(ConfigWriter*)> edit;
};

void PrintTo(const ConfigCase& c, std::ostream* out) {
    *out << c.what;
}

class FirstStartFile : public HarnessCardTest, public ::testing::WithParamInterface<ConfigCase> {};

// The category usage (3,000 bytes at 18,896): the search's usage reset fills it with the kind
// table; while the search has no usage part yet the system leaves the block empty.
constexpr size_t kUsageAt = 18896, kUsageSize = 3000;

bool UsageEmpty(const Bytes& file) {
    const auto from = file.begin() + long(kSettingsAt + kUsageAt);
    return std::all_of(from, from + long(kUsageSize), [](uint8_t b) { return b == 0; });
}

// A first start writes its defaults; the kit writes the same file from the same configuration.
// Only the category usage may be missing (above); the digests then follow the blocks.
TEST_P(FirstStartFile, MatchesTheKitsDefaults) {
    LayStartableCard(card_);
    const std::string file = card_ + "/NaviParamsFile/NaviParams.pxd";
    fs::remove(file);
    fs::remove(card_ + "/NaviParamsFile/CurPos.pxd");
    auto config = WriteConfig(card_, GetParam().edit);
    RunFor(card_, 8000);
    const Bytes got = ReadAll(file);
    const Bytes want = paramkit::NaviParamsFile(paramkit::CardNaviParams(card_, *config));
    ASSERT_EQ(got.size(), want.size());
    const bool usageEmpty = UsageEmpty(got);
    size_t differing = 0;
    auto compare = [&](const char* what, size_t from, size_t to, size_t base) {
        for (size_t i = from; i < to; ++i) {
            if (got[i] == want[i]) continue;
            if (usageEmpty && i >= kSettingsAt + kUsageAt &&
                i < kSettingsAt + kUsageAt + kUsageSize)
                continue;
            if (++differing <= 20) {
                ADD_FAILURE() << what << " byte " << i - base;
            }
        }
    };
    // Header and directory but the digests, which must vouch for each side's own blocks.
    compare("header", 0, 128, 0);
    compare("directory", 128, 128 + 16, 128);
    compare("directory", 128 + 32, 128 + 40, 128);
    compare("directory", 128 + 56, kVehicleAt, 128);
    compare("vehicle", kVehicleAt, kVehicleAt + kVehicleSize, kVehicleAt);
    compare("settings", kSettingsAt, kSettingsAt + kSettingsSaved, kSettingsAt);
    EXPECT_EQ(differing, 0u);
    for (const Bytes* f : {&got, &want}) {
        EXPECT_TRUE(DigestOf(*f, kVehicleAt, kVehicleSize, 128 + 16));
        EXPECT_TRUE(DigestOf(*f, kSettingsAt, kSettingsSaved, 128 + 40));
    }
    if (!usageEmpty) {
        EXPECT_EQ(got, want);
    }
}

const ConfigCase kConfigCases[] = {
    {"sample", nullptr},
    {"configured start with a name, other volume, notice and layer profile",
     [](ConfigWriter* c) {
         ConfigSetNumber(c, "StartX", 419480000);
         ConfigSetNumber(c, "StartY", 169690000);
         ConfigSetText(c, "StartName",
                       "\xcd\xdf\xb6\xc5\xd7\xc8 Vaduz Liechtenstein"); // 瓦杜兹, cut to 19
         ConfigSetNumber(c, "DefaultVolumePercent", 35);
         ConfigSetNumber(c, "StartupNoticeOption", 12);
         ConfigSetNumber(c, "DefaultLayerProfile", 3);
     }},
    {"configured start ignored",
     [](ConfigWriter* c) {
         ConfigSetNumber(c, "StartX", 419480000);
         ConfigSetNumber(c, "StartY", 169690000);
         ConfigSetNumber(c, "IgnoreConfiguredStart", 1);
     }},
    {"start x without y", [](ConfigWriter* c) { ConfigSetNumber(c, "StartX", 419480000); }},
    {"traffic service", [](ConfigWriter* c) { ConfigSetNumber(c, "TrafficServiceEnabled", 1); }},
};
INSTANTIATE_TEST_SUITE_P(Configs, FirstStartFile, ::testing::ValuesIn(kConfigCases),
                         [](const ::testing::TestParamInfo<ConfigCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

using KitParamsTest = HarnessCardTest;

std::vector<uint32_t> Codes(uint32_t from, uint32_t count) {
    std::vector<uint32_t> codes;
    for (uint32_t i = 0; i < count; ++i)
        codes.push_back(from + i);
    return codes;
}

std::vector<uint32_t> Without1210(std::vector<uint32_t> codes) {
    std::erase(codes, 1210u);
    return codes;
}

// A kit file with the user's map content: the start-up takes it in, all but category 1210,
// which the loader strips; the car and the map centre stand at the card's start position.
TEST_F(KitParamsTest, MapContentIsTakenInAtStartUp) {
    struct Case {
        const char* what;
        std::vector<uint32_t> ids;
        std::function<void(ConfigWriter*)> edit;
    };
    const Case cases[] = {
        {"the sample user's", paramkit::SampleMapContentIds(), nullptr},
        {"1210 among them", {1101, 1201, 1210, 1920}, nullptr},
        {"1210 alone", {1210}, nullptr},
        {"a full list with 1210", Codes(1101, 200), nullptr},
        {"configured start",
         {1210, 1703, 2101},
         [](ConfigWriter* c) {
             ConfigSetNumber(c, "StartX", 419480000);
             ConfigSetNumber(c, "StartY", 169690000);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(card_);
        fs::create_directories(card_);
        LayStartableCard(card_);
        auto config = WriteConfig(card_, c.edit);
        paramkit::NaviParamsRecord record = paramkit::CardNaviParams(card_, *config);
        record.mapContentIds = c.ids;
        const std::string file = card_ + "/NaviParamsFile/NaviParams.pxd";
        const Bytes kit = paramkit::NaviParamsFile(record);
        ASSERT_TRUE(paramkit::WriteFile(file, kit));
        int32_t x = 0, y = 0;
        paramkit::NaviParamsStartPosition(record, &x, &y);

        HarnessOptions options;
        options.card = card_;
        ASSERT_EQ(HarnessStart(options), kHostOk);
        HarnessAdvance(8000);
        const NaviParamsProbe p = ProbeParams();
        const std::vector<uint32_t> want = Without1210(c.ids);
        const int32_t count = I32(p.settings + 18068);
        ASSERT_EQ(count, int32_t(want.size()));
        for (size_t i = 0; i < 200; ++i)
            EXPECT_EQ(uint32_t(I32(p.settings + 18076 + 4 * i)), i < want.size() ? want[i] : 0u)
                << "slot " << i;
        EXPECT_EQ(I32(p.settings + 124), x); // map centre
        EXPECT_EQ(I32(p.settings + 128), y);
        EXPECT_EQ(I32(p.vehicle + 68), x); // the car
        EXPECT_EQ(I32(p.vehicle + 72), y);
        int32_t result = -99;
        ASSERT_TRUE(HarnessStop(&result));
        EXPECT_EQ(result, 0);
        // Sound as it was: the start-up's save of the car found nothing to change.
        EXPECT_EQ(ReadAll(file), kit);
    }
}

// The sample card as its user finds it: past the start-up notice the main map opens where a card
// without the user's settings opens it, with the places of the chosen categories drawn on it (a
// map drawn elsewhere would differ almost everywhere).
TEST_F(KitParamsTest, SampleUsersCategoriesShowOnTheMainMap) {
    std::vector<uint16_t> frames[2];
    for (int withSettings = 0; withSettings < 2; ++withSettings) {
        fs::remove_all(card_);
        fs::create_directories(card_);
        LayStartableCard(card_);
        if (withSettings) {
            ASSERT_TRUE(paramkit::WriteSampleParams(card_, false));
        }
        HarnessOptions options;
        options.card = card_;
        ASSERT_EQ(HarnessStart(options), kHostOk);
        HarnessAdvance(8000);
        HarnessTap(400, 240); // the notice gives way to the map
        HarnessAdvance(3000);
        int w = 0, h = 0;
        frames[withSettings] = HarnessFrame(&w, &h);
        ASSERT_EQ(size_t(w) * size_t(h), frames[withSettings].size());
        ASSERT_TRUE(HarnessStop(nullptr));
    }
    ASSERT_EQ(frames[0].size(), frames[1].size());
    size_t differing = 0;
    for (size_t i = 0; i < frames[0].size(); ++i)
        differing += frames[0][i] != frames[1][i] ? 1 : 0;
    EXPECT_GT(differing, 0u);
    EXPECT_LT(differing, frames[0].size() / 20);
}

} // namespace test_naviparams_e2e
