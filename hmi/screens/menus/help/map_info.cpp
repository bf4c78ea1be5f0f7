#include "hmi/screens/menus/help/map_info.h"

#include "platform/fileio.h"
#include "platform/le_bytes.h"
#include "platform/md5.h"
#include "platform/osadapt.h"
#include "platform/scratch.h"

#include <cstdio>
#include <cstring>

namespace {

MapInfoBlock s_Block;
uint8_t s_Loaded = 0;

int32_t Fail(Stream* file) {
    FileClose(file);
    return MAP_INFO_DAMAGED;
}

} // namespace

int32_t LoadMapInfoFrom(const char* path) {
    std::memset(&s_Block, 0, sizeof s_Block);
    s_Loaded = 0;
    Stream* file = path != nullptr ? FileOpen(path, "rb") : nullptr;
    if (file == nullptr) return MAP_INFO_NO_FILE;
    uint8_t header[MAP_INFO_HEADER_BYTES];
    if (ReadBytesAt(file, 0, header, sizeof header) != sizeof header) return Fail(file);
    if (GetLe32(header + 44) != MAP_INFO_MAGIC) return Fail(file);
    const uint8_t* digest = header + 48;
    const uint32_t unpacked = GetLe32(header + 64);
    const uint32_t packed = GetLe32(header + 68);
    if (g_ScratchBuffer == nullptr || g_ScratchHalfB == nullptr) return Fail(file);
    if (unpacked >= MAP_INFO_SIZE_LIMIT || packed >= MAP_INFO_SIZE_LIMIT) return Fail(file);
    // The halves may be smaller than the limit on a unit with less memory.
    if (packed > g_ScratchHalfSize) return Fail(file);
    // A file shorter than its packed size is damaged, not a shorter stream.
    if (ReadBytesAt(file, MAP_INFO_HEADER_BYTES, g_ScratchBuffer, packed) != packed)
        return Fail(file);
    if (Md5Matches(g_ScratchBuffer, int32_t(packed), digest) != 1) return Fail(file);
    uint32_t produced =
        g_ScratchHalfSize < MAP_INFO_SIZE_LIMIT ? g_ScratchHalfSize : MAP_INFO_SIZE_LIMIT;
    if (LockedUncompress(g_ScratchHalfB, &produced, g_ScratchBuffer, packed) != 0)
        return Fail(file);
    // Only what was inflated counts: a short block leaves its last fields empty.
    for (int32_t f = 0; f < MAP_INFO_FIELDS; ++f)
        for (int32_t u = 0; u < MAP_INFO_FIELD_UNITS; ++u) {
            const uint32_t at = uint32_t(f * MAP_INFO_FIELD_UNITS + u) * 2;
            if (at + 2 > produced) break;
            s_Block.field[f][u] = char16_t(GetLe16(g_ScratchHalfB + at));
        }
    s_Loaded = 1;
    FileClose(file);
    return MAP_INFO_LOADED;
}

int32_t LoadMapInfoFile() {
    char path[300];
    const int n = std::snprintf(path, sizeof path, "%s\\PXDMAPINF.PXD", GetProgramDir());
    if (n <= 0 || size_t(n) >= sizeof path) {
        std::memset(&s_Block, 0, sizeof s_Block);
        s_Loaded = 0;
        return MAP_INFO_NO_FILE;
    }
    return LoadMapInfoFrom(path);
}

const char16_t* GetMapInfoText(int32_t kind) {
    if (kind < 4 || kind > 7) return nullptr;
    return s_Block.field[kind - 3];
}

int32_t IsMapInfoLoaded() {
    return s_Loaded;
}
