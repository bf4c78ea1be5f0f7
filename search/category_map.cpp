/*
 * Loads a table of category ids and mapped codes from a file into one array and answers lookups by
 * scanning it in file order. A load frees the old table first and publishes the new one only when
 * every entry was read, so lookups see a whole table or an empty one. The entries pointer and the
 * count change together.
 */
#include "search/category_map.h"

#include "core/config.h"
#include "platform/fileio.h"
#include "platform/le_bytes.h"
#include "platform/osadapt.h"

#include <cstdio>

CategoryMapEntry* g_CategoryMapEntries = nullptr;
int32_t g_CategoryMapCount = 0;

namespace {

int32_t s_Strategy = 0; // the memory strategy that made the entries

} // namespace

int32_t LoadCategoryMapFrom(const char* path) {
    FreeCategoryMap();
    uint32_t size = 0;
    Stream* file = OpenFileWithSize(path, 1, &size);
    if (file == nullptr) return 0;
    uint8_t header[CATEGORY_MAP_HEADER_BYTES] = {};
    // A short header gives count 0, which the test below refuses.
    const uint32_t count =
        ReadBytesAt(file, 0, header, sizeof header) == sizeof header ? GetLe32(header + 16) : 0;
    // The count must be covered by the file before anything is allocated for it.
    const uint64_t needed = CATEGORY_MAP_HEADER_BYTES + uint64_t(count) * CATEGORY_MAP_ENTRY_BYTES;
    // The upper limit keeps count times the entry size within 31 bits, so the 32-bit offsets in
    // the loop cannot wrap.
    if (count == 0 || count > 0x7FFFFFFFu / CATEGORY_MAP_ENTRY_BYTES ||
        GetLe32(header) != CATEGORY_MAP_MAGIC || needed > size) {
        FileClose(file);
        return 0;
    }
    // Noted before allocating, because the block must be freed by the strategy that made it. The
    // old table is already gone, so its value is no longer needed.
    s_Strategy = MemAllocStrategy();
    auto* entries = static_cast<CategoryMapEntry*>(MemAlloc(count * sizeof(CategoryMapEntry)));
    bool read = entries != nullptr;
    uint8_t chunk[64 * CATEGORY_MAP_ENTRY_BYTES];
    // Reads 64 entries at a time: 150 entries take reads of 64, 64 and 22.
    for (uint32_t first = 0; read && first < count; first += 64) {
        const uint32_t n = count - first < 64 ? count - first : 64;
        const uint32_t at = CATEGORY_MAP_HEADER_BYTES + first * CATEGORY_MAP_ENTRY_BYTES;
        read = ReadBytesAt(file, at, chunk, n * CATEGORY_MAP_ENTRY_BYTES) ==
               n * CATEGORY_MAP_ENTRY_BYTES;
        for (uint32_t i = 0; read && i < n; ++i) {
            const uint8_t* e = chunk + i * CATEGORY_MAP_ENTRY_BYTES;
            entries[first + i] = CategoryMapEntry{GetLe32(e), GetLe32(e + 4), GetLe32(e + 8)};
        }
    }
    FileClose(file);
    if (!read) {
        if (entries != nullptr) MemFreeBy(s_Strategy, entries);
        return 0;
    }
    g_CategoryMapEntries = entries;
    g_CategoryMapCount = int32_t(count);
    return g_CategoryMapCount;
}

void LoadCategoryMapFile() {
    char path[300];
    const int n = std::snprintf(path, sizeof path, "%s\\NAVICS.DLL", GetProgramDir());
    // A length at or above the buffer size means the path was cut, so the table is emptied instead
    // of opening a wrong name.
    if (n <= 0 || size_t(n) >= sizeof path) {
        FreeCategoryMap();
        return;
    }
    LoadCategoryMapFrom(path);
}

// The count goes with the entries: a lookup after shut-down must not read freed memory.
void FreeCategoryMap() {
    if (g_CategoryMapEntries != nullptr) MemFreeBy(s_Strategy, g_CategoryMapEntries);
    g_CategoryMapEntries = nullptr;
    g_CategoryMapCount = 0;
}

uint32_t LookupCategoryMap(uint32_t id) {
    // Entries mapped to 0 are passed over, so a later one with the same id can still answer.
    for (int32_t i = 0; i < g_CategoryMapCount; ++i)
        if (g_CategoryMapEntries[i].id == id && g_CategoryMapEntries[i].mapped != 0)
            return g_CategoryMapEntries[i].mapped;
    return 0;
}

int32_t IsInCategoryMap(int32_t id) {
    // Unlike LookupCategoryMap, an entry mapped to 0 counts here.
    for (int32_t i = 0; i < g_CategoryMapCount; ++i)
        if (g_CategoryMapEntries[i].id == uint32_t(id)) return 1;
    return 0;
}

int32_t ListCategoryMapIds(uint32_t* out, int32_t start) {
    const int32_t mode = g_NaviConfig.CategoryFilterMode;
    if (out == nullptr || start < 0 || (mode != 0 && mode != 1)) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < g_CategoryMapCount; ++i) {
        const uint32_t id = g_CategoryMapEntries[i].id;
        if (mode == 1 && id == uint32_t(g_NaviConfig.SpecialPoiKind)) continue;
        // out needs room for start plus the whole map. The return counts only the ids added: two
        // from start 3 fill slots 3 and 4 and give 2.
        out[start + n++] = id;
    }
    return n;
}
