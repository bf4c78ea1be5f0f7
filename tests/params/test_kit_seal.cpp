// The kit's sealing again of a user file whose body changed (the fuzz targets' digest fix):
// every loader that checks a body's digest takes the changed body once the kit has sealed it,
// and refuses it before.
#include "params_fixture.h"

#include "core/engine_memory.h"
#include "params/blockfiles.h"
#include "params/updateinfo.h"
#include "platform/textenc.h"
#include "tools/paramkit/navi_params.h"
#include "tools/paramkit/paramkit.h"
#include "tools/paramkit/sample_params.h"

#include <functional>

namespace test_kit_seal {

using paramkit::Bytes;

class KitSealCard : public ParamsCard {
protected:
    void SetUp() override {
        ParamsCard::SetUp();
        UseServiceSettings();
        entries_.assign(40 * ADDRESS_ENTRY_BYTES, 0);
        tracks_.assign(TRACK_BUFFER_BYTES, 0);
        g_MainSettings->AddrEntries = entries_.data();
        g_MainSettings->Tracks = tracks_.data();
        g_AddrEntryCapacity = 40;
        g_RoutePlanCapacity = 16;
        // The version text of the kit's files, which a program with another one loads as defaults.
        UnicodeToGbk(paramkit::NaviParamsRecord{}.versionText.c_str(), g_ParamsVersionText);
    }
    void TearDown() override {
        g_AddrEntryCapacity = 0;
        g_RoutePlanCapacity = 0;
        ParamsCard::TearDown();
    }

    // Whether the loader took the file: no damage reported (its .bad copy), or for a
    // self-checking record its check passed.
    bool Taken(const std::string& name) {
        const std::filesystem::path bad = ParamsFile((name + ".bad").c_str());
        std::filesystem::remove(bad);
        if (name == "fmselections.pxd" || name == "NaviUpdateInfo.pxd" ||
            name == "NaviBackupTip.pxd") {
            Stream* stream = std::fopen(PathOf(name).c_str(), "rb");
            std::vector<uint8_t> record(name == "fmselections.pxd"    ? FM_SELECTIONS_SIZE
                                        : name == "NaviBackupTip.pxd" ? BACKUP_TIP_SIZE
                                                                      : UPDATE_INFO_SIZE);
            const int32_t valid = ReadCheckedRecord(stream, record.data(), uint32_t(record.size()));
            if (stream != nullptr) FileClose(stream);
            return valid == 1;
        }
        if (name == "QueryHistory.pxd")
            LoadQueryHistory();
        else
            LoadParams(Folder());
        return !std::filesystem::exists(bad);
    }

    std::filesystem::path PathOf(const std::string& name) const {
        const bool root = name == "NaviUpdateInfo.pxd" || name == "NaviBackupTip.pxd";
        return root ? card_ / name : card_ / "NaviParamsFile" / name;
    }

    std::vector<uint8_t> entries_, tracks_;
};

// A byte of each file's body changed (a name's or a coordinate's, which the loaders take as they
// are): refused as it is, taken once sealed again.
TEST_F(KitSealCard, AChangedBodyIsTakenOnceTheKitSealsTheFileAgain) {
    ASSERT_TRUE(paramkit::WriteSampleParams(card_.string(), false, 40, 16));
    auto sample = [this](const char* name) { return ReadFile(ParamsFile(name)); };
    struct Case {
        const char* name;
        Bytes file;
        size_t at; // the byte changed
    };
    const Case cases[] = {
        {"NaviParams.pxd", sample("NaviParams.pxd"), 240 + 68},          // the car's x
        {"AddrParams.pxd", sample("AddrParams.pxd"), 160 + 8},           // the first entry's name
        {"RPParams.pxd", sample("RPParams.pxd"), 96},                    // the first plan's name
        {"HisTrackParams.pxd", sample("HisTrackParams.pxd"), 96 + 4000}, // the current track
        {"CustomCamera.pxd", sample("CustomCamera.pxd"), 96 + 4},        // a camera's x
        {"OldDest.pxd", sample("OldDest.pxd"), 84 + 12},                 // a destination's name
        {"QueryHistory.pxd", sample("QueryHistory.pxd"), 88},            // the first keyword
        {"VKS.pxd", paramkit::BlockFile("Peltrino VKSParams", Bytes(VKS_SETTINGS_SIZE, 7), 484),
         88 + 100},
        {"TMC.pxd",
         paramkit::TrafficFile(TMC_VERSION,
                               paramkit::TrafficSettingsRecord(990100, u"Vaduz", 1, u"KIT")),
         128 + 24 + 4}, // the entry's zone name
        {"fmselections.pxd", paramkit::FmSelectionsFile({{110000, 955}}), 64},
        {"NaviUpdateInfo.pxd", paramkit::UpdateInfoFile({2011, 6, 4, 9}, Bytes(16, 3)), 64},
        {"NaviBackupTip.pxd", paramkit::BackupTipFile(20110101, 20110601), 156},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.file.size(), c.at);
        WriteFile(PathOf(c.name), c.file);
        EXPECT_TRUE(Taken(c.name)) << "the sound file";
        Bytes changed = c.file;
        changed[c.at] ^= 0x21;
        WriteFile(PathOf(c.name), changed);
        EXPECT_FALSE(Taken(c.name)) << "the changed body, its digest as it was";
        ASSERT_TRUE(paramkit::SealUserFileAgain(c.name, &changed));
        WriteFile(PathOf(c.name), changed);
        EXPECT_TRUE(Taken(c.name)) << "the changed body sealed again";
    }
    // The files without a digest, and a head of an older layout, are left as they are.
    for (const char* name : {"CurPos.pxd", "MutiRoutes.pxd", "RARUDI.PXD"}) {
        Bytes file(400, 1);
        EXPECT_FALSE(paramkit::SealUserFileAgain(name, &file));
    }
    Bytes older = paramkit::RoutePlansOldFile(16, paramkit::SampleRoutePlans());
    EXPECT_FALSE(paramkit::SealUserFileAgain("RPParams.pxd", &older));
}

} // namespace test_kit_seal
