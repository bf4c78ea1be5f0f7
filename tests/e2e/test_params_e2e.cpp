// The user's files through whole runs of the program on the sample card.
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"

#include "tools/cfgkit/cfgkit.h"
#include "tools/paramkit/paramkit.h"
#include "tools/paramkit/sample_params.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace test_params_e2e {

namespace fs = std::filesystem;
using ParamsE2eTest = HarnessCardTest;
using paramkit::Bytes;

// Every file of the parameter folder and the update record of the card's root, by name.
std::map<std::string, Bytes> ParamFiles(const std::string& card) {
    std::map<std::string, Bytes> files;
    auto add = [&files](const fs::path& path, const std::string& name) {
        std::ifstream in(path, std::ios::binary);
        if (in) files[name] = Bytes(std::istreambuf_iterator<char>(in), {});
    };
    for (const auto& entry : fs::directory_iterator(card + "/NaviParamsFile"))
        add(entry.path(), entry.path().filename().string());
    if (fs::exists(card + "/NaviUpdateInfo.pxd"))
        add(card + "/NaviUpdateInfo.pxd", "NaviUpdateInfo.pxd");
    return files;
}

void RunOnce(const std::string& card) {
    HarnessOptions options;
    options.card = card;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    HarnessAdvance(8000);
    ASSERT_TRUE(HarnessRunning());
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
}

// The files a first run leaves on the sample card: the kit's user files, loaded as they are,
// and what the start-up writes itself (the settings, the position, the update record).
const char* const kFirstRunFiles[] = {"AddrParams.pxd", "HisTrackParams.pxd", "CustomCamera.pxd",
                                      "OldDest.pxd",    "RPParams.pxd",       "NaviParams.pxd",
                                      "CurPos.pxd",     "NaviUpdateInfo.pxd"};

TEST_F(ParamsE2eTest, SampleCardKeepsTheUsersFilesAcrossRuns) {
    LayStartableCard(card_);
    const auto kit = ParamFiles(card_);
    ASSERT_TRUE(kit.count("AddrParams.pxd"));
    RunOnce(card_);
    const auto first = ParamFiles(card_);
    for (const char* name : kFirstRunFiles)
        EXPECT_TRUE(first.count(name)) << name;
    // The kit's files were sound: loaded, not rewritten.
    for (const auto& [name, bytes] : kit)
        EXPECT_EQ(first.at(name), bytes) << name;
    // Services the sample configuration leaves out keep no files; nothing half-saved is left.
    EXPECT_FALSE(first.count("TMC.pxd"));
    EXPECT_FALSE(first.count("VKS.pxd"));
    for (const auto& [name, bytes] : first)
        EXPECT_NE(fs::path(name).extension(), ".new") << name;
    RunOnce(card_);
    EXPECT_EQ(ParamFiles(card_), first);
}

// With the traffic service configured, the first run also writes the traffic state, and the
// next run takes it as it is.
TEST_F(ParamsE2eTest, TrafficServiceKeepsItsStateFile) {
    LayStartableCard(card_);
    ConfigWriter config;
    ConfigWriterSample800x480(&config);
    ASSERT_EQ(ConfigSetNumber(&config, "TrafficServiceEnabled", 1), CFGKIT_OK);
    ASSERT_EQ(ConfigWriteFile(&config, (card_ + "/NaviResFile/NaviConfig.dll").c_str()), CFGKIT_OK);
    RunOnce(card_);
    const auto first = ParamFiles(card_);
    ASSERT_TRUE(first.count("TMC.pxd"));
    // The defaults: traffic off, polled every 5 minutes, not used for routing, no entry.
    const Bytes& tmc = first.at("TMC.pxd");
    ASSERT_EQ(tmc.size(), 128u + 18424u);
    EXPECT_EQ(paramkit::Get32(tmc, 44), 20101213u);
    EXPECT_EQ(paramkit::Get32(tmc, 128), 1u);
    EXPECT_EQ(paramkit::Get32(tmc, 132), 5u);
    EXPECT_EQ(paramkit::Get32(tmc, 136), 0u);
    EXPECT_EQ(paramkit::Get32(tmc, 148), 0xFFFFFFFFu);
    RunOnce(card_);
    EXPECT_EQ(ParamFiles(card_), first);
}

// A card whose user files the kit wrote in their older layouts: the start-up takes them over
// into the current layouts with the same data, byte for byte what the kit writes now.
TEST_F(ParamsE2eTest, OlderLayoutsAreTakenOverAtStartUp) {
    LayStartableCard(card_);
    // The kit's current files of the same data (the card's own may come from an older kit).
    ASSERT_TRUE(paramkit::WriteSampleParams(card_, false));
    const auto current = ParamFiles(card_);
    ASSERT_TRUE(paramkit::WriteSampleParams(card_, true));
    const auto older = ParamFiles(card_);
    RunOnce(card_);
    const auto taken = ParamFiles(card_);
    // Rewritten in the current layout: the kit's current file, whose unused room the system
    // does not write.
    for (const char* name :
         {"AddrParams.pxd", "HisTrackParams.pxd", "CustomCamera.pxd", "RPParams.pxd"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(taken.count(name));
        const Bytes& got = taken.at(name);
        const Bytes& want = current.at(name);
        EXPECT_NE(got, older.at(name));
        EXPECT_EQ(paramkit::Get32(got, 20), 19860111u);
        ASSERT_LE(got.size(), want.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()));
        EXPECT_TRUE(std::all_of(want.begin() + long(got.size()), want.end(),
                                [](uint8_t b) { return b == 0; }));
    }
    // The older head of the previous destinations is read as it is (a rejected one would be
    // rewritten with no destinations); the next save writes the current layout.
    EXPECT_EQ(taken.at("OldDest.pxd"), older.at("OldDest.pxd"));
    // Taken over once: the next run loads the same files.
    RunOnce(card_);
    EXPECT_EQ(ParamFiles(card_), taken);
}

} // namespace test_params_e2e
