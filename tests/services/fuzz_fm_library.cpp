// libFuzzer target of the FM transmitter library's binding and its station entries: the input's
// parts (tests/fuzz) are a control block (the library: the stand-in with its five entries, the
// one lacking an entry, or none; the panel's mode and colours; the remembered choice; one more
// district) and RARUDI.PXD. The library is bound as start-up binds it; every district the file's
// index lists (and the control's) has its entries read as the FM panel reads them (shown,
// painted, which without a skin fits the texts into no width, OK pressed, which tunes the
// transmitter) and as the road name bar reads them (the notice on entering the district, the
// station text, the choice within the two entries). A library lacking an entry is never bound;
// the transmitter is tuned to an entry's frequency in kHz or, when that figure does not fit,
// left as it was; no text passes its room.
#include "core/config.h"
#include "core/frame_state.h"
#include "gfx/gfx_context.h"
#include "hmi/resource_file.h"
#include "hmi/screens/map/road_name_bar.h"
#include "hmi/screens/services/fm_panel.h"
#include "params/updateinfo.h"
#include "platform/le_bytes.h"
#include "port/win_display.h"
#include "port/win_file.h"
#include "port/win_library.h"
#include "services/fm_library.h"
#include "tests/build_paths.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kStations[] = "RARUDI.PXD";
constexpr char kLibrary[] = "NaviResFile/RaruDI.dll";
constexpr int32_t W = 160, H = 96;

std::string s_Whole, s_Partial;
void (*s_Transmitter)(int32_t* on, uint32_t* khz, uint32_t* calls);

// The district the road name bar's questions place the car in, and its names.
int32_t s_District;
int32_t DistrictPath(int32_t, int32_t, char16_t* province, char16_t* city, char16_t* county,
                     int32_t* levels) {
    const char16_t number = char16_t(u'0' + (s_District & 7));
    const char16_t p[] = {u'省', number, 0}, c[] = {u'市', number, 0}, d[] = {u'区', number, 0};
    std::memcpy(province, p, sizeof p);
    std::memcpy(city, c, sizeof c);
    std::memcpy(county, d, sizeof d);
    *levels = 3;
    return s_District;
}
int32_t GpsDistrict() {
    return s_District;
}
int32_t NoRecord(int32_t, SearchListItem*) {
    return -1; // every district is its own city
}

void SetUpOnce() {
    if (s_Transmitter != nullptr) return;
    FuzzUserSettings();
    AllocBitmapBuffers();
    port::DisplayInit("headless", W, H, nullptr);
    GfxSetScreenSize(W, H, nullptr);
    GfxCreateContext();
    s_Whole = NaviBinaryDir() + "/host/standins/fm/libfmstandin.so";
    s_Partial = NaviBinaryDir() + "/host/standins/fm/libfmstandin_partial.so";
    // References of our own: unbinding never unloads a stand-in, whose coverage counters
    // libFuzzer goes on reading.
    win::HMODULE whole = port::LoadHostLibrary(s_Whole, kLibrary);
    port::LoadHostLibrary(s_Partial, kLibrary);
    s_Transmitter = reinterpret_cast<void (*)(int32_t*, uint32_t*, uint32_t*)>(
        win::GetProcAddress(whole, "FmStandin_State"));
    if (s_Transmitter == nullptr) {
        std::fprintf(stderr, "fuzz: no FM library stand-in at %s\n", s_Whole.c_str());
        std::exit(1);
    }
    g_RoadNameBarLinks.DistrictPathAtPoint = DistrictPath;
    g_RoadNameBarLinks.DescribeGpsPosition = GpsDistrict;
    g_RoadNameBarLinks.GetDistrictRecord = NoRecord;
}

uint32_t TunedKhz() {
    int32_t on = 0;
    uint32_t khz = 0, calls = 0;
    s_Transmitter(&on, &khz, &calls);
    return khz;
}

// The entry's texts into rooms of every size, each exactly that large.
void ReadEntryTexts(const uint8_t* entry) {
    for (int32_t room : {1, 3, 24, 64}) {
        std::vector<char16_t> text(static_cast<size_t>(room), u'x');
        FmStationText(entry, text.data(), room);
        if (std::char_traits<char16_t>::find(text.data(), size_t(room), 0) == nullptr)
            __builtin_trap();
        FmFrequencyText(FmEntryFrequency(entry), text.data(), room);
        if (std::char_traits<char16_t>::find(text.data(), size_t(room), 0) == nullptr)
            __builtin_trap();
    }
}

// The panel for the district: shown, painted, OK by the Enter key.
void UsePanel(int32_t district, bool bound) {
    g_CurrentCity = district;
    ShowFmPanel();
    const FmPanelView view = GetFmPanelView();
    if (view.shown == 0) return;
    PaintFmPanel();
    const uint8_t* stations = GetFmFrequency(uint32_t(district));
    if (stations == nullptr) __builtin_trap(); // it was shown from them
    const uint32_t frequency =
        FmEntryFrequency(stations + size_t(view.selected) * FM_STATION_RECORD_SIZE);
    const uint32_t before = TunedKhz();
    InputEvent enter{0, 0, 0, 0, 0};
    HandleFmPanelInput(&enter, nullptr);
    const uint32_t after = TunedKhz();
    const bool fits = frequency <= UINT32_MAX / 100;
    if (after != (bound && fits ? frequency * 100 : before)) __builtin_trap();
    if (GetFmPanelView().shown != 0) __builtin_trap();
}

// The road name bar as the car enters the district from another.
void UseBar(int32_t district) {
    ResetRoadNameBar();
    g_FmPanelCity = -1;
    int32_t changed = 0;
    s_District = district ^ 1;
    UpdateDistrictFmText(100000, 100000, 1, &changed);
    s_District = district;
    const char16_t* notice = UpdateDistrictFmText(300000, 100000, 1, &changed);
    if (notice != nullptr &&
        std::char_traits<char16_t>::find(notice, DISTRICT_NOTICE_CHARS, 0) == nullptr)
        __builtin_trap();
    if (g_DistrictFmStation != nullptr) ReadEntryTexts(g_DistrictFmStation);
}

FuzzBytes Control(uint8_t library, uint8_t mode, uint8_t variant, uint8_t choice) {
    return {library, mode, variant, choice};
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    const FuzzBytes stations = FuzzNeededCardFile(card, kStations);
    // Every library, both panels, both colourings, the second entry remembered or not, the
    // notice's station named or not.
    FuzzSeed("card_whole_ok_panel", FuzzJoin({Control(0, 2, 0, 0x11), stations}));
    FuzzSeed("card_whole_simple_panel", FuzzJoin({Control(0, 1, 1, 0x01), stations}));
    FuzzSeed("card_partial", FuzzJoin({Control(1, 2, 0, 0x10), stations}));
    FuzzSeed("card_none", FuzzJoin({Control(2, 2, 1, 0x21), stations}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    const std::vector<FuzzPart> parts = FuzzSplit(data, size, 2);
    const FuzzPart& control = parts[0];
    auto byte = [&](size_t i) { return i < control.size ? control.data[i] : uint8_t(0); };
    FuzzPutPart(parts, 1, kStations);
    ForgetFmStationCache();
    ResetFmSelections();
    // The library, bound as start-up binds it.
    UnloadFmLibrary();
    port::UnmapLibraries();
    const int32_t library = byte(0) % 3;
    if (library < 2) port::MapLibrary(kLibrary, library == 0 ? s_Whole : s_Partial);
    const bool bound = LoadFmLibrary() == 1;
    if (bound != (library == 0) || (GetFmLibrary() != nullptr) != bound) __builtin_trap();
    g_NaviConfig.FmEnabled = byte(1) % 3;
    g_NaviConfig.LayoutVariant = byte(2) & 1;
    g_NaviConfig.FmAutoByDistrict = byte(3) & 1;
    SetCurrentScreen(568);
    // The districts the file's index lists, read from the bytes as they stand, and the control's.
    std::vector<int32_t> districts;
    if (control.size >= 8) districts.push_back(GetLeI32(control.data + 4));
    if (parts.size() > 1 && parts[1].size >= 60) {
        const uint8_t* file = parts[1].data;
        const uint64_t index = GetLe32(file + 52);
        const int64_t last = GetLeI32(file + 56);
        for (int64_t i = 0; i <= last && i < 8 && index + uint64_t(i + 1) * 12 <= parts[1].size;
             ++i)
            districts.push_back(GetLeI32(file + index + i * 12));
    }
    for (int32_t district : districts) {
        // The remembered choice: the first entry, the second, or one past the two.
        if ((byte(3) >> 4) != 0) AddFmSelection(uint32_t(district), uint32_t(byte(3) >> 4) - 1);
        const uint8_t* stations = GetFmFrequency(uint32_t(district));
        if (stations != nullptr) {
            ReadEntryTexts(stations);
            ReadEntryTexts(stations + FM_STATION_RECORD_SIZE);
        }
        UsePanel(district, bound);
        UseBar(district);
    }
    return 0;
}
