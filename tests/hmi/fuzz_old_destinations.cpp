// libFuzzer target of the previous destinations as the lists read them: OldDest.pxd (the input
// after a control byte; with its bit 0 set, a current file's record digest and header digest are
// made to fit again, so that damaged records are read) loaded as start-up loads it, then every
// record read, the point-on-map screen stepped through the list both ways, the pick screen opened
// over the list and drawn (without a skin no row is laid out, so none is painted), one record
// deleted on it (which saves the file) and the file loaded again. The count stays within the
// list's room, each record reads as the settings hold it, a step selects the record stepped to,
// and the saved file gives back the records left, byte for byte.
#include "core/mainsettings.h"
#include "core/messages.h"
#include "gfx/gfx_context.h"
#include "hmi/resource_file.h"
#include "hmi/screens/search/list_screens.h"
#include "hmi/screens/search/pick_screens.h"
#include "hmi/source_list.h"
#include "params/blockfiles.h"
#include "params/paramfile.h"
#include "platform/le_bytes.h"
#include "port/win_display.h"
#include "port/win_file.h"
#include "search/result_selection.h"
#include "search/selected_point.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/paramkit/paramkit.h"
#include "tools/paramkit/sample_params.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char kFile[] = "NaviParamsFile/OldDest.pxd";
constexpr int32_t W = 160, H = 96;

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    FuzzUserSettings();
    std::strcpy(g_PathSep, "\\");
    // The user's files as the kit's sample user has them: a save needs NaviParams.pxd in place.
    if (!paramkit::WriteSampleParams(FuzzCard(), false, 40, 16)) {
        std::fprintf(stderr, "fuzz: the kit's user files could not be written\n");
        std::exit(1);
    }
    AllocBitmapBuffers();
    port::DisplayInit("headless", W, H, nullptr);
    GfxSetScreenSize(W, H, nullptr);
    GfxCreateContext();
}

// The records as the lists read them.
std::vector<OldDestinationRecord> ReadAll() {
    std::vector<OldDestinationRecord> all;
    const int32_t n = OldDestinationCount();
    if (n < 0 || n > OLD_DESTINATION_LIMIT) __builtin_trap();
    for (int32_t i = -1; i <= n; ++i) {
        OldDestinationRecord r{};
        const int32_t read = ReadOldDestination(i, &r);
        if (read != (i >= 0 && i < n ? 1 : 0)) __builtin_trap();
        if (read == 0) continue;
        if (r.name[19] != 0) __builtin_trap();
        all.push_back(r);
    }
    return all;
}

bool Same(const OldDestinationRecord& a, const OldDestinationRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The point-on-map screen's steps through the list, to its end and back.
void Step(const std::vector<OldDestinationRecord>& all) {
    int32_t first = -1, count = -1;
    GetSourceListIndex(OLD_DESTINATION_PICK_SCREEN, &first, &count);
    if (first != 0 || count != int32_t(all.size())) __builtin_trap();
    if (all.empty()) return;
    int32_t index = 0;
    for (uint16_t forward : {uint16_t(1), uint16_t(0)})
        while (StepSourceListItem(forward, OLD_DESTINATION_PICK_SCREEN, &index) == 1) {
            if (index < 0 || index >= count) __builtin_trap();
            const OldDestinationRecord& r = all[size_t(index)];
            if (g_SelectedPoint.x != r.x || g_SelectedPoint.y != r.y ||
                g_SelectedPoint.kind != int32_t(r.kind))
                __builtin_trap();
        }
    if (index != 0) __builtin_trap();
}

FuzzBytes WithControl(uint8_t control, const FuzzBytes& file) {
    FuzzBytes input{control};
    input.insert(input.end(), file.begin(), file.end());
    return input;
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    const FuzzBytes file = FuzzNeededCardFile(card, kFile);
    FuzzSeed("card_OldDest.pxd", WithControl(0, file));
    FuzzSeed("card_OldDest.pxd_sealed", WithControl(1, file));
    // The older layout, which has no digest, with names that fill their 20 characters.
    std::vector<paramkit::Bytes> records;
    for (uint32_t i = 0; i < 4; ++i)
        records.push_back(paramkit::PreviousDestination(i % 4, 419475240 + int32_t(i) * 900,
                                                        169707600, std::u16string(20, u'名')));
    FuzzSeed("kit_older_layout", WithControl(2, paramkit::OldDestOldFile(records, 2010062501)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    const uint8_t control = size > 0 ? data[0] : 0;
    FuzzBytes file(size > 0 ? data + 1 : data, data + size);
    if (FuzzFixDigests((control & 1) != 0)) paramkit::SealUserFileAgain("OldDest.pxd", &file);
    FuzzPutFile(kFile, file.data(), file.size());
    std::memset(g_MainSettings->OldDestinationArea, 0, sizeof g_MainSettings->OldDestinationArea);
    g_MainSettings->OldDestinationCount = 0;
    LoadOldDestinations();
    std::vector<OldDestinationRecord> all = ReadAll();
    Step(all);
    OpenOldDestinationPickScreen(0, 0);
    DrawOldDestinationPickScreen();
    if (!all.empty()) {
        const size_t gone = size_t(control >> 1) % all.size();
        DeleteOldDestination(int32_t(gone));
        all.erase(all.begin() + long(gone));
        std::memset(g_MainSettings->OldDestinationArea, 0,
                    sizeof g_MainSettings->OldDestinationArea);
        g_MainSettings->OldDestinationCount = 0;
        LoadOldDestinations();
        const std::vector<OldDestinationRecord> again = ReadAll();
        if (again.size() != all.size()) __builtin_trap();
        for (size_t i = 0; i < all.size(); ++i)
            if (!Same(again[i], all[i])) __builtin_trap();
    }
    // A save that fails puts up the card's notice; kept, it would look like a leak.
    port::MessageBoxLogClear();
    return 0;
}
