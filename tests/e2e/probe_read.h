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
