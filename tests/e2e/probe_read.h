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

// A probe that fills one record, read on the program's main thread by its entry's name.
template <class Probe>
inline Probe ReadProbe(const char* entry) {
    Probe probe{};
    auto fn = LoadedEntry<int32_t (*)(Probe*)>(NaviProbedLibraryPath(), entry);
    EXPECT_NE(fn, nullptr) << entry;
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&probe)); }, &ok);
    EXPECT_EQ(ok, 1) << entry;
    return probe;
}

// The FM panel, the FM library and the traffic screens.
inline NaviServiceScreensProbe ProbeServiceScreens() {
    return ReadProbe<NaviServiceScreensProbe>("NaviProbeServiceScreens");
}

// The program's GPS state and clock.
inline NaviGpsProbe ProbeGps() {
    return ReadProbe<NaviGpsProbe>("NaviProbeGps");
}

// The controls the current screen painted last (enabled, with a picture).
inline NaviControlsProbe ProbeControls() {
    return ReadProbe<NaviControlsProbe>("NaviProbeControls");
}

// The input frame, its panels and the list control.
inline NaviInputFrameProbe ProbeInputFrame() {
    return ReadProbe<NaviInputFrameProbe>("NaviProbeInputFrame");
}
