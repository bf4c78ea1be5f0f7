/*
 * Writes and reads files made of a sealed head followed by blocks of records. WriteListFile fills
 * the head, digest of the pieces included, and hands it to ReplaceWithHeadAndPieces, which swaps
 * in a complete new copy. Reading goes in steps: ReadListHead tells the layout and passes the open
 * stream on, ReadListRecords uses the length found there as its limit, ListDigestMatches compares
 * the records with the head, and NoteListDamage words the outcome.
 */
#include "params/listfile.h"

#include "platform/le_bytes.h"
#include "platform/md5.h"

#include <cstring>

namespace {

// The pieces are hashed as one run of bytes, so their order matters but not where one ends and the
// next begins. Empty pieces are skipped.
void DigestOf(const ListPiece* pieces, int32_t pieceCount, uint8_t out[16]) {
    Md5Context context;
    Md5Init(&context);
    for (int32_t i = 0; i < pieceCount; ++i)
        if (pieces[i].size > 0) Md5Update(&context, pieces[i].data, pieces[i].size);
    Md5Final(out, &context);
}

} // namespace

int32_t ReplaceWithHeadAndPieces(const char* name, const uint8_t* head, uint32_t headSize,
                                 const ListPiece* pieces, int32_t pieceCount) {
    ParamFileReplace r;
    if (!BeginParamFileReplace(&r, name, 0)) return 0;
    int32_t ok = WriteParamAt(r.stream, 0, head, headSize);
    uint32_t at = headSize;
    for (int32_t i = 0; ok && i < pieceCount; ++i) {
        ok = WriteParamAt(r.stream, at, pieces[i].data, pieces[i].size);
        at += pieces[i].size;
    }
    if (!ok) {
        AbortFileReplace(&r);
        return 0;
    }
    return CommitFileReplace(&r);
}

int32_t WriteListFile(const char* name, const ParamFileDescriptor* descriptor, uint32_t capacity,
                      uint32_t count, uint32_t dataOffset, uint32_t dataBytes,
                      const ListPiece* pieces, int32_t pieceCount) {
    uint8_t head[LIST_HEADER_SIZE] = {};
    InitParamHeader(head, descriptor);
    PutLe32(head + 64, capacity);
    PutLe32(head + 68, count);
    PutLe32(head + 72, dataOffset);
    PutLe32(head + 76, dataBytes);
    DigestOf(pieces, pieceCount, head + 80);
    // Sealed last, once the section and the digest hold their final values.
    SealParamHeader(head, LIST_HEADER_SIZE);
    return ReplaceWithHeadAndPieces(name, head, sizeof head, pieces, pieceCount);
}

ListHeadInfo ReadListHead(const char* name, const ParamFileDescriptor* descriptor,
                          Stream** stream) {
    ListHeadInfo info = {};
    *stream = OpenParamFileRead(name);
    if (*stream == nullptr) {
        info.kind = LIST_MISSING;
        return info;
    }
    int32_t length = ParamFileLength(*stream);
    info.length = length > 0 ? uint32_t(length) : 0;
    // Set before the first check, so that each early return below reports damage without saying so
    // itself.
    info.kind = LIST_DAMAGED;
    uint8_t head[LIST_HEADER_SIZE];
    if (info.length < 68 || !ReadParamAt(*stream, 0, head, 68)) return info;
    if (GetLe32(head + 20) == PARAM_MAGIC) {
        if (info.length < LIST_HEADER_SIZE || !ReadParamAt(*stream, 0, head, sizeof head) ||
            !CheckParamHeader(head, LIST_HEADER_SIZE, descriptor))
            return info;
        info.kind = LIST_CURRENT;
        info.capacity = GetLe32(head + 64);
        info.count = GetLe32(head + 68);
        info.dataOffset = GetLe32(head + 72);
        std::memcpy(info.digest, head + 80, 16);
        return info;
    }
    // Without the magic at byte 20 the head is read as the older layout. That layout gives no
    // digest here, so info.digest stays zero.
    info.kind = LIST_OLD;
    info.oldVersion = GetLe32(head + 44);
    info.capacity = GetLe32(head + 52);
    info.count = GetLe32(head + 56);
    info.dataOffset = GetLe32(head + 60);
    return info;
}

int32_t ReadListRecords(Stream* stream, const ListHeadInfo& head, uint32_t offset, void* out,
                        uint32_t count, uint32_t size) {
    // Computed in 64 bits: 0x10000000 records of 16 bytes would wrap to 0 in 32 bits and pass the
    // length test.
    uint64_t bytes = uint64_t(count) * size;
    if (uint64_t(offset) + bytes > head.length) return 0;
    return ReadParamAt(stream, offset, out, uint32_t(bytes));
}

// The order of the tests decides which single reason is noted: a short read comes before too many
// records, and the digest is blamed only when neither applies. A missing file adds no note.
void NoteListDamage(DamageNote* note, const ListHeadInfo& head, uint32_t capacity, int32_t read,
                    int32_t taken, const char* what) {
    if (head.kind == LIST_DAMAGED)
        note->Add("head damaged, %s reset", what);
    else if (head.kind == LIST_OLD && !taken)
        note->Add("neither the current nor a known older layout, %s reset", what);
    else if (head.kind != LIST_CURRENT)
        return;
    else if (!read)
        note->Add("records cut short, %u %s reset", unsigned(head.count), what);
    else if (head.count > capacity)
        note->Add("%u %s, room for %u, cut", unsigned(head.count), what, unsigned(capacity));
    else if (!taken)
        note->Add("records digest mismatch, %u %s reset", unsigned(head.count), what);
}

int32_t ListDigestMatches(const ListHeadInfo& head, const ListPiece* pieces, int32_t pieceCount) {
    uint8_t digest[16];
    DigestOf(pieces, pieceCount, digest);
    return std::memcmp(digest, head.digest, 16) == 0 ? 1 : 0;
}
