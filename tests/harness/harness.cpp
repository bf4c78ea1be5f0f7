/*
 * Runs the program on a thread of its own under the headless host and steers it from the test's
 * thread. HarnessStart sets up the host and clock, then creates the thread; input and card calls
 * act through the port or host and wait for the program to settle, so a test sees their effect on
 * return. Both threads share one HarnessState, reached through g_Harness. HarnessStop must follow
 * a successful start: it keeps the virtual clock moving until the entry returns, then tears the
 * host down and frees the state.
 */
#include "tests/harness/harness.h"

#include "port/run_on_thread.h"
#include "port/win.h"
#include "tests/build_paths.h"
#include "tests/harness/settle_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

struct HarnessState {
    win::HANDLE thread = nullptr;
    win::DWORD threadId = 0;
    // Set before the thread exists and cleared as its last act; atomic because the test's thread
    // polls it.
    std::atomic<bool> running{false};
    int runResult = 0;
    int32_t entryResult = 0;
};

HarnessState* g_Harness = nullptr;

// Real milliseconds a call waits for the main thread before the harness looks whether a timed
// pause holds it.
constexpr int64_t kTakeTryMs = 250;

win::DWORD ProgramThread(void* param) {
    auto* h = static_cast<HarnessState*>(param);
    h->runResult = HostShellRunNavi(&h->entryResult);
    // Cleared after both results are written, so a thread that sees false can read them.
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
    host.simulate = options.simulate;
    host.backend = "headless";
    host.virtualClock = !options.realClock;
    // Each start finds the host's clock: what GPS time set in an earlier run stays there.
    port::ClockResetWallOffset();
    // On a failed set-up no state is created, so HarnessRunning and HarnessStop both give false
    // afterwards.
    int r = HostShellSetUp(host);
    if (r != kHostOk) return r;
    port::MessageBoxLogClear();
    g_Harness = new HarnessState();
    // Must come before CreateThread: a program that ended at once would otherwise have its false
    // overwritten.
    g_Harness->running = true;
    port::ClockSetSettleLimit(SettleLimitMs());
    g_Harness->thread =
        win::CreateThread(nullptr, 0, ProgramThread, g_Harness, 0, &g_Harness->threadId);
    HarnessSettle();
    return kHostOk;
}

bool HarnessSettle() {
    return SettleOrFail();
}

bool HarnessAdvance(uint32_t ms) {
    return AdvanceOrFail(ms);
}

// Tries again in short waits, so that between them it can look for a timed pause and move the
// virtual clock to its end.
bool HarnessOnMain(const std::function<intptr_t()>& fn, intptr_t* result) {
    intptr_t r = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(SettleLimitMs());
    bool ran = false;
    while (g_Harness != nullptr && !ran) {
        const int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 end - std::chrono::steady_clock::now())
                                 .count();
        if (left <= 0) break;
        // The last try is cut to the time left: with 100 ms to go it waits 100, not 250.
        ran = port::RunOnThreadWithin(
            g_Harness->threadId,
            [](void* p) -> intptr_t {
                return (*static_cast<const std::function<intptr_t()>*>(p))();
            },
            const_cast<std::function<intptr_t()>*>(&fn), &r, uint32_t(std::min(left, kTakeTryMs)));
        // A main thread in a timed pause of its own (waiting out a cancelled search, say) takes
        // the call when the pause ends, as on the device; on the test's clock it ends only when
        // the clock is moved there.
        const uint64_t due = ran ? 0 : port::ClockWaitDue(g_Harness->threadId);
        // Moves just as far as the pause needs: due at 5300 with the clock at 5000 gives 300 ms.
        if (due != 0 && port::ClockIsVirtual() && due > port::ClockNow())
            port::ClockAdvance(due - port::ClockNow());
    }
    if (!ran && HarnessRunning()) {
        ADD_FAILURE() << "the program's main thread did not take the call: waited "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count()
                      << " ms of real time, the limit is " << SettleLimitMs()
                      << " ms (NAVI_SETTLE_SCALE scales it)";
    } else if (!ran) {
        ADD_FAILURE() << "the program is not running";
    }
    // Holds 0 when the call did not run, so the returned bool has to be checked first.
    if (result != nullptr) *result = r;
    return ran;
}

void HarnessPen(int kind, int x, int y) {
    port::InjectPen(kind, x, y);
    HarnessSettle();
}

void HarnessTap(int x, int y) {
    HarnessPen(port::kPenDown, x, y);
    // Keeps the pen down for 50 ms of clock time, so the press and the release are apart.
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
        // The request does not wait for the end; the loop below allows up to 600 steps of 100 ms,
        // a minute of virtual time.
        HostShellRequestClose();
        // Shut-down may sleep or wait on the virtual clock: keep time moving until it ends.
        for (int i = 0; i < 600 && h->running; ++i) {
            port::ClockAdvance(100);
            port::WaitIdle(200);
        }
    }
    if (h->running) ended = false;
    if (ended) {
        // The flag falls shortly before the thread function returns, so the thread itself is
        // waited for before its state is deleted.
        win::WaitForSingleObject(h->thread, win::INFINITE);
        win::CloseHandle(h->thread);
    }
    if (entryResult) *entryResult = h->entryResult;
    bool ran = h->runResult == kHostOk;
    HostShellTearDown();
    port::ClockUseReal();
    port::ClockSetSettleLimit(2000);
    // A thread still running goes on using the state, so it is freed only after the thread has
    // ended.
    if (ended) {
        delete h;
        g_Harness = nullptr;
    }
    // An entry that returned still gives false when the host shell's run reported an error.
    return ended && ran;
}
