// libFuzzer target of the configuration: NaviConfig.dll (the first part of the input; with
// its first byte odd the rest is the plain entries, scrambled by the card kit so that
// mutations reach the entries) read and parsed as start-up does, then the unit's text files
// SUPCFG.TXT, \WINDOWS\SYSINFO.TXT and GPSPORT.TXT (the next parts) through their readers.
#include "app/cuslib.h"
#include "app/config.h"
#include "app/config_file.h"
#include "core/config.h"
#include "core/navcontext.h"
#include "hmi/keybind.h"
#include "port/win_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/cfgkit/cfgkit.h"

#include <cstring>
#include <filesystem>

namespace {

constexpr const char* kTextFiles[] = {"SUPCFG.TXT", "WINDOWS/SYSINFO.TXT", "GPSPORT.TXT"};

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    std::filesystem::create_directories(FuzzCard() + "/WINDOWS");
    port::Mount("\\WINDOWS", FuzzCard() + "/WINDOWS");
    NavContext* nav = NavContextRecord();
    std::memset(nav, 0, sizeof *nav);
    std::strcpy(nav->programFolder, port::kDefaultProgramFolder);
    g_NavContext = nav;
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    std::vector<FuzzBytes> cardParts;
    if (!card.empty()) {
        cardParts.push_back(FuzzCardFile(card, "NaviResFile/NaviConfig.dll"));
        // SYSINFO.TXT is the unit's own, which the sample card leaves out: an empty part.
        for (const char* name : kTextFiles)
            cardParts.push_back(std::strstr(name, "SYSINFO") != nullptr
                                    ? FuzzReadFile(card + "/" + name)
                                    : FuzzCardFile(card, name));
        FuzzSeed("card_files", FuzzJoin(cardParts));
    }
    ConfigWriter w;
    ConfigWriterSample800x480(&w);
    FuzzBytes plain{1};
    plain.insert(plain.end(), w.plain, w.plain + CONFIG_ENTRY_COUNT * CONFIG_ENTRY_BYTES);
    SupportConfigValues support = SAMPLE_SUPPORT_CONFIG;
    WriteSupportConfigFile(FuzzCard().c_str(), support);
    FuzzBytes supcfg = FuzzReadFile(FuzzCard() + "/SUPCFG.TXT");
    const std::string sysinfo = "SID=Peltrino01\r\n",
                      gpsport = "COMMPORT=FILE:DRIVE.NMEA\r\nBAUDRATE=9600\r\n";
    FuzzSeed("kit_plain", FuzzJoin({plain, supcfg, FuzzBytes(sysinfo.begin(), sysinfo.end()),
                                    FuzzBytes(gpsport.begin(), gpsport.end())}));
    ConfigWriteFile(&w, (FuzzCard() + "/kit.dll").c_str());
    FuzzSeed("kit_file", FuzzJoin({FuzzReadFile(FuzzCard() + "/kit.dll"), supcfg}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    std::vector<FuzzPart> parts = FuzzSplit(data, size, 4);
    const std::string config = FuzzCard() + "/NaviResFile/NaviConfig.dll";
    std::filesystem::create_directories(FuzzCard() + "/NaviResFile");
    bool written = false;
    if (parts[0].size > 0 && (parts[0].data[0] & 1) != 0) {
        ConfigWriter w;
        ConfigWriterInit(&w);
        std::memcpy(w.plain, parts[0].data + 1, std::min(sizeof w.plain, parts[0].size - 1));
        written = ConfigWriteFile(&w, config.c_str()) == CFGKIT_OK;
    }
    if (!written) FuzzPutFile("NaviResFile/NaviConfig.dll", parts[0].data, parts[0].size);
    const uint8_t* plain = nullptr;
    int count = ReadNaviConfigFile(&plain);
    if (count >= 1) {
        ParseConfigEntries(&g_NaviConfig, plain, CONFIG_PLAIN_BYTES, count);
        LoadKeyBindings(g_NaviConfig.KeyCodes);
    }
    for (size_t i = 0; i < std::size(kTextFiles); ++i)
        FuzzPutPart(parts, i + 1, kTextFiles[i]);
    ReadSupportConfig();
    char16_t scheme[256];
    ReadSysInfoSchemeId(scheme);
    char port[256] = {};
    int32_t baud = 0;
    ReadGpsPortConfig("\\Storage Card\\Navi\\GPSPORT.TXT", port, &baud);
    return 0;
}
