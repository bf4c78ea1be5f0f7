/*
 * Checks that saving a parameter file is all or nothing: wherever a write is cut, the card holds
 * the complete old bytes or the complete new ones. The cut tests put a known old state on disk,
 * then hand powercut::RunCuts a save and a check that reads the file back. The remaining test
 * blocks the new copy and expects the save to report failure with the old file intact.
 */
#include "params_fixture.h"
#include "power_cut.h"

namespace test_replace {

class ParamReplace : public ParamsCard {
protected:
    void SetUp() override {
        ParamsCard::SetUp();
        std::filesystem::create_directories(card_ / "NaviParamsFile");
    }
};

TEST_F(ParamReplace, WholeSaveLeavesOldOrNewAtEveryCut) {
    // Length and fill both differ, so a truncated or mixed file equals neither vector.
    std::vector<uint8_t> before(70000, 0xA1);
    std::vector<uint8_t> after(90000, 0x5C);
    WriteFile(ParamsFile("X.pxd"), before);
    char path[260];
    ASSERT_TRUE(BuildParamPath("X.pxd", path, sizeof path));
    int cuts = powercut::RunCuts(
        [&] { ReplaceParamFileBytes(path, after.data(), uint32_t(after.size())); },
        [&] {
            std::vector<uint8_t> now = ReadFile(ParamsFile("X.pxd"));
            EXPECT_TRUE(now == before || now == after) << now.size();
        });
    EXPECT_GE(cuts, 2); // at least one data write and the rename
    EXPECT_EQ(ReadFile(ParamsFile("X.pxd")), after);
}

TEST_F(ParamReplace, PartialSaveStartsFromTheOldFile) {
    std::vector<uint8_t> before(5000);
    // Neighbouring bytes differ, so a shifted copy shows. None of bytes 100 to 149 is already
    // 0xEE.
    for (size_t i = 0; i < before.size(); ++i)
        before[i] = uint8_t(i * 7);
    WriteFile(ParamsFile("X.pxd"), before);
    std::vector<uint8_t> after = before;
    std::memset(after.data() + 100, 0xEE, 50);
    powercut::RunCuts(
        [&] {
            ParamFileReplace r;
            if (!BeginParamFileReplace(&r, "X.pxd", 1)) return;
            // Only 50 bytes are written; the other 4950 can come only from the old file.
            WriteParamAt(r.stream, 100, after.data() + 100, 50);
            CommitFileReplace(&r);
        },
        [&] {
            std::vector<uint8_t> now = ReadFile(ParamsFile("X.pxd"));
            EXPECT_TRUE(now == before || now == after);
        });
    EXPECT_EQ(ReadFile(ParamsFile("X.pxd")), after);
}

TEST_F(ParamReplace, FailedCopyKeepsTheOldFileAndSaysSo) {
    std::vector<uint8_t> before(100, 1);
    WriteFile(ParamsFile("X.pxd"), before);
    // The new copy cannot be made: a folder stands where it would go.
    std::filesystem::create_directories(ParamsFile("X.pxd.new"));
    char path[260];
    ASSERT_TRUE(BuildParamPath("X.pxd", path, sizeof path));
    uint8_t data[10] = {};
    EXPECT_EQ(ReplaceParamFileBytes(path, data, sizeof data), 0);
    EXPECT_EQ(ReadFile(ParamsFile("X.pxd")), before);
}

TEST_F(ParamReplace, MainFileSurvivesACutAtEveryWrite) {
    g_MainSettings->ScaleLevel = 4;
    ASSERT_EQ(SaveParams(SAVE_VEHICLE | SAVE_SETTINGS), 0);
    g_MainSettings->ScaleLevel = 9;
    int cuts = powercut::RunCuts(
        [] { SaveParams(SAVE_SETTINGS); },
        [&] {
            EXPECT_FALSE(std::filesystem::exists(ParamsFile("NaviParams.pxd.new")) &&
                         !std::filesystem::exists(ParamsFile()));
            // Clearing the level proves the load supplied it; the 9 set below is what the next
            // save must write.
            g_MainSettings->ScaleLevel = 0;
            ASSERT_EQ(LoadParams(Folder()), 0);
            int16_t level = g_MainSettings->ScaleLevel;
            EXPECT_TRUE(level == 4 || level == 9) << level;
            // The load found a sound file: it did not fall back to defaults.
            g_MainSettings->ScaleLevel = 9;
        });
    EXPECT_GE(cuts, 2);
}

} // namespace test_replace
