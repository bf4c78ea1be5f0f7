// VirtualAlloc on mmap/mprotect; page-file mappings on memfd so that every view of one
// mapping sees the same bytes.
#include "port/win_memory.h"

#include "port/win_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Provides address-space reservations, shared mappings and a memory report on top of Linux calls.
// Reservations are recorded by base address, and later commits, decommits and releases are checked
// against that record. A mapping handle and its views share one reference-counted section that
// owns the descriptor, so a view outlives the handle it came from. Views are recorded by base as
// well, which gives unmapping and flushing their lengths. One lock guards these tables, while the
// counters for forced failures are atomic and work without it.
constexpr win::DWORD kErrorInvalidAddress = 487;

// Guards g_reservations, g_named and g_views. It is not recursive, so helpers such as
// ReservationOf rely on the caller's lock.
std::mutex g_memoryLock;
std::map<uintptr_t, size_t> g_reservations; // base -> length

// Indexed by MemoryFailKind, whose values run from 1 to 3; hence four elements.
std::atomic<int> g_failNext[4];

// Uses up one armed failure. A failed exchange reloads n, so two threads cannot take the same one;
// a count of 2 fails two calls and lets the third through.
bool TakeFailure(int kind) {
    std::atomic<int>& armed = g_failNext[kind];
    int n = armed.load();
    while (n > 0)
        if (armed.compare_exchange_weak(n, n - 1)) return true;
    return false;
}

size_t PageSize() {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// With a unit of 4096, 5000 gives 4096 here and 8192 in RoundUp; exact multiples stay as they are
// in both.
uintptr_t RoundDown(uintptr_t value, size_t unit) {
    return value / unit * unit;
}
uintptr_t RoundUp(uintptr_t value, size_t unit) {
    return (value + unit - 1) / unit * unit;
}

// Compares the whole value, so a protection combined with other flag bits is refused.
bool ProtectionOf(win::DWORD protect, int* prot) {
    switch (protect) {
    case win::PAGE_NOACCESS:
        *prot = PROT_NONE;
        return true;
    case win::PAGE_READONLY:
        *prot = PROT_READ;
        return true;
    case win::PAGE_READWRITE:
        *prot = PROT_READ | PROT_WRITE;
        return true;
    // Execute-only also gets read access, the same as PAGE_EXECUTE_READ.
    case win::PAGE_EXECUTE:
    case win::PAGE_EXECUTE_READ:
        *prot = PROT_READ | PROT_EXEC;
        return true;
    case win::PAGE_EXECUTE_READWRITE:
        *prot = PROT_READ | PROT_WRITE | PROT_EXEC;
        return true;
    default:
        return false;
    }
}

// The reservation holding [start, end), or g_reservations.end(). Caller holds g_memoryLock.
std::map<uintptr_t, size_t>::iterator ReservationOf(uintptr_t start, uintptr_t end) {
    // Finds the first base above start and steps back one: as reservations do not overlap, only
    // that one can hold start. With 0x3000 bytes at 0x10000, the range 0x11000 to 0x12000 is
    // found, but one ending at 0x14000 is not.
    auto it = g_reservations.upper_bound(start);
    if (it == g_reservations.begin()) return g_reservations.end();
    --it;
    return end <= it->first + it->second ? it : g_reservations.end();
}

void* FailNull(win::DWORD code) {
    win::SetLastError(code);
    return nullptr;
}

win::BOOL FailBool(win::DWORD code) {
    win::SetLastError(code);
    return 0;
}

// ---- mappings ----

struct Section {
    int fd = -1;
    size_t size = 0;
    bool readOnly = false; // a file's mapping: no view may write
    // Runs when the last handle or view lets go of the section. The check covers a section whose
    // descriptor could not be made.
    ~Section() {
        if (fd >= 0) close(fd);
    }
};

struct MappingObject : port::HandleObject {
    MappingObject() : HandleObject(port::kHandleMapping) {}
    std::shared_ptr<Section> section;
    // Moves this handle's share into a local, so that if it is the last one the descriptor is
    // closed after the lock is released. Views hold their own shares and stay usable.
    win::BOOL Close() override {
        std::shared_ptr<Section> last;
        {
            std::lock_guard lock(g_memoryLock);
            last = std::move(section);
        }
        delete this;
        return 1;
    }
};

// The length is kept because munmap needs it and callers pass only the base. The section is null
// for views made by MapFileView.
struct View {
    size_t length;
    std::shared_ptr<Section> section;
};

// Weak, so that a name does not keep memory alive: once the last handle and view are gone, the
// next creation under that name starts afresh.
std::map<std::u16string, std::weak_ptr<Section>> g_named;
std::map<uintptr_t, View> g_views; // base -> view

} // namespace

namespace win {

void* VirtualAlloc(void* address, size_t size, DWORD type, DWORD protect) {
    int prot = 0;
    if (size == 0 || !ProtectionOf(protect, &prot) || (type & (MEM_RESERVE | MEM_COMMIT)) == 0)
        return FailNull(ERROR_INVALID_PARAMETER);
    // Taken after the argument checks, so a call with bad arguments does not use up an armed
    // failure.
    if (TakeFailure(port::kFailVirtualAlloc)) return FailNull(ERROR_NOT_ENOUGH_MEMORY);
    size_t page = PageSize();
    auto start = reinterpret_cast<uintptr_t>(address);
    // A commit without an address has no reservation to go into, so it makes its own.
    if ((type & MEM_RESERVE) != 0 || address == nullptr) {
        size_t length = RoundUp(size, page);
        void* want = reinterpret_cast<void*>(RoundDown(start, page));
        int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
        // Unlike MAP_FIXED, this fails on an overlap instead of replacing what is mapped there.
        if (address != nullptr) flags |= MAP_FIXED_NOREPLACE;
        // Pages that are only reserved have no access, so touching them faults until they are
        // committed.
        void* base = mmap(want, length, (type & MEM_COMMIT) != 0 ? prot : PROT_NONE, flags, -1, 0);
        if (base == MAP_FAILED) return FailNull(ERROR_NOT_ENOUGH_MEMORY);
        // Kernels that do not know MAP_FIXED_NOREPLACE treat the address as a hint and may place
        // the block elsewhere.
        if (address != nullptr && base != want) {
            munmap(base, length);
            return FailNull(kErrorInvalidAddress);
        }
        std::lock_guard lock(g_memoryLock);
        g_reservations[reinterpret_cast<uintptr_t>(base)] = length;
        return base;
    }
    uintptr_t first = RoundDown(start, page);
    // Each page touched by the range is included: with 4096-byte pages, 0x1000 bytes at 0x10010
    // cover 0x10000 to 0x12000, two pages.
    uintptr_t end = RoundUp(start + size, page);
    std::lock_guard lock(g_memoryLock);
    if (ReservationOf(first, end) == g_reservations.end()) return FailNull(kErrorInvalidAddress);
    // Only the access changes, which is why pages committed a second time keep their contents.
    if (mprotect(reinterpret_cast<void*>(first), end - first, prot) != 0)
        return FailNull(ERROR_NOT_ENOUGH_MEMORY);
    return reinterpret_cast<void*>(first);
}

BOOL VirtualFree(void* address, size_t size, DWORD type) {
    auto start = reinterpret_cast<uintptr_t>(address);
    std::lock_guard lock(g_memoryLock);
    if (type == MEM_RELEASE) {
        // The address must be the exact base, since a reservation is released whole, with its
        // recorded length.
        auto it = g_reservations.find(start);
        if (size != 0 || it == g_reservations.end()) return FailBool(ERROR_INVALID_PARAMETER);
        munmap(address, it->second);
        g_reservations.erase(it);
        return 1;
    }
    if (type != MEM_DECOMMIT) return FailBool(ERROR_INVALID_PARAMETER);
    size_t page = PageSize();
    uintptr_t first = RoundDown(start, page);
    auto whole = g_reservations.find(start);
    // Size 0 at a base means the whole reservation; size 0 anywhere else is refused just below.
    uintptr_t end = size == 0 && whole != g_reservations.end() ? start + whole->second
                                                               : RoundUp(start + size, page);
    if (size == 0 && whole == g_reservations.end()) return FailBool(ERROR_INVALID_PARAMETER);
    if (ReservationOf(first, end) == g_reservations.end()) return FailBool(kErrorInvalidAddress);
    void* at = reinterpret_cast<void*>(first);
    // Private anonymous pages read as zero after this, so a later commit starts clean. The
    // reservation stays recorded and its addresses stay taken.
    madvise(at, end - first, MADV_DONTNEED);
    mprotect(at, end - first, PROT_NONE);
    return 1;
}

HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES*, DWORD protect, DWORD sizeHigh,
                          DWORD sizeLow, const char16_t* name) {
    // Widened before the shift, which a 32-bit value could not take; high 1 and low 0 give 4 GiB.
    uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    int fileFd = -1;
    if (file != INVALID_HANDLE_VALUE) {
        // A file is mapped for reading only, over no more than it holds.
        fileFd = port::FileHandleDescriptor(file);
        if (fileFd < 0) return FailNull(ERROR_INVALID_HANDLE);
        if (protect != PAGE_READONLY) return FailNull(ERROR_ACCESS_DENIED);
        struct stat st {};
        if (fstat(fileFd, &st) != 0) return FailNull(ERROR_INVALID_HANDLE);
        uint64_t held = static_cast<uint64_t>(st.st_size);
        if (held == 0) return FailNull(ERROR_FILE_INVALID);
        if (size == 0) size = held;
        // The file is not grown here, and touching pages beyond its end would raise SIGBUS.
        if (size > held) return FailNull(ERROR_ACCESS_DENIED);
    }
    if (size == 0 || (protect != PAGE_READWRITE && protect != PAGE_READONLY))
        return FailNull(ERROR_INVALID_PARAMETER);
    if (TakeFailure(port::kFailCreateMapping)) return FailNull(ERROR_NOT_ENOUGH_MEMORY);
    std::u16string key = name != nullptr ? std::u16string(name) : std::u16string();
    auto* mapping = new MappingObject();
    // Held from the name lookup to the registration, so two threads creating the same name end up
    // with one section.
    std::lock_guard lock(g_memoryLock);
    if (!key.empty()) {
        auto it = g_named.find(key);
        if (it != g_named.end()) {
            // Gives null when the last owner is gone; the stale entry is then erased and a new
            // section made.
            mapping->section = it->second.lock();
            if (mapping->section) {
                SetLastError(ERROR_ALREADY_EXISTS);
                return port::ToHandle(mapping);
            }
            g_named.erase(it);
        }
    }
    auto section = std::make_shared<Section>();
    section->size = size;
    if (fileFd >= 0) {
        // A descriptor of its own lets the mapping outlive the caller's file handle.
        section->fd = fcntl(fileFd, F_DUPFD_CLOEXEC, 0);
        section->readOnly = true;
    } else {
        section->fd = memfd_create("navi-mapping", MFD_CLOEXEC);
    }
    // Only the memfd is sized, which fills it with zeros; a real file must not be cut or extended.
    // On failure the section's destructor closes any descriptor already opened.
    if (section->fd < 0 || (fileFd < 0 && ftruncate(section->fd, static_cast<off_t>(size)) != 0)) {
        delete mapping;
        return FailNull(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (!key.empty()) g_named[key] = section;
    mapping->section = std::move(section);
    // Lets the caller tell a new mapping from ERROR_ALREADY_EXISTS, as both return a valid handle.
    SetLastError(ERROR_SUCCESS);
    return port::ToHandle(mapping);
}

void* MapViewOfFile(HANDLE handle, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t size) {
    auto* mapping = port::HandleAs<MappingObject>(handle, port::kHandleMapping);
    if (mapping == nullptr || !mapping->section) return FailNull(ERROR_INVALID_HANDLE);
    if (TakeFailure(port::kFailMapView)) return FailNull(ERROR_NOT_ENOUGH_MEMORY);
    std::shared_ptr<Section> section = mapping->section;
    uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
    // mmap accepts only offsets that are multiples of the page size. Refusing offsets at or past
    // the end also keeps the subtractions below from wrapping.
    if (offset % PageSize() != 0 || offset >= section->size)
        return FailNull(ERROR_INVALID_PARAMETER);
    // In a section of 10000 bytes, offset 4096 with size 0 maps the remaining 5904.
    uint64_t length = size != 0 ? size : section->size - offset;
    if (length > section->size - offset) return FailNull(ERROR_INVALID_PARAMETER);
    if ((access & FILE_MAP_WRITE) != 0 && section->readOnly) return FailNull(ERROR_ACCESS_DENIED);
    int prot = (access & FILE_MAP_WRITE) != 0 ? PROT_READ | PROT_WRITE : PROT_READ;
    // MAP_SHARED makes a write through one view visible in the others.
    void* base = mmap(nullptr, length, prot, MAP_SHARED, section->fd, static_cast<off_t>(offset));
    if (base == MAP_FAILED) return FailNull(ERROR_NOT_ENOUGH_MEMORY);
    std::lock_guard lock(g_memoryLock);
    g_views[reinterpret_cast<uintptr_t>(base)] = View{length, std::move(section)};
    return base;
}

BOOL UnmapViewOfFile(const void* base) {
    std::shared_ptr<Section> last;
    {
        std::lock_guard lock(g_memoryLock);
        auto it = g_views.find(reinterpret_cast<uintptr_t>(base));
        if (it == g_views.end()) return FailBool(ERROR_INVALID_PARAMETER);
        munmap(const_cast<void*>(base), it->second.length);
        // Carried out of the locked block, so a descriptor whose last user this was is closed
        // without the lock.
        last = std::move(it->second.section);
        g_views.erase(it);
    }
    return 1;
}

BOOL FlushViewOfFile(const void* address, size_t size) {
    auto at = reinterpret_cast<uintptr_t>(address);
    std::lock_guard lock(g_memoryLock);
    auto it = g_views.upper_bound(at);
    if (it == g_views.begin()) return FailBool(ERROR_INVALID_PARAMETER);
    --it;
    uintptr_t viewEnd = it->first + it->second.length;
    if (at >= viewEnd) return FailBool(ERROR_INVALID_PARAMETER);
    // Compared with the room left rather than by adding first, so a huge size cannot wrap. For a
    // view of 0x3000 bytes at 0x10000, address 0x11010 with size 0 flushes up to 0x13000.
    uintptr_t end = size == 0 || size > viewEnd - at ? viewEnd : at + size;
    // msync needs a page-aligned start; in that example it is 0x11000.
    uintptr_t first = RoundDown(at, PageSize());
    return msync(reinterpret_cast<void*>(first), end - first, MS_SYNC) == 0
               ? 1
               : FailBool(ERROR_INVALID_PARAMETER);
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (status == nullptr) return;
    std::memset(status, 0, sizeof(*status));
    status->dwLength = sizeof(*status);
    unsigned long long total = 0, avail = 0, swapTotal = 0, swapFree = 0, commitLimit = 0,
                       committed = 0;
    if (FILE* info = fopen("/proc/meminfo", "re")) {
        char line[256];
        while (fgets(line, sizeof(line), info) != nullptr) {
            unsigned long long kb = 0;
            // Each line matches at most one label, and the kernel gives these values in units of
            // 1024 bytes. A label that is absent leaves its total at 0.
            if (sscanf(line, "MemTotal: %llu", &kb) == 1)
                total = kb * 1024;
            else if (sscanf(line, "MemAvailable: %llu", &kb) == 1)
                avail = kb * 1024;
            else if (sscanf(line, "SwapTotal: %llu", &kb) == 1)
                swapTotal = kb * 1024;
            else if (sscanf(line, "SwapFree: %llu", &kb) == 1)
                swapFree = kb * 1024;
            else if (sscanf(line, "CommitLimit: %llu", &kb) == 1)
                commitLimit = kb * 1024;
            else if (sscanf(line, "Committed_AS: %llu", &kb) == 1)
                committed = kb * 1024;
        }
        fclose(info);
    }
    // Reached when /proc/meminfo could not be read or held no total; the swap figures may then
    // stay 0.
    if (total == 0) {
        unsigned long long page = PageSize();
        total = static_cast<unsigned long long>(sysconf(_SC_PHYS_PAGES)) * page;
        avail = static_cast<unsigned long long>(sysconf(_SC_AVPHYS_PAGES)) * page;
    }
    if (commitLimit == 0) commitLimit = total + swapTotal;
    status->dwTotalPhys = total;
    status->dwAvailPhys = avail;
    status->dwTotalPageFile = swapTotal;
    status->dwAvailPageFile = swapFree;
    status->dwTotalVirtual = commitLimit;
    // With overcommit the committed amount can exceed the limit, and the unsigned subtraction
    // would wrap.
    status->dwAvailVirtual = committed < commitLimit ? commitLimit - committed : 0;
    // With 8000 in total and 2000 available, 100 - 25 gives 75 percent.
    status->dwMemoryLoad = total > 0 ? static_cast<DWORD>(100 - avail * 100 / total) : 0;
}

} // namespace win

namespace port {

// Replaces the armed count rather than adding to it, so 0 disarms the kind; a kind out of range is
// ignored.
void MemoryFailNext(int kind, int count) {
    if (kind >= kFailCreateMapping && kind <= kFailVirtualAlloc) g_failNext[kind].store(count);
}

void* MapFileView(const char* hostPath, size_t size) {
    if (size == 0) return nullptr;
    int fd = open(hostPath, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    struct stat st {};
    // ftruncate runs only on a file that is too short, so a longer one is not cut.
    bool ok = fstat(fd, &st) == 0 && (static_cast<uint64_t>(st.st_size) >= size ||
                                      ftruncate(fd, static_cast<off_t>(size)) == 0);
    void* base = ok ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd); // the mapping keeps the file
    if (base == MAP_FAILED) return nullptr;
    std::lock_guard lock(g_memoryLock);
    // No section is needed, as the mapping itself keeps the file; the entry lets the flush and
    // unmap calls find it.
    g_views[reinterpret_cast<uintptr_t>(base)] = View{size, nullptr};
    return base;
}

void MemoryFailReset() {
    for (std::atomic<int>& armed : g_failNext)
        armed.store(0);
}

} // namespace port
