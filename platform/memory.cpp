/*
 * Hands out and takes back memory blocks by a configured strategy: committed pages, a shared
 * mapping or the C heap. AllocByStrategy and MemFreeBy switch on the same strategy numbers, so the
 * two must be changed together. The shared mapping is created for its first block, filled from the
 * front and dropped when its last block is freed. Thin wrappers around zlib's uncompress complete
 * the layer.
 */
#include "platform/memory.h"

#include "core/config.h"
#include "platform/fileio.h"
#include "platform/scratch.h"
#include "port/win_display.h"
#include "port/win_memory.h"
#include "port/win_window.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

win::HANDLE g_SharedMapHandle = nullptr;
uint8_t* g_SharedMapView = nullptr;
uint8_t* g_SharedMapNext = nullptr;
uint32_t g_SharedMapLiveCount = 0;

namespace {

// Boxes of this layer: no caption, OK, owned by the foreground window.
void ShowBox(const char16_t* text) {
    win::MessageBoxW(win::GetForegroundWindow(), text, nullptr, win::MB_OK);
}

// Only the last decimal digit selects the strategy: a MemoryMode of 102 gives 2, the C heap. The
// hundreds are read separately when an allocation fails.
int MemoryStrategy() {
    return g_NaviConfig.MemoryMode % 10;
}

} // namespace

void* AllocPages(uint32_t size) {
    // The system rounds the size up to whole pages, so even a tiny block costs at least one page.
    void* reserved = win::VirtualAlloc(nullptr, size, win::MEM_RESERVE, win::PAGE_NOACCESS);
    if (reserved == nullptr) return nullptr;
    return win::VirtualAlloc(reserved, size, win::MEM_COMMIT, win::PAGE_READWRITE);
}

int CreateSharedMemoryMap(uint32_t size) {
    // INVALID_HANDLE_VALUE backs the mapping with the paging file instead of a file on disk. If
    // the name already exists, the system returns the existing mapping with its contents.
    g_SharedMapHandle = win::CreateFileMappingW(win::INVALID_HANDLE_VALUE, nullptr,
                                                win::PAGE_READWRITE, 0, size, u"NaviMemDataMap");
    if (g_SharedMapHandle == nullptr) {
        ShowBox(u"CreateFileMapping fail");
        return 0;
    }
    g_SharedMapView = static_cast<uint8_t*>(
        win::MapViewOfFile(g_SharedMapHandle, win::FILE_MAP_WRITE, 0, 0, size));
    if (g_SharedMapView == nullptr) {
        // Closing and clearing the handle makes the next SharedMapAlloc try again from the start.
        win::CloseHandle(g_SharedMapHandle);
        g_SharedMapHandle = nullptr;
        ShowBox(u"MapViewOfFile  fail");
        return 0;
    }
    return 1;
}

void ReleaseSharedMemoryMap() {
    if (g_SharedMapView != nullptr) win::UnmapViewOfFile(g_SharedMapView);
    if (g_SharedMapHandle != nullptr) win::CloseHandle(g_SharedMapHandle);
    g_SharedMapView = nullptr;
    g_SharedMapHandle = nullptr;
    // A new mapping may land at another address, so the next free byte must be taken from the new
    // view.
    g_SharedMapNext = nullptr;
}

void* SharedMapAlloc(uint32_t size) {
    if (g_SharedMapHandle == nullptr) CreateSharedMemoryMap(kSharedMapBytes);
    if (g_SharedMapView == nullptr) return nullptr;
    if (g_SharedMapNext == nullptr) g_SharedMapNext = g_SharedMapView;
    uintptr_t next = reinterpret_cast<uintptr_t>(g_SharedMapNext);
    uintptr_t end = next + size;
    // The addresses are compared as integers before anything changes, so a refused request leaves
    // the counters alone. A block ending exactly at the limit still fits.
    if (end > reinterpret_cast<uintptr_t>(g_SharedMapView) + kSharedMapBytes) return nullptr;
    ++g_SharedMapLiveCount;
    void* block = g_SharedMapNext;
    // Rounds up to a multiple of 4: a 10-byte block at offset 0 puts the next one at 12. The
    // mapping size is itself a multiple of 4, so rounding cannot pass its end.
    g_SharedMapNext = reinterpret_cast<uint8_t*>((end + 3) & ~uintptr_t(3));
    return block;
}

void SharedMapFree(void*) {
    // Single blocks are never reused: the space comes back when the last block does.
    --g_SharedMapLiveCount;
    // Must be reached exactly once for each block handed out, because an extra call would unmap
    // blocks still in use.
    if (g_SharedMapLiveCount == 0) ReleaseSharedMemoryMap();
}

namespace {

// Fresh pages are zero as the system hands them out: only memory that may have been used is
// written for a zeroed block.
void* AllocByStrategy(uint32_t size, bool zeroed) {
    void* block;
    switch (MemoryStrategy()) {
    case 0:
        block = AllocPages(size); // committed pages come zeroed
        break;
    case 1:
        // A mapping another view opened before may hold its bytes.
        block = SharedMapAlloc(size);
        if (zeroed && block != nullptr) std::memset(block, 0, size);
        break;
    default:
        block = zeroed ? std::calloc(size, 1) : std::malloc(size);
        break;
    }
    // A MemoryMode from 100 to 199 also reports the failure in a box; otherwise the caller only
    // sees null.
    if (block == nullptr && g_NaviConfig.MemoryMode / 100 == 1) ShowBox(u"AllocMemory error");
    return block;
}

} // namespace

void* MemAlloc(uint32_t size) {
    return AllocByStrategy(size, false);
}

void* MemAllocZeroed(uint32_t size) {
    return AllocByStrategy(size, true);
}

int32_t MemAllocStrategy() {
    return MemoryStrategy();
}

void MemFree(void* block) {
    MemFreeBy(MemoryStrategy(), block);
}

void MemFreeBy(int32_t strategy, void* block) {
    if (block == nullptr) return;
    switch (strategy) {
    case 0:
        break; // committed pages stay until the process ends
    case 1:
        SharedMapFree(block);
        break;
    default:
        std::free(block);
        break;
    }
}

// Independent of the strategy, so release it with PlainFree. Under strategy 1, MemFree would lower
// the mapping's count instead of freeing it.
void* PlainMalloc(uint32_t size) {
    return std::malloc(size);
}

void PlainFree(void* block) {
    std::free(block);
}

void* OsAlloc(uint32_t size) {
    return MemAlloc(size);
}

void OsFree(void* block) {
    MemFree(block);
}

int OsUncompress(uint8_t* dest, uint32_t* destLength, const uint8_t* source,
                 uint32_t sourceLength) {
    if (destLength == nullptr) return Z_STREAM_ERROR;
    // uLongf can be wider than 32 bits, so zlib gets a local variable. It carries the room in dest
    // going in and the bytes produced coming out.
    uLongf length = *destLength;
    int result = uncompress(dest, &length, source, sourceLength);
    *destLength = uint32_t(length);
    return result;
}

int LockedUncompress(uint8_t* dest, uint32_t* destLength, const uint8_t* source,
                     uint32_t sourceLength) {
    LockSearchWorker();
    int result = OsUncompress(dest, destLength, source, sourceLength);
    UnlockSearchWorker();
    return result;
}
