/*
 * Tests the main settings file by saving, damaging and loading it through the ParamsCard fixture.
 * A typical test loads once to create the file, changes g_MainSettings or g_VehicleState, saves,
 * alters the file or the memory, and loads again to see which values come back. The file holds a
 * header, a directory at 128 with offsets, sizes and digests, the vehicle block at 240 and the
 * settings block at kSettingsAt. The tests share these globals with the code they call, so the
 * order of marking, saving and loading decides what a check proves.
 */
#include "params_fixture.h"

#include "render/view/screen_mode.h"
#include "render3d/render3d_setup.h"
#include "render/view/map_view.h"

namespace test_naviparams {

constexpr size_t kSettingsAt = NAVI_PARAMS_SETTINGS_OFFSET;
constexpr size_t kFileSize = NAVI_PARAMS_SETTINGS_OFFSET + MAIN_SETTINGS_SAVED;

// Marks a few settings so that a fall-back to defaults shows.
void MarkSettings(MainSettings* s) {
    // Each value differs from its default: the scale level is 2 by default, the demo speed 4, the
    // district 10000, and the start point is not valid.
    s->ScaleLevel = 9;
    s->DemoSpeed = 16;
    s->SearchDistrict = 310000;
    s->Volume = 77;
    s->StartPoint = {123, 456, u"Home", 1};
}

TEST_F(ParamsCard, FirstStartCreatesSealedFileWithDefaults) {
    ASSERT_EQ(LoadParams(Folder()), 0);
    std::vector<uint8_t> file = ReadFile(ParamsFile());
    ASSERT_EQ(file.size(), kFileSize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data())), "20051207");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 76)), "20051207");
    EXPECT_EQ(U32(file, 72), 1000u);
    EXPECT_EQ(file[40], 'V');
    EXPECT_EQ(file[41], 0);
    // Directory constants.
    const uint32_t words[][2] = {{0, 112},   {1, 240},    {2, 240},  {3, 144},   {8, 384},
                                 {9, 27344}, {14, 27728}, {15, 260}, {16, 27988}};
    // The words chain together: the directory at 128 is 112 long, so the vehicle block starts at
    // 240; its 144 bytes end at 384, where the settings start; 384 + 27344 gives 27728, and 260
    // more gives 27988.
    for (auto [word, value] : words)
        EXPECT_EQ(U32(file, 128 + word * 4), value) << word;
    EXPECT_EQ(file[128 + 104], 1); // user-camera alerts on
    EXPECT_EQ(file[128 + 108], 1); // screen-mode code
    // The file loads back without falling to defaults.
    ASSERT_EQ(LoadParams(Folder()), 0);
    // The second load must leave the bytes alone: a file taken for damaged would be written anew.
    EXPECT_EQ(ReadFile(ParamsFile()), file);
}

// Every default of the settings table, as stored in the file.
TEST_F(ParamsCard, DefaultsAtTheirOffsets) {
    ASSERT_EQ(LoadParams(Folder()), 0);
    std::vector<uint8_t> file = ReadFile(ParamsFile());
    ASSERT_EQ(file.size(), kFileSize);
    struct Case {
        uint32_t offset;
        int width;
        uint32_t value;
    };
    // Offset within the settings block, width in bytes, expected value. The offsets are the stored
    // layout, so a member moved or resized in MainSettings shows here even when saving and loading
    // still agree with each other.
    const Case cases[] = {
        {4, 1, 1},       {5, 1, 1},       {6, 1, 7},       {7, 1, 0},       {8, 1, 19},
        {9, 1, 0},       {12, 1, 3},      {16, 1, 0},      {17, 1, 1},      {18, 1, 0},
        {20, 4, 500},    {24, 2, 0},      {26, 2, 1},      {32, 2, 1},      {36, 2, 1},
        {38, 2, 1},      {40, 2, 1},      {42, 2, 60},     {44, 2, 120},    {46, 2, 90},
        {48, 2, 1},      {50, 2, 1},      {52, 4, 0},      {56, 1, 1},      {57, 1, 0},
        {58, 1, 1},      {59, 1, 0},      {60, 1, 0},      {61, 1, 0},      {62, 2, 0},
        {64, 4, 10000},  {68, 4, 10000},  {132, 2, 2},     {134, 2, 0},     {148, 2, 4},
        {204, 2, 0},     {206, 2, 0},     {8248, 2, 0},    {8820, 4, 0},    {8872, 4, 0},
        {9396, 4, 2000}, {9400, 4, 1921}, {9404, 4, 1920}, {9408, 4, 1101}, {18064, 1, 1},
        {18065, 1, 1},   {18066, 1, 1},   {18067, 1, 0},   {18068, 4, 0},   {18876, 4, 2},
        {18880, 4, 0},   {18884, 1, 0},   {18885, 1, 0},   {18886, 1, 0},   {18887, 1, 0},
        {18888, 1, 1},   {18889, 1, 1},   {18890, 2, 1},   {18892, 2, 0},   {18894, 2, 0},
        {21896, 2, 0},   {21900, 2, 0},   {21908, 4, 1},   {22140, 2, 0},
    };
    for (const Case& c : cases) {
        // Starting from 0 lets a one- or two-byte setting fill only the low bytes of the word on a
        // little-endian machine, so one comparison serves all the widths.
        uint32_t value = 0;
        std::memcpy(&value, file.data() + kSettingsAt + c.offset, size_t(c.width));
        EXPECT_EQ(value, c.value) << "offset " << c.offset;
    }
}

TEST_F(ParamsCard, RoundTripKeepsEveryByte) {
    ASSERT_EQ(LoadParams(Folder()), 0);
    MarkSettings(g_MainSettings);
    g_MainSettings->MapContentIdCount = 2;
    g_MainSettings->MapContentIds[0] = 5;
    g_MainSettings->MapContentIds[1] = 7;
    g_VehicleState.x = 4000;
    g_VehicleState.heading = 270;
    g_VehicleState.flags = 0x06000000;
    // The criterion lives in the engine's route request, not in the settings; the file carries it
    // as SavedRouteCriterion, and a load puts it back into the request.
    engine_->routeRequest.criterion = 8;
    EXPECT_EQ(SaveParams(SAVE_VEHICLE), 0);
    SaveParams(SAVE_SETTINGS);
    std::vector<uint8_t> file = ReadFile(ParamsFile());

    // Taken after both saves, so that anything a save itself changes in the settings is part of
    // the comparison.
    MainSettings expected = *g_MainSettings;
    VehicleState expectedVehicle = g_VehicleState;
    // With the memory wiped, whatever matches after the load must have come from the file.
    std::memset(g_MainSettings, 0, sizeof(MainSettings));
    std::memset(&g_VehicleState, 0, sizeof g_VehicleState);
    engine_->routeRequest.criterion = 0;

    ASSERT_EQ(LoadParams(Folder()), 0);
    // Only the first MAIN_SETTINGS_SAVED bytes are compared, as the rest of the structure is not
    // in the file.
    EXPECT_EQ(std::memcmp(g_MainSettings, &expected, MAIN_SETTINGS_SAVED), 0);
    EXPECT_EQ(std::memcmp(&g_VehicleState, &expectedVehicle, sizeof g_VehicleState), 0);
    EXPECT_EQ(engine_->routeRequest.criterion, 8u);
    EXPECT_EQ(g_MainSettings->SavedRouteCriterion, 8u);
    EXPECT_EQ(ReadFile(ParamsFile()), file); // a good load does not rewrite the file
}

// Any damage of header, directory or a block falls back to the defaults and a new file.
TEST_F(ParamsCard, DamagedFileFallsBackToDefaultsAndIsRewritten) {
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
    };
    // Each case changes one byte of a little-endian field or of a block. The length 112 becomes
    // 113, the reserved size 260 (0x104) becomes 259 (0x103), and the settings offset 384 (0x0180)
    // becomes 0x7F80, which is 32640. The digests are not recomputed, so a changed block no longer
    // matches its own.
    const Case cases[] = {
        {"date text", 3, '9'},
        {"second date text", 80, 'x'},
        {"version text", 40, 'W'},
        {"header word", 72, 0xE9},
        {"directory length", 128, 113},
        {"vehicle size", 128 + 12, 145},
        {"settings room", 128 + 36, 0},
        {"reserved size 259", 128 + 60, 3},
        {"vehicle digest", 128 + 16, 0},
        {"settings digest", 128 + 40, 0},
        {"vehicle block", 240 + 70, 0x55},
        {"settings block", kSettingsAt + 5000, 0x55},
        {"settings offset beyond the file", 128 + 33, 0x7F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loads the good file that the round before left behind, then marks and saves it, so each
        // case starts from a sound file without default values.
        ASSERT_EQ(LoadParams(Folder()), 0);
        MarkSettings(g_MainSettings);
        SaveParams(SAVE_VEHICLE | SAVE_SETTINGS);
        std::vector<uint8_t> file = ReadFile(ParamsFile());
        ASSERT_EQ(file.size(), kFileSize);
        // A case whose value is already in the file would damage nothing and test nothing.
        ASSERT_NE(file[c.offset], c.value);
        file[c.offset] = c.value;
        WriteFile(ParamsFile(), file);

        LoadParams(Folder());
        // The settings fall back whichever part was hit: damage to the vehicle block alone also
        // costs the settings, though their own block is intact.
        EXPECT_EQ(g_MainSettings->ScaleLevel, 2);
        EXPECT_EQ(g_MainSettings->DemoSpeed, 4);
        EXPECT_EQ(g_MainSettings->SearchDistrict, 10000u);
        EXPECT_EQ(g_MainSettings->StartPoint.valid, 0u);
        // The rewritten file is good again and holds the defaults.
        ASSERT_EQ(ReadFile(ParamsFile()).size(), kFileSize);
        // LoadParams repairs a bad file by itself and would hide one here. Opening the file and
        // calling LoadNaviParams directly shows whether the rewritten bytes pass the checks as
        // they are.
        CloseNaviParamsFile();
        ASSERT_NE(OpenNaviParamsFile(Folder()), nullptr);
        EXPECT_EQ(LoadNaviParams(), 0);
        EXPECT_EQ(g_MainSettings->ScaleLevel, 2);
    }
}

TEST_F(ParamsCard, TruncatedFileFallsBackToDefaults) {
    ASSERT_EQ(LoadParams(Folder()), 0);
    MarkSettings(g_MainSettings);
    SaveParams(SAVE_SETTINGS);
    std::vector<uint8_t> file = ReadFile(ParamsFile());
    // The cuts leave an empty file, then end inside the header (100), the directory (200) and the
    // vehicle block (300); the last one lacks only the final byte of the settings.
    for (size_t keep : {size_t(0), size_t(100), size_t(200), size_t(300), kFileSize - 1}) {
        SCOPED_TRACE(keep);
        WriteFile(ParamsFile(), std::vector<uint8_t>(file.begin(), file.begin() + long(keep)));
        // The round before left defaults in memory, so the settings are marked again; otherwise a
        // load that changed nothing would pass.
        MarkSettings(g_MainSettings);
        LoadParams(Folder());
        EXPECT_EQ(g_MainSettings->ScaleLevel, 2);
        EXPECT_EQ(ReadFile(ParamsFile()).size(), kFileSize);
    }
}

// A file that vanished while running is written again from the settings in memory.
TEST_F(ParamsCard, VanishedFileIsRecreatedFromMemory) {
    ASSERT_EQ(LoadParams(Folder()), 0);
    MarkSettings(g_MainSettings);
    std::filesystem::remove(ParamsFile());
    // Only the vehicle is asked for, yet the new file must hold the settings too: the scale level
    // 9 read back below can come from nowhere else once the memory is wiped.
    EXPECT_EQ(SaveParams(SAVE_VEHICLE), 0);
    EXPECT_EQ(g_MainSettings->ScaleLevel, 9); // not reset by the save
    std::memset(g_MainSettings, 0, sizeof(MainSettings));
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_MainSettings->ScaleLevel, 9);
    EXPECT_EQ(g_MainSettings->StartPoint.x, 123);
}

// The file made by InitNaviParamsFile carries its header and loads as written.
TEST_F(ParamsCard, InitializedFileHasHeader) {
    MarkSettings(g_MainSettings);
    ASSERT_EQ(InitNaviParamsFile(Folder()), 1);
    std::vector<uint8_t> file = ReadFile(ParamsFile());
    ASSERT_EQ(file.size(), kFileSize);
    ASSERT_NE(OpenNaviParamsFile(Folder()), nullptr);
    // On success the header check returns the header word at offset 72, which is 1000, not a plain
    // 0 or 1.
    EXPECT_EQ(CheckNaviParamsHeader(g_NaviParamsStream), 1000);
    std::memset(g_MainSettings, 0, sizeof(MainSettings));
    EXPECT_EQ(LoadNaviParams(), 0);
    EXPECT_EQ(g_MainSettings->DemoSpeed, 16);
}

TEST_F(ParamsCard, PointerSlotsAreNeverSavedNorLoaded) {
    ASSERT_EQ(LoadParams(Folder()), 0);
    int marker = 0;
    g_MainSettings->AddrEntries = &marker;
    g_MainSettings->Tracks = &marker;
    // The slots are four-byte words inside the saved range, at fixed offsets. The live pointers
    // AddrEntries and Tracks are kept apart from them, so a stale word in a slot must not reach
    // the file.
    for (uint32_t slot : MAIN_SETTINGS_POINTER_SLOTS) {
        uint32_t stale = 0xDEADBEEF;
        std::memcpy(reinterpret_cast<uint8_t*>(g_MainSettings) + slot, &stale, 4);
    }
    SaveParams(SAVE_SETTINGS);
    std::vector<uint8_t> file = ReadFile(ParamsFile());
    for (uint32_t slot : MAIN_SETTINGS_POINTER_SLOTS)
        EXPECT_EQ(U32(file, kSettingsAt + slot), 0u);

    // A file with words in the slots and a digest that vouches for them.
    for (uint32_t slot : MAIN_SETTINGS_POINTER_SLOTS)
        for (int i = 0; i < 4; ++i)
            file[kSettingsAt + slot + i] = 0xAB;
    // The digest goes to the settings block's place in the directory. With the old one the load
    // would take the file for damaged and never get as far as the slots.
    ParamDigest(file.data() + kSettingsAt, MAIN_SETTINGS_SAVED, file.data() + 128 + 40);
    WriteFile(ParamsFile(), file);
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_MainSettings->DemoSpeed, 4); // loaded, not defaulted: the digest held
    for (uint32_t slot : MAIN_SETTINGS_POINTER_SLOTS) {
        uint32_t word = 1;
        std::memcpy(&word, reinterpret_cast<uint8_t*>(g_MainSettings) + slot, 4);
        EXPECT_EQ(word, 0u) << slot;
    }
    // A load replaces the saved settings but must keep the buffers the running program has
    // attached, since an address from a file means nothing in a new process.
    EXPECT_EQ(g_MainSettings->AddrEntries, &marker);
    EXPECT_EQ(g_MainSettings->Tracks, &marker);
}

TEST_F(ParamsCard, LoadDropsCategory1210) {
    ASSERT_EQ(LoadParams(Folder()), 0);
    // Both entries of 1210 go and the others close up in their order: 1101, 1210, 1920, 1210
    // becomes 1101, 1920 with a count of 2, and the place after them reads 0.
    const int32_t ids[] = {1101, 1210, 1920, 1210};
    g_MainSettings->MapContentIdCount = 4;
    std::memcpy(g_MainSettings->MapContentIds, ids, sizeof ids);
    SaveParams(SAVE_SETTINGS);
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_MainSettings->MapContentIdCount, 2);
    EXPECT_EQ(g_MainSettings->MapContentIds[0], 1101);
    EXPECT_EQ(g_MainSettings->MapContentIds[1], 1920);
    EXPECT_EQ(g_MainSettings->MapContentIds[2], 0);

    // A list holding nothing but the dropped category ends up empty, with a count of 0.
    g_MainSettings->MapContentIdCount = 1;
    g_MainSettings->MapContentIds[0] = 1210;
    SaveParams(SAVE_SETTINGS);
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_MainSettings->MapContentIdCount, 0);
}

uint32_t s_DeviceVolume = 0;
uint32_t s_SetVolumeCalls = 0;
uint32_t FakeGetVolume(int32_t) {
    return s_DeviceVolume;
}
int32_t FakeSetVolume(uint32_t volume) {
    // Keeps the low 16 bits, so a caller that also fills the high word still reads back the plain
    // volume.
    s_DeviceVolume = volume & 0xFFFF;
    ++s_SetVolumeCalls;
    return 0;
}

TEST_F(ParamsCard, VolumeModeZeroTakesTheDeviceVolume) {
    ASSERT_EQ(LoadParams(Folder()), 0);
    g_MainSettings->Volume = 300;
    SaveParams(SAVE_SETTINGS);
    g_CusDll.CusDLL_GetVolume = FakeGetVolume;
    g_CusDll.CusDLL_SetVolume = FakeSetVolume;
    s_DeviceVolume = 640;
    s_SetVolumeCalls = 0;

    // In mode 0 the device wins: the file holds 300, the device 640, and the load takes 640 into
    // the settings without setting the device.
    g_NaviConfig.VolumeMode = 0;
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_MainSettings->Volume, 640u);
    EXPECT_EQ(s_SetVolumeCalls, 0u);

    // The load above left 640 in memory, so 300 must be stored again. In mode 2 the direction
    // turns round: the stored 300 stays and is sent to the device.
    g_MainSettings->Volume = 300;
    SaveParams(SAVE_SETTINGS);
    g_NaviConfig.VolumeMode = 2;
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_MainSettings->Volume, 300u);
    EXPECT_EQ(s_DeviceVolume, 300u);
}

TEST_F(ParamsCard, ConfiguredStartPoint) {
    g_NaviConfig.StartX = 420000000;
    g_NaviConfig.StartY = 140000000;
    std::u16string name = u"A configured start name";
    std::memcpy(g_NaviConfig.StartName, name.c_str(), (name.size() + 1) * 2);

    // Three sources compete for the start: the car's present position, the configured point and
    // the built-in one. With the configured point ignored, argument 1 takes the car's position and
    // argument 0 the built-in one.
    g_NaviConfig.IgnoreConfiguredStart = 1;
    g_VehicleState.x = 5;
    g_VehicleState.y = 6;
    ResetParamsToDefaults(1); // the factory reset keeps the car where it is
    EXPECT_EQ(g_MainSettings->MapCentreX, 5);
    EXPECT_EQ(g_MainSettings->StartPoint.x, 5);
    ResetParamsToDefaults(0);
    EXPECT_EQ(engine_->start.x, 410847000);
    EXPECT_EQ(g_VehicleState.y, 81360601);

    g_NaviConfig.IgnoreConfiguredStart = 0;
    ResetParamsToDefaults(0);
    EXPECT_EQ(engine_->start.x, 420000000);
    EXPECT_EQ(g_VehicleState.y, 140000000);
    EXPECT_EQ(g_MainSettings->MapCentreX, 420000000);
    EXPECT_EQ(g_MainSettings->StartPoint.x, 420000000);
    // The name has 23 units and is cut to 19, which leaves room for the terminator that building
    // the string here relies on.
    EXPECT_EQ(std::u16string(g_MainSettings->StartPoint.name), name.substr(0, 19));

    g_NaviConfig.StartY = 0; // half a position is no position
    ResetParamsToDefaults(0);
    EXPECT_EQ(engine_->start.x, 410847000);
}

TEST_F(ParamsCard, StoredViewModeLoadsWithOrWithout3D) {
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_MainSettings->MapViewMode, 0);
    g_MainSettings->MapViewMode = 2;
    SaveParams(SAVE_SETTINGS);
    // A load takes the stored mode as it is, with 3D available or not; only the reset further down
    // chooses the mode by availability, 2 with it and 0 without.
    for (int32_t available : {0, 1}) {
        g_Render3DAvailable = available;
        ASSERT_EQ(LoadParams(Folder()), 0);
        EXPECT_EQ(g_MainSettings->MapViewMode, 2);
    }
    g_Render3DAvailable = 1;
    ResetParamsToDefaults(0);
    EXPECT_EQ(g_MainSettings->MapViewMode, 2);
    g_Render3DAvailable = 0;
    ResetParamsToDefaults(0);
    EXPECT_EQ(g_MainSettings->MapViewMode, 0);
}

TEST_F(ParamsCard, DirectoryBytesFollowTheirOwners) {
    ASSERT_EQ(LoadParams(Folder()), 0);
    g_UserCameraAlertsOn = 0;
    SetScreenModeCode(5);
    // The two bytes sit in the directory, not in the settings block, so saving the vehicle alone
    // is enough to write them.
    SaveParams(SAVE_VEHICLE);
    std::vector<uint8_t> file = ReadFile(ParamsFile());
    EXPECT_EQ(file[128 + 104], 0);
    EXPECT_EQ(file[128 + 108], 5);
    // Both owners go back to their default values, so the 0 and 5 checked below must come from the
    // file.
    g_UserCameraAlertsOn = 1;
    SetScreenModeCode(1);
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_UserCameraAlertsOn, 0);
    EXPECT_EQ(GetScreenModeCode(), 5u);
}

// With the map view's options present the code lives in their first word, other bits kept.
TEST_F(ParamsCard, ScreenModeCodeGoesIntoTheRenderOptions) {
    MapRenderOptions options{};
    options.displayFlags = 0xABCD0000u;
    MapDrawParams draw{};
    draw.mapScreenWords[0] = 400;
    draw.mapScreenWords[1] = 240;
    engine_->renderOptions = &options;
    engine_->drawParams = &draw;
    ASSERT_EQ(LoadParams(Folder()), 0); // defaults
    // The code 1 goes into the low part of the word while the high half 0xABCD stays. The defaults
    // also clear the two screen words, set to 400 and 240 above.
    EXPECT_EQ(options.displayFlags, 0xABCD0001u);
    EXPECT_EQ(draw.mapScreenWords[0], 0);
    EXPECT_EQ(draw.mapScreenWords[1], 0);
    options.displayFlags = 0xABCD0007u;
    SaveParams(SAVE_VEHICLE);
    EXPECT_EQ(ReadFile(ParamsFile())[128 + 108], 7);
    // The file keeps only the code 7, so a load joins it to the high half now in memory:
    // 0x12340002 becomes 0x12340007, not the 0xABCD0007 of the time of saving.
    options.displayFlags = 0x12340002u;
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(options.displayFlags, 0x12340007u);
}

TEST_F(ParamsCard, TrafficServiceDefaults) {
    uint32_t traffic[6] = {1, 9, 9, 0, 0, 0};
    g_TrafficSettings = traffic;
    g_NaviConfig.TrafficServiceEnabled = 0;
    // With the service off, the reset leaves the traffic words as they are; with it on, it asks
    // for a map redraw and sets words 1 and 2 to 5 and 0.
    ResetParamsToDefaults(0);
    EXPECT_EQ(g_MainSettings->MapRedrawRequest, 0);
    EXPECT_EQ(traffic[1], 9u);
    g_NaviConfig.TrafficServiceEnabled = 1;
    ResetParamsToDefaults(0);
    EXPECT_EQ(g_MainSettings->MapRedrawRequest, 1);
    EXPECT_EQ(traffic[1], 5u);
    EXPECT_EQ(traffic[2], 0u);
    // The array is local to this test, so the global must not go on pointing to it.
    g_TrafficSettings = nullptr;
}

// A sealed file whose counts exceed the arrays they index is cut to the arrays.
TEST_F(ParamsCard, LoadedCountsAreCutToTheirArrays) {
    ASSERT_EQ(LoadParams(Folder()), 0);
    struct Case {
        int16_t via, avoid, tracks;
        int32_t ids;
        int16_t wantVia, wantAvoid, wantTracks;
        int32_t wantIds;
    };
    // Counts above their limits, below zero, and at or under the limits. 11 via points become 10,
    // 16 tracks become 15 and 201 ids become 200, negative counts become 0, and counts that fit
    // are kept.
    const Case cases[] = {
        {11, 200, 16, 201, 10, 10, 15, 200},
        {-1, -5, -1, -9, 0, 0, 0, 0},
        {3, 10, 15, 200, 3, 10, 15, 200},
    };
    for (const Case& c : cases) {
        g_MainSettings->ViaPointCount = c.via;
        g_MainSettings->AvoidPointCount = c.avoid;
        g_MainSettings->TrackCount = c.tracks;
        g_MainSettings->MapContentIdCount = c.ids;
        // The ids run from 2000 to 2199 and so avoid 1210, which a load drops; an entry of it
        // would lower the count for another reason than the limit.
        for (int i = 0; i < 200; ++i)
            g_MainSettings->MapContentIds[i] = 2000 + i;
        SaveParams(SAVE_SETTINGS);
        ASSERT_EQ(LoadParams(Folder()), 0);
        EXPECT_EQ(g_MainSettings->ViaPointCount, c.wantVia);
        EXPECT_EQ(g_MainSettings->AvoidPointCount, c.wantAvoid);
        EXPECT_EQ(g_MainSettings->TrackCount, c.wantTracks);
        EXPECT_EQ(g_MainSettings->MapContentIdCount, c.wantIds);
    }
}

} // namespace test_naviparams
