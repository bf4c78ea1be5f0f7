/*
 * Fills tables of read, write, seek and tell functions, so one caller can work on a file or on a
 * block of memory. The stream pointer is cast unchecked and must be of the type that belongs to
 * the table.
 */
#include "mapdb/stream_funcs.h"

#include <cstring>

#include "platform/fileio.h"

namespace {

uint32_t FileRead(void* buffer, uint32_t itemSize, uint32_t count, void* stream) {
    return ThrottledRead(buffer, itemSize, count, static_cast<Stream*>(stream));
}

uint32_t FileWrite(const void* buffer, uint32_t itemSize, uint32_t count, void* stream) {
    return ChunkedWrite(buffer, itemSize, count, static_cast<Stream*>(stream));
}

int FileSeekOp(void* stream, int32_t offset, int origin) {
    return FileSeek(static_cast<Stream*>(stream), offset, origin) == 0 ? 0 : -1;
}

int32_t FileTellOp(void* stream) {
    return FileTell(static_cast<Stream*>(stream));
}

uint32_t MemRead(void* buffer, uint32_t itemSize, uint32_t count, void* stream) {
    MemoryStream* m = static_cast<MemoryStream*>(stream);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        // Only whole items are copied; a short rest is skipped. With length 10, items of 4 and
        // count 3, two are copied, the position goes to 10 and 2 is returned.
        if (static_cast<int64_t>(m->length) - m->position < static_cast<int64_t>(itemSize)) {
            m->position = m->length;
            return i;
        }
        std::memcpy(out + static_cast<size_t>(i) * itemSize, m->base + m->position, itemSize);
        m->position += static_cast<int32_t>(itemSize);
    }
    return count;
}

// Memory streams are read-only: every write reports zero items.
uint32_t MemWrite(const void*, uint32_t, uint32_t, void*) {
    return 0;
}

int MemSeek(void* stream, int32_t offset, int origin) {
    MemoryStream* m = static_cast<MemoryStream*>(stream);
    // Any origin other than 0 or 1 counts from the end. Positions past the end are accepted, and
    // the next read of a non-empty item returns 0.
    int64_t base = origin == 0 ? 0 : origin == 1 ? m->position : m->length;
    int64_t pos = base + offset;
    if (pos < 0 || pos > INT32_MAX) return -1;
    m->position = static_cast<int32_t>(pos);
    return 0;
}

int32_t MemTell(void* stream) {
    return static_cast<MemoryStream*>(stream)->position;
}

} // namespace

void FileStreamFunctions(StreamFunctions* table) {
    table->Read = FileRead;
    table->Write = FileWrite;
    table->Seek = FileSeekOp;
    table->Tell = FileTellOp;
}

void MemoryStreamFunctions(StreamFunctions* table) {
    table->Read = MemRead;
    table->Write = MemWrite;
    table->Seek = MemSeek;
    table->Tell = MemTell;
}
