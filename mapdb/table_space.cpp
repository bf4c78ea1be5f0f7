// Keyed table store: space for variable-length values in the .CDT file, first fit from a
// chain of free-space pages {count; capacity; offset hint; next page; extents {offset; length}}.
#include <cstring>

#include "mapdb/mapdb_result.h"
#include "mapdb/table_internal.h"

namespace {

// The extents follow a 16-byte page header at 8 bytes each, so extent 2 starts at byte 32.
uint8_t* ExtentAt(TableHandle* h, int32_t i) {
    return h->freePage + 16 + 8 * i;
}

int32_t FreeCount(const TableHandle* h) {
    return GetLeI32(h->freePage);
}

void SetFreeCount(TableHandle* h, int32_t count) {
    PutLe32(h->freePage, static_cast<uint32_t>(count));
    h->freeDirty = 1;
}

// A damaged chain may loop; it cannot hold more pages than the file has.
int64_t ChainGuard(const TableHandle* h) {
    // With 40960 bytes in use and 4096-byte pages, a walk is allowed 12 steps.
    return static_cast<int64_t>(HeaderWord(h, TH_CDT_END)) / h->pageSize + 2;
}

} // namespace

// Searches from the first free-space page at offset 0 and takes the first extent that is large
// enough. If there is none, or the guard runs out, the space is added at the end of the file.
int AllocVarSpace(TableHandle* h, int32_t length, int32_t* offset) {
    int rc = LoadFreePage(h, 0);
    if (rc != MAPDB_OK) return rc;
    for (int64_t guard = ChainGuard(h); guard > 0; --guard) {
        int32_t count = FreeCount(h);
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* e = ExtentAt(h, i);
            int32_t at = GetLeI32(e), size = GetLeI32(e + 4);
            if (size < length) continue;
            *offset = at;
            if (size == length) {
                // An exact fit removes the extent and closes the gap. The hint then becomes the
                // offset of the last extent left, at index count - 2, and stays as it is when none
                // is left.
                std::memmove(e, e + 8, static_cast<size_t>((count - i - 1) * 8));
                std::memset(ExtentAt(h, count - 1), 0, 8);
                SetFreeCount(h, count - 1);
                if (count - 1 > 0) PutLe32(h->freePage + 8, GetLe32(ExtentAt(h, count - 2)));
            } else {
                // Space is cut from the front: taking 100 from {1000, 300} returns 1000 and leaves
                // {1100, 200}.
                PutLe32(e, static_cast<uint32_t>(at + length));
                PutLe32(e + 4, static_cast<uint32_t>(size - length));
                h->freeDirty = 1;
            }
            return MAPDB_OK;
        }
        int32_t next = GetLeI32(h->freePage + 12);
        if (next == -1) break;
        rc = LoadFreePage(h, next);
        if (rc != MAPDB_OK) return rc;
    }
    int32_t end = HeaderWord(h, TH_CDT_END);
    if (static_cast<int64_t>(end) + length > INT32_MAX) return TABLE_NOT_FOUND;
    *offset = end;
    // Only the recorded end moves here; the bytes themselves are written by the caller.
    SetHeaderWord(h, TH_CDT_END, end + length);
    return MAPDB_OK;
}

// Appends the extent to the first page with room, starting from the page already loaded and not
// from the head of the chain. Neighbouring extents are not merged.
int FreeVarSpace(TableHandle* h, int32_t offset, int32_t length) {
    if (offset < 1 || length < 1) return TABLE_NOT_FOUND;
    if (h->freePageOffset < 0) {
        int rc = LoadFreePage(h, 0);
        if (rc != MAPDB_OK) return rc;
    }
    int64_t guard = ChainGuard(h);
    while (FreeCount(h) >= FreeCapacity(h)) {
        if (--guard < 0) return TABLE_NOT_FOUND;
        int32_t next = GetLeI32(h->freePage + 12);
        if (next != -1) {
            int rc = LoadFreePage(h, next);
            if (rc != MAPDB_OK) return rc;
            continue;
        }
        int32_t end = HeaderWord(h, TH_CDT_END);
        if (static_cast<int64_t>(end) + h->pageSize > INT32_MAX) return TABLE_NOT_FOUND;
        // The full page is linked to the new one and written before its buffer is cleared for
        // reuse, or the link would be lost. The new page takes its own space from the end of the
        // file.
        PutLe32(h->freePage + 12, static_cast<uint32_t>(end));
        h->freeDirty = 1;
        if (WriteFreePage(h) != MAPDB_OK) return TABLE_NOT_FOUND;
        SetHeaderWord(h, TH_CDT_END, end + h->pageSize);
        InitFreePage(h, h->freePage);
        h->freePageOffset = end;
        h->freeDirty = 1;
    }
    int32_t count = FreeCount(h);
    uint8_t* e = ExtentAt(h, count);
    PutLe32(e, static_cast<uint32_t>(offset));
    PutLe32(e + 4, static_cast<uint32_t>(length));
    SetFreeCount(h, count + 1);
    if (offset > GetLeI32(h->freePage + 8)) PutLe32(h->freePage + 8, static_cast<uint32_t>(offset));
    return MAPDB_OK;
}

// The reference is eight bytes, offset then length, and zero or less in either means that no space
// is held yet.
int WriteVarValue(TableHandle* h, uint8_t* reference, const void* data, int32_t length) {
    int32_t oldOffset = GetLeI32(reference), oldLength = GetLeI32(reference + 4);
    int32_t offset = 0;
    int rc = MAPDB_OK;
    if (oldOffset > 0 && oldLength > 0) {
        if (length == oldLength) {
            offset = oldOffset;
        } else if (length < oldLength) {
            offset = oldOffset;
            // Shrinking {1000, 300} to 100 bytes keeps offset 1000 and frees {1100, 200}.
            FreeVarSpace(h, oldOffset + length, oldLength - length);
        } else {
            FreeVarSpace(h, oldOffset, oldLength);
            rc = AllocVarSpace(h, length, &offset);
        }
    } else {
        rc = AllocVarSpace(h, length, &offset);
    }
    if (rc != MAPDB_OK) return rc;
    if (TableWrite(h, 1, offset, data, length) != MAPDB_OK) return TABLE_NOT_FOUND;
    // The reference is changed only after the bytes have been written, so it does not point at a
    // value whose write failed.
    PutLe32(reference, static_cast<uint32_t>(offset));
    PutLe32(reference + 4, static_cast<uint32_t>(length));
    return MAPDB_OK;
}
