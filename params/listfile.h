// The record-list files (route plans, history tracks, user cameras): a 96-byte head (the
// self-checking header and one ParamSection) and the records from offset 96; files of the older
// layout carry a ParamFileHeader and an OldParamSection at 48.
#pragma once

#include "params/paramfile.h"

#include <cstdint>

constexpr uint32_t LIST_HEADER_SIZE = 96;

// A block of memory that goes into the file and its digest, in order.
struct ListPiece {
    const void* data;
    uint32_t size;
};

// Writes head and then the pieces one after another as a complete new copy of the file; 1 when
// it is in place, 0 (old file kept) otherwise.
int32_t ReplaceWithHeadAndPieces(const char* name, const uint8_t* head, uint32_t headSize,
                                 const ListPiece* pieces, int32_t pieceCount);

// Writes the head (capacity, count, offset, bytes, digest of the pieces) and the pieces from
// offset 96 on, as a complete new copy; 1 when the file is in place.
int32_t WriteListFile(const char* name, const ParamFileDescriptor* descriptor, uint32_t capacity,
                      uint32_t count, uint32_t dataOffset, uint32_t dataBytes,
                      const ListPiece* pieces, int32_t pieceCount);

// What a loader found at the head of a list file.
enum ListHead : int32_t {
    LIST_MISSING,
    LIST_CURRENT, // sealed head of the right file: section filled
    LIST_OLD,     // a ParamFileHeader: version, size and old section filled
    LIST_DAMAGED, // neither
};
struct ListHeadInfo {
    ListHead kind;
    uint32_t length; // of the file
    uint32_t capacity;
    uint32_t count;
    uint32_t dataOffset;
    uint8_t digest[16];
    uint32_t oldVersion;
};
// Opens the file for reading (left open in *stream unless LIST_MISSING) and reads its head.
ListHeadInfo ReadListHead(const char* name, const ParamFileDescriptor* descriptor, Stream** stream);
// Reads count x size bytes at offset when the file holds them all; 1 on success.
int32_t ReadListRecords(Stream* stream, const ListHeadInfo& head, uint32_t offset, void* out,
                        uint32_t count, uint32_t size);
// Why a loader took nothing of a list file (or took only part of it), into note: `what` names
// its records ("route plans"), `taken` is 0 when the records were not taken, `read` 0 when the
// file did not hold them all.
void NoteListDamage(DamageNote* note, const ListHeadInfo& head, uint32_t capacity, int32_t read,
                    int32_t taken, const char* what);
// Digest of the pieces matched against the head.
int32_t ListDigestMatches(const ListHeadInfo& head, const ListPiece* pieces, int32_t pieceCount);
