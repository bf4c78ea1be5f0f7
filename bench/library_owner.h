// Whose code a library holds, as the memory benchmark counts it: the system's library
// (libnavi*.so), the platform and device stand-ins (libnaviport, host/standins and the libraries
// only they use: eSpeak NG, libcurl, SDL), Mesa, or the rest (the harness, the benchmark, other
// libraries); and whether a library only lends its code (the C and C++ runtimes, zlib, expat),
// so that what it does for a caller is the caller's. Allocates nothing: the ledger asks it from
// inside malloc.
#pragma once

#include <cstring>

enum LedgerOwner { LEDGER_SYSTEM, LEDGER_STANDINS, LEDGER_MESA, LEDGER_REST, LEDGER_OWNERS };

inline LedgerOwner LedgerOwnerOfLibrary(const char* path, bool* passOn) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    auto starts = [name](const char* prefix) {
        return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
    };
    *passOn = false;
    if (starts("libnaviport") || starts("libnavi_ttskit") || std::strstr(path, "/standins/") ||
        starts("libespeak") || starts("libcurl") || starts("libSDL2") || starts("libpcaudio") ||
        starts("libsonic"))
        return LEDGER_STANDINS;
    if (starts("libnavi")) return LEDGER_SYSTEM;
    if (starts("libLLVM") || starts("libgallium") || std::strstr(name, "_dri.so") ||
        starts("libGL") || starts("libEGL") || starts("libglapi") || starts("libgbm") ||
        starts("libdrm") || starts("libvulkan"))
        return LEDGER_MESA;
    // The runtimes and the helpers every owner uses: the block is their caller's.
    static const char* const lent[] = {
        "libc.so",    "libstdc++", "libgcc_s", "libm.so",    "ld-linux", "libz.so",  "libexpat",
        "libpthread", "libdl.so",  "libffi",   "libzstd",    "liblzma",  "libtinfo", "libxml2",
        "libbsd",     "libmd.so",  "libudev",  "libsystemd", "libdbus",  "libunwind"};
    for (const char* l : lent)
        if (starts(l)) {
            *passOn = true;
            break;
        }
    return LEDGER_REST; // the benchmark and the harness, libbenchmark, anything else
}
