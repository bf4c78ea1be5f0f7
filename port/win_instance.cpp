// Each holder owns one byte-range lock (an open-file-description lock) in a lock file named
// after the card; the counter is the number of locked slots. The kernel drops a holder's lock
// with its last descriptor, so a killed process frees its slot with no clean-up of ours.
// A whole-file flock serialises joins so that two starting processes never read the same count.
#include "port/win_instance.h"
#include "port/win_file.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSlots = 64;

std::mutex g_instanceLock;
std::vector<int> g_held; // descriptors of the slots this process holds, last joined last

uint64_t Fnv1a(std::string_view text) {
    uint64_t hash = 14695981039346656037ULL;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

bool SlotLock(int fd, int slot, int command, short type, short* seen) {
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = slot;
    range.l_len = 1;
    if (fcntl(fd, command, &range) != 0) return false;
    if (seen != nullptr) *seen = range.l_type;
    return true;
}

} // namespace

namespace port {

std::string InstanceRunFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != 0) return runtime;
    std::string folder = "/tmp/navi-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
    return folder;
}

int InstanceAcquire(std::string_view name) {
    std::string key = CardHostFolder() + "\n" + std::string(name);
    char file[64];
    std::snprintf(file, sizeof(file), "/navi-instance-%016" PRIx64 ".lock", Fnv1a(key));
    std::string path = InstanceRunFolder() + file;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(fd);
            return 0;
        }
    }
    int mine = -1;
    int count = 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (mine < 0) {
            if (SlotLock(fd, slot, F_OFD_SETLK, F_WRLCK, nullptr)) mine = slot;
            ++count; // ours now, or someone else's
            continue;
        }
        short seen = F_UNLCK;
        if (SlotLock(fd, slot, F_OFD_GETLK, F_WRLCK, &seen) && seen != F_UNLCK) ++count;
    }
    flock(fd, LOCK_UN);
    if (mine < 0) {
        close(fd);
        return 0;
    }
    std::lock_guard lock(g_instanceLock);
    g_held.push_back(fd);
    return count;
}

int InstanceRelease() {
    int fd = -1;
    {
        std::lock_guard lock(g_instanceLock);
        if (g_held.empty()) return 0;
        fd = g_held.back();
        g_held.pop_back();
    }
    close(fd);
    return 1;
}

} // namespace port
