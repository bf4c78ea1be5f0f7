// The places lists' paints, the whole system in the end-to-end harness on the sample card with a
// full book and a full camera list: the address-book entries (594) with 2,000 entries in one
// group and the user cameras (595) with 1,000 cameras, each shown at its last page (every row's
// entry found through the group filter) and timed on the main thread around RedrawScreen (the
// paint and the presented frame). No peer does this work.
#include "bench/screen_bench.h"
#include "tools/paramkit/paramkit.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace screen_bench;

constexpr int32_t kEntries = 2000, kCameras = 1000, kGroup = 1;

std::u16string Numbered(const char16_t* head, int32_t i) {
    std::u16string s = head;
    for (const char c : std::to_string(i))
        s.push_back(char16_t(c));
    return s;
}

// The sample card with the full book (all in group 1) and the full camera list.
bool WriteFullLists(const std::string& card) {
    paramkit::AddrBook book = paramkit::DefaultAddrBook(kEntries);
    for (int32_t i = 0; i < kEntries; ++i)
        book.entries.push_back(paramkit::AddrEntry(
            410000000 + i * 2000, 81000000, Numbered(u"地址簿点", i), 0xFFFFFFFFu, 0, kGroup));
    std::vector<paramkit::Bytes> cameras;
    for (int32_t i = 0; i < kCameras; ++i)
        cameras.push_back(paramkit::UserCamera(2, 410000000 + i * 3000, 81100000, 60,
                                               Numbered(u"电子眼", i), 300));
    const std::string params = card + "/NaviParamsFile/";
    std::filesystem::remove(params + "AddrParams.pxd"); // the copy's files may be links
    std::filesystem::remove(params + "CustomCamera.pxd");
    return paramkit::WriteFile(params + "AddrParams.pxd", paramkit::AddrParamsFile(book)) &&
           paramkit::WriteFile(params + "CustomCamera.pxd",
                               paramkit::CamerasFile(cameras, uint32_t(kCameras)));
}

// The card with the full lists, started on the map, `screen` opened from `from` with `param` and
// its list shown from its last page.
bool StartOnList(benchmark::State& state, int32_t screen, int32_t from, int32_t param,
                 std::string* card) {
    if (!StartOnTheMap(state, "places", Card::kSample, card, WriteFullLists)) return false;
    auto act = Entry<int32_t (*)(int32_t, int32_t, int32_t)>("NaviProbePlacesAction");
    intptr_t first = 0;
    const bool opened = OpenRow(screen, from, param);
    if (opened && act != nullptr)
        HarnessOnMain([&] { return intptr_t(act(2, kEntries, 0)); }, &first);
    if (!opened || first <= 0) {
        state.SkipWithError(act == nullptr ? "no probe" : "the list did not open");
        return false;
    }
    return true;
}

void BM_AddressEntriesPageOfTwoThousand(benchmark::State& state) {
    std::string card;
    if (StartOnList(state, 594, 593, kGroup, &card)) TimeRedraws(state);
    Stop(card);
}
BENCHMARK(BM_AddressEntriesPageOfTwoThousand)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_UserCamerasPageOfOneThousand(benchmark::State& state) {
    std::string card;
    if (StartOnList(state, 595, 584, 0, &card)) TimeRedraws(state);
    Stop(card);
}
BENCHMARK(BM_UserCamerasPageOfOneThousand)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
