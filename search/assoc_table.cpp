/*
 * Keeps one association file open and finds the characters that follow a prefix, using static
 * buffers for the selected sub-table's index and for one block. AssocOpen reads the directory,
 * AssocSelectTable finds a key there and loads its index, and AssocGetCandidates works on the
 * block of the prefix's first character. They must be called in that order, as each relies on what
 * the one before left in s_Assoc. The block is read again only when the first character changes; a
 * successful selection or a close forgets it.
 */
#include "search/assoc_table.h"

#include "platform/fileio.h"
#include "platform/le_bytes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

struct AssocState {
    Stream* file;
    uint32_t fileSize;
    // Owned here. It is also null for an open file with no records, and selecting then finds
    // nothing.
    uint8_t* directory;
    uint32_t recordCount;
    int32_t selection; // -1 nothing selected, 0 selected
    uint32_t tableOffset;
    uint16_t indexCount; // the header's, even when fewer entries were loaded
    uint32_t loadedCount;
    uint16_t cachedChar; // 0: no block cached
    int32_t cachedEntry;
    uint32_t blockBytes; // what the block read returned
};
AssocState s_Assoc = {nullptr, 0, nullptr, 0, -1, 0, 0, 0, 0, -1, 0};
uint8_t s_Index[ASSOC_INDEX_BUFFER];
uint8_t s_Block[ASSOC_BLOCK_BUFFER];
// One item a pair: a block holds at most a pair a 4 bytes.
struct AssocItem {
    uint16_t ch, count;
};
AssocItem s_SortArea[ASSOC_BLOCK_BUFFER / 4];

const uint8_t* Entry(int32_t i) {
    return s_Index + size_t(i) * ASSOC_ENTRY_SIZE;
}

// Halfword h of the cached block, 0 past what the read returned.
bool BlockHalf(uint32_t h, uint16_t* value) {
    // The 64-bit product keeps a large h from wrapping. With 10 bytes read, h = 4 is the last
    // halfword. On false *value is left alone, so callers set it to 0 first.
    if (uint64_t(h) * 2 + 2 > s_Assoc.blockBytes) return false;
    *value = GetLe16(s_Block + size_t(h) * 2);
    return true;
}

bool LoadBlock(uint16_t first) {
    const int32_t entry = FindAssocFirstChar(first);
    if (entry < 0) return false;
    // Counts the header's entries, not the loaded ones, because the file holds them all: a table
    // at 1000 with 50 entries has its blocks from 1000 + 32 + 600 = 1632.
    const uint64_t blocks = uint64_t(s_Assoc.tableOffset) + ASSOC_HEADER_SIZE +
                            uint64_t(s_Assoc.indexCount) * ASSOC_ENTRY_SIZE;
    const uint64_t at = blocks + GetLe32(Entry(entry));
    // Forget the old block first: a failed read must not leave its bytes to the new character.
    s_Assoc.cachedChar = 0;
    s_Assoc.cachedEntry = -1;
    s_Assoc.blockBytes = 0;
    // The seek takes a signed 32-bit offset, so larger positions are refused before the cast.
    if (at >= s_Assoc.fileSize || at > 0x7FFFFFFF) return false;
    if (OsFileSeek(s_Assoc.file, int32_t(at)) != 0) return false;
    // The index gives no byte length, so a full buffer is requested. Fewer bytes near the file's
    // end are normal, and blockBytes bounds later reads.
    s_Assoc.blockBytes = OsFileRead(s_Block, ASSOC_BLOCK_BUFFER, s_Assoc.file);
    s_Assoc.cachedChar = first;
    s_Assoc.cachedEntry = entry;
    return true;
}

// Pairs the block really holds of the entry's count.
uint32_t UsablePairs() {
    const uint32_t declared = GetLe16(Entry(s_Assoc.cachedEntry) + 8);
    // A pair takes 4 bytes: with 10 declared and 30 bytes read, 7 are usable.
    return std::min(declared, s_Assoc.blockBytes / 4);
}

uint32_t CollectFirsts(uint32_t pairs) {
    uint32_t items = 0;
    for (uint32_t p = 0; p < pairs; ++p) {
        const uint16_t second = GetLe16(s_Block + size_t(p) * 4);
        // Only neighbours are merged, so the count relies on pairs being grouped by their second
        // character: A, A, B gives A 2 and B 1.
        if (items > 0 && s_SortArea[items - 1].ch == second) {
            ++s_SortArea[items - 1].count;
        } else {
            s_SortArea[items] = {second, 1};
            ++items;
        }
    }
    // Stable: equal counts keep the block's order, which the table ranks.
    std::stable_sort(s_SortArea, s_SortArea + items, [](const AssocItem& a, const AssocItem& b) {
        return CompareAssocCounts(&a, &b) < 0;
    });
    return items;
}

} // namespace

int CompareAssocCounts(const void* a, const void* b) {
    const uint16_t ca = static_cast<const AssocItem*>(a)->count;
    const uint16_t cb = static_cast<const AssocItem*>(b)->count;
    return ca > cb ? -1 : ca < cb ? 1 : 0;
}

int32_t AssocOpen(const char* path) {
    // The old file goes first, so a failed open leaves nothing open.
    AssocClose();
    uint32_t size = 0;
    Stream* file = OsFileOpen(path, 1, &size);
    if (file == nullptr) return ASSOC_CANNOT_OPEN;
    uint8_t header[ASSOC_HEADER_SIZE];
    // Seven bytes include the terminating 0, so a longer tag with the same start is refused.
    if (OsFileRead(header, ASSOC_HEADER_SIZE, file) != ASSOC_HEADER_SIZE ||
        std::memcmp(header, "MKFPV1", 7) != 0) {
        OsFileClose(file);
        return ASSOC_BAD_FILE;
    }
    const uint32_t count = GetLe32(header + 8);
    const uint64_t bytes = uint64_t(count) * ASSOC_RECORD_SIZE;
    // Checked in 64 bits before allocating; once it passes, bytes fits the 32-bit calls below.
    if (ASSOC_HEADER_SIZE + bytes > size) {
        OsFileClose(file);
        return ASSOC_BAD_FILE;
    }
    uint8_t* directory = count == 0 ? nullptr : static_cast<uint8_t*>(OsAlloc(uint32_t(bytes)));
    if (count != 0 && directory == nullptr) {
        OsFileClose(file);
        return ASSOC_NO_MEMORY;
    }
    if (count != 0 && OsFileRead(directory, uint32_t(bytes), file) != bytes) {
        OsFree(directory);
        OsFileClose(file);
        return ASSOC_BAD_FILE;
    }
    // Stored only after every read succeeded, with no table selected yet.
    s_Assoc = {file, size, directory, count, -1, 0, 0, 0, 0, -1, 0};
    return ASSOC_OK;
}

void AssocClose() {
    if (s_Assoc.file != nullptr) OsFileClose(s_Assoc.file);
    if (s_Assoc.directory != nullptr) OsFree(s_Assoc.directory);
    s_Assoc = {nullptr, 0, nullptr, 0, -1, 0, 0, 0, 0, -1, 0};
}

const uint8_t* AssocSelectTable(int32_t key) {
    // Cleared first, so every failing return leaves nothing selected.
    s_Assoc.selection = -1;
    if (s_Assoc.file == nullptr || s_Assoc.directory == nullptr) return nullptr;
    int32_t low = 0, high = int32_t(s_Assoc.recordCount) - 1;
    const uint8_t* record = nullptr;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const uint8_t* r = s_Assoc.directory + size_t(middle) * ASSOC_RECORD_SIZE;
        const int32_t k = GetLeI32(r);
        if (k == key) {
            record = r;
            break;
        }
        if (k > key)
            high = middle - 1;
        else
            low = middle + 1;
    }
    if (record == nullptr) return nullptr;
    const uint32_t table = GetLe32(record + ASSOC_RECORD_TABLE_OFFSET);
    uint8_t header[ASSOC_HEADER_SIZE];
    if (table > 0x7FFFFFFF || OsFileSeek(s_Assoc.file, int32_t(table)) != 0 ||
        OsFileRead(header, ASSOC_HEADER_SIZE, s_Assoc.file) != ASSOC_HEADER_SIZE ||
        std::memcmp(header, "MKFTL2", 7) != 0) {
        // A damaged sub-table turns association off until the next start.
        AssocClose();
        return nullptr;
    }
    const uint16_t count = GetLe16(header + 8);
    // The entries are addressed in 12-byte steps: another size would read them askew.
    if (GetLe16(header + 10) != ASSOC_ENTRY_SIZE) return nullptr;
    // The buffer takes 131072 / 12 = 10922 entries; characters beyond those are not found.
    const uint32_t loaded = std::min<uint32_t>(count, ASSOC_INDEX_BUFFER / ASSOC_ENTRY_SIZE);
    const uint32_t got = OsFileRead(s_Index, loaded * ASSOC_ENTRY_SIZE, s_Assoc.file);
    s_Assoc.tableOffset = table;
    s_Assoc.indexCount = count;
    s_Assoc.loadedCount = got / ASSOC_ENTRY_SIZE; // entries the read did not return do not exist
    s_Assoc.selection = 0;
    s_Assoc.cachedChar = 0;
    s_Assoc.cachedEntry = -1;
    s_Assoc.blockBytes = 0;
    // Points into the directory just past the key, so it is valid only until the file is closed or
    // another opened.
    return record + 4;
}

int32_t FindAssocFirstChar(uint16_t ch) {
    int32_t low = 0, high = int32_t(s_Assoc.loadedCount) - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const uint16_t c = GetLe16(Entry(middle) + 4);
        if (c == ch) return middle;
        if (c > ch)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

int32_t AssocGetCandidates(const char16_t* prefix, int32_t max, char16_t* out, uint32_t* found) {
    uint32_t ignored = 0;
    if (found == nullptr) found = &ignored;
    *found = 0;
    if (s_Assoc.file == nullptr || s_Assoc.directory == nullptr || max < 2 || prefix == nullptr ||
        out == nullptr || s_Assoc.selection < 0)
        return 0;
    uint32_t length = 0;
    // Counting stops at 4, enough to reject a prefix that is too long without reading further.
    while (length < 4 && prefix[length] != 0)
        ++length;
    if (length < 1 || length > 3) return 0;
    // prefix[0] is not 0 here, so it cannot match the 0 that marks an empty cache.
    if (prefix[0] != s_Assoc.cachedChar && !LoadBlock(prefix[0])) return 0;

    const uint32_t limit = uint32_t(max) - 1;
    const uint32_t pairs = UsablePairs();
    uint32_t written = 0;
    auto put = [&](uint16_t ch) {
        // Past the limit nothing is written but *found still counts; max 5 allows 4 characters and
        // the final 0.
        if (written < limit) out[written++] = char16_t(ch);
        ++*found;
    };
    if (length == 1) {
        const uint32_t items = CollectFirsts(pairs);
        for (uint32_t i = 0; i < items; ++i)
            put(s_SortArea[i].ch);
    } else {
        // Finds the first pair with this second character; its run holds all the third characters.
        uint32_t p = 0;
        while (p < pairs && GetLe16(s_Block + size_t(p) * 4) != prefix[1])
            ++p;
        if (length == 2) {
            for (; p < pairs && GetLe16(s_Block + size_t(p) * 4) == prefix[1]; ++p)
                put(GetLe16(s_Block + size_t(p) * 4 + 2));
        } else {
            while (p < pairs && GetLe16(s_Block + size_t(p) * 4) == prefix[1] &&
                   GetLe16(s_Block + size_t(p) * 4 + 2) != prefix[2])
                ++p;
            if (p < pairs && GetLe16(s_Block + size_t(p) * 4) == prefix[1]) {
                const uint8_t* entry = Entry(s_Assoc.cachedEntry);
                const uint32_t base = GetLe16(entry + 6);
                const uint32_t declared = GetLe16(entry + 8);
                uint16_t offset = 0;
                // The string index has one halfword a pair and starts base 4-byte steps into the
                // block, so pair p is at halfword 2 * base + p.
                if (BlockHalf(2 * base + p, &offset)) {
                    // The strings follow the index, rounded up to 4 bytes, and offset counts
                    // halfwords. With base 5 and 5 pairs the index takes 10 bytes, or 3 steps, so
                    // strings start at halfword 2 * (5 + 3) = 16 and offset 7 means 23. The
                    // declared count is used because it fixes the layout, even if fewer pairs were
                    // read.
                    uint32_t h = 2 * (base + (2 * declared + 3) / 4) + offset;
                    for (uint16_t ch = 0; BlockHalf(h, &ch) && ch != 0; ++h)
                        put(ch);
                }
            }
        }
    }
    out[written] = 0;
    return int32_t(written);
}
