#include "params_fixture.h"

#include "platform/fileio_runtime.h"
#include "port/win_window.h"

namespace test_saveparams {

std::vector<std::string> s_Written;
void Record(const char* file) {
    s_Written.push_back(file);
}

int32_t s_Playing = 0;
int32_t FakeIsPlaySound(int32_t) {
    return s_Playing;
}

// Passes writes through until the budget is spent, then writes only what is left of it.
uint64_t s_WriteBudget = 0;
bool s_WriteCut = false;
size_t CutShortWrite(const void* buffer, size_t itemSize, size_t count, FILE* stream) {
    size_t fits = itemSize == 0 ? count : size_t(s_WriteBudget / itemSize);
    if (fits < count) s_WriteCut = true;
    size_t items = fits < count ? fits : count;
    size_t done = std::fwrite(buffer, itemSize, items, stream);
    s_WriteBudget -= done * itemSize;
    return done;
}

class SaveParamsCard : public ParamsCard {
protected:
    void SetUp() override {
        ParamsCard::SetUp();
        ASSERT_EQ(LoadParams(Folder()), 0);
        s_Written.clear();
        g_ParamFileObserver = Record;
    }
};

// Each mask writes exactly its files, in the order of the bit table.
TEST_F(SaveParamsCard, MasksWriteExactlyTheirFiles) {
    const std::string vehicle = "NaviParams.pxd:VehicleState";
    const std::string settings = "NaviParams.pxd:MainSettings";
    const std::string directory = "NaviParams.pxd:Directory";
    struct Case {
        uint32_t mask;
        std::vector<std::string> files;
    };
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

// Every selected file is saved; a missing settings record is a failed write.
TEST_F(SaveParamsCard, ResultsTellWhatWasNotSaved) {
    EXPECT_EQ(SaveParams(SAVE_VEHICLE), 0);
    EXPECT_EQ(SaveParams(0x0882), 0);
    EXPECT_EQ(SaveParams(SAVE_ADDRESS), 0);
    EXPECT_EQ(SaveParams(SAVE_SETTINGS), 0); // adds CurPos.pxd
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
    EXPECT_TRUE(
        std::equal(before.begin() + 128 + 16, before.begin() + 128 + 32, after.begin() + 128 + 16));
    EXPECT_TRUE(std::equal(before.begin() + 240, before.begin() + 384, after.begin() + 240));
    EXPECT_FALSE(
        std::equal(before.begin() + 128 + 40, before.begin() + 128 + 56, after.begin() + 128 + 40));
    g_VehicleState.x = 0;
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_MainSettings->ScaleLevel, 5);
    EXPECT_EQ(uint32_t(g_VehicleState.x), U32(before, 240 + 68));
}

TEST_F(SaveParamsCard, SaveWhileSoundPlaysIsDeferredAndReissuedByTheTick) {
    g_NaviConfig.DeferSaveToHost = 1;
    g_CusDll.CusDLL_IsPlaySound = FakeIsPlaySound;
    s_Playing = 1;
    std::vector<uint8_t> before = ReadFile(ParamsFile());
    g_MainSettings->ScaleLevel = 6;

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
    EXPECT_EQ(g_DeferredSaveMask, 0);
    EXPECT_EQ(s_Written.front(), "NaviParams.pxd:MainSettings");
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_MainSettings->ScaleLevel, 6);
}

// At shut-down what was put off is written though the sound still plays, once.
TEST_F(SaveParamsCard, ShutDownWritesWhatWasPutOff) {
    g_NaviConfig.DeferSaveToHost = 1;
    g_CusDll.CusDLL_IsPlaySound = FakeIsPlaySound;
    s_Playing = 1;
    EXPECT_EQ(WriteDeferredSaves(), 0); // nothing put off: nothing written
    EXPECT_TRUE(s_Written.empty());
    g_MainSettings->ScaleLevel = 7;
    EXPECT_EQ(SaveParams(SAVE_SETTINGS), 0);
    EXPECT_TRUE(s_Written.empty());
    EXPECT_EQ(WriteDeferredSaves(), 0);
    EXPECT_EQ(g_DeferredSaveMask, 0);
    ASSERT_FALSE(s_Written.empty());
    EXPECT_EQ(s_Written.front(), "NaviParams.pxd:MainSettings");
    s_Written.clear();
    EXPECT_EQ(WriteDeferredSaves(), 0);
    EXPECT_TRUE(s_Written.empty());
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_MainSettings->ScaleLevel, 7);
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
    EXPECT_EQ(s_Written.front(), "NaviParams.pxd:Header");
    EXPECT_EQ(g_DeferredSaveMask, 0);
}

// Without the configuration switch, or without the entry, nothing is put off.
TEST_F(SaveParamsCard, NoDeferralWithoutSwitchOrEntry) {
    s_Playing = 1;
    g_CusDll.CusDLL_IsPlaySound = FakeIsPlaySound;
    g_NaviConfig.DeferSaveToHost = 0;
    SaveParams(SAVE_VEHICLE);
    EXPECT_EQ(s_Written.size(), 2u);
    g_NaviConfig.DeferSaveToHost = 1;
    g_CusDll.CusDLL_IsPlaySound = nullptr;
    s_Written.clear();
    SaveParams(SAVE_VEHICLE);
    EXPECT_EQ(s_Written.size(), 2u);
    EXPECT_EQ(g_DeferredSaveMask, 0);
}

// A save cut off inside the settings block leaves the old file as it was, and the next start
// loads the settings it held.
TEST_F(SaveParamsCard, FailedSettingsWriteKeepsTheOldFile) {
    g_MainSettings->ScaleLevel = 4;
    ASSERT_EQ(SaveParams(SAVE_SETTINGS), 0);
    const std::vector<uint8_t> before = ReadFile(ParamsFile());

    g_MainSettings->ScaleLevel = 9;
    // The header and the vehicle block go out whole, the settings block only in part.
    s_WriteBudget = 128 + 144 + 4096;
    s_WriteCut = false;
    g_FileIoRuntime.Write = CutShortWrite;
    const int32_t result = SaveParams(SAVE_SETTINGS);
    ResetFileIoRuntime();
    ASSERT_TRUE(s_WriteCut);
    EXPECT_EQ(result, PARAMS_WRITE_FAILED);
    EXPECT_EQ(ReadFile(ParamsFile()), before);
    EXPECT_FALSE(std::filesystem::exists(ParamsFile("NaviParams.pxd.new")));

    g_MainSettings->ScaleLevel = 0;
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_MainSettings->ScaleLevel, 4);
    EXPECT_EQ(ReadFile(ParamsFile()), before); // loaded, not rebuilt from defaults
}

TEST_F(SaveParamsCard, SavedBlocksRoundTrip) {
    const size_t size = ReadFile(ParamsFile()).size();
    g_VehicleState.x = 1234567;
    g_MainSettings->ScaleLevel = 8;
    EXPECT_EQ(SaveParams(SAVE_VEHICLE | SAVE_SETTINGS), 0);
    const std::vector<uint8_t> saved = ReadFile(ParamsFile());
    EXPECT_EQ(saved.size(), size);
    g_VehicleState.x = 0;
    g_MainSettings->ScaleLevel = 0;
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_VehicleState.x, 1234567);
    EXPECT_EQ(g_MainSettings->ScaleLevel, 8);
    EXPECT_EQ(ReadFile(ParamsFile()), saved);
}

// A vehicle-only save keeps the settings bytes the file had, not those in memory.
TEST_F(SaveParamsCard, VehicleSaveKeepsTheSettingsBytesOnDisk) {
    const std::vector<uint8_t> before = ReadFile(ParamsFile());
    g_MainSettings->ScaleLevel = 7; // changed in memory, not saved
    g_VehicleState.x = 4242;
    EXPECT_EQ(SaveParams(SAVE_VEHICLE), 0);
    const std::vector<uint8_t> after = ReadFile(ParamsFile());
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin() + 384, before.end(), after.begin() + 384));
    EXPECT_TRUE(
        std::equal(before.begin() + 128 + 40, before.begin() + 128 + 56, after.begin() + 128 + 40));
    EXPECT_FALSE(std::equal(before.begin() + 240, before.begin() + 384, after.begin() + 240));
    g_VehicleState.x = 0;
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_VehicleState.x, 4242);
    EXPECT_EQ(g_MainSettings->ScaleLevel, 2);
}

// When the old settings block does not match its digest, a vehicle save writes the settings in
// memory rather than carry the damaged bytes forward.
TEST_F(SaveParamsCard, VehicleSaveOverDamagedSettingsTakesThemFromMemory) {
    std::vector<uint8_t> bytes = ReadFile(ParamsFile());
    bytes[384 + 100] ^= 0xFF;
    WriteFile(ParamsFile(), bytes);
    g_MainSettings->ScaleLevel = 6;
    EXPECT_EQ(SaveParams(SAVE_VEHICLE), 0);
    g_MainSettings->ScaleLevel = 0;
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_MainSettings->ScaleLevel, 6);
}

} // namespace test_saveparams
