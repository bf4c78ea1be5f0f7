// The container shared by the parameter files in "NaviParamsFile": where they lie, the two
// generations of headers, and the sealing and checking of headers and self-checking records.
#pragma once

#include "platform/fileio.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t PARAM_MAGIC = 19860111;

// The head of every current file and of every self-checking record.
struct CheckedParamHeader {
    uint8_t digest[16]; // MD5 of bytes 16..size-1
    uint32_t size;
    uint32_t magic;
    char title[32];
    uint32_t version;
    uint32_t reserved;
};
static_assert(offsetof(CheckedParamHeader, size) == 16);
static_assert(offsetof(CheckedParamHeader, magic) == 20);
static_assert(offsetof(CheckedParamHeader, title) == 24);
static_assert(offsetof(CheckedParamHeader, version) == 56);
static_assert(offsetof(CheckedParamHeader, reserved) == 60);
static_assert(sizeof(CheckedParamHeader) == 64);

struct ParamSection {
    uint32_t capacity;
    uint32_t count;
    uint32_t dataOffset;
    uint32_t dataBytes; // capacity x record size
    uint8_t digest[16]; // of count x record size bytes
};
static_assert(offsetof(ParamSection, digest) == 16);
static_assert(sizeof(ParamSection) == 32);

// The older header, still written for MutiRoutes.pxd and TMC.pxd.
struct ParamFileHeader {
    char title[36];
    int32_t marker; // -1
    uint32_t size;
    uint32_t version; // a date as a decimal number
};
static_assert(offsetof(ParamFileHeader, marker) == 36);
static_assert(offsetof(ParamFileHeader, size) == 40);
static_assert(offsetof(ParamFileHeader, version) == 44);
static_assert(sizeof(ParamFileHeader) == 48);

struct OldParamSection {
    uint32_t one;
    uint32_t capacity;
    uint32_t count;
    uint32_t dataOffset;
    uint32_t dataBytes;
};
static_assert(sizeof(OldParamSection) == 20);

struct ParamFileDescriptor {
    uint32_t version;
    uint32_t reserved;
    const char* title;
};

extern const ParamFileDescriptor g_AddrParamsDescriptor;
extern const ParamFileDescriptor g_HisTrackParamsDescriptor;
extern const ParamFileDescriptor g_CustomCameraDescriptor;
extern const ParamFileDescriptor g_RPParamsDescriptor;
extern const ParamFileDescriptor g_QueryHistoryDescriptor;
extern const ParamFileDescriptor g_OldDestDescriptor;
extern const ParamFileDescriptor g_VksDescriptor;

// "<program folder>\NaviParamsFile\<name>" into out (size bytes); 0 when it does not fit.
int32_t BuildParamPath(const char* name, char* out, uint32_t size);
Stream* OpenParamFile(const char* name, const char* mode);
Stream* OpenParamFileRead(const char* name);
// 1 when the file of the parameter folder can be opened for reading.
int32_t ParamFileExists(const char* name);
// "rb+", or "wb" when the file does not exist.
Stream* OpenParamFileWrite(const char* name);
// Creates the folder named by a GBK path; non-zero on success (also when it exists).
int32_t CreateFolderNarrow(const char* path);

// header points at a cleared buffer of at least 64 bytes.
void InitParamHeader(uint8_t* header, const ParamFileDescriptor* descriptor);
void SealParamHeader(uint8_t* header, uint32_t size);
// 1 when magic, version, title, size (== headerLength) and digest are right, else 0.
int32_t CheckParamHeader(const uint8_t* header, uint32_t headerLength,
                         const ParamFileDescriptor* descriptor);
void InitCheckedRecordHeader(uint8_t* record);
void SealCheckedRecord(uint8_t* record, uint32_t size);
// Reads a self-checking record of size bytes at the current position; 1 when it is valid.
int32_t ReadCheckedRecord(Stream* stream, uint8_t* buffer, uint32_t size);

// MD5 of a block, and whether a block matches a stored digest.
void ParamDigest(const void* data, uint32_t length, uint8_t out[16]);
int32_t ParamDigestMatches(const void* data, uint32_t length, const uint8_t digest[16]);

// Positioned reads and writes; 1 when every byte was moved.
int32_t ReadParamAt(Stream* stream, uint32_t offset, void* data, uint32_t size);
int32_t WriteParamAt(Stream* stream, uint32_t offset, const void* data, uint32_t size);
// Length of an open file; -1 when it cannot be told.
int32_t ParamFileLength(Stream* stream);

// Saving never changes a file in place: the complete new copy is written beside it
// ("<file>.new", commit mode), flushed to the card, renamed over the file and the folder
// synced, so a power cut at any moment leaves the old file or the new one. A partial save
// starts its copy from the old file (keepOld) and writes only what changed.
struct ParamFileReplace {
    Stream* stream; // the new copy, open for writing and reading
    char path[260];
    char temp[264];
};
// 1 with r->stream open, else 0 (nothing to undo).
int32_t BeginFileReplace(ParamFileReplace* r, const char* path, int32_t keepOld);
int32_t BeginParamFileReplace(ParamFileReplace* r, const char* name, int32_t keepOld);
// Puts the copy in place; 1 on success. On any failure the old file stays as it was, the copy
// is removed and 0 comes back.
int32_t CommitFileReplace(ParamFileReplace* r);
void AbortFileReplace(ParamFileReplace* r);
// The whole of a file in one step: 1 when it is in place.
int32_t ReplaceParamFileBytes(const char* path, const void* data, uint32_t size);

// A loader that falls back from a damaged file keeps the file beside it as "<file>.bad" (one
// copy, the next damaged one replaces it), so that an address book or a camera list can be
// recovered by hand, and says so in one line of the run log: "<name>: <what>" (why, and what
// was reset). The user sees nothing. Call it before the file is written anew.
void ReportDamagedParamFile(const char* name, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// What a loader found wrong, part by part ("entries digest mismatch, 12 entries reset; ...").
struct DamageNote {
    char text[200];
    int32_t parts;
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
// Reports the note when it holds anything; 1 when it did.
int32_t ReportDamageNote(const char* name, const DamageNote& note);
// The same for a file at a path of its own (the files of the data root).
void ReportDamagedFileAt(const char* path, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Removes the copies that saves cut short by a crash left beside the files of the parameter
// folder (the files themselves are whole: the old content or the new).
void RemoveStaleParamCopies();

// Deletes the six main parameter files.
void DeleteParamFiles();
