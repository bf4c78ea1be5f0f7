// The runtime calls under the file layer's chunked reads and writes, and its pause. Tests put
// counting versions here to see how a read was split and where it paused.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct FileIoRuntime {
    size_t (*Read)(void* buffer, size_t itemSize, size_t count, FILE* stream);
    size_t (*Write)(const void* buffer, size_t itemSize, size_t count, FILE* stream);
    void (*Pause)(uint32_t ms); // 0 yields
};

extern FileIoRuntime g_FileIoRuntime;
// Back to fread, fwrite and the platform's Sleep.
void ResetFileIoRuntime();

// Chunk reads counted since the last pause; one counter for every stream and thread (the picture
// reader and the cell loader read on threads of their own).
extern std::atomic<uint32_t> g_ThrottleReadCount;
