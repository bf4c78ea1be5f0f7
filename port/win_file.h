// Files and folders of the stand-in. The system names files with Windows-style virtual paths
// ("\Storage Card\Navi\NaviResFile\NaviConfig.dll", GBK or UTF-16); a mount table maps
// virtual prefixes to host folders. The program folder is mapped to the "card".
#pragma once

#include "port/wintypes.h"
#include "port/win_handle.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace win {

constexpr DWORD MAX_PATH = 260;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// Our record of a found entry: name in UTF-16, times in 100 ns units since 1601.
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwOID;
    char16_t cFileName[MAX_PATH];
};

// fopen on a virtual path. Modes as the runtime's ("rb", "wb", "rb+", "r+b", "w+b", "a+b"),
// optionally with "c": every flush of that stream is then written through to the medium.
// Folders do not open. "\<mount>\Vol:" opens for reading while that mount exists.
FILE* PortFopen(const char* gbkPath, const char* mode);
FILE* PortFopenW(const char16_t* path, const char* mode);
int PortFflush(FILE* stream);
// fflush, then the file's data to the medium (as FlushFileBuffers); 0 on success.
int PortFcommit(FILE* stream);
int PortFclose(FILE* stream);

BOOL CreateDirectoryW(const char16_t* path, SECURITY_ATTRIBUTES* security = nullptr);
BOOL RemoveDirectoryW(const char16_t* path);
BOOL DeleteFileW(const char16_t* path);
// Fails when the new name exists.
BOOL MoveFileW(const char16_t* existingPath, const char16_t* newPath);
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
// With MOVEFILE_REPLACE_EXISTING an existing file of the new name is replaced in one step, so
// a reader sees either the old file or the new one; without it, as MoveFileW.
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
// MOVEFILE_WRITE_THROUGH returns only once the rename is on disk (the folder is synced).
BOOL MoveFileExW(const char16_t* existingPath, const char16_t* newPath, DWORD flags);
DWORD GetFileAttributesW(const char16_t* path);

// The last path component may hold '*' and '?' ("*.*" finds every entry); names match
// without regard to ASCII case. "." and ".." are never reported.
HANDLE FindFirstFileW(const char16_t* pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

// Plain handle-based files (and "\<mount>\Vol:"), closed with CloseHandle.
HANDLE CreateFileW(const char16_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);

} // namespace win

namespace port {

// The host descriptor behind a CreateFileW handle (the memory half maps files through it); -1
// for any other handle. The handle keeps owning it.
int FileHandleDescriptor(win::HANDLE file);

} // namespace port

namespace port {

constexpr const char* kDefaultProgramFolder = "\\Storage Card\\Navi";

// Maps the program folder (a virtual path) to the card's host folder, replacing an earlier
// card. Virtual paths without a leading separator are taken relative to the program folder.
// Returns 1, or 0 for an empty or unusable argument.
int MountCard(std::string_view hostFolder,
              std::string_view virtualProgramFolder = kDefaultProgramFolder);
// The card's write-protect switch: while on, every open for writing, creation, deletion and
// rename on the card fails with ERROR_ACCESS_DENIED (host permissions cannot show this to a
// root user). The next MountCard clears it.
void SetCardWriteProtected(int on);
// The card slot: while the card is out (0) every open, find and volume name on the card fails
// as on a unit whose card was pulled; the mounts stay. In by default.
void SetCardPresent(int present);
int CardPresent();
// Another virtual root ("\WINDOWS", "\StorageCard", "\SDMMC") on a host folder. The longest
// matching prefix wins. Returns 1, or 0 for an unusable argument.
int Mount(std::string_view virtualPrefix, std::string_view hostFolder);
// Returns 1 when such a mount existed. Unmounting the card's prefix forgets the card.
int Unmount(std::string_view virtualPrefix);
void UnmountAll();

// Whether missing path components are looked up without regard to ASCII case (on by default,
// as on the device's file system). Tests of the system's own case handling turn it off.
void SetCaseFolding(bool on);

// Streams PortFopen and PortFopenW opened that PortFclose has not closed yet: a program that
// leaves holds none.
int OpenStreamCount();
// FindFirstFileW calls so far (a look at the card's folder costs a directory read).
int FindFirstFileCount();

// The card's host folder and the program folder ("" when no card is mounted).
std::string CardHostFolder();
std::u16string ProgramFolder();

// Virtual path to host path (UTF-8): `\` and `/` both separate, each missing component is
// looked up without regard to ASCII case, and ".." may not climb above the mount. Returns 1,
// or 0 when the path lies on no mount or climbs out of it.
int ResolvePath(const char* gbkPath, std::string* hostPath);
int ResolvePathW(const char16_t* path, std::string* hostPath);

// Test hook: called before every write a commit stream ("c" mode) makes and before every
// MoveFileExW, with the number of such calls so far (from 1); a power-cut test ends the
// process there. Null (the default) for none.
using FileWriteHook = void (*)(int64_t call);
void SetFileWriteHook(FileWriteHook hook);

} // namespace port
