// The benchmark process's resident memory: its peak (VmHWM) and the resident bytes of its
// mappings by kind, from /proc/self/smaps: the system's library (libnavi*.so), the stand-ins'
// libraries, Mesa's, the other libraries, files of the card, other files, the memory ledger's
// table (bench/memory_ledger.h) and the rest (heap and anonymous mappings).
#pragma once

#include "bench/library_owner.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace process_memory {

inline int64_t StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key));
    return -1;
}

// The peak resident size counts again from now (Linux 4.0 and later).
inline void ResetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Resident kB by kind; card names the card folder (its files' mappings), empty for none; the
// ledger's table lies at [ledgerStart, ledgerEnd).
inline std::map<std::string, int64_t>
ResidentByKind(const std::string& card = "", uintptr_t ledgerStart = 0, uintptr_t ledgerEnd = 0) {
    std::map<std::string, int64_t> kinds;
    std::ifstream in("/proc/self/smaps");
    std::string kind;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17) {
            std::istringstream words(line);
            std::string range, perms, offset, dev, inode, path;
            words >> range >> perms >> offset >> dev >> inode >> path;
            const uintptr_t start = uintptr_t(std::strtoull(range.c_str(), nullptr, 16));
            bool passOn = false;
            if (start >= ledgerStart && start < ledgerEnd)
                kind = "ledger_table";
            else if (path.empty() || path[0] != '/')
                kind = "heap_and_anonymous";
            else if (!card.empty() && path.rfind(card + "/", 0) == 0)
                kind = "card_files";
            else if (path.find(".so") == std::string::npos)
                kind = "other_files";
            else
                switch (LedgerOwnerOfLibrary(path.c_str(), &passOn)) {
                case LEDGER_SYSTEM:
                    kind = "system_library";
                    break;
                case LEDGER_STANDINS:
                    kind = "standin_libraries";
                    break;
                case LEDGER_MESA:
                    kind = "mesa_libraries";
                    break;
                default:
                    kind = "other_libraries";
                    break;
                }
            continue;
        }
        if (line.rfind("Rss:", 0) == 0) kinds[kind] += std::atoll(line.c_str() + 4);
    }
    return kinds;
}

} // namespace process_memory
