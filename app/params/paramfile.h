// The container shared by the parameter files in "NaviParamsFile": where they lie, the two
// generations of headers, and the sealing and checking of headers and self-checking records.
#pragma once

#include "app/platform/fileio.h"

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

// Deletes the six main parameter files.
void DeleteParamFiles();
