// Memory of the stand-in: address space with VirtualAlloc, page-file mappings shared by name,
// and the memory status record.
#pragma once

#include "port/wintypes.h"
#include "port/win_handle.h"

#include <cstddef>

namespace win {

constexpr DWORD MEM_COMMIT = 0x1000;
constexpr DWORD MEM_RESERVE = 0x2000;
constexpr DWORD MEM_DECOMMIT = 0x4000;
constexpr DWORD MEM_RELEASE = 0x8000;

constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_EXECUTE = 0x10;
constexpr DWORD PAGE_EXECUTE_READ = 0x20;
constexpr DWORD PAGE_EXECUTE_READWRITE = 0x40;

constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

// Reserve, commit (inside an earlier reservation, or reserve and commit at once) and change
// of protection. Committed pages start zeroed and keep their contents when committed again.
void* VirtualAlloc(void* address, size_t size, DWORD type, DWORD protect);
// MEM_RELEASE: the whole reservation (size 0, address its base). MEM_DECOMMIT: the pages
// lose their contents and all access.
BOOL VirtualFree(void* address, size_t size, DWORD type);

// Page-file mappings (file INVALID_HANDLE_VALUE) and read-only mappings of a file opened with
// CreateFileW (PAGE_READONLY; size 0 takes the file's size, an empty file fails with
// ERROR_FILE_INVALID; the mapping keeps the file open after its handle is closed). A name
// already in use in this process returns a new handle to the same memory, with GetLastError
// ERROR_ALREADY_EXISTS.
HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES* security, DWORD protect, DWORD sizeHigh,
                          DWORD sizeLow, const char16_t* name);
// size 0 maps from the offset to the end of the mapping.
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t size);
BOOL UnmapViewOfFile(const void* base);
BOOL FlushViewOfFile(const void* address, size_t size);

struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad; // percent in use
    size_t dwTotalPhys;
    size_t dwAvailPhys;
    size_t dwTotalPageFile;
    size_t dwAvailPageFile;
    size_t dwTotalVirtual;
    size_t dwAvailVirtual;
};

// Physical memory from the host; "virtual" is the host's commit limit and what is left of it.
void GlobalMemoryStatus(MEMORYSTATUS* status);

} // namespace win

namespace port {

enum MemoryFailKind : int {
    kFailCreateMapping = 1,
    kFailMapView = 2,
    kFailVirtualAlloc = 3,
};

// Test hook: the next `count` calls of that kind fail as the host would when out of memory.
void MemoryFailNext(int kind, int count = 1);
// Drops every armed failure.
void MemoryFailReset();

// A host file mapped shared for reading and writing as a view of `size` bytes, created or grown
// (zero-filled) to that size first; the bytes beyond `size` of a longer file stay as they are.
// FlushViewOfFile and UnmapViewOfFile take it like any view. Null when the file cannot be opened,
// grown or mapped.
void* MapFileView(const char* hostPath, size_t size);

} // namespace port
