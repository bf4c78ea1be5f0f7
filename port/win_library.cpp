// LoadLibraryW and friends on dlopen/dlsym. The module records are ours, so that a module
// keeps the virtual name it was asked for (GetModuleFileNameW builds paths from it).
#include "port/win_library.h"
#include "port/win_file.h"
#include "port/win_text.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <dlfcn.h>
#include <link.h>

namespace win {

// Loads host ELF libraries under virtual device names and answers queries about them. A requested
// name is looked up first in g_nameMap, then among the card's mounts, and the host path found goes
// to dlopen. Each distinct dlopen handle gets one record in g_modules, whose address is the handle
// callers hold and whose count follows their loads. Lookups and releases check that address
// against the list before they read the record. The shared tables sit under one lock, while the
// text of a failed load is kept per thread.
struct ModuleObject {
    void* dl = nullptr;
    std::u16string virtualPath;
    int refs = 0;
};

} // namespace win

namespace {

struct NameMapEntry {
    std::string key; // normalised virtual name
    bool bareName = false;
    std::string host;
};

// Guards g_nameMap, g_modules and g_ownFileName. It is not recursive, so it is not held across
// dlopen or dlclose, which run library constructors and destructors that may call back into these
// functions.
std::mutex g_libraryLock;
std::vector<NameMapEntry> g_nameMap;
std::vector<win::ModuleObject*> g_modules;
std::string g_ownFileName; // UTF-8; empty = program folder + "\navi.exe"
thread_local std::string t_loadError;

// Folder part made absolute from the program folder, separators '\', ASCII upper case.
std::string NormalisedName(std::string_view name, bool* bareName) {
    *bareName = name.find_first_of("\\/") == std::string_view::npos;
    std::string full(name);
    // Only a relative name with a folder is extended: "Data/a.dll" gains the program folder, while
    // a bare "a.dll" stays bare so that it can match in any folder.
    if (!full.empty() && full[0] != '\\' && full[0] != '/' && !*bareName)
        full = port::Utf16ToUtf8(port::ProgramFolder()) + "\\" + full;
    for (char& c : full) {
        if (c == '/') c = '\\';
        // Bytes of multi-byte UTF-8 characters lie outside a to z and pass through unchanged.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return full;
}

std::string FileNamePart(const std::string& normalised) {
    size_t cut = normalised.find_last_of('\\');
    return cut == std::string::npos ? normalised : normalised.substr(cut + 1);
}

// The virtual name a module reports: absolute, with '\'.
std::u16string VirtualPathOf(std::string_view name) {
    std::string path(name);
    std::replace(path.begin(), path.end(), '/', '\\');
    if (path.empty() || path[0] != '\\')
        path = port::Utf16ToUtf8(port::ProgramFolder()) + "\\" + path;
    return port::Utf8ToUtf16(path);
}

// Tries the full name in pass 0 and the file name alone in pass 1. "\Navi\a.dll" is compared as
// "\NAVI\A.DLL" with the full entries, then as "A.DLL" with the bare ones. On a miss *host is left
// untouched.
bool MappedHost(std::string_view name, std::string* host) {
    bool bare = false;
    std::string key = NormalisedName(name, &bare);
    std::string file = FileNamePart(key);
    std::lock_guard lock(g_libraryLock);
    // A full name is more specific than a bare file name, whatever the order of mapping.
    for (int pass = 0; pass < 2; ++pass) {
        for (const NameMapEntry& e : g_nameMap) {
            if (e.bareName != (pass == 1) || e.key != (pass == 0 ? key : file)) continue;
            *host = e.host;
            return true;
        }
    }
    return false;
}

win::HMODULE OpenHostLibrary(const std::string& host, std::string_view virtualName) {
    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
    // keeps the library's symbols from resolving those of libraries loaded later.
    void* dl = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (dl == nullptr) {
        const char* why = dlerror();
        t_loadError = why != nullptr ? why : "dlopen failed";
        win::SetLastError(win::ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard lock(g_libraryLock);
    // dlopen returns the same handle for a library that is already open, so two virtual names for
    // one host file share a record, and the name of the first load stays.
    for (win::ModuleObject* m : g_modules) {
        if (m->dl == dl) {
            ++m->refs; // dlopen counted it as well; FreeLibrary gives both back
            return m;
        }
    }
    auto* module = new win::ModuleObject{dl, VirtualPathOf(virtualName), 1};
    g_modules.push_back(module);
    return module;
}

// Compares addresses without reading through the handle, so null or an unknown pointer is simply
// not found. The caller holds g_libraryLock.
bool Known(win::HMODULE module) {
    return std::find(g_modules.begin(), g_modules.end(), module) != g_modules.end();
}

} // namespace

namespace win {

HMODULE LoadLibraryW(const char16_t* path) {
    if (path == nullptr || path[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string name = port::Utf16ToUtf8(path);
    std::string host;
    // The name map comes first, so a mapping overrides a file of the same name on the card.
    if (!MappedHost(name, &host) && !port::ResolvePathW(path, &host)) {
        t_loadError = "no mount holds " + name;
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return OpenHostLibrary(host, name);
}

BOOL FreeLibrary(HMODULE module) {
    void* dl = nullptr;
    {
        std::lock_guard lock(g_libraryLock);
        if (!Known(module)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        // Copied out because the record may be deleted below, while dlclose runs after the lock is
        // released.
        dl = module->dl;
        // After two loads the first call only lowers the count to 1 and the second removes the
        // record; both reach dlclose, matching the two dlopen calls.
        if (--module->refs == 0) {
            std::erase(g_modules, module);
            delete module;
        }
    }
    dlclose(dl);
    return 1;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    void* dl = nullptr;
    {
        std::lock_guard lock(g_libraryLock);
        if (Known(module)) dl = module->dl;
    }
    if (dl == nullptr || name == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto ordinal = reinterpret_cast<uintptr_t>(name);
    // The range is tested before the pointer is read as text: 42 becomes "PORT_ORDINAL_42".
    // Ordinal 0 equals a null name and was rejected above.
    std::string symbol = ordinal < 65536 ? "PORT_ORDINAL_" + std::to_string(ordinal) : name;
    void* entry = dlsym(dl, symbol.c_str());
    if (entry == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(reinterpret_cast<uintptr_t>(entry));
}

FARPROC GetProcAddressW(HMODULE module, const char16_t* name) {
    auto ordinal = reinterpret_cast<uintptr_t>(name);
    // An ordinal is passed on as the same small pointer; converting it as text would read from an
    // invalid address.
    if (ordinal < 65536) return GetProcAddress(module, reinterpret_cast<const char*>(ordinal));
    return GetProcAddress(module, port::Utf16ToUtf8(name).c_str());
}

DWORD GetModuleFileNameW(HMODULE module, char16_t* buffer, DWORD size) {
    std::u16string name;
    {
        std::lock_guard lock(g_libraryLock);
        if (module == nullptr) {
            name = g_ownFileName.empty() ? u"" : port::Utf8ToUtf16(g_ownFileName);
        } else if (Known(module)) {
            name = module->virtualPath;
        } else {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
    }
    // Only the program's own name falls back to a default; this runs after the lock is released.
    if (module == nullptr && name.empty()) {
        std::u16string folder = port::ProgramFolder();
        if (folder.empty()) folder = port::Utf8ToUtf16(port::kDefaultProgramFolder);
        name = folder + u"\\navi.exe";
    }
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The terminator needs a unit too. A name of 10 units fits a size of 11 and returns 10; with a
    // size of 10 it is cut to 9 units plus the terminator and also returns 10, so a result equal
    // to size means a cut name.
    if (name.size() < size) {
        std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(char16_t));
        return static_cast<DWORD>(name.size());
    }
    std::memcpy(buffer, name.data(), (size - 1) * sizeof(char16_t));
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

} // namespace win

namespace port {

int MapLibrary(std::string_view virtualName, std::string_view hostSoPath) {
    if (virtualName.empty() || hostSoPath.empty()) return 0;
    NameMapEntry entry;
    entry.key = NormalisedName(virtualName, &entry.bareName);
    entry.host = std::string(hostSoPath);
    std::lock_guard lock(g_libraryLock);
    // A new mapping replaces the old one with the same key and kind, so a key has at most one host
    // per kind.
    std::erase_if(g_nameMap, [&](const NameMapEntry& e) {
        return e.key == entry.key && e.bareName == entry.bareName;
    });
    g_nameMap.push_back(std::move(entry));
    return 1;
}

// Affects later lookups only; modules already loaded keep their records and names.
void UnmapLibraries() {
    std::lock_guard lock(g_libraryLock);
    g_nameMap.clear();
}

// Goes straight to dlopen, past the name map and the mounts.
win::HMODULE LoadHostLibrary(std::string_view hostSoPath, std::string_view virtualName) {
    return OpenHostLibrary(std::string(hostSoPath), virtualName);
}

// Changes separators only and does not make the path absolute. An empty path brings back the
// default name.
void SetModuleFileName(std::string_view virtualPath) {
    std::string path(virtualPath);
    std::replace(path.begin(), path.end(), '/', '\\');
    std::lock_guard lock(g_libraryLock);
    g_ownFileName = path;
}

// A successful load does not clear the text, so it means something only after a failure.
std::string LastLibraryError() {
    return t_loadError;
}

void KeepSystemLibrariesLoaded() {
    // The main program is normally listed with an empty name and matches neither prefix; "/lib"
    // without a closing slash also covers folders such as /lib64.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* path = info->dlpi_name;
            if (path != nullptr &&
                (std::strncmp(path, "/usr/", 5) == 0 || std::strncmp(path, "/lib", 4) == 0)) {
                // RTLD_NOLOAD only marks what is there; the reference it takes is never given back.
                dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            // A non-zero result would end the walk at this library.
            return 0;
        },
        nullptr);
}

} // namespace port
