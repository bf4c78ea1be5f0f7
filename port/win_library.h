// Run-time libraries of the stand-in: the system asks for its libraries by their device names
// ("\Storage Card\Navi\RiviRezidUV.DLL"); we dlopen the ELF stand-in found under that name on
// the card (the file itself or a symlink) or given by the name map.
#pragma once

#include "port/wintypes.h"
#include "port/win_handle.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace win {

using FARPROC = void (*)();

// An ordinal in place of an entry name.
inline const char16_t* MAKEINTRESOURCEW(WORD ordinal) {
    return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(ordinal));
}

// Loading one library twice gives the same module and needs two FreeLibrary calls.
HMODULE LoadLibraryW(const char16_t* path);
BOOL FreeLibrary(HMODULE module);
// A name below 65536 is an ordinal n: the stand-in exports it as "PORT_ORDINAL_<n>".
FARPROC GetProcAddressW(HMODULE module, const char16_t* name);
FARPROC GetProcAddress(HMODULE module, const char* name);
// null: the program's own file (see port::SetModuleFileName); a loaded module: the virtual
// name it was loaded under. Returns the units copied without the terminator; a buffer that
// is too small receives a cut, terminated name and the result is `size`.
DWORD GetModuleFileNameW(HMODULE module, char16_t* buffer, DWORD size);

} // namespace win

namespace port {

// LoadLibraryW(virtualName) loads hostSoPath. A virtual name without a folder matches that file
// name in any folder; a relative one is taken from the program folder. Names compare without
// regard to ASCII case and separator kind. Returns 1, or 0 for an empty argument.
int MapLibrary(std::string_view virtualName, std::string_view hostSoPath);
void UnmapLibraries();
// For the launcher: loads a host library and gives it a virtual name (its module file name).
win::HMODULE LoadHostLibrary(std::string_view hostSoPath, std::string_view virtualName);
// The program's own file name, virtual (default: the program folder + "\navi.exe").
void SetModuleFileName(std::string_view virtualPath);
// What the host loader said about the last failed load on this thread.
std::string LastLibraryError();
// Keeps every system library now loaded (those under /usr and /lib) loaded for the life of the
// process. Mesa's EGL unloads its driver at eglTerminate, and with it the only references to
// the allocations the driver keeps: the leak checker then reports them under no module name.
void KeepSystemLibrariesLoaded();

} // namespace port
