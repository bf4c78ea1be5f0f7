// Virtual paths on host folders. Names are compared after conversion to UTF-8, so a GBK
// trail byte that equals '\' never splits a name, and non-ASCII bytes compare exactly.
#include "port/win_file.h"
#include "port/win_text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Serves a Windows-style file API from ordinary host files. A caller's path is resolved against
// the mount table into a host path, and streams, directory calls, searches and handles then work
// on that path with POSIX calls. The mount table is shared by all threads behind one lock, while
// the last error belongs to the calling thread. A mount must cover a path before a call on it can
// succeed, and a relative path needs the card mount. Failures leave a Windows error code here;
// success does not clear an older one.
thread_local win::DWORD t_lastError = 0;

// One virtual folder laid over one host folder. The prefix is never empty, because both mounting
// functions refuse an empty one, so taking its last component is valid.
struct MountEntry {
    std::vector<std::string> prefix; // virtual components, UTF-8
    std::string host;
    bool card = false;
    bool writeProtected = false; // a locked card: reads only
};

// Guards g_mounts: path lookups take it shared, mounting, unmounting and write protection take it
// exclusively. It must not be taken again by a thread that already holds it.
std::shared_mutex g_mountLock;
std::vector<MountEntry> g_mounts;

char FoldAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Components without empty ones and "."; ".." is kept for the caller to apply.
std::vector<std::string> SplitVirtual(std::string_view path, bool* absolute) {
    *absolute = !path.empty() && IsSeparator(path[0]);
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = i;
        while (j < path.size() && !IsSeparator(path[j]))
            ++j;
        std::string_view part = path.substr(i, j - i);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        // Steps over the separator as well, so a run of separators yields empty parts that are
        // dropped: "\A//.\B" gives A and B. After the last part i passes the end and the loop
        // stops.
        i = j + 1;
    }
    return parts;
}

// Resolving links and relative parts gives two spellings of one folder the same string, which the
// card check in ResolveUtf8 compares. A folder that cannot be resolved, for example because it
// does not exist yet, keeps its given spelling without trailing slashes; a lone "/" survives.
std::string HostFolderOf(std::string_view host) {
    std::string path(host);
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) return resolved;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Compares whole components, so a mount at "\Prog" covers "\prog\a" but not "\Program\a".
bool PrefixOf(const std::vector<std::string>& prefix, const std::vector<std::string>& parts) {
    if (prefix.size() > parts.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (!SameFolded(prefix[i], parts[i])) return false;
    return true;
}

bool SamePrefix(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return a.size() == b.size() && PrefixOf(a, b);
}

// The entry of `folder` whose name equals `name` but for ASCII case; the first in byte order
// when several do, so the choice does not depend on the directory's order.
bool FindFolded(const std::string& folder, const std::string& name, std::string* match) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        std::string_view candidate(entry->d_name);
        if (!SameFolded(candidate, name)) continue;
        if (!found || candidate < *match) *match = std::string(candidate);
        found = true;
    }
    closedir(dir);
    return found;
}

// Only the fallback search in ResolveUtf8 reads this; mount prefixes are compared without ASCII
// case whatever its value.
std::atomic<bool> g_caseFolding{true};
// The card slot: while the card is out, nothing on it (nor its volume names) resolves.
std::atomic<bool> g_cardAbsent{false};

// Result of a path lookup. It says where the path would lie on the host, not that anything exists
// there, so each caller still handles a missing file.
struct Resolved {
    std::string host;
    bool atRoot = false; // names the mounted folder itself
    bool volume = false; // "\<mount>\Vol:"
    bool writeProtected = false;
    // Last virtual component as the caller spelled it, or the mount's own last component at the
    // root, where the host folder's name may be a different one.
    std::string lastName;
};

// Takes the shared lock itself despite its name, so call it only with the lock released, as
// ResolveUtf8 does after its inner block.
std::string CardHostLocked() {
    std::shared_lock lock(g_mountLock);
    for (const MountEntry& m : g_mounts)
        if (m.card) return m.host;
    return {};
}

// Turns a virtual path into a host path in three steps: choose the mount, apply "..", then walk
// the remaining components on the host to find their real spelling. It sets no last error; the
// callers choose the code.
bool ResolveUtf8(std::string_view path, Resolved* out) {
    bool absolute = false;
    std::vector<std::string> parts = SplitVirtual(path, &absolute);
    if (path.empty()) return false;
    // The chosen mount is copied, so the rest of the function can touch the disk without holding
    // the lock or depending on a table that another thread may change.
    MountEntry mount;
    bool found = false;
    {
        std::shared_lock lock(g_mountLock);
        if (!absolute) {
            auto card = std::find_if(g_mounts.begin(), g_mounts.end(),
                                     [](const MountEntry& m) { return m.card; });
            if (card == g_mounts.end()) return false;
            // A relative path starts at the card's folder: with the card at "\Prog", "Data\x.txt"
            // becomes Prog, Data, x.txt. A longer mount below that folder can still win in the
            // next loop.
            parts.insert(parts.begin(), card->prefix.begin(), card->prefix.end());
        }
        for (const MountEntry& m : g_mounts) {
            if (!PrefixOf(m.prefix, parts)) continue;
            // The longest matching prefix wins, so with mounts at "\A" and "\A\B" the path
            // "\A\B\c" goes to the second, in whichever order they were mounted.
            if (!found || m.prefix.size() > mount.prefix.size()) mount = m;
            found = true;
        }
    }
    if (!found) return false;
    // Comparing host folders also hides a second mount that shows the card's folder under another
    // name; testing the card flag alone would leave the files reachable there.
    if (g_cardAbsent.load() && (mount.card || mount.host == CardHostLocked())) return false;
    std::vector<std::string> rest;
    for (size_t i = mount.prefix.size(); i < parts.size(); ++i) {
        if (parts[i] == "..") {
            // The mount was chosen before ".." is applied, so a path cannot step from one mount to
            // another: with a mount at "\A", "\A\..\B" fails here, while "\A\x\..\y" becomes y
            // inside it.
            if (rest.empty()) return false; // would climb out of the mount
            rest.pop_back();
        } else {
            rest.push_back(parts[i]);
        }
    }
    out->atRoot = rest.empty();
    out->writeProtected = mount.writeProtected;
    out->volume = rest.size() == 1 && SameFolded(rest[0], "Vol:");
    out->lastName = rest.empty() ? mount.prefix.back() : rest.back();
    std::string cur = mount.host;
    bool walking = true;
    for (const std::string& part : rest) {
        std::string next = cur + "/" + part;
        struct stat st;
        // The exact spelling is tried first and costs one lstat; the folder is scanned only when
        // that fails. With DATA on disk, "data\new.txt" becomes DATA/new.txt. Once a component is
        // missing, the rest is appended as spelled, which lets callers create new names. lstat
        // also accepts a link whose target is gone.
        if (walking && lstat(next.c_str(), &st) != 0) {
            std::string match;
            if (g_caseFolding.load() && FindFolded(cur, part, &match))
                next = cur + "/" + match;
            else
                walking = false; // later components cannot exist either
        }
        cur = std::move(next);
    }
    out->host = std::move(cur);
    return true;
}

bool ResolveWide(const char16_t* path, Resolved* out) {
    if (path == nullptr) return false;
    return ResolveUtf8(port::Utf16ToUtf8(path), out);
}

// Errors without a close counterpart end as access denied, including permission and read-only file
// system errors.
win::DWORD ErrorFromErrno(int e) {
    switch (e) {
    case ENOENT:
        return win::ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return win::ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return win::ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return win::ERROR_DIR_NOT_EMPTY;
    case ENOMEM:
        return win::ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return win::ERROR_INVALID_PARAMETER;
    default:
        return win::ERROR_ACCESS_DENIED;
    }
}

// Reads errno, so call it directly after the failing system call, before anything else can
// overwrite the value.
win::BOOL FailErrno() {
    win::SetLastError(ErrorFromErrno(errno));
    return 0;
}

win::BOOL FailWith(win::DWORD code) {
    win::SetLastError(code);
    return 0;
}

FILE* FailStream(win::DWORD code) {
    win::SetLastError(code);
    return nullptr;
}

win::HANDLE FailHandle(win::DWORD code) {
    win::SetLastError(code);
    return win::INVALID_HANDLE_VALUE;
}

// Opening a folder for reading succeeds on Linux, so the open functions check the descriptor
// afterwards and refuse folders themselves.
bool IsFolder(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- streams ----

struct OpenMode {
    std::string base; // "r", "r+", "w", ... as the host's fopen takes it
    int flags = 0;
    bool commit = false;
    bool readOnly = false;
};

// Splits a C mode string into the form fopen accepts and the matching open() flags. Letters after
// the first may come in any order, and an unknown one rejects the whole mode. "w+c" gives base
// "w+", flags O_RDWR, O_CREAT, O_TRUNC and O_CLOEXEC, and commit set.
bool ParseMode(const char* mode, OpenMode* out) {
    if (mode == nullptr) return false;
    char kind = mode[0];
    if (kind != 'r' && kind != 'w' && kind != 'a') return false;
    bool plus = false;
    for (const char* p = mode + 1; *p != 0; ++p) {
        switch (*p) {
        case 'b':
        case 't': // text and binary are the same here
        case 'n': // "no commit" is the default
            break;
        case '+':
            plus = true;
            break;
        case 'c':
            out->commit = true;
            break;
        default:
            return false;
        }
    }
    out->base = std::string(1, kind) + (plus ? "+" : "");
    // Decides access to write-protected cards and volume names, so "r+" counts as writing even if
    // the caller never writes.
    out->readOnly = kind == 'r' && !plus;
    int access = plus ? O_RDWR : (kind == 'r' ? O_RDONLY : O_WRONLY);
    int create = kind == 'w' ? O_CREAT | O_TRUNC : (kind == 'a' ? O_CREAT | O_APPEND : 0);
    out->flags = access | create | O_CLOEXEC;
    return true;
}

// Commit streams run on a cookie over the descriptor, so that every write the stream's
// buffer makes (on fflush, fclose or a full buffer) is followed by fsync, whoever flushes.
struct CommitCookie {
    int fd;
};

ssize_t CommitRead(void* cookie, char* buffer, size_t size) {
    int fd = static_cast<CommitCookie*>(cookie)->fd;
    ssize_t got;
    do {
        got = read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

port::FileWriteHook g_FileWriteHook = nullptr;
// Advances only while a hook is set, and restarts at zero with each SetFileWriteHook.
int64_t g_FileWriteCalls = 0;

// Runs ahead of the write, so the hook sees the state before the change. It is reached from
// CommitWrite and MoveFileExW; plain streams and WriteFile do not pass through it.
void BeforeFileWrite() {
    if (g_FileWriteHook != nullptr) g_FileWriteHook(++g_FileWriteCalls);
}

ssize_t CommitWrite(void* cookie, const char* buffer, size_t size) {
    BeforeFileWrite();
    int fd = static_cast<CommitCookie*>(cookie)->fd;
    size_t done = 0;
    while (done < size) {
        ssize_t put = write(fd, buffer + done, size - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            break;
        }
        done += static_cast<size_t>(put);
    }
    // A cookie write function reports failure as 0, not as a negative number. Data that was
    // written but could not be synced therefore counts as not written, and the stream's flush or
    // close fails. A short count after a write error tells stdio the same.
    if (done > 0 && fsync(fd) != 0) return 0;
    return static_cast<ssize_t>(done);
}

// The cookie interface wants 0 for success and the new position stored through offset, unlike
// lseek, which returns the position.
int CommitSeek(void* cookie, off64_t* offset, int whence) {
    off_t at = lseek(static_cast<CommitCookie*>(cookie)->fd, *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int CommitClose(void* cookie) {
    auto* c = static_cast<CommitCookie*>(cookie);
    int result = close(c->fd);
    delete c;
    return result;
}

// Opens a resolved path as a plain or a commit stream. The protection check comes before any open,
// because a "w" mode would already have emptied or created the file.
FILE* OpenStream(const Resolved& where, const char* mode) {
    OpenMode m;
    if (!ParseMode(mode, &m)) {
        win::SetLastError(win::ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!m.readOnly && where.writeProtected) return FailStream(win::ERROR_ACCESS_DENIED);
    if (where.volume) {
        if (!m.readOnly) return FailStream(win::ERROR_ACCESS_DENIED);
        // A volume name has no host file behind it; a read-only open succeeds and reads as empty.
        return fopen("/dev/null", "re");
    }
    if (!m.commit) {
        // The added "e" makes the descriptor close on exec, as O_CLOEXEC does on the commit path.
        FILE* stream = fopen(where.host.c_str(), (m.base + "e").c_str());
        if (stream == nullptr) return FailStream(ErrorFromErrno(errno));
        if (IsFolder(fileno(stream))) {
            fclose(stream);
            return FailStream(win::ERROR_ACCESS_DENIED);
        }
        return stream;
    }
    int fd = open(where.host.c_str(), m.flags, 0666);
    if (fd < 0) return FailStream(ErrorFromErrno(errno));
    if (IsFolder(fd)) {
        close(fd);
        return FailStream(win::ERROR_ACCESS_DENIED);
    }
    auto* cookie = new CommitCookie{fd};
    cookie_io_functions_t io{CommitRead, CommitWrite, CommitSeek, CommitClose};
    FILE* stream = fopencookie(cookie, m.base.c_str(), io);
    // Without a stream nobody else owns the descriptor or the cookie, so both are released here.
    if (stream == nullptr) {
        close(fd);
        delete cookie;
        return FailStream(ErrorFromErrno(errno));
    }
    return stream;
}

// ---- searches ----

struct FoundEntry {
    std::u16string name;
    win::DWORD attributes = 0;
    uint64_t size = 0;
    uint64_t writeTime = 0; // 100 ns since 1601
};

// A search holds a snapshot of its matches: FindFirstFileW fills the list, and files added or
// removed later do not change what FindNextFileW returns.
struct FindObject : port::HandleObject {
    FindObject() : HandleObject(port::kHandleFind) {}
    std::vector<FoundEntry> entries;
    size_t next = 0;
};

uint64_t FileTimeOf(const struct timespec& ts) {
    constexpr int64_t kEpochDelta = 11644473600LL; // seconds from 1601 to 1970
    // Shifts to the 1601 epoch before scaling to 100 ns units. Second 0 of 1970 becomes
    // 116444736000000000, and dates from 1601 to 1970 stay positive although tv_sec is negative.
    return static_cast<uint64_t>((ts.tv_sec + kEpochDelta) * 10000000LL + ts.tv_nsec / 100);
}

bool DescribeEntry(const std::string& host, std::u16string name, FoundEntry* out) {
    struct stat st;
    // stat describes the target of a link; lstat is the fallback for a link whose target is
    // missing, so the entry still shows up in a listing.
    if (stat(host.c_str(), &st) != 0 && lstat(host.c_str(), &st) != 0) return false;
    out->name = std::move(name);
    out->attributes =
        S_ISDIR(st.st_mode) ? win::FILE_ATTRIBUTE_DIRECTORY : win::FILE_ATTRIBUTE_NORMAL;
    // Read-only follows the owner's write bit and replaces the normal attribute. Folders never
    // report it.
    if ((st.st_mode & S_IWUSR) == 0 && !S_ISDIR(st.st_mode))
        out->attributes = win::FILE_ATTRIBUTE_READONLY;
    out->size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    out->writeTime = FileTimeOf(st.st_mtim);
    return true;
}

char16_t FoldUnit(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
}

// Greedy match that remembers only the latest star. On a mismatch that star swallows one more
// character and matching resumes behind it. For "A*B" and "aXbYb" the first b matches, Y does not,
// the star grows to "XbY" and the last b completes the match. Earlier stars need no retry, so no
// recursion is needed.
bool WildMatch(std::u16string_view pattern, std::u16string_view name) {
    size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' || FoldUnit(pattern[p]) == FoldUnit(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over at the end match nothing, so "ab*" accepts "ab".
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

void FillFindData(const FoundEntry& entry, win::WIN32_FIND_DATAW* data) {
    // Clearing the record also supplies the terminating zero of cFileName, since at most MAX_PATH
    // - 1 units are copied; longer names are cut.
    std::memset(data, 0, sizeof(*data));
    data->dwFileAttributes = entry.attributes;
    win::FILETIME t{static_cast<win::DWORD>(entry.writeTime),
                    static_cast<win::DWORD>(entry.writeTime >> 32)};
    data->ftCreationTime = data->ftLastAccessTime = data->ftLastWriteTime = t;
    data->nFileSizeHigh = static_cast<win::DWORD>(entry.size >> 32);
    data->nFileSizeLow = static_cast<win::DWORD>(entry.size);
    size_t n = std::min<size_t>(entry.name.size(), win::MAX_PATH - 1);
    std::memcpy(data->cFileName, entry.name.data(), n * sizeof(char16_t));
}

// ---- handle files ----

struct FileObject : port::HandleObject {
    explicit FileObject(int f) : HandleObject(port::kHandleFile), fd(f) {}
    int fd;
    win::BOOL Close() override {
        int result = close(fd);
        delete this;
        return result == 0 ? 1 : 0;
    }
};

} // namespace

namespace win {

DWORD GetLastError() {
    return t_lastError;
}
void SetLastError(DWORD code) {
    t_lastError = code;
}

namespace {
std::atomic<int> g_openStreams{0};
std::atomic<int> g_findFirstCalls{0};

// Counts successful opens only; PortFclose takes the stream off again, so streams from the two
// open functions must be closed there to keep OpenStreamCount right.
FILE* Counted(FILE* stream) {
    if (stream != nullptr) ++g_openStreams;
    return stream;
}
} // namespace

FILE* PortFopen(const char* gbkPath, const char* mode) {
    Resolved where;
    if (gbkPath == nullptr || !ResolveUtf8(port::GbkToUtf8(gbkPath), &where))
        return FailStream(ERROR_PATH_NOT_FOUND);
    return Counted(OpenStream(where, mode));
}

FILE* PortFopenW(const char16_t* path, const char* mode) {
    Resolved where;
    if (!ResolveWide(path, &where)) return FailStream(ERROR_PATH_NOT_FOUND);
    return Counted(OpenStream(where, mode));
}

// Pushes the stdio buffer to the file first, then the file to the disk; syncing alone would miss
// data still in the buffer.
int PortFcommit(FILE* stream) {
    if (stream == nullptr || fflush(stream) != 0) return EOF;
    int fd = fileno(stream);
    // A cookie stream has no descriptor of its own, so fileno gives -1; the fflush above has
    // already gone through CommitWrite and its fsync.
    if (fd < 0) return 0; // a commit stream syncs on every flush
    int rc;
    do {
        rc = fdatasync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : EOF;
}

int PortFflush(FILE* stream) {
    return stream != nullptr ? fflush(stream) : EOF;
}
int PortFclose(FILE* stream) {
    if (stream == nullptr) return EOF;
    --g_openStreams;
    return fclose(stream);
}

BOOL CreateDirectoryW(const char16_t* path, SECURITY_ATTRIBUTES*) {
    Resolved where;
    if (!ResolveWide(path, &where) || where.volume) return FailWith(ERROR_PATH_NOT_FOUND);
    // The mounted folder counts as existing without asking the host.
    if (where.atRoot) return FailWith(ERROR_ALREADY_EXISTS);
    if (where.writeProtected) return FailWith(ERROR_ACCESS_DENIED);
    return mkdir(where.host.c_str(), 0777) == 0 ? 1 : FailErrno();
}

BOOL RemoveDirectoryW(const char16_t* path) {
    Resolved where;
    if (!ResolveWide(path, &where) || where.volume) return FailWith(ERROR_PATH_NOT_FOUND);
    if (where.atRoot || where.writeProtected) return FailWith(ERROR_ACCESS_DENIED);
    return rmdir(where.host.c_str()) == 0 ? 1 : FailErrno();
}

BOOL DeleteFileW(const char16_t* path) {
    Resolved where;
    if (!ResolveWide(path, &where) || where.volume) return FailWith(ERROR_PATH_NOT_FOUND);
    if (where.atRoot || where.writeProtected) return FailWith(ERROR_ACCESS_DENIED);
    return unlink(where.host.c_str()) == 0 ? 1 : FailErrno();
}

BOOL MoveFileW(const char16_t* existingPath, const char16_t* newPath) {
    Resolved from, to;
    if (!ResolveWide(existingPath, &from) || !ResolveWide(newPath, &to) || from.volume || to.volume)
        return FailWith(ERROR_PATH_NOT_FOUND);
    if (from.atRoot || to.atRoot || from.writeProtected || to.writeProtected)
        return FailWith(ERROR_ACCESS_DENIED);
    struct stat st;
    // rename() would silently replace an existing target file, so the target is checked first.
    // lstat makes a dangling link count as existing too.
    if (lstat(to.host.c_str(), &st) == 0) return FailWith(ERROR_ALREADY_EXISTS);
    return rename(from.host.c_str(), to.host.c_str()) == 0 ? 1 : FailErrno();
}

// Without the replace flag this is MoveFileW. With it, rename() swaps the target in one step, so a
// reader finds either the old or the new file under that name.
BOOL MoveFileExW(const char16_t* existingPath, const char16_t* newPath, DWORD flags) {
    BeforeFileWrite();
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return MoveFileW(existingPath, newPath);
    Resolved from, to;
    if (!ResolveWide(existingPath, &from) || !ResolveWide(newPath, &to) || from.volume || to.volume)
        return FailWith(ERROR_PATH_NOT_FOUND);
    if (from.atRoot || to.atRoot || from.writeProtected || to.writeProtected)
        return FailWith(ERROR_ACCESS_DENIED);
    // A folder is never replaced (rename() would take an empty one).
    struct stat st;
    if (lstat(to.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return FailWith(ERROR_ACCESS_DENIED);
    if (rename(from.host.c_str(), to.host.c_str()) != 0) return FailErrno();
    // Syncing the folder makes the new directory entry durable, not just visible. If this step
    // fails the call returns 0 although the rename has already happened.
    if ((flags & MOVEFILE_WRITE_THROUGH) != 0) {
        size_t slash = to.host.find_last_of('/');
        // Keeps the slash, so a target directly under the root gives "/" rather than an empty
        // name.
        std::string folder = slash == std::string::npos ? "." : to.host.substr(0, slash + 1);
        int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return FailErrno();
        int synced = fsync(fd);
        close(fd);
        if (synced != 0) return FailErrno();
    }
    return 1;
}

DWORD GetFileAttributesW(const char16_t* path) {
    Resolved where;
    FoundEntry entry;
    if (!ResolveWide(path, &where) || where.volume || !DescribeEntry(where.host, {}, &entry)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    return entry.attributes;
}

// Collects all matches at once and returns the first. The last component is the pattern and the
// part before it is an ordinary virtual path, so wildcards work in the last component only.
HANDLE FindFirstFileW(const char16_t* pattern, WIN32_FIND_DATAW* data) {
    ++g_findFirstCalls;
    if (pattern == nullptr || data == nullptr) return FailHandle(ERROR_INVALID_PARAMETER);
    std::string path = port::Utf16ToUtf8(pattern);
    size_t cut = path.find_last_of("\\/");
    // "." has no components and is relative, so a bare pattern such as "*.txt" searches the card's
    // folder. The kept separator leaves an absolute path absolute.
    std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name.empty()) return FailHandle(ERROR_FILE_NOT_FOUND);
    auto* find = new FindObject();
    if (name.find_first_of("*?") == std::string::npos) {
        Resolved where;
        FoundEntry entry;
        if (ResolveUtf8(path, &where) && !where.volume) {
            size_t slash = where.host.find_last_of('/');
            // Reports the spelling found on disk: asking for "data.txt" when DATA.TXT exists
            // returns DATA.TXT. For the mount itself the virtual name is given instead of the host
            // folder's.
            std::string shown = where.atRoot ? where.lastName : where.host.substr(slash + 1);
            if (DescribeEntry(where.host, port::Utf8ToUtf16(shown), &entry))
                find->entries.push_back(std::move(entry));
        }
    } else {
        Resolved where;
        DIR* dir = nullptr;
        if (ResolveUtf8(folder, &where) && !where.volume) dir = opendir(where.host.c_str());
        if (dir != nullptr) {
            std::u16string wanted = port::Utf8ToUtf16(name);
            // By Windows custom "*.*" means every name, also one without a dot, which WildMatch
            // would refuse.
            bool any = wanted == u"*.*" || wanted == u"*";
            std::vector<std::string> names;
            while (dirent* e = readdir(dir)) {
                std::string_view n(e->d_name);
                if (n == "." || n == "..") continue;
                if (any || WildMatch(wanted, port::Utf8ToUtf16(n))) names.emplace_back(n);
            }
            closedir(dir);
            // Directory order differs between file systems; sorting by bytes makes the results
            // repeatable.
            std::sort(names.begin(), names.end());
            for (const std::string& n : names) {
                FoundEntry entry;
                if (DescribeEntry(where.host + "/" + n, port::Utf8ToUtf16(n), &entry))
                    find->entries.push_back(std::move(entry));
            }
        }
    }
    if (find->entries.empty()) {
        delete find;
        return FailHandle(ERROR_FILE_NOT_FOUND);
    }
    FillFindData(find->entries[0], data);
    find->next = 1;
    return port::ToHandle(find);
}

BOOL FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* data) {
    auto* find = port::HandleAs<FindObject>(handle, port::kHandleFind);
    if (find == nullptr || data == nullptr) return FailWith(ERROR_INVALID_HANDLE);
    if (find->next >= find->entries.size()) return FailWith(ERROR_NO_MORE_FILES);
    FillFindData(find->entries[find->next++], data);
    return 1;
}

BOOL FindClose(HANDLE handle) {
    auto* find = port::HandleAs<FindObject>(handle, port::kHandleFind);
    if (find == nullptr) return FailWith(ERROR_INVALID_HANDLE);
    return find->Close();
}

// Maps access and disposition to open() flags. The unnamed parameters (sharing, security,
// attributes, template) have no effect.
HANDLE CreateFileW(const char16_t* path, DWORD access, DWORD, SECURITY_ATTRIBUTES*,
                   DWORD disposition, DWORD, HANDLE) {
    Resolved where;
    if (!ResolveWide(path, &where)) return FailHandle(ERROR_PATH_NOT_FOUND);
    bool reading = (access & GENERIC_READ) != 0;
    bool writing = (access & GENERIC_WRITE) != 0;
    int flags = O_CLOEXEC | (reading && writing ? O_RDWR : (writing ? O_WRONLY : O_RDONLY));
    switch (disposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        flags |= O_TRUNC;
        break;
    default:
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    // Every disposition but OPEN_EXISTING can create or empty a file, so a locked card refuses
    // them even when only read access is asked for.
    if (where.writeProtected && (writing || disposition != OPEN_EXISTING))
        return FailHandle(ERROR_ACCESS_DENIED);
    int fd;
    if (where.volume) {
        if (writing || disposition != OPEN_EXISTING) return FailHandle(ERROR_ACCESS_DENIED);
        fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    } else {
        fd = open(where.host.c_str(), flags, 0666);
        if (fd >= 0 && IsFolder(fd)) {
            close(fd);
            return FailHandle(ERROR_ACCESS_DENIED);
        }
    }
    if (fd < 0) return FailHandle(ErrorFromErrno(errno));
    return port::ToHandle(new FileObject(fd));
}

// Reads once at the current position and retries only when a signal interrupts it. At the end of
// the file it returns 1 with a count of 0, so callers detect the end by the count.
BOOL ReadFile(HANDLE handle, void* buffer, DWORD toRead, DWORD* read, void*) {
    auto* file = port::HandleAs<FileObject>(handle, port::kHandleFile);
    if (read != nullptr) *read = 0;
    if (file == nullptr || (buffer == nullptr && toRead > 0)) return FailWith(ERROR_INVALID_HANDLE);
    ssize_t got;
    do {
        got = ::read(file->fd, buffer, toRead);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return FailErrno();
    if (read != nullptr) *read = static_cast<DWORD>(got);
    return 1;
}

// Issues one write, so the count in written can be below toWrite although the call returns 1.
BOOL WriteFile(HANDLE handle, const void* buffer, DWORD toWrite, DWORD* written, void*) {
    auto* file = port::HandleAs<FileObject>(handle, port::kHandleFile);
    if (written != nullptr) *written = 0;
    if (file == nullptr || (buffer == nullptr && toWrite > 0))
        return FailWith(ERROR_INVALID_HANDLE);
    ssize_t put;
    do {
        put = ::write(file->fd, buffer, toWrite);
    } while (put < 0 && errno == EINTR);
    if (put < 0) return FailErrno();
    if (written != nullptr) *written = static_cast<DWORD>(put);
    return 1;
}

// Splits the 64-bit size: 5 GiB returns 0x40000000 with 1 in sizeHigh. A caller that passes null
// for sizeHigh gets the lower half only.
DWORD GetFileSize(HANDLE handle, DWORD* sizeHigh) {
    auto* file = port::HandleAs<FileObject>(handle, port::kHandleFile);
    struct stat st;
    if (file == nullptr || fstat(file->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0xFFFFFFFFu;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size);
}

} // namespace win

namespace port {

// The handle keeps ownership: the descriptor is valid until the handle is closed and must not be
// closed by the caller.
int FileHandleDescriptor(win::HANDLE handle) {
    auto* file = HandleAs<FileObject>(handle, kHandleFile);
    return file != nullptr ? file->fd : -1;
}

void SetCaseFolding(bool on) {
    g_caseFolding.store(on);
}

// Installs the card, replacing the previous one and any mount at the same prefix, so there is at
// most one card. The new card starts inserted and not write-protected.
int MountCard(std::string_view hostFolder, std::string_view virtualProgramFolder) {
    bool absolute = false;
    std::vector<std::string> prefix = SplitVirtual(virtualProgramFolder, &absolute);
    if (hostFolder.empty() || !absolute || prefix.empty()) return 0;
    // Prefixes are compared component by component with no ".." applied, so one that contains ".."
    // is refused. Mount does the same.
    if (std::find(prefix.begin(), prefix.end(), "..") != prefix.end()) return 0;
    MountEntry entry{prefix, HostFolderOf(hostFolder), true};
    g_cardAbsent.store(false);
    std::unique_lock lock(g_mountLock);
    std::erase_if(g_mounts,
                  [&](const MountEntry& m) { return m.card || SamePrefix(m.prefix, prefix); });
    g_mounts.push_back(std::move(entry));
    return 1;
}

// Only flips the flag; the mount stays in the table, so putting the card back needs no new
// MountCard. Streams and handles already open keep working.
void SetCardPresent(int present) {
    g_cardAbsent.store(present == 0);
}

int CardPresent() {
    return g_cardAbsent.load() ? 0 : 1;
}

// Marks the card mounted now and does nothing without one. A later MountCard starts unlocked
// again.
void SetCardWriteProtected(int on) {
    std::unique_lock lock(g_mountLock);
    for (MountEntry& m : g_mounts)
        if (m.card) m.writeProtected = on != 0;
}

int Mount(std::string_view virtualPrefix, std::string_view hostFolder) {
    bool absolute = false;
    std::vector<std::string> prefix = SplitVirtual(virtualPrefix, &absolute);
    if (hostFolder.empty() || !absolute || prefix.empty()) return 0;
    if (std::find(prefix.begin(), prefix.end(), "..") != prefix.end()) return 0;
    MountEntry entry{prefix, HostFolderOf(hostFolder), false};
    std::unique_lock lock(g_mountLock);
    // A mount at the card's own prefix replaces the card entry, after which relative paths no
    // longer resolve.
    std::erase_if(g_mounts, [&](const MountEntry& m) { return SamePrefix(m.prefix, prefix); });
    g_mounts.push_back(std::move(entry));
    return 1;
}

// Accepts the prefix with or without its leading separator and returns 1 only when a mount was
// removed.
int Unmount(std::string_view virtualPrefix) {
    bool absolute = false;
    std::vector<std::string> prefix = SplitVirtual(virtualPrefix, &absolute);
    std::unique_lock lock(g_mountLock);
    return std::erase_if(g_mounts,
                         [&](const MountEntry& m) { return SamePrefix(m.prefix, prefix); }) > 0
               ? 1
               : 0;
}

void UnmountAll() {
    std::unique_lock lock(g_mountLock);
    g_mounts.clear();
}

int OpenStreamCount() {
    return win::g_openStreams;
}

int FindFirstFileCount() {
    return win::g_findFirstCalls;
}

// Answers from the mount table, so the folder is still reported while the card is marked absent;
// empty without a card.
std::string CardHostFolder() {
    std::shared_lock lock(g_mountLock);
    for (const MountEntry& m : g_mounts)
        if (m.card) return m.host;
    return {};
}

// Rebuilds the card's prefix in backslash form, for example "\Prog\App", whatever separators it
// was mounted with. Empty without a card.
std::u16string ProgramFolder() {
    std::string folder;
    {
        std::shared_lock lock(g_mountLock);
        for (const MountEntry& m : g_mounts) {
            if (!m.card) continue;
            for (const std::string& part : m.prefix)
                folder += "\\" + part;
        }
    }
    return Utf8ToUtf16(folder);
}

// Returns 1 when the path lies in a usable mount, even if no such file exists, and leaves the last
// error alone on failure.
int ResolvePath(const char* gbkPath, std::string* hostPath) {
    Resolved where;
    if (gbkPath == nullptr || !ResolveUtf8(GbkToUtf8(gbkPath), &where)) return 0;
    if (hostPath != nullptr) *hostPath = where.host;
    return 1;
}

int ResolvePathW(const char16_t* path, std::string* hostPath) {
    Resolved where;
    if (!ResolveWide(path, &where)) return 0;
    if (hostPath != nullptr) *hostPath = where.host;
    return 1;
}

// The count restarts, so the next write passes 1 to the new hook; null turns the hook off.
void SetFileWriteHook(FileWriteHook hook) {
    g_FileWriteHook = hook;
    g_FileWriteCalls = 0;
}

} // namespace port
