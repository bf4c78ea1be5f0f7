// A card with no space left, for the calling process only (call it in a child): a mount
// namespace of its own with a small tmpfs over the folder, filled up. Where mounting is not
// allowed, a file-size limit of 0 refuses every write the same way a full card does: the
// buffered write succeeds and the failure comes at the flush or the close.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fullcard {

enum How { kNotFull = 0, kTmpfs = 1, kSizeLimit = 2 };

inline bool WriteText(const char* path, const std::string& text) {
    int fd = ::open(path, O_WRONLY);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

inline bool OwnMountNamespace() {
    if (::unshare(CLONE_NEWNS) == 0) return true;
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteText("/proc/self/setgroups", "deny");
    return WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// Makes `folder` a full card for this process; how it was done.
inline How MakeFull(const std::string& folder) {
    if (OwnMountNamespace() && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0) {
        const std::string filler = folder + "/filler";
        int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
        char block[4096] = {};
        while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {}
        if (fd >= 0) ::close(fd);
        return kTmpfs;
    }
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit none{0, 0};
    return ::setrlimit(RLIMIT_FSIZE, &none) == 0 ? kSizeLimit : kNotFull;
}

// For a scope of a test: every file of this process stops growing past `bytes` (writes beyond
// it fail with EFBIG, as writes on a full card fail), then the old limit comes back.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

} // namespace fullcard
