// Kernel-object handles of the stand-in. Every HANDLE we give out points at a HandleObject;
// each module derives its own kinds (thread, event, mapping, ...) and decides in Close()
// how its object goes away, so CloseHandle needs no table of kinds. A table of the live
// handles (filled by the constructor, emptied by CloseHandle) lets every call refuse a closed,
// never-made or pseudo handle without dereferencing it.
// Shared by the files/memory/sound half and the windows/threads/time half of the stand-in:
// add a kind below, keep the struct as it is. GetLastError/SetLastError are declared here
// for both halves; they live in win_file.cpp.
#pragma once

#include "port/wintypes.h"

#include <cstdint>
#include <cstddef>

namespace port {

enum HandleKind : int {
    kHandleThread = 1,
    kHandleEvent = 2,
    kHandleMapping = 3,
    kHandleFind = 4,
    kHandleFile = 5,
    kHandleMsgQueue = 6,
    kHandleDeviceNotify = 7,
};

struct HandleObject;
void HandleAdd(HandleObject* object);
bool HandleIsLive(const void* handle);
// Takes the handle out of the table; false when it was not there (closed twice, garbage).
bool HandleRemove(const void* handle);
// The number of live handles (tests look for handles left behind).
size_t LiveHandleCount();

struct HandleObject {
    int kind = 0;
    explicit HandleObject(int k) : kind(k) { HandleAdd(this); }
    HandleObject(const HandleObject&) = delete;
    HandleObject& operator=(const HandleObject&) = delete;
    virtual ~HandleObject() { HandleRemove(this); }
    // Drops the caller's reference; the object frees itself when nothing else holds it
    // (a running thread, a mapped view). Returns a Win32 BOOL.
    virtual win::BOOL Close() {
        delete this;
        return 1;
    }
};

// Always go through these two so the void* round trip stays on the base class.
inline win::HANDLE ToHandle(HandleObject* object) {
    return static_cast<win::HANDLE>(object);
}
inline HandleObject* FromHandle(win::HANDLE handle) {
    if (handle == nullptr || !HandleIsLive(handle)) return nullptr;
    return static_cast<HandleObject*>(handle);
}
// The object behind a handle when it is of the given kind, else null.
template <class T>
T* HandleAs(win::HANDLE handle, int kind) {
    HandleObject* object = FromHandle(handle);
    return object != nullptr && object->kind == kind ? static_cast<T*>(object) : nullptr;
}

} // namespace port

namespace win {

struct SECURITY_ATTRIBUTES; // never used: every caller passes null

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(intptr_t(-1));

// Per thread, as on the device.
DWORD GetLastError();
void SetLastError(DWORD code);

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILE_INVALID = 1006;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

inline BOOL CloseHandle(HANDLE handle) {
    if (handle == nullptr || !port::HandleRemove(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<port::HandleObject*>(handle)->Close();
}

} // namespace win
