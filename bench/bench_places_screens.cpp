// The places lists' paints, the whole system in the end-to-end harness on the sample card with a
// full book and a full camera list: the address-book entries (594) with 2,000 entries in one
// group and the user cameras (595) with 1,000 cameras, each shown at its last page (every row's
// entry found through the group filter) and timed on the main thread around RedrawScreen (the
// paint and the presented frame). No peer does this work.
#include "tests/build_paths.h"
#include "tests/harness/harness.h"
#include "tests/harness/navi_probe.h"
#include "tests/harness/startable_card.h"
#include "tools/paramkit/paramkit.h"
#include "tools/paramkit/sample_params.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int32_t kEntries = 2000, kCameras = 1000, kGroup = 1;

template <class Fn>
Fn Entry(const char* name) {
    void* handle = dlopen(NaviProbedLibraryPath().c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
    dlclose(handle);
    return fn;
}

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

// The card in a folder of its own, started past the start-up's screens, `screen` opened from
// `from` with `param` and its list shown from its last page.
bool StartOnList(benchmark::State& state, int32_t screen, int32_t from, int32_t param,
                 std::string* card) {
    *card = "/tmp/navi-bench-places-" + std::to_string(::getpid());
    std::filesystem::remove_all(*card);
    std::filesystem::create_directories(*card);
    if (std::system(("cp -a '" + SampleCardTemplate() + "/.' '" + *card + "/'").c_str()) != 0 ||
        !paramkit::WriteSampleNaviParams(*card, 0, 0) || !WriteFullLists(*card)) {
        state.SkipWithError("no sample card");
        return false;
    }
    Without3DSetUp(*card);
    HarnessOptions options;
    options.card = *card;
    if (HarnessStart(options) != kHostOk) {
        state.SkipWithError("the program did not start");
        return false;
    }
    for (int i = 0; i < 70; ++i)
        HarnessAdvance(100);
    HarnessTap(400, 240); // the start-up notice
    HarnessAdvance(100);
    auto open = Entry<int32_t (*)(int32_t, int32_t, int32_t)>("NaviProbeOpenScreenRow");
    auto act = Entry<int32_t (*)(int32_t, int32_t, int32_t)>("NaviProbePlacesAction");
    intptr_t ok = 0, first = 0;
    if (open != nullptr) HarnessOnMain([&] { return intptr_t(open(screen, from, param)); }, &ok);
    if (ok == 1 && act != nullptr)
        HarnessOnMain([&] { return intptr_t(act(2, kEntries, 0)); }, &first);
    if (ok != 1 || first <= 0) {
        state.SkipWithError(open == nullptr || act == nullptr ? "no probe"
                                                              : "the list did not open");
        return false;
    }
    return true;
}

void TimeRedraws(benchmark::State& state) {
    auto redraws = Entry<int64_t (*)(int32_t, int32_t)>("NaviProbeTimedRedraws");
    if (redraws == nullptr) {
        state.SkipWithError("no probe");
        return;
    }
    for (auto _ : state) {
        intptr_t micros = 0;
        HarnessOnMain([&] { return intptr_t(redraws(1, 0)); }, &micros);
        state.SetIterationTime(double(micros) * 1e-6);
    }
}

void Stop(const std::string& card) {
    int32_t result = 0;
    HarnessStop(&result);
    std::filesystem::remove_all(card);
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
