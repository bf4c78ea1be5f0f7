// Real time a program under test may take to settle after an input or one step of the virtual
// clock before a test calls it hung: generous, so that only a thread that never settles reaches
// it. The sanitizers slow the program several times over and a loaded machine slows it more:
// NAVI_SETTLE_SCALE multiplies the limit.
#pragma once

#include "port/win_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

#if defined(__has_feature) // clang
#define NAVI_HAS_FEATURE(x) __has_feature(x)
#else
#define NAVI_HAS_FEATURE(x) 0
#endif

inline uint32_t SettleLimitMs() {
#if defined(__SANITIZE_THREAD__) || NAVI_HAS_FEATURE(thread_sanitizer)
    constexpr double kSanitizerScale = 5;
#elif defined(__SANITIZE_ADDRESS__) || NAVI_HAS_FEATURE(address_sanitizer)
    constexpr double kSanitizerScale = 3;
#else
    constexpr double kSanitizerScale = 1;
#endif
    static const uint32_t limit = [] {
        const char* env = std::getenv("NAVI_SETTLE_SCALE");
        double scale = env != nullptr ? std::atof(env) : 0;
        if (!(scale > 0 && scale <= 100)) scale = 1;
        return uint32_t(10000 * kSanitizerScale * scale);
    }();
    return limit;
}

// Waits until the program's threads are idle; a failure says how long it waited (what: after
// which input, or empty).
inline bool SettleOrFail(const char* what = "") {
    const auto start = std::chrono::steady_clock::now();
    if (port::WaitIdle(SettleLimitMs())) return true;
    ADD_FAILURE() << "the program did not settle" << what << ": waited "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count()
                  << " ms of real time, the limit is " << SettleLimitMs()
                  << " ms (NAVI_SETTLE_SCALE scales it)";
    return false;
}

// Moves the virtual clock by ms; a failure says how long the threads took at worst.
inline bool AdvanceOrFail(uint32_t ms) {
    const auto start = std::chrono::steady_clock::now();
    if (port::ClockAdvance(ms)) return true;
    ADD_FAILURE() << "the program did not settle while the clock moved " << ms << " ms: waited "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count()
                  << " ms of real time, the limit per step is " << SettleLimitMs()
                  << " ms (NAVI_SETTLE_SCALE scales it)";
    return false;
}
