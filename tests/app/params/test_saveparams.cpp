/*
 * Runs SaveParams on a parameter folder that the fixture has just loaded, and checks which files a
 * mask writes, what the call returns and which bytes of the main file change. Record, set as
 * g_ParamFileObserver, appends each reported name to s_Written, so order and repeats are compared
 * too. The deferral tests put FakeIsPlaySound into g_CusDll and steer it through s_Playing: a save
 * made during a sound only collects its mask, and ReissueDeferredSave writes it once the sound has
 * ended.
 */
#include "params_fixture.h"

#include "app/params/placeholders.h"

namespace {

std::vector<std::string> s_Written;
void Record(const char* file) {
    s_Written.push_back(file);
}

// The fixture does not reset this, so a test that installs FakeIsPlaySound sets it before its
// first save.
int32_t s_Playing = 0;
int32_t FakeIsPlaySound(int32_t) {
    return s_Playing;
}

class SaveParamsCard : public ParamsCard {
protected:
    void SetUp() override {
        ParamsCard::SetUp();
        ASSERT_EQ(LoadParams(Folder()), 0);
        // Cleared after the load, so that names recorded before the test body cannot reach its
        // expectations.
        s_Written.clear();
        g_ParamFileObserver = Record;
    }
};

} // namespace

// Each mask writes exactly its files, in the order of the bit table.
TEST_F(SaveParamsCard, MasksWriteExactlyTheirFiles) {
    const std::string vehicle = "NaviParams.pxd:VehicleState";
    const std::string settings = "NaviParams.pxd:MainSettings";
    const std::string directory = "NaviParams.pxd:Directory";
    struct Case {
        uint32_t mask;
        std::vector<std::string> files;
    };
    // Bits that share a file do not all behave alike: 0x0060 lists HisTrackParams.pxd once for
    // each of its two bits, while 0x0201 ends in a single directory write. The header shows up
    // only with all 16 bits set, although each bit also occurs in some smaller mask.
    const Case cases[] = {
        {0x0001, {vehicle, directory}},
        {0x0200, {settings, "CurPos.pxd", directory}},
        {0x0201, {vehicle, settings, "CurPos.pxd", directory}},
        {0x0205, {"RouteTemp.pxd", "MutiRoutes.pxd", vehicle, settings, "CurPos.pxd", directory}},
        {0x0060, {"HisTrackParams.pxd", "HisTrackParams.pxd"}},
        {0x0020, {"HisTrackParams.pxd"}},
        {0x0100, {"CustomCamera.pxd"}},
        {0x0400, {"RPParams.pxd"}},
        {0x1000, {"OldDest.pxd"}},
        {0x2004, {"RouteTemp.pxd", "MutiRoutes.pxd", "CurPos.pxd"}},
        {0x4000, {"TMC.pxd"}},
        {0x8018, {"VKS.pxd", "AddrParams.pxd", "QueryHistory.pxd"}},
        {0x0882, {}},
        {0xFFFF,
         {"NaviParams.pxd:Header", "RouteTemp.pxd", "MutiRoutes.pxd", vehicle, settings,
          "OldDest.pxd", "CurPos.pxd", "TMC.pxd", "VKS.pxd", "AddrParams.pxd", "HisTrackParams.pxd",
          "HisTrackParams.pxd", "RPParams.pxd", "CustomCamera.pxd", "QueryHistory.pxd", directory}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        s_Written.clear();
        SaveParams(c.mask);
        EXPECT_EQ(s_Written, c.files);
    }
}

// Files whose format is not built yet never count as saved.
TEST_F(SaveParamsCard, ResultsTellWhatWasNotSaved) {
    EXPECT_EQ(SaveParams(SAVE_VEHICLE), 0);
    // A mask that writes no file counts as a success.
    EXPECT_EQ(SaveParams(0x0882), 0);
    EXPECT_EQ(SaveParams(SAVE_ADDRESS), PARAMS_NOT_BUILT);
    EXPECT_EQ(SaveParams(SAVE_SETTINGS), PARAMS_NOT_BUILT); // adds CurPos.pxd
    g_MainSettings = nullptr;
    EXPECT_EQ(SaveParams(SAVE_SETTINGS), PARAMS_WRITE_FAILED);
}

TEST_F(SaveParamsCard, NoMainFileGivesMinusOneAndKeepsMemory) {
    std::filesystem::remove_all(card_ / "NaviParamsFile");
    // A plain file where the folder belongs: nothing can be created there.
    WriteFile(card_ / "NaviParamsFile", {1, 2, 3});
    g_MainSettings->ScaleLevel = 7;
    EXPECT_EQ(SaveParams(SAVE_VEHICLE | SAVE_SETTINGS), PARAMS_NO_MAIN_FILE);
    EXPECT_EQ(g_MainSettings->ScaleLevel, 7);
    // Not even CurPos.pxd is written, which SAVE_SETTINGS otherwise adds.
    EXPECT_TRUE(s_Written.empty());
    EXPECT_EQ(g_NaviParamsStream, nullptr);
}

// Saving one block keeps the digest of the other in the directory.
TEST_F(SaveParamsCard, SavingOneBlockKeepsTheOtherDigest) {
    std::vector<uint8_t> before = ReadFile(ParamsFile());
    g_VehicleState.x = 99; // changed in memory, not saved
    g_MainSettings->ScaleLevel = 5;
    SaveParams(SAVE_SETTINGS);
    std::vector<uint8_t> after = ReadFile(ParamsFile());
    // The directory starts at byte 128. The vehicle digest, bytes 144 to 159, must stay, and so
    // must the vehicle block from 240 to 383; the settings digest, bytes 168 to 183, must change.
    EXPECT_TRUE(
        std::equal(before.begin() + 128 + 16, before.begin() + 128 + 32, after.begin() + 128 + 16));
    EXPECT_TRUE(std::equal(before.begin() + 240, before.begin() + 384, after.begin() + 240));
    EXPECT_FALSE(
        std::equal(before.begin() + 128 + 40, before.begin() + 128 + 56, after.begin() + 128 + 40));
    g_VehicleState.x = 0;
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_MainSettings->ScaleLevel, 5);
    // The 99 never reached the file, so the load brings back the old x, stored 68 bytes into the
    // vehicle block.
    EXPECT_EQ(uint32_t(g_VehicleState.x), U32(before, 240 + 68));
}

TEST_F(SaveParamsCard, SaveWhileSoundPlaysIsDeferredAndReissuedByTheTick) {
    g_NaviConfig.DeferSaveToHost = 1;
    g_CusDll.CusDLL_IsPlaySound = FakeIsPlaySound;
    s_Playing = 1;
    std::vector<uint8_t> before = ReadFile(ParamsFile());
    g_MainSettings->ScaleLevel = 6;

    // An immediate save of this mask gives PARAMS_NOT_BUILT; a deferred one gives 0, as no write
    // has been tried yet.
    EXPECT_EQ(SaveParams(SAVE_ADDRESS), 0);
    EXPECT_EQ(g_DeferredSaveMask, SAVE_ADDRESS);
    EXPECT_EQ(SaveParams(SAVE_SETTINGS | 0x10000), 0); // only the low 16 bits count
    EXPECT_EQ(g_DeferredSaveMask, SAVE_ADDRESS | SAVE_SETTINGS);
    EXPECT_TRUE(s_Written.empty());
    EXPECT_EQ(ReadFile(ParamsFile()), before);

    ReissueDeferredSave(); // still playing: the mask waits
    EXPECT_TRUE(s_Written.empty());
    EXPECT_EQ(g_DeferredSaveMask, SAVE_ADDRESS | SAVE_SETTINGS);

    s_Playing = 0;
    ReissueDeferredSave();
    // The mask is emptied even though it holds SAVE_ADDRESS, whose file cannot be saved yet, so
    // the tick does not repeat it forever.
    EXPECT_EQ(g_DeferredSaveMask, 0);
    EXPECT_EQ(s_Written.front(), "NaviParams.pxd:MainSettings");
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_MainSettings->ScaleLevel, 6);
}

TEST_F(SaveParamsCard, DeferredFactoryResetSaveRewritesTheHeader) {
    g_NaviConfig.DeferSaveToHost = 1;
    g_CusDll.CusDLL_IsPlaySound = FakeIsPlaySound;
    s_Playing = 1;
    EXPECT_EQ(SaveParams(SAVE_ALL), 0);
    EXPECT_EQ(g_DeferredSaveMask, 0xFFFF);
    s_Playing = 0;
    ReissueDeferredSave();
    ASSERT_FALSE(s_Written.empty());
    // The full mask has to survive the wait whole, since a smaller one would leave the header out.
    EXPECT_EQ(s_Written.front(), "NaviParams.pxd:Header");
    EXPECT_EQ(g_DeferredSaveMask, 0);
}

// Without the configuration switch, or without the entry, nothing is put off.
TEST_F(SaveParamsCard, NoDeferralWithoutSwitchOrEntry) {
    s_Playing = 1;
    g_CusDll.CusDLL_IsPlaySound = FakeIsPlaySound;
    g_NaviConfig.DeferSaveToHost = 0;
    SaveParams(SAVE_VEHICLE);
    // The two writes are the vehicle block and the directory.
    EXPECT_EQ(s_Written.size(), 2u);
    g_NaviConfig.DeferSaveToHost = 1;
    g_CusDll.CusDLL_IsPlaySound = nullptr;
    s_Written.clear();
    SaveParams(SAVE_VEHICLE);
    EXPECT_EQ(s_Written.size(), 2u);
    EXPECT_EQ(g_DeferredSaveMask, 0);
}
