// The user's files through whole runs of the program on the sample card when one of them is
// damaged: the system starts, that file alone is reset, one line of the run log says why, and
// the damaged file is kept beside it as NAME.bad. Also the position file's fields, which carry
// no digest, and the save of the alternative routes on the memory the start-up lays out.
#include "tests/e2e/main_map.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"

#include "tools/cfgkit/cfgkit.h"
#include "tools/paramkit/paramkit.h"
#include "tools/paramkit/sample_params.h"

#include "port/win_debug.h"
#include "port/win_file.h"
#include "port/win_sound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace test_damaged_files_e2e {

namespace fs = std::filesystem;
using paramkit::Bytes;

constexpr unsigned kVolumeUp = 117; // F6

// The files a user of the sample card has once the system ran on it.
const char* const kUserFiles[] = {"NaviParams.pxd",     "CurPos.pxd",       "AddrParams.pxd",
                                  "HisTrackParams.pxd", "CustomCamera.pxd", "OldDest.pxd",
                                  "RPParams.pxd"};

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, Bytes> FolderFiles(const fs::path& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadAll(entry.path());
    return files;
}

class DamagedFiles : public HarnessCardTest {
protected:
    fs::path Params() const { return fs::path(card_) / "NaviParamsFile"; }

    // The sample user's files and the settings and position a first start writes, the
    // start-up notice off so that the runs end on the main map.
    void LayUsersCard() {
        LayStartableCardOnTheMap(card_);
        RunAndStop();
        ASSERT_TRUE(fs::exists(Params() / "CurPos.pxd"));
    }
    // One run through the start-up; the lines its run log holds.
    std::vector<std::string> RunAndStop() {
        port::DebugOutputClear();
        EXPECT_TRUE(StartThroughStartUp());
        std::vector<std::string> lines = port::DebugOutputLines();
        int32_t result = -99;
        EXPECT_TRUE(HarnessStop(&result));
        EXPECT_EQ(result, 0);
        return lines;
    }
    void PutBack(const std::map<std::string, Bytes>& files) {
        fs::remove_all(Params());
        fs::create_directories(Params());
        for (const auto& [name, bytes] : files)
            ASSERT_TRUE(paramkit::WriteFile((Params() / name).string(), bytes));
    }
};

std::vector<std::string> LinesAbout(const std::vector<std::string>& lines) {
    std::vector<std::string> about;
    for (const std::string& line : lines)
        for (const char* name : kUserFiles)
            if (line.rfind(std::string(name) + ": ", 0) == 0) about.push_back(line);
    return about;
}

// Each user file cut short and with one byte flipped, one start each: the system runs, that
// file alone is written anew, its damage is logged once and the damaged bytes are kept.
TEST_F(DamagedFiles, EachFileCutOrFlippedIsResetAloneLoggedAndKept) {
    LayUsersCard();
    const auto sound = FolderFiles(Params());
    for (const char* name : kUserFiles)
        ASSERT_TRUE(sound.count(name)) << name;
    // Cut inside what the file holds (the list files keep empty room for records behind their
    // last one), and a byte each loader's checks cover: a block under a digest, a head, the
    // position file's mute word.
    const std::map<std::string, size_t> cutTo = {
        {"NaviParams.pxd", 11263},     {"CurPos.pxd", 20},
        {"AddrParams.pxd", 1000},      {"HisTrackParams.pxd", 8140 + 100},
        {"CustomCamera.pxd", 96 + 50}, {"OldDest.pxd", 84 + 30},
        {"RPParams.pxd", 48}};
    const std::map<std::string, size_t> flipAt = {
        {"NaviParams.pxd", 384 + 200}, {"CurPos.pxd", 21},
        {"AddrParams.pxd", 30},        {"HisTrackParams.pxd", 96 + 50},
        {"CustomCamera.pxd", 96 + 4},  {"OldDest.pxd", 84 + 4},
        {"RPParams.pxd", 70}};
    for (const char* name : kUserFiles) {
        for (const bool cut : {true, false}) {
            SCOPED_TRACE(std::string(name) + (cut ? " cut short" : " flipped"));
            PutBack(sound);
            Bytes damaged = sound.at(name);
            if (cut) {
                ASSERT_LT(cutTo.at(name), damaged.size());
                damaged.resize(cutTo.at(name));
            } else {
                ASSERT_LT(flipAt.at(name), damaged.size());
                damaged[flipAt.at(name)] ^= 0xFF;
            }
            ASSERT_TRUE(paramkit::WriteFile((Params() / name).string(), damaged));
            const std::vector<std::string> about = LinesAbout(RunAndStop());
            ASSERT_EQ(about.size(), 1u);
            EXPECT_EQ(about[0].rfind(std::string(name) + ": ", 0), 0u) << about[0];
            const auto after = FolderFiles(Params());
            ASSERT_TRUE(after.count(std::string(name) + ".bad"));
            EXPECT_EQ(after.at(std::string(name) + ".bad"), damaged);
            ASSERT_TRUE(after.count(name));
            EXPECT_NE(after.at(name), damaged) << "written anew";
            for (const auto& [other, bytes] : sound)
                if (other != name) {
                    EXPECT_EQ(after.at(other), bytes) << other << " untouched";
                }
            EXPECT_EQ(after.size(), sound.size() + 1) << "the .bad copy and nothing else";
        }
    }
}

// A second damaged file replaces the kept copy: one copy, the latest.
TEST_F(DamagedFiles, TheNextDamagedFileReplacesTheKeptCopy) {
    LayUsersCard();
    const fs::path file = Params() / "CustomCamera.pxd";
    Bytes first = ReadAll(file);
    first.resize(50);
    ASSERT_TRUE(paramkit::WriteFile(file.string(), first));
    RunAndStop();
    EXPECT_EQ(ReadAll(Params() / "CustomCamera.pxd.bad"), first);
    Bytes second = ReadAll(file);
    second[20] ^= 0x01;
    ASSERT_TRUE(paramkit::WriteFile(file.string(), second));
    RunAndStop();
    EXPECT_EQ(ReadAll(Params() / "CustomCamera.pxd.bad"), second);
    // A sound file is loaded as it is: nothing is logged, the copy stays as it was.
    const std::vector<std::string> about = LinesAbout(RunAndStop());
    EXPECT_TRUE(about.empty());
    EXPECT_EQ(ReadAll(Params() / "CustomCamera.pxd.bad"), second);
}

// A position file whose mute word is neither 0 nor 1: the speaker shows unmuted and the volume
// keys act (every control reads one test of "muted"); the other fields are taken as saved.
TEST_F(DamagedFiles, PositionFileFieldsAreCheckedAndTheVolumeKeysAct) {
    LayUsersCard();
    const fs::path file = Params() / "CurPos.pxd";
    Bytes record = ReadAll(file);
    ASSERT_EQ(record.size(), 40u);
    record[8] = 4; // scale level 4, taken
    record[9] = 0;
    record[20] = 0; // mute word 0x0100
    record[21] = 1;
    ASSERT_TRUE(paramkit::WriteFile(file.string(), record));
    ASSERT_TRUE(StartThroughStartUp());
    NaviParamsProbe probe{};
    auto fn =
        LoadedEntry<int32_t (*)(NaviParamsProbe*)>(NaviProbedLibraryPath(), "NaviProbeParams");
    ASSERT_NE(fn, nullptr);
    HarnessOnMain([&] { return intptr_t(fn(&probe)); });
    EXPECT_EQ(probe.settings[61], 0) << "not muted";
    EXPECT_EQ(probe.settings[132], 4) << "the scale level is taken";
    const uint32_t before = DeviceVolume();
    HarnessKey(kVolumeUp);
    EXPECT_NE(DeviceVolume(), before) << "volume up acts";
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    const Bytes again = ReadAll(file);
    ASSERT_EQ(again.size(), 40u);
    EXPECT_EQ(again[20] | again[21] << 8, 0) << "the position file holds a sound mute word";
    EXPECT_EQ(ReadAll(Params() / "CurPos.pxd.bad"), record);
}

// Saving the route state with the alternative routes the start-up laid out reports the files
// as every other save does: 0 when written, PARAMS_WRITE_FAILED (-2) when the alternative-route
// file cannot be written.
TEST_F(DamagedFiles, AlternativeRouteSaveReportsItsResult) {
    LayUsersCard();
    port::DebugOutputClear();
    ASSERT_TRUE(StartThroughStartUp());
    auto save = LoadedEntry<int32_t (*)(uint32_t)>(NaviProbedLibraryPath(), "NaviProbeSaveParams");
    ASSERT_NE(save, nullptr);
    intptr_t result = 99;
    HarnessOnMain([&] { return intptr_t(save(0x0004)); }, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(fs::exists(Params() / "MutiRoutes.pxd"));
    // Its new copy cannot be made: the save fails and says so.
    fs::remove(Params() / "MutiRoutes.pxd");
    fs::create_directories(Params() / "MutiRoutes.pxd.new" / "x");
    HarnessOnMain([&] { return intptr_t(save(0x0004)); }, &result);
    EXPECT_EQ(result, -2);
    EXPECT_FALSE(fs::exists(Params() / "MutiRoutes.pxd"));
    int32_t entry = -99;
    ASSERT_TRUE(HarnessStop(&entry));
}

// Saves that fail during a session are never silent: each names its file and the reason in the
// log, and the driver is told once, with the notice the start-up uses, not at every save.
TEST_F(DamagedFiles, FailedSavesAreLoggedAndToldOnce) {
    LayUsersCard();
    port::DebugOutputClear();
    ASSERT_TRUE(StartThroughStartUp());
    auto save = LoadedEntry<int32_t (*)(uint32_t)>(NaviProbedLibraryPath(), "NaviProbeSaveParams");
    ASSERT_NE(save, nullptr);
    const size_t boxesBefore = HarnessMessageBoxes().size();
    auto linesWith = [](const std::string& text) {
        int n = 0;
        for (const std::string& line : port::DebugOutputLines())
            n += line.find(text) != std::string::npos;
        return n;
    };
    // The address book's new copy cannot be made.
    fs::create_directories(Params() / "AddrParams.pxd.new" / "x");
    intptr_t result = 99;
    HarnessOnMain([&] { return intptr_t(save(0x0008)); }, &result);
    EXPECT_EQ(result, -2);
    EXPECT_EQ(linesWith("save: AddrParams.pxd not written: "), 1);
    auto boxes = HarnessMessageBoxes();
    ASSERT_EQ(boxes.size(), boxesBefore + 1);
    EXPECT_EQ(boxes.back().text, "卡写保护,文件不能正常保存!");
    // Again: logged again, not told again.
    HarnessOnMain([&] { return intptr_t(save(0x0008)); }, &result);
    EXPECT_EQ(result, -2);
    EXPECT_EQ(linesWith("save: AddrParams.pxd not written: "), 2);
    // The whole card stops taking writes (its switch moved): the settings file says why.
    port::SetCardWriteProtected(1);
    HarnessOnMain([&] { return intptr_t(save(0xFFFF)); }, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(linesWith("save: NaviParams.pxd not written: access denied"), 1);
    EXPECT_EQ(HarnessMessageBoxes().size(), boxesBefore + 1);
    port::SetCardWriteProtected(0);
    fs::remove_all(Params() / "AddrParams.pxd.new");
    int32_t entry = -99;
    ASSERT_TRUE(HarnessStop(&entry));
}

} // namespace test_damaged_files_e2e
