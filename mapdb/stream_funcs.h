// One reader over a file or over a memory buffer: a table of four stream operations.
#pragma once

#include <cstdint>

struct StreamFunctions {
    uint32_t (*Read)(void* buffer, uint32_t itemSize, uint32_t count, void* stream);
    uint32_t (*Write)(const void* buffer, uint32_t itemSize, uint32_t count, void* stream);
    int (*Seek)(void* stream, int32_t offset, int origin); // origin 0 start, 1 current, 2 end
    int32_t (*Tell)(void* stream);
};

// A read-only view of bytes; Write writes nothing.
struct MemoryStream {
    int32_t length;
    int32_t position;
    const uint8_t* base;
};

// The stream argument is a Stream* of the file layer.
void FileStreamFunctions(StreamFunctions* table);
// The stream argument is a MemoryStream*.
void MemoryStreamFunctions(StreamFunctions* table);
