/*
 * Reads byte ranges of map files into memory at given offsets: raw, as scrambled and zlib-packed
 * blocks, or through a window that spares repeated reads. ReadPackedBlock brings stored bytes into
 * a staging buffer, descrambles them there and inflates them into the destination. The windowed
 * reader keeps its state in the caller's struct and never owns its stream or buffer, so calls on
 * one reader must not overlap.
 */
#include "mapdb/map_blocks.h"

#include "platform/le_bytes.h"
#include "mapdb/mapdb_result.h"

#include <zlib.h>

#include <cstring>

namespace {
// Keys of the four scramble methods; whatever writes map data uses the same.
constexpr uint32_t kScrambleSeed[5] = {0, 0x1D872B41u, 0x2E5A3C69u, 0x3B9F1E07u, 0x4C1A7D35u};
} // namespace

int32_t ReadAt(uint8_t* dest, Stream* file, int32_t offset, uint32_t count) {
    if (file == nullptr || dest == nullptr || offset < 0) return 0;
    if (count == 0) return 1;
    if (FileSeek(file, offset, SEEK_SET) != 0) return 0;
    return ThrottledRead(dest, 1, count, file) == count ? 1 : 0;
}

void DescrambleBlock(uint8_t* block, uint32_t length, int32_t, int32_t, int32_t method) {
    if (block == nullptr || method < 1 || method > 4) return;
    // The length is part of the key, so a block must be passed with its full stored size;
    // descrambling it in pieces gives different bytes. A tail shorter than four bytes stays as it
    // is: of 10 bytes, the last two are untouched.
    uint32_t k = kScrambleSeed[method] ^ length;
    for (uint32_t i = 0; i + 4 <= length; i += 4) {
        k ^= k << 13;
        k ^= k >> 17;
        k ^= k << 5;
        PutLe32(block + i, GetLe32(block + i) ^ k);
    }
}

int32_t ReadPackedBlock(int32_t method, Stream* file, int32_t offset, uint8_t* dest,
                        uint32_t destCapacity, uint8_t* stage, uint32_t storedSize) {
    if (stage == nullptr || dest == nullptr || ReadAt(stage, file, offset, storedSize) == 0)
        return MAPDB_SHORT_BLOCK_READ;
    DescrambleBlock(stage, storedSize, -1, -1, method);
    uint32_t length = destCapacity;
    if (LockedUncompress(dest, &length, stage, storedSize) != Z_OK) return MAPDB_DECOMPRESS_FAILED;
    // Stale pool bytes behind a short block must never reach a view.
    return length == destCapacity ? MAPDB_OK : MAPDB_DECOMPRESS_FAILED;
}

int32_t BufferedReaderInit(Stream* file, uint8_t* buffer, int32_t capacity,
                           BufferedReader* reader) {
    if (file == nullptr || buffer == nullptr || capacity < 1 || reader == nullptr) return 0;
    *reader = BufferedReader{file, capacity, buffer, -1, -1, -1};
    return 1;
}

// Capacity and window survive, but with no file every later read fails until BufferedReaderInit
// runs again.
void BufferedReaderReset(BufferedReader* reader) {
    if (reader == nullptr) return;
    reader->file = nullptr;
    reader->windowStart = -1;
    reader->windowLength = -1;
    reader->filePosition = -1;
}

namespace {

bool Fill(BufferedReader* r, int32_t offset, int32_t count) {
    if (r == nullptr || r->file == nullptr || offset < 0 || count < 0) return false;
    if (r->windowStart >= 1 && r->windowLength >= 0 && offset >= r->windowStart &&
        int64_t(offset) + count <= int64_t(r->windowStart) + r->windowLength)
        return true;
    if (count > r->capacity) return false;
    // Windows start at multiples of the capacity unless the range would cross into the next one.
    // With a capacity of 4096, 100 bytes at 5000 load from 4096, while 200 bytes at 8000 would end
    // past 8192, so exactly those 200 are read.
    int32_t start = offset / r->capacity * r->capacity;
    int32_t want = r->capacity;
    if (int64_t(offset) + count > int64_t(start) + r->capacity) {
        start = offset;
        want = count;
    }
    if (FileSeek(r->file, start, SEEK_SET) != 0) return false;
    uint32_t got = ThrottledRead(r->window, 1, uint32_t(want), r->file);
    if (got < 1) {
        r->windowStart = r->windowLength = -1;
        return false;
    }
    r->windowStart = start;
    r->windowLength = int32_t(got);
    r->filePosition = start + int32_t(got);
    // A short read near the end of the file keeps its bytes in the window, but succeeds only if
    // they cover the whole request.
    return int64_t(offset) + count <= int64_t(start) + got;
}

} // namespace

int32_t BufferedReaderRead(uint8_t* dest, BufferedReader* reader, int32_t offset, int32_t count) {
    if (dest == nullptr || reader == nullptr || count < 0) return 0;
    while (count > 0) {
        int32_t piece = count > reader->capacity ? reader->capacity : count;
        if (!Fill(reader, offset, piece)) return 0;
        std::memcpy(dest, reader->window + (offset - reader->windowStart), size_t(piece));
        dest += piece;
        offset += piece;
        count -= piece;
    }
    return 1;
}

// The pointer leads into the reader's own buffer and holds only until the next read or peek
// refills it.
const uint8_t* BufferedReaderPeek(BufferedReader* reader, int32_t offset, int32_t count) {
    if (reader == nullptr || count > reader->capacity || !Fill(reader, offset, count))
        return nullptr;
    return reader->window + (offset - reader->windowStart);
}
