// Navi3DCfg.dll: a 20-byte head (magic), the 104-byte header, six u16 arrays and the cube's
// key-frame tables as text, six numbers a frame.
#include "render3d/render3d_setup.h"

#include "core/navcontext.h"
#include "core/config.h"
#include "platform/debuglog.h"
#include "platform/fileio.h"
#include "port/win_display.h"
#include "port/win_window.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// More key-frame text than 1,020 frames can need is not read.
constexpr uint32_t kMaxFileBytes = 4u << 20;

// Assembles the value from single bytes, lowest first, so p needs no alignment and the host's byte
// order does not matter. The casts come before the shifts: a top byte of 0x80 or more would
// otherwise shift into the sign bit of an int.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Copies the header field by field; p must have 104 readable bytes, and the offsets count from the
// header, not from the start of the file. No value is judged here: Parse3DConfig checks version
// and headerSize afterwards.
void ReadHeader(const uint8_t* p, Navi3DConfigHeader* h) {
    h->headerSize = ReadU32(p);
    h->version = p[4];
    std::memcpy(h->unused5, p + 5, sizeof h->unused5);
    h->libraryParam1 = p[14];
    h->libraryParam2 = p[15];
    h->libraryParam3 = p[16];
    h->reinitAfterCube = p[17];
    h->readBackRgba = p[18];
    std::memcpy(h->stepCount, p + 19, 5);
    std::memcpy(h->keyFrameCount, p + 24, 4);
    h->framesPerSecond = p[28];
    std::memcpy(h->viewValues, p + 29, 4);
    h->scaleLevelValueCount = p[33];
    h->stateValue = p[34];
    h->transitionsBlockedA = p[35];
    h->nearestFiltering = p[36];
    h->transitionsBlockedB = p[37];
    h->unused38 = p[38];
    h->offSurface = p[39];
    std::memcpy(h->unused40, p + 40, sizeof h->unused40);
    // The units start at byte 64, low byte first; the last one (i = 19) takes bytes 102 and 103,
    // the end of the 104-byte header.
    for (int i = 0; i < NAVI3D_LIBRARY_NAME_UNITS; ++i)
        h->libraryName[i] = char16_t(p[64 + 2 * i] | p[65 + 2 * i] << 8);
}

bool IsSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next number of the text, without the locale: a whole white-space-separated token.
// 0 a number, 1 the end of the text, 2 a token that is no finite number.
int NextNumber(const char** at, const char* end, float* value) {
    const char* p = *at;
    while (p < end && IsSpace(uint8_t(*p)))
        ++p;
    // Nothing but white space was left. The cursor stays at the end, so a further call reports the
    // end again.
    if (p == end) {
        *at = p;
        return 1;
    }
    const char* token = p;
    while (p < end && !IsSpace(uint8_t(*p)))
        ++p;
    *at = p;
    const char* first = token;
    // std::from_chars takes a minus sign but no plus sign, so "+1.5" needs its sign skipped. A
    // lone "+" leaves an empty range, which from_chars refuses.
    if (*first == '+') ++first;
    auto [stop, error] = std::from_chars(first, p, *value);
    // The stop test refuses a token with a tail such as "1.5x"; the isfinite test refuses "inf"
    // and "nan", which from_chars reads as valid numbers.
    if (error != std::errc() || stop != p || !std::isfinite(*value)) return 2;
    return 0;
}

void ShowConfigMessage(const char16_t* text) {
    win::MessageBoxW(win::GetForegroundWindow(), text, nullptr, win::MB_OK);
}

} // namespace

// Checks the fixed part first, then copies arrays and key frames into one block, so data may be
// dropped after the call. The caller owns the block and gives it back with PlainFree; the table
// pointers die with it. On failure the block is null and the tables are empty, but the header may
// already have been overwritten.
int32_t Parse3DConfig(const uint8_t* data, uint32_t size, Navi3DConfigHeader* header,
                      Navi3DConfigTables* tables, void** block) {
    *block = nullptr;
    *tables = {};
    // The later subtraction size - at relies on this check: with fewer than 124 bytes it would
    // wrap round.
    if (data == nullptr || size < NAVI3D_MIN_FILE_BYTES) return CFG3D_SHORT_FILE;
    if (ReadU32(data) != NAVI3D_MAGIC) return CFG3D_BAD_MAGIC;
    ReadHeader(data + NAVI3D_HEAD_BYTES, header);
    if (header->version != 1) return CFG3D_BAD_VERSION;
    if (header->headerSize != NAVI3D_HEADER_BYTES) return CFG3D_BAD_HEADER_SIZE;
    // Arrays in file order: kinds 1, 2, 3, 4, 5, then the per-scale-level values.
    const uint16_t counts[6] = {header->stepCount[1], header->stepCount[0],
                                header->stepCount[2], header->stepCount[3],
                                header->stepCount[4], header->scaleLevelValueCount};
    // Key-frame tables in file order: set-ups 2, 1, 3, 4.
    const int setupOfTable[4] = {2, 1, 3, 4};
    // The counts come from single bytes, so n is at most 6 * 255 = 1,530 and k at most 4 * 255 =
    // 1,020; the size sums below cannot overflow.
    uint32_t n = 0, k = 0;
    for (uint16_t c : counts)
        n += c;
    for (uint8_t c : header->keyFrameCount)
        k += c;
    // Rounded up to a multiple of 4 so that the floats of the key frames behind the arrays are
    // aligned: n = 3 gives 6 bytes of values and (9 / 4) * 4 = 8 bytes of space.
    const uint32_t arrayBytes = ((2 * n + 3) / 4) * 4;
    const uint32_t blockBytes = arrayBytes + uint32_t(sizeof(KeyFrame)) * k;
    // A configuration with neither arrays nor key frames is valid; it succeeds with a null block.
    if (blockBytes == 0) return CFG3D_OK;
    uint8_t* mem = static_cast<uint8_t*>(PlainMalloc(blockBytes));
    if (mem == nullptr) return CFG3D_NO_MEMORY;
    std::memset(mem, 0, blockBytes);
    uint32_t at = NAVI3D_MIN_FILE_BYTES;
    if (size - at < 2 * n) {
        PlainFree(mem);
        return CFG3D_SHORT_ARRAYS;
    }
    uint16_t* arrays = reinterpret_cast<uint16_t*>(mem);
    for (uint32_t i = 0; i < n; ++i)
        arrays[i] = uint16_t(data[at + 2 * i] | data[at + 2 * i + 1] << 8);
    at += 2 * n;
    uint32_t offset = 0;
    for (int i = 0; i < 6; ++i) {
        // An array without values gets a null pointer instead of one that points at its successor,
        // so readers can test the pointer.
        const uint16_t* start = counts[i] != 0 ? arrays + offset : nullptr;
        if (i < 5) {
            const int kind = i + 1;
            tables->steps[kind] = start;
            tables->stepCount[kind] = counts[i];
        } else {
            // The sixth array has no count in the tables; its length stays in the header's
            // scaleLevelValueCount.
            tables->scaleLevelValues = start;
        }
        offset += counts[i];
    }
    KeyFrame* frames = reinterpret_cast<KeyFrame*>(mem + arrayBytes);
    const char* text = reinterpret_cast<const char*>(data + at);
    const char* end = reinterpret_cast<const char*>(data + size);
    for (int t = 0; t < 4; ++t) {
        // The file order differs from the set-up numbers: the first table (t = 0) lands in
        // keyFrames[2], the second in keyFrames[1].
        const int setup = setupOfTable[t];
        const uint8_t count = header->keyFrameCount[t];
        tables->keyFrames[setup] = count != 0 ? frames : nullptr;
        tables->keyFrameCount[setup] = count;
        // frames runs on across the four tables, which therefore lie end to end in the block. The
        // text has no marks between tables either, so the header's counts alone divide it.
        for (uint8_t f = 0; f < count; ++f, ++frames) {
            float v[6];
            for (float& x : v) {
                const int got = NextNumber(&text, end, &x);
                if (got != 0) {
                    // The tables already point into the block by now, so they are emptied together
                    // with freeing it.
                    PlainFree(mem);
                    *tables = {};
                    return got == 1 ? CFG3D_SHORT_KEY_FRAMES : CFG3D_BAD_KEY_FRAME;
                }
            }
            *frames = {v[0], v[1], v[2], v[3], v[4], v[5], 1.0f, 1.0f, 1.0f};
        }
    }
    *block = mem;
    return CFG3D_OK;
}

// The name array must hold 21 units. A name that fills its 20 units has no terminator and is
// refused, so 19 is the longest accepted. On false, name may hold a partial copy.
bool Library3DNameUsable(const Navi3DConfigHeader* header, char16_t* name) {
    int length = 0;
    while (length < NAVI3D_LIBRARY_NAME_UNITS && header->libraryName[length] != 0)
        ++length;
    if (length == 0 || length == NAVI3D_LIBRARY_NAME_UNITS) return false;
    for (int i = 0; i < length; ++i) {
        const char16_t c = header->libraryName[i];
        if (c == u'\\' || c == u'/' || c == u':') return false;
        // Two dots in a row are refused, single ones pass, so an ordinary extension is accepted.
        if (c == u'.' && i + 1 < length && header->libraryName[i + 1] == u'.') return false;
        name[i] = c;
    }
    name[length] = 0;
    return true;
}

// Tries the configured path first and falls back to the program folder when that path is empty or
// does not open. The globals are written on success alone, so a refused file leaves them as they
// were.
int32_t Load3DConfig() {
    // Read-only: a card mounted read-only still has its 3D.
    Stream* file = g_3DConfigPath[0] != 0 ? FileOpen(g_3DConfigPath, "rb") : nullptr;
    if (file == nullptr) {
        char path[300];
        std::snprintf(path, sizeof path, "%s\\Navi3DCfg.dll", GetNavContext()->programFolder);
        file = FileOpen(path, "rb");
    }
    if (file == nullptr) {
        RunLog("3D off: no Navi3DCfg.dll");
        return 0;
    }
    FileSeek(file, 0, SEEK_END);
    const int32_t length = FileTell(file);
    // The signed comparison comes first and also catches a negative length, which the cast to
    // unsigned would turn into a huge one.
    if (length < int32_t(NAVI3D_MIN_FILE_BYTES) || uint32_t(length) > kMaxFileBytes) {
        FileClose(file);
        RunLog("3D off: Navi3DCfg.dll has %d bytes", int(length));
        return 0;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    FileSeek(file, 0, SEEK_SET);
    const uint32_t got = ThrottledRead(bytes.data(), 1, uint32_t(length), file);
    FileClose(file);
    if (got != uint32_t(length)) {
        RunLog("3D off: Navi3DCfg.dll could not be read whole");
        return 0;
    }
    Navi3DConfigHeader header{};
    Navi3DConfigTables tables{};
    void* block = nullptr;
    const int32_t status = Parse3DConfig(bytes.data(), got, &header, &tables, &block);
    switch (status) {
    case CFG3D_OK:
        g_3DConfigHeader = header;
        g_3DConfigTables = tables;
        g_3DConfigBlock = block;
        return 1;
    case CFG3D_BAD_VERSION:
        ShowConfigMessage(u"3D配置数据版本号不兼容!");
        break;
    case CFG3D_BAD_HEADER_SIZE:
        ShowConfigMessage(u"3D配置文件的头部结构定义大小校验错误!");
        break;
    case CFG3D_NO_MEMORY:
        ShowConfigMessage(u"3D配置数据内存分配失败!");
        break;
    default:
        break;
    }
    // Indexed by the status, so the order must follow Config3DStatus; the empty first entry stands
    // for CFG3D_OK, which has returned above.
    static const char* const kReasons[] = {"",
                                           "too short",
                                           "not a 3D configuration",
                                           "wrong version",
                                           "wrong header size",
                                           "no memory for its tables",
                                           "its arrays are cut short",
                                           "a key frame does not parse",
                                           "its key frames are cut short"};
    RunLog("3D off: Navi3DCfg.dll: %s", kReasons[status]);
    return 0;
}
