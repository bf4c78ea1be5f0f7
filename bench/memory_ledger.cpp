// The ledger behind the benchmark's malloc family. Every block goes into one open-addressed table
// (address, usable size, owner) kept in a mapping of its own, so that a free knows whose block
// it gives back. The owner comes from the return address of the call when that lies in an
// owner's library; otherwise (operator new, strdup, fopen, zlib's inflate ...) from a walk of
// the stack to the first frame that does. Libraries are told from /proc/self/maps, read again
// when a frame lies in none of the ranges known: no look-up asks the dynamic loader, whose lock
// a thread inside dlopen holds while it allocates. Nothing here allocates.
#include "bench/memory_ledger.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#include <unwind.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NAVI_LEDGER_OFF 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NAVI_LEDGER_OFF 1
#endif

#ifdef NAVI_LEDGER_OFF

// With a sanitizer's allocator in place none of the malloc wrappers is compiled, so the whole
// interface answers false, zeros or an empty list and callers need no condition of their own.
bool LedgerActive() {
    return false;
}
void LedgerResetPeaks() {}
LedgerFigures LedgerRead() {
    return {};
}
int64_t LedgerSystemBlock(const void*) {
    return 0;
}
std::vector<std::pair<uintptr_t, int64_t>> LedgerLargestSystemBlocks(int32_t) {
    return {};
}
void LedgerTableRange(uintptr_t* start, uintptr_t* end) {
    *start = *end = 0;
}

#else

extern "C" {
// The wrappers below reach glibc's allocator by these names; a call to plain malloc from inside
// malloc would come back to the wrapper without end.
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
}

// The ledger's own code, told apart on a walked stack.
#define LEDGER_CODE __attribute__((section("navi_ledger_code"), noinline))
// The linker supplies these two bounds because the section's name is a valid C identifier. A
// renamed section needs both symbols renamed with it.
extern "C" char __start_navi_ledger_code[], __stop_navi_ledger_code[];

namespace {

// ---- libraries by address ------------------------------------------------------------------

struct Range {
    // Half-open: start belongs to the range, end does not.
    uintptr_t start, end;
    uint8_t owner;
    bool passOn;
};
constexpr int32_t RANGE_CAPACITY = 4096;
// In ascending address order, as the kernel lists the maps; the binary search in OwnerAt relies on
// it.
Range g_Ranges[RANGE_CAPACITY];
int32_t g_RangeCount = 0;
// Pages the maps name no library for (llvmpipe's shaders): not read again for them.
constexpr int32_t UNKNOWN_PAGES = 64;
// A ring of page numbers, the oldest overwritten first. The zeros it starts with stand for page 0,
// so an ip below 4096 is given up without reading the maps.
uintptr_t g_UnknownPages[UNKNOWN_PAGES];
int32_t g_UnknownNext = 0;
pthread_mutex_t g_RangeLock = PTHREAD_MUTEX_INITIALIZER;
char g_Maps[1 << 20];

// Needs g_RangeLock held, since it rewrites g_Maps and g_Ranges in place. When the maps cannot be
// opened the ranges known so far stay as they are.
void ReadRanges() {
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    size_t used = 0;
    // A read of a /proc file may return only part of the text, hence the loop. One byte is held
    // back for the terminator, and a text longer than the buffer is cut.
    for (ssize_t n = 0;
         used < sizeof g_Maps - 1 && (n = read(fd, g_Maps + used, sizeof g_Maps - 1 - used)) > 0;)
        used += size_t(n);
    close(fd);
    g_Maps[used] = 0;
    int32_t count = 0;
    for (char* line = g_Maps; *line != 0 && count < RANGE_CAPACITY;) {
        char* end = std::strchr(line, '\n');
        if (end != nullptr) *end = 0;
        // "start-end perms offset device inode   path", read by hand: sscanf may allocate.
        char* at = line;
        // For "7f10a000-7f10c000 r-xp" the first call leaves at on the '-', the second on the
        // space after the stop address, so at[3] below is the x of the permissions.
        const uintptr_t start = uintptr_t(std::strtoull(at, &at, 16));
        const uintptr_t stop = *at == '-' ? uintptr_t(std::strtoull(at + 1, &at, 16)) : 0;
        const bool executable = at[0] == ' ' && at[1] != 0 && at[2] != 0 && at[3] == 'x';
        const char* path = std::strchr(at, '/');
        // A return address lies in code, so data mappings are left out. Code mapped without a path
        // has no '/' and stays unknown to OwnerAt.
        if (executable && stop > start && path != nullptr) {
            bool passOn = false;
            const LedgerOwner owner = LedgerOwnerOfLibrary(path, &passOn);
            g_Ranges[count++] = {start, stop, uint8_t(owner), passOn};
        }
        if (end == nullptr) break;
        line = end + 1;
    }
    g_RangeCount = count;
}

// The owner of code at ip, and whether it lends its code; false when no library holds it.
bool OwnerAt(uintptr_t ip, uint8_t* owner, bool* passOn) {
    pthread_mutex_lock(&g_RangeLock);
    bool found = false;
    // The first pass searches the ranges known so far and, on a miss, reads the maps again; the
    // second searches the fresh ranges and, on another miss, remembers the page. One look-up thus
    // reads the maps once at most.
    for (int32_t attempt = 0; attempt < 2 && !found; ++attempt) {
        // Before the first reading the count is 0 and hi is -1, so the search is skipped and the
        // maps get read.
        int32_t lo = 0, hi = g_RangeCount - 1;
        while (lo <= hi && !found) {
            const int32_t mid = (lo + hi) / 2;
            if (ip < g_Ranges[mid].start) {
                hi = mid - 1;
            } else if (ip >= g_Ranges[mid].end) {
                lo = mid + 1;
            } else {
                *owner = g_Ranges[mid].owner;
                *passOn = g_Ranges[mid].passOn;
                found = true;
            }
        }
        if (found) break;
        const uintptr_t page = ip >> 12;
        if (std::find(g_UnknownPages, g_UnknownPages + UNKNOWN_PAGES, page) !=
            g_UnknownPages + UNKNOWN_PAGES)
            break;
        if (attempt == 0) {
            ReadRanges();
        } else {
            g_UnknownPages[g_UnknownNext] = page;
            g_UnknownNext = (g_UnknownNext + 1) % UNKNOWN_PAGES;
        }
    }
    pthread_mutex_unlock(&g_RangeLock);
    return found;
}

// ---- the table of blocks -------------------------------------------------------------------

struct Entry {
    uintptr_t block;
    // A block of 24 bytes with owner 1 is stored as 0x0100000000000018. A slot whose block is 0 is
    // empty.
    uint64_t sizeAndOwner; // size in the low 56 bits, owner above
};
constexpr int32_t TABLE_BITS = 20;
constexpr size_t TABLE_SLOTS = size_t(1) << TABLE_BITS;
Entry* g_Table = nullptr;
pthread_mutex_t g_TableLock = PTHREAD_MUTEX_INITIALIZER;
int64_t g_Live[LEDGER_OWNERS], g_Peak[LEDGER_OWNERS];
int64_t g_LiveAll = 0, g_PeakAll = 0, g_Entries = 0, g_Untracked = 0, g_SystemBlocks = 0;
// Set while this thread's stack is walked. An allocation by the unwinder itself comes back through
// malloc, and without the flag would start a walk inside the walk.
thread_local bool t_Inside = false;

size_t SlotOf(uintptr_t block) {
    // The low four bits are dropped because glibc aligns its blocks to 16 bytes on 64-bit targets.
    // The product's top 20 bits are its best mixed ones and always give an index below
    // TABLE_SLOTS.
    return size_t((uint64_t(block >> 4) * 0x9E3779B97F4A7C15ull) >> (64 - TABLE_BITS));
}

// Under the table lock.
bool Tabled() {
    if (g_Table != nullptr) return true;
    // Mapped at the first insertion. Anonymous pages read as zeros, which is a table of empty
    // slots, and take up memory only once touched. After a failure g_Table stays null and the next
    // insertion tries again.
    void* m = mmap(nullptr, TABLE_SLOTS * sizeof(Entry), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) return false;
    g_Table = static_cast<Entry*>(m);
    return true;
}

// The block must not be in the table already: the probe looks for an empty slot only and would
// store a second entry. realloc therefore takes the old entry out before it records the new one.
void Insert(uintptr_t block, int64_t size, uint8_t owner) {
    pthread_mutex_lock(&g_TableLock);
    g_LiveAll += size;
    g_PeakAll = std::max(g_PeakAll, g_LiveAll);
    // A table three quarters full takes no more: those blocks count in the whole alone.
    if (!Tabled() || g_Entries >= int64_t(TABLE_SLOTS / 4 * 3)) {
        g_Untracked += owner == LEDGER_SYSTEM ? 1 : 0;
        pthread_mutex_unlock(&g_TableLock);
        return;
    }
    // With at most 786432 of the 1048576 slots taken there is always an empty one, which is what
    // ends this probe and the others over the table.
    size_t s = SlotOf(block);
    while (g_Table[s].block != 0)
        s = (s + 1) & (TABLE_SLOTS - 1);
    g_Table[s] = {block, uint64_t(size) | uint64_t(owner) << 56};
    ++g_Entries;
    g_Live[owner] += size;
    g_Peak[owner] = std::max(g_Peak[owner], g_Live[owner]);
    g_SystemBlocks += owner == LEDGER_SYSTEM ? 1 : 0;
    pthread_mutex_unlock(&g_TableLock);
}

// The block's entry taken out (linear probing, the run behind it shifted back).
void Remove(uintptr_t block, int64_t size) {
    pthread_mutex_lock(&g_TableLock);
    // The whole falls by the size passed in even when no entry is found, because Insert counted
    // blocks there that the table had no room for. The owner's figure falls by the stored size.
    g_LiveAll -= size;
    if (g_Table == nullptr) {
        pthread_mutex_unlock(&g_TableLock);
        return;
    }
    size_t s = SlotOf(block);
    while (g_Table[s].block != 0 && g_Table[s].block != block)
        s = (s + 1) & (TABLE_SLOTS - 1);
    if (g_Table[s].block == block) {
        const uint8_t owner = uint8_t(g_Table[s].sizeAndOwner >> 56);
        g_Live[owner] -= int64_t(g_Table[s].sizeAndOwner & ((uint64_t(1) << 56) - 1));
        g_SystemBlocks -= owner == LEDGER_SYSTEM ? 1 : 0;
        --g_Entries;
        size_t hole = s;
        // Look-ups stop at the first empty slot, so simply clearing this one would hide entries
        // behind it that had probed past it. The run is closed up as far as its next empty slot.
        for (size_t next = (s + 1) & (TABLE_SLOTS - 1); g_Table[next].block != 0;
             next = (next + 1) & (TABLE_SLOTS - 1)) {
            // With hole 5 and next 6, an entry with home 4 moves and one with home 6 stays. Across
            // the table's end, with hole 1048574 and next 1, home 1048570 moves but home 0 stays.
            const size_t home = SlotOf(g_Table[next].block);
            // The entry may fill the hole when its home does not lie after the hole.
            const bool movable =
                hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
            if (movable) {
                g_Table[hole] = g_Table[next];
                hole = next;
            }
        }
        g_Table[hole] = {0, 0};
    }
    pthread_mutex_unlock(&g_TableLock);
}

// ---- who asked -----------------------------------------------------------------------------

struct Walk {
    // Keeps this value when the walk ends without meeting an owner's library.
    uint8_t owner = LEDGER_REST;
    int32_t frames = 0;
    bool done = false;
};

bool InLedger(uintptr_t ip) {
    return ip >= uintptr_t(__start_navi_ledger_code) && ip < uintptr_t(__stop_navi_ledger_code);
}

LEDGER_CODE _Unwind_Reason_Code Step(_Unwind_Context* context, void* argument) {
    auto* walk = static_cast<Walk*>(argument);
    const uintptr_t ip = uintptr_t(_Unwind_GetIP(context));
    // Any code but _URC_NO_REASON ends the walk. The limit bounds the cost of an allocation deep
    // in a stack; the ledger's own frames count towards it.
    if (++walk->frames > 48 || ip == 0) return _URC_END_OF_STACK;
    uint8_t owner = LEDGER_REST;
    bool passOn = true;
    // A return address points behind its call, which may be the last instruction of a range, so ip
    // - 1 is looked up. Ledger frames, frames in no known library and those of libraries that lend
    // their code are passed over.
    if (InLedger(ip) || !OwnerAt(ip - 1, &owner, &passOn) || passOn) return _URC_NO_REASON;
    walk->owner = owner;
    walk->done = true;
    return _URC_END_OF_STACK;
}

LEDGER_CODE uint8_t OwnerOfCaller(uintptr_t caller) {
    uint8_t owner = LEDGER_REST;
    bool passOn = true;
    // The cheap case: when the direct caller already lies in an owner's library, no stack is
    // walked.
    if (OwnerAt(caller - 1, &owner, &passOn) && !passOn) return owner;
    if (t_Inside) return LEDGER_REST; // an allocation made while walking
    t_Inside = true;
    Walk walk;
    _Unwind_Backtrace(Step, &walk);
    t_Inside = false;
    return walk.owner;
}

LEDGER_CODE void Record(void* block, uintptr_t caller) {
    if (block == nullptr) return;
    // The owner is found before Insert takes the table lock. The walk may allocate and so enter
    // Insert itself, and the lock is not recursive.
    Insert(uintptr_t(block), int64_t(malloc_usable_size(block)), OwnerOfCaller(caller));
}

void Forget(void* block) {
    if (block != nullptr) Remove(uintptr_t(block), int64_t(malloc_usable_size(block)));
}

} // namespace

extern "C" {

LEDGER_CODE void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    // Taken here and handed down, because inside Record the same builtin would name this wrapper
    // as the caller.
    Record(p, uintptr_t(__builtin_return_address(0)));
    return p;
}

LEDGER_CODE void free(void* p) {
    // Before the block goes back: its usable size can only be asked while it is live, and once
    // freed the address may be handed to another thread, whose Insert would meet the stale entry.
    Forget(p);
    __libc_free(p);
}

LEDGER_CODE void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    Record(p, uintptr_t(__builtin_return_address(0)));
    return p;
}

LEDGER_CODE void* realloc(void* old, size_t n) {
    if (old == nullptr) {
        void* p = __libc_malloc(n);
        Record(p, uintptr_t(__builtin_return_address(0)));
        return p;
    }
    // Out of the table first: once given back the address may be another thread's.
    pthread_mutex_lock(&g_TableLock);
    // Kept aside because Remove drops it, and a failed resize has to put the entry back under the
    // same owner.
    uint8_t owner = LEDGER_REST;
    if (g_Table != nullptr) {
        size_t s = SlotOf(uintptr_t(old));
        while (g_Table[s].block != 0 && g_Table[s].block != uintptr_t(old))
            s = (s + 1) & (TABLE_SLOTS - 1);
        if (g_Table[s].block == uintptr_t(old)) owner = uint8_t(g_Table[s].sizeAndOwner >> 56);
    }
    pthread_mutex_unlock(&g_TableLock);
    const int64_t oldSize = int64_t(malloc_usable_size(old));
    Remove(uintptr_t(old), oldSize);
    void* p = __libc_realloc(old, n);
    if (p == nullptr) {
        // For n == 0 glibc frees the block and returns null, so nothing goes back into the table.
        // Otherwise null means failure, and the old block lives on at its address.
        if (n != 0) Insert(uintptr_t(old), oldSize, owner); // not moved, still the owner's
        return nullptr;
    }
    // A successful resize, moved or not, puts the block to whoever called realloc, not to its
    // earlier owner.
    Record(p, uintptr_t(__builtin_return_address(0)));
    return p;
}

LEDGER_CODE void* reallocarray(void* old, size_t n, size_t size) {
    size_t bytes = 0;
    // On a 64-bit target 2^61 elements of 16 bytes overflow; the old block then stays untouched
    // and keeps its entry.
    if (__builtin_mul_overflow(n, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(old, bytes);
}

LEDGER_CODE void* memalign(size_t alignment, size_t n) {
    void* p = __libc_memalign(alignment, n);
    Record(p, uintptr_t(__builtin_return_address(0)));
    return p;
}

LEDGER_CODE void* aligned_alloc(size_t alignment, size_t n) {
    void* p = __libc_memalign(alignment, n);
    Record(p, uintptr_t(__builtin_return_address(0)));
    return p;
}

LEDGER_CODE int posix_memalign(void** out, size_t alignment, size_t n) {
    // With 8-byte pointers 12 fails the first test; 24 passes it but fails the second, as 24 & 23
    // is 16. Errors are returned rather than put in errno, and *out is written on success alone.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr) return ENOMEM;
    Record(p, uintptr_t(__builtin_return_address(0)));
    *out = p;
    return 0;
}

LEDGER_CODE void* valloc(size_t n) {
    void* p = __libc_valloc(n);
    Record(p, uintptr_t(__builtin_return_address(0)));
    return p;
}

LEDGER_CODE void* pvalloc(size_t n) {
    void* p = __libc_pvalloc(n);
    Record(p, uintptr_t(__builtin_return_address(0)));
    return p;
}

} // extern "C"

bool LedgerActive() {
    // If this call reaches the ledger's malloc, Insert maps the table, so a table afterwards is
    // the proof. It comes before the lock, which Insert takes too.
    void* probe = std::malloc(16);
    pthread_mutex_lock(&g_TableLock);
    const bool active = g_Table != nullptr;
    pthread_mutex_unlock(&g_TableLock);
    std::free(probe);
    return active;
}

void LedgerResetPeaks() {
    pthread_mutex_lock(&g_TableLock);
    for (int32_t i = 0; i < LEDGER_OWNERS; ++i)
        g_Peak[i] = g_Live[i];
    g_PeakAll = g_LiveAll;
    pthread_mutex_unlock(&g_TableLock);
}

LedgerFigures LedgerRead() {
    LedgerFigures f{};
    // One hold of the lock for all the figures, so they belong to the same moment.
    pthread_mutex_lock(&g_TableLock);
    for (int32_t i = 0; i < LEDGER_OWNERS; ++i) {
        f.live[i] = g_Live[i];
        f.peak[i] = g_Peak[i];
    }
    f.liveAll = g_LiveAll;
    f.peakAll = g_PeakAll;
    f.systemBlocks = g_SystemBlocks;
    f.untracked = g_Untracked;
    // The full size of the mapping, not its resident part.
    f.ledgerBytes = g_Table != nullptr ? int64_t(TABLE_SLOTS * sizeof(Entry)) : 0;
    pthread_mutex_unlock(&g_TableLock);
    return f;
}

int64_t LedgerSystemBlock(const void* p) {
    int64_t size = 0;
    pthread_mutex_lock(&g_TableLock);
    if (g_Table != nullptr && p != nullptr) {
        // Matches a block's start address only: a pointer into its middle gives 0, as does another
        // owner's block.
        size_t s = SlotOf(uintptr_t(p));
        while (g_Table[s].block != 0 && g_Table[s].block != uintptr_t(p))
            s = (s + 1) & (TABLE_SLOTS - 1);
        if (g_Table[s].block == uintptr_t(p) &&
            uint8_t(g_Table[s].sizeAndOwner >> 56) == LEDGER_SYSTEM)
            size = int64_t(g_Table[s].sizeAndOwner & ((uint64_t(1) << 56) - 1));
    }
    pthread_mutex_unlock(&g_TableLock);
    return size;
}

std::vector<std::pair<uintptr_t, int64_t>> LedgerLargestSystemBlocks(int32_t n) {
    // Gathered into a fixed array under the lock (no allocation while it is held).
    static std::pair<uintptr_t, int64_t> best[256];
    int32_t count = 0;
    n = std::clamp(n, 0, 256);
    pthread_mutex_lock(&g_TableLock);
    for (size_t s = 0; g_Table != nullptr && s < TABLE_SLOTS && n > 0; ++s) {
        if (g_Table[s].block == 0 || uint8_t(g_Table[s].sizeAndOwner >> 56) != LEDGER_SYSTEM)
            continue;
        const int64_t size = int64_t(g_Table[s].sizeAndOwner & ((uint64_t(1) << 56) - 1));
        if (count < n) {
            best[count++] = {g_Table[s].block, size};
        } else {
            // Once n are kept, a block must be larger than the smallest of them to replace it. For
            // n = 2 and sizes 32, 64, 48, 40 the 48 displaces the 32 and the 40 is dropped.
            auto* smallest = std::min_element(best, best + count,
                                              [](auto& a, auto& b) { return a.second < b.second; });
            if (size > smallest->second) *smallest = {g_Table[s].block, size};
        }
    }
    pthread_mutex_unlock(&g_TableLock);
    // Built after the unlock: the vector's own allocation passes through Insert, which would wait
    // for ever on a lock this thread still held.
    std::vector<std::pair<uintptr_t, int64_t>> out(best, best + count);
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.second > b.second; });
    return out;
}

// Both ends are 0 until the table is mapped. After that the range stays fixed, as the table is
// neither moved nor grown.
void LedgerTableRange(uintptr_t* start, uintptr_t* end) {
    pthread_mutex_lock(&g_TableLock);
    *start = uintptr_t(g_Table);
    *end = g_Table != nullptr ? *start + TABLE_SLOTS * sizeof(Entry) : 0;
    pthread_mutex_unlock(&g_TableLock);
}

#endif
