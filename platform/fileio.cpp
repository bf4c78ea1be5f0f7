/*
 * Wraps C streams with opening, sizing, seeking, and reads and writes that can be split into
 * chunks. The read wrappers all end in ThrottledRead and the write wrappers in ChunkedWrite; chunk
 * sizes and pauses come from g_NaviConfig. The underlying read, write and pause calls go through
 * the replaceable table g_FileIoRuntime. One read counter serves all streams, so a pause depends
 * on the reads of the whole program, not of one file.
 */
#include "platform/fileio.h"

#include "core/config.h"
#include "platform/fileio_runtime.h"
#include "platform/textenc.h"
#include "core/frame_state.h"
#include "port/win_file.h"
#include "port/win_time.h"

#include <cstring>

std::atomic<uint32_t> g_ThrottleReadCount{0};

namespace {

size_t RuntimeRead(void* buffer, size_t itemSize, size_t count, FILE* stream) {
    return std::fread(buffer, itemSize, count, stream);
}

size_t RuntimeWrite(const void* buffer, size_t itemSize, size_t count, FILE* stream) {
    return std::fwrite(buffer, itemSize, count, stream);
}

void PlatformPause(uint32_t ms) {
    win::Sleep(ms);
}

constexpr FileIoRuntime kDefaultRuntime = {RuntimeRead, RuntimeWrite, PlatformPause};

// The route simulation screen and the demonstration menu read with their own chunk size.
constexpr int32_t kRouteSimulationScreen = 570;
constexpr int32_t kDemoMenuScreen = 651;

} // namespace

FileIoRuntime g_FileIoRuntime = kDefaultRuntime;

void ResetFileIoRuntime() {
    g_FileIoRuntime = kDefaultRuntime;
}

Stream* FileOpen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    return win::PortFopen(path, mode);
}

int FolderExists(const char* path) {
    char16_t wide[win::MAX_PATH];
    if (!GbkPathToWide(path, wide, win::MAX_PATH)) return 0;
    const win::DWORD attributes = win::GetFileAttributesW(wide);
    // The invalid value has every bit set, the directory bit included, so it must be ruled out
    // before the bit is tested.
    return attributes != win::INVALID_FILE_ATTRIBUTES &&
           (attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int FileClose(Stream* stream) {
    return win::PortFclose(stream);
}

int FileCloseAlias(Stream* stream) {
    return FileClose(stream);
}

int FileSeek(Stream* stream, int32_t offset, int origin) {
    // 0 is also what a successful seek returns, so a caller that must tell the two apart tests the
    // stream first, as ReadBytesAt does.
    if (stream == nullptr) return 0;
    return std::fseek(stream, offset, origin);
}

int32_t FileTell(Stream* stream) {
    if (stream == nullptr) return 0;
    return int32_t(std::ftell(stream));
}

// Returns the number of whole items read, as fread does. A request of at most one chunk is a
// single read; a larger one is read as bytes, piece by piece.
uint32_t ThrottledRead(void* buffer, uint32_t itemSize, uint32_t count, Stream* stream) {
    if (stream == nullptr) return 0;
    int32_t screen = GetCurrentScreen();
    // The configuration values are unsigned here, as the device compared them.
    uint32_t chunk = uint32_t(screen == kRouteSimulationScreen || screen == kDemoMenuScreen
                                  ? g_NaviConfig.ReadChunkSizeSim
                                  : g_NaviConfig.ReadChunkSize);
    if (chunk == 0) {
        ++g_ThrottleReadCount;
        return uint32_t(g_FileIoRuntime.Read(buffer, itemSize, count, stream));
    }
    // One setting packs two numbers: 2005 means a pause of 5 ms after 20 reads. A value below 100
    // makes every 0, so the test below pauses before each request.
    uint32_t every = uint32_t(g_NaviConfig.ReadThrottle / 100);
    uint32_t ms = uint32_t(g_NaviConfig.ReadThrottle % 100);
    if (g_ThrottleReadCount >= every) {
        g_FileIoRuntime.Pause(ms);
        g_ThrottleReadCount = 0;
    }
    uint64_t total = uint64_t(itemSize) * count;
    if (total <= chunk) {
        ++g_ThrottleReadCount;
        return uint32_t(g_FileIoRuntime.Read(buffer, itemSize, count, stream));
    }
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    uint64_t offset = 0;
    // The loop leaves the last piece, at most one chunk, to the read after it: 10,000 bytes in
    // chunks of 4,096 take two rounds and leave 1,808. total is larger than chunk here, so the
    // subtraction cannot wrap.
    while (offset < total - chunk) {
        ++g_ThrottleReadCount;
        size_t got = g_FileIoRuntime.Read(bytes + offset, 1, chunk, stream);
        if (g_ThrottleReadCount >= every) {
            g_FileIoRuntime.Pause(ms);
            g_ThrottleReadCount = 0;
        }
        // A short piece means the end of the file or an error, so reading stops. The division
        // drops an incomplete item: 4,100 bytes of 8-byte items count as 512.
        if (got < chunk) return uint32_t((offset + got) / itemSize);
        offset += chunk;
    }
    ++g_ThrottleReadCount;
    size_t got = g_FileIoRuntime.Read(bytes + offset, 1, size_t(total - offset), stream);
    return uint32_t((offset + got) / itemSize);
}

uint32_t ChunkedWrite(const void* buffer, uint32_t itemSize, uint32_t count, Stream* stream) {
    if (stream == nullptr) return 0;
    uint32_t chunk = uint32_t(g_NaviConfig.WriteChunkSize);
    uint64_t total = uint64_t(itemSize) * count;
    if (chunk == 0 || total <= chunk)
        return uint32_t(g_FileIoRuntime.Write(buffer, itemSize, count, stream));
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    uint64_t offset = 0;
    while (offset < total - chunk) {
        // The chunk is written as one item, so a short write shows as 0. The result is then 0 even
        // if earlier chunks already reached the stream, whereas the unsplit path above returns the
        // count of items written.
        if (g_FileIoRuntime.Write(bytes + offset, chunk, 1, stream) != 1) return 0;
        offset += chunk;
    }
    if (g_FileIoRuntime.Write(bytes + offset, size_t(total - offset), 1, stream) != 1) return 0;
    return count;
}

int FileCommit(Stream* stream) {
    return win::PortFcommit(stream);
}

uint32_t WriteParamData(const void* buffer, uint32_t itemSize, uint32_t count, Stream* stream) {
    return ChunkedWrite(buffer, itemSize, count, stream);
}

Stream* OpenFileWithSize(const char* path, int readOnly, uint32_t* outSize) {
    uint32_t ignored = 0;
    if (outSize == nullptr) outSize = &ignored;
    Stream* stream;
    if (readOnly != 0) {
        stream = FileOpen(path, "rb");
    } else {
        // "w+b" empties an existing file, so it is used only when opening for reading fails. A
        // file that opens is closed and reopened with "r+b", which keeps its contents.
        stream = FileOpen(path, "rb");
        if (stream == nullptr) {
            *outSize = 0;
            return FileOpen(path, "w+b");
        }
        FileClose(stream);
        stream = FileOpen(path, "r+b");
    }
    if (stream == nullptr) {
        *outSize = 0;
        return nullptr;
    }
    // The size is the position at the end of the file; the second seek puts the stream back at the
    // start for the caller.
    FileSeek(stream, 0, SEEK_END);
    *outSize = uint32_t(FileTell(stream));
    FileSeek(stream, 0, SEEK_SET);
    return stream;
}

Stream* OsFileOpen(const char* path, int readOnly, uint32_t* outSize) {
    return OpenFileWithSize(path, readOnly, outSize);
}

int OsFileClose(Stream* stream) {
    return FileClose(stream);
}

uint32_t ReadBytes(void* buffer, uint32_t n, Stream* stream) {
    return ThrottledRead(buffer, 1, n, stream);
}

uint32_t OsFileRead(void* buffer, uint32_t n, Stream* stream) {
    return ReadBytes(buffer, n, stream);
}

uint32_t WriteBytes(const void* buffer, uint32_t n, Stream* stream) {
    return ChunkedWrite(buffer, 1, n, stream);
}

uint32_t OsFileWrite(const void* buffer, uint32_t n, Stream* stream) {
    return WriteBytes(buffer, n, stream);
}

int SeekFromStart(Stream* stream, int32_t offset) {
    return FileSeek(stream, offset, 0);
}

int OsFileSeek(Stream* stream, int32_t offset) {
    return SeekFromStart(stream, offset);
}

int GetFileStamp(const char* path, FileStamp* out) {
    char16_t wide[win::MAX_PATH];
    if (out == nullptr || !GbkPathToWide(path, wide, win::MAX_PATH)) return 0;
    win::WIN32_FIND_DATAW data;
    win::HANDLE find = win::FindFirstFileW(wide, &data);
    if (find == win::INVALID_HANDLE_VALUE || find == nullptr) return 0;
    win::FindClose(find);
    // Each half is widened before the shift, so sizes from 4 GiB up survive: high 1 and low 0 give
    // 4,294,967,296.
    out->size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    out->writeTime =
        uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    return 1;
}

uint32_t ReadBytesAt(Stream* stream, uint32_t offset, void* buffer, uint32_t n) {
    // FileSeek takes a signed offset, and a larger value would turn negative in the cast.
    if (stream == nullptr || offset > 0x7FFFFFFFu) return 0;
    // Reading after a failed seek would return bytes from the wrong place, so the result is 0
    // bytes instead.
    if (FileSeek(stream, int32_t(offset), SEEK_SET) != 0) return 0;
    return ThrottledRead(buffer, 1, n, stream);
}
