// File and memory layer: every data file is opened, read, written and closed here, and every
// general-purpose memory block comes from here.
#pragma once

#include <cstdint>
#include <cstdio>

using Stream = FILE;

// Files. Paths are narrow GBK texts under the program folder ('\' or '/' separators).
Stream* FileOpen(const char* path, const char* mode);
// 1 when `path` names a folder, 0 otherwise.
int FolderExists(const char* path);
int FileClose(Stream* stream);
int FileCloseAlias(Stream* stream);
int FileSeek(Stream* stream, int32_t offset, int origin);
int32_t FileTell(Stream* stream);
uint32_t ThrottledRead(void* buffer, uint32_t itemSize, uint32_t count, Stream* stream);
// Seeks to `offset` from the start and reads up to n bytes; the bytes read (0 for a null stream
// or an offset the stream cannot reach).
uint32_t ReadBytesAt(Stream* stream, uint32_t offset, void* buffer, uint32_t n);
// What tells two versions of a file apart: its size and its last write.
struct FileStamp {
    uint64_t size;
    uint64_t writeTime; // 100 ns since 1601
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the file at a path (GBK, under 260 bytes); 0 when it cannot be found (no such
// file, or the card is out), 1 otherwise.
int GetFileStamp(const char* path, FileStamp* out);
uint32_t ChunkedWrite(const void* buffer, uint32_t itemSize, uint32_t count, Stream* stream);
// Writes the stream's buffer and commits the file's data to the medium; 0 on success.
int FileCommit(Stream* stream);
uint32_t WriteParamData(const void* buffer, uint32_t itemSize, uint32_t count, Stream* stream);

// Memory by the configured strategy.
void* MemAlloc(uint32_t size);
void MemFree(void* block);
// The same with every byte 0. Fresh pages are zero as the system hands them out (committed
// pages, calloc's fresh memory), and are not written: a block's untouched pages cost neither time
// nor memory until used.
void* MemAllocZeroed(uint32_t size);
// The memory strategy MemAlloc uses now; a block kept across configuration changes goes back
// through MemFreeBy with the strategy that made it.
int32_t MemAllocStrategy();
void MemFreeBy(int32_t strategy, void* block);
void* PlainMalloc(uint32_t size);
void PlainFree(void* block);

// zlib uncompress; the locked form runs under the name-search worker's critical section.
int LockedUncompress(uint8_t* dest, uint32_t* destLength, const uint8_t* source,
                     uint32_t sourceLength);
int OsUncompress(uint8_t* dest, uint32_t* destLength, const uint8_t* source, uint32_t sourceLength);

// The entries of the font files and the association table.
Stream* OpenFileWithSize(const char* path, int readOnly, uint32_t* outSize);
Stream* OsFileOpen(const char* path, int readOnly, uint32_t* outSize);
int OsFileClose(Stream* stream);
uint32_t ReadBytes(void* buffer, uint32_t n, Stream* stream);
uint32_t OsFileRead(void* buffer, uint32_t n, Stream* stream);
uint32_t WriteBytes(const void* buffer, uint32_t n, Stream* stream);
uint32_t OsFileWrite(const void* buffer, uint32_t n, Stream* stream);
int SeekFromStart(Stream* stream, int32_t offset);
int OsFileSeek(Stream* stream, int32_t offset);
void* OsAlloc(uint32_t size);
void OsFree(void* block);
