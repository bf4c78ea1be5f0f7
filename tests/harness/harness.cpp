#include "tests/harness/harness.h"

#include "port/win.h"
#include "tests/build_paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace {

struct HarnessState {
    win::HANDLE thread = nullptr;
    win::DWORD threadId = 0;
    std::atomic<bool> running{false};
    int runResult = 0;
    int32_t entryResult = 0;
};

HarnessState* g_Harness = nullptr;

// Real time the program may take to settle after one step of the clock before the test fails:
// generous, so that only a thread that never settles reaches it. The sanitizers slow the program
// several times over, and a loaded machine slows it more: NAVI_SETTLE_SCALE multiplies the limit.
#if defined(__has_feature) // clang
#define NAVI_HAS_FEATURE(x) __has_feature(x)
#else
#define NAVI_HAS_FEATURE(x) 0
#endif
#if defined(__SANITIZE_THREAD__) || NAVI_HAS_FEATURE(thread_sanitizer)
constexpr double kSanitizerScale = 5;
#elif defined(__SANITIZE_ADDRESS__) || NAVI_HAS_FEATURE(address_sanitizer)
constexpr double kSanitizerScale = 3;
#else
constexpr double kSanitizerScale = 1;
#endif

uint32_t SettleLimitMs() {
    static const uint32_t limit = [] {
        const char* env = std::getenv("NAVI_SETTLE_SCALE");
        double scale = env != nullptr ? std::atof(env) : 0;
        if (!(scale > 0 && scale <= 100)) scale = 1;
        return uint32_t(10000 * kSanitizerScale * scale);
    }();
    return limit;
}

int64_t RealMsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

win::DWORD ProgramThread(void* param) {
    auto* h = static_cast<HarnessState*>(param);
    h->runResult = HostShellRunNavi(&h->entryResult);
    h->running = false;
    return 0;
}

} // namespace

int HarnessStart(const HarnessOptions& options) {
    HostShellOptions host;
    host.card = options.card;
    host.width = options.width;
    host.height = options.height;
    host.logFolder = options.logFolder;
    host.cardDevice = options.cardDevice;
    host.library = options.library.empty() ? NaviProbedLibraryPath() : options.library;
    host.locateLog = options.locateLog;
    host.backend = "headless";
    host.virtualClock = true;
    int r = HostShellSetUp(host);
    if (r != kHostOk) return r;
    port::MessageBoxLogClear();
    g_Harness = new HarnessState();
    g_Harness->running = true;
    port::ClockSetSettleLimit(SettleLimitMs());
    g_Harness->thread =
        win::CreateThread(nullptr, 0, ProgramThread, g_Harness, 0, &g_Harness->threadId);
    HarnessSettle();
    return kHostOk;
}

bool HarnessSettle() {
    const auto start = std::chrono::steady_clock::now();
    if (port::WaitIdle(SettleLimitMs())) return true;
    ADD_FAILURE() << "the program did not settle: waited " << RealMsSince(start)
                  << " ms of real time, the limit is " << SettleLimitMs()
                  << " ms (NAVI_SETTLE_SCALE scales it)";
    return false;
}

bool HarnessAdvance(uint32_t ms) {
    const auto start = std::chrono::steady_clock::now();
    if (port::ClockAdvance(ms)) return true;
    ADD_FAILURE() << "the program did not settle while the clock moved " << ms << " ms: waited "
                  << RealMsSince(start) << " ms of real time, the limit per step is "
                  << SettleLimitMs() << " ms (NAVI_SETTLE_SCALE scales it)";
    return false;
}

bool HarnessOnMain(const std::function<intptr_t()>& fn, intptr_t* result) {
    intptr_t r = 0;
    bool ran = g_Harness != nullptr &&
               port::RunOnThread(
                   g_Harness->threadId,
                   [](void* p) -> intptr_t {
                       return (*static_cast<const std::function<intptr_t()>*>(p))();
                   },
                   const_cast<std::function<intptr_t()>*>(&fn), &r);
    if (!ran) ADD_FAILURE() << "the program is not running";
    if (result != nullptr) *result = r;
    return ran;
}

void HarnessPen(int kind, int x, int y) {
    port::InjectPen(kind, x, y);
    HarnessSettle();
}

void HarnessTap(int x, int y) {
    HarnessPen(port::kPenDown, x, y);
    HarnessAdvance(50);
    HarnessPen(port::kPenUp, x, y);
}

void HarnessKey(unsigned vk) {
    port::InjectKey(vk, true);
    HarnessSettle();
    port::InjectKey(vk, false);
    HarnessSettle();
}

void HarnessCardRemove() {
    HostShellCardRemove();
    HarnessSettle();
}

void HarnessCardInsert() {
    HostShellCardInsert();
    HarnessSettle();
}

std::vector<uint16_t> HarnessFrame(int* width, int* height) {
    std::vector<uint16_t> pixels;
    port::DisplayGetFrame(&pixels, width, height);
    return pixels;
}

std::vector<port::MessageBoxRecord> HarnessMessageBoxes() {
    return port::MessageBoxLog();
}

std::vector<HostMessage> HarnessHostMessages() {
    return HostShellMessages();
}

bool HarnessRunning() {
    return g_Harness && g_Harness->running;
}

bool HarnessStop(int32_t* entryResult) {
    HarnessState* h = g_Harness;
    if (!h) return false;
    bool ended = true;
    if (h->running) {
        HostShellRequestClose();
        // Shut-down may sleep or wait on the virtual clock: keep time moving until it ends.
        for (int i = 0; i < 600 && h->running; ++i) {
            port::ClockAdvance(100);
            port::WaitIdle(200);
        }
    }
    if (h->running) ended = false;
    if (ended) {
        win::WaitForSingleObject(h->thread, win::INFINITE);
        win::CloseHandle(h->thread);
    }
    if (entryResult) *entryResult = h->entryResult;
    bool ran = h->runResult == kHostOk;
    HostShellTearDown();
    port::ClockUseReal();
    port::ClockSetSettleLimit(2000);
    if (ended) {
        delete h;
        g_Harness = nullptr;
    }
    return ended && ran;
}
