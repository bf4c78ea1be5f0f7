// The running program's probe, read from the library it has loaded, on its main thread.
#pragma once

#include "tests/harness/navi_probe.h"
#include "tests/build_paths.h"
#include "tests/harness/harness.h"

#include <gtest/gtest.h>

#include <string>

#include <dlfcn.h>

// A function of a library the running program has loaded (nullptr when it has not).
template <class Fn>
Fn LoadedEntry(const std::string& library, const char* name) {
    void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
    dlclose(handle); // the program still holds it
    return fn;
}

// The place (x, y, width, height) of picture `index` of skin element `element` in the running
// program's skin; false when the probe could not tell.
inline bool ProbeSkinPicture(const char* element, int32_t index, int32_t r[4]) {
    auto fn = LoadedEntry<int32_t (*)(const char*, int32_t, int32_t*)>(NaviProbedLibraryPath(),
                                                                       "NaviProbeSkinPicture");
    EXPECT_NE(fn, nullptr);
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(element, index, r)); }, &ok);
    EXPECT_EQ(ok, 1) << element << " " << index;
    return ok == 1;
}

// Opens screen-table row `id` as screen `from` opens it, with `param`, on the main thread.
inline void ProbeOpenScreenRow(int32_t id, int32_t from, int32_t param) {
    auto fn = LoadedEntry<int32_t (*)(int32_t, int32_t, int32_t)>(NaviProbedLibraryPath(),
                                                                  "NaviProbeOpenScreenRow");
    EXPECT_NE(fn, nullptr);
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(id, from, param)); }, &ok);
    EXPECT_EQ(ok, 1);
}

// The FM panel, the FM library and the traffic screens, read on the program's main thread.
inline NaviServiceScreensProbe ProbeServiceScreens() {
    NaviServiceScreensProbe probe{};
    auto fn = LoadedEntry<int32_t (*)(NaviServiceScreensProbe*)>(NaviProbedLibraryPath(),
                                                                 "NaviProbeServiceScreens");
    EXPECT_NE(fn, nullptr);
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&probe)); }, &ok);
    EXPECT_EQ(ok, 1);
    return probe;
}

// The program's GPS state and clock, read on its main thread.
inline NaviGpsProbe ProbeGps() {
    NaviGpsProbe probe{};
    auto fn = LoadedEntry<int32_t (*)(NaviGpsProbe*)>(NaviProbedLibraryPath(), "NaviProbeGps");
    EXPECT_NE(fn, nullptr);
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&probe)); }, &ok);
    EXPECT_EQ(ok, 1);
    return probe;
}
