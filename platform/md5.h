// MD5 message digests (RFC 1321) and the checks the parameter files seal their records with.
#pragma once

#include "platform/fileio.h"

#include <cstdint>

struct Md5Context {
    uint32_t state[4];
    uint64_t bitCount;
    uint8_t buffer[64];
};

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const void* bytes, uint32_t length);
void Md5Final(uint8_t digest[16], Md5Context* context);

// Results point at one shared 16-byte record, overwritten by the next call.
extern uint8_t g_Md5Result[16];

// Null when the buffer is null or the length negative.
const uint8_t* Md5Digest(const void* buffer, int32_t length);
int Md5Matches(const void* buffer, int32_t length, const uint8_t* digest);
const uint8_t* Md5OfPieces(const void* const* pieces, const int32_t* lengths, int32_t count);
int Md5PiecesMatch(const void* const* pieces, const int32_t* lengths, int32_t count,
                   const uint8_t* digest);
// Null when the file cannot be opened.
const uint8_t* Md5OfFile(const char* path);
// The range must lie inside the file: the callers check the length first.
const uint8_t* Md5OfFileRange(Stream* stream, int32_t offset, int32_t length);
int Md5FileRangeMatches(Stream* stream, int32_t offset, int32_t length, const uint8_t* digest);
