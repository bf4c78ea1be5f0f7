/*
 * Gives the parameter files their common machinery: paths inside one folder, headers and records
 * that carry an MD5 of themselves, and whole-file replacement. A header is filled first and sealed
 * last, because the digest covers the bytes from 16 on. A save runs from BeginFileReplace through
 * writes to the new copy to CommitFileReplace or AbortFileReplace, and only the final rename
 * touches the old file. A loader that finds damage reports it before writing a new file, so the
 * bad bytes can still be copied.
 */
#include "params/paramfile.h"
#include "platform/le_bytes.h"

#include "core/navcontext.h"
#include "platform/debuglog.h"
#include "platform/md5.h"
#include "platform/osadapt.h"
#include "platform/textenc.h"
#include "port/win_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// CheckParamHeader compares version and title, so changing either makes files sealed with the old
// values fail. A title may have at most 31 characters: InitParamHeader cuts a longer one, and the
// check against the full text would then never match.
const ParamFileDescriptor g_AddrParamsDescriptor = {1, 0, "Peltrino AddrParams"};
const ParamFileDescriptor g_HisTrackParamsDescriptor = {1, 0, "Peltrino HisTrackParams"};
const ParamFileDescriptor g_CustomCameraDescriptor = {1, 0, "Peltrino CustomCameraParms"};
const ParamFileDescriptor g_RPParamsDescriptor = {1, 0, "Peltrino RPParams"};
const ParamFileDescriptor g_QueryHistoryDescriptor = {1, 0, "Peltrino QHParams"};
const ParamFileDescriptor g_OldDestDescriptor = {1, 0, "Peltrino OldDestParams"};
const ParamFileDescriptor g_VksDescriptor = {1, 0, "Peltrino VKSParams"};

namespace {

const char* ProgramFolder() {
    NavContext* nav = GetNavContext();
    return nav != nullptr ? nav->programFolder : "";
}

} // namespace

namespace {
// An empty block (an address book of capacity 0 has no buffer) still has a digest.
const uint8_t kNoBytes = 0;
} // namespace

void ParamDigest(const void* data, uint32_t length, uint8_t out[16]) {
    const uint8_t* digest = Md5Digest(length == 0 ? &kNoBytes : data, int32_t(length));
    if (digest != nullptr)
        std::memcpy(out, digest, 16);
    else
        std::memset(out, 0, 16);
}

int32_t ParamDigestMatches(const void* data, uint32_t length, const uint8_t digest[16]) {
    if (length == 0 && digest != nullptr) {
        // Earlier saves stored zeros for a block without a buffer: nothing there to lose.
        static const uint8_t kZeros[16] = {};
        if (std::memcmp(digest, kZeros, 16) == 0) return 1;
        data = &kNoBytes;
    }
    return Md5Matches(data, int32_t(length), digest) ? 1 : 0;
}

int32_t BuildParamPath(const char* name, char* out, uint32_t size) {
    int n = std::snprintf(out, size, "%s\\NaviParamsFile\\%s", ProgramFolder(), name);
    // A path that was cut is refused, as it would name another file.
    return n > 0 && uint32_t(n) < size ? 1 : 0;
}

Stream* OpenParamFile(const char* name, const char* mode) {
    char path[260];
    if (!BuildParamPath(name, path, sizeof path)) return nullptr;
    return FileOpen(path, mode);
}

Stream* OpenParamFileRead(const char* name) {
    return OpenParamFile(name, "rb");
}

int32_t ParamFileExists(const char* name) {
    Stream* stream = OpenParamFileRead(name);
    if (stream == nullptr) return 0;
    FileClose(stream);
    return 1;
}

Stream* OpenParamFileWrite(const char* name) {
    // "rb+" comes first because "wb" would empty an existing file.
    Stream* stream = OpenParamFile(name, "rb+");
    return stream != nullptr ? stream : OpenParamFile(name, "wb");
}

int32_t CreateFolderNarrow(const char* path) {
    // A GBK byte yields at most one UTF-16 unit, so 255 bytes and the terminator fit into the 260
    // units of wide.
    if (path == nullptr || std::strlen(path) > 255) return 0;
    char16_t wide[260];
    GbkToUnicode(path, wide);
    if (win::CreateDirectoryW(wide)) return 1;
    // CreateDirectoryW also fails when the folder is already there, so the attributes decide; a
    // plain file of that name still gives 0.
    uint32_t attributes = win::GetFileAttributesW(wide);
    return attributes != win::INVALID_FILE_ATTRIBUTES &&
                   (attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0
               ? 1
               : 0;
}

// Leaves digest and size to SealParamHeader, which has to follow once the rest is final.
void InitParamHeader(uint8_t* header, const ParamFileDescriptor* descriptor) {
    PutLe32(header + offsetof(CheckedParamHeader, magic), PARAM_MAGIC);
    PutLe32(header + offsetof(CheckedParamHeader, version), descriptor->version);
    PutLe32(header + offsetof(CheckedParamHeader, reserved), descriptor->reserved);
    char* title = reinterpret_cast<char*>(header + offsetof(CheckedParamHeader, title));
    std::memset(title, 0, 32);
    std::strncpy(title, descriptor->title, 31);
}

void SealParamHeader(uint8_t* header, uint32_t size) {
    if (size <= 16) return;
    // The size goes in before the digest, which covers it. With size 64 the digest is taken over
    // the 48 bytes from 16 to 63 and stored in bytes 0 to 15; a later change to the covered bytes
    // breaks the seal.
    PutLe32(header + 16, size);
    ParamDigest(header + 16, size - 16, header);
}

int32_t CheckParamHeader(const uint8_t* header, uint32_t headerLength,
                         const ParamFileDescriptor* descriptor) {
    if (headerLength < sizeof(CheckedParamHeader)) return 0;
    if (GetLe32(header + offsetof(CheckedParamHeader, magic)) != PARAM_MAGIC) return 0;
    if (GetLe32(header + offsetof(CheckedParamHeader, version)) != descriptor->version) return 0;
    // The stored title need not be terminated, so it is compared through a copy with a zero added.
    char title[33];
    std::memcpy(title, header + offsetof(CheckedParamHeader, title), 32);
    title[32] = 0;
    if (std::strcmp(title, descriptor->title) != 0) return 0;
    if (GetLe32(header + 16) != headerLength) return 0;
    return ParamDigestMatches(header + 16, headerLength - 16, header);
}

void InitCheckedRecordHeader(uint8_t* record) {
    PutLe32(record + offsetof(CheckedParamHeader, magic), PARAM_MAGIC);
    PutLe32(record + offsetof(CheckedParamHeader, version), 1);
    PutLe32(record + offsetof(CheckedParamHeader, reserved), 0);
}

// The header fields reach up to byte 63, so the record needs room for all 64, and its content must
// be final when this is called.
void SealCheckedRecord(uint8_t* record, uint32_t size) {
    if (size <= 16) return;
    InitCheckedRecordHeader(record);
    SealParamHeader(record, size);
}

// Bytes may already be in the buffer when a check fails, so its content counts only when 1 comes
// back.
int32_t ReadCheckedRecord(Stream* stream, uint8_t* buffer, uint32_t size) {
    if (stream == nullptr || buffer == nullptr) return 0;
    std::memset(buffer, 0, size);
    if (size < sizeof(CheckedParamHeader)) return 0;
    int32_t position = FileTell(stream);
    if (position < 0 || FileSeek(stream, 0, SEEK_END) != 0) return 0;
    int32_t length = FileTell(stream);
    if (length < position || FileSeek(stream, position, SEEK_SET) != 0) return 0;
    uint32_t got = ThrottledRead(buffer, 1, size, stream);
    if (got < sizeof(CheckedParamHeader)) return 0;
    if (GetLe32(buffer + offsetof(CheckedParamHeader, magic)) != PARAM_MAGIC) return 0;
    uint32_t stored = GetLe32(buffer + 16);
    if (stored <= 16 || stored > uint32_t(length)) return 0;
    // With a 200-byte buffer, a record of 120 is checked in memory over 104 bytes. One of 500
    // leaves only its first 200 in the buffer, and the 484 bytes from position + 16 are hashed
    // from the file.
    if (stored <= got) return ParamDigestMatches(buffer + 16, stored - 16, buffer);
    // Larger than the caller's buffer (or cut short): check the digest against the file.
    if (uint64_t(position) + stored > uint64_t(length)) return 0;
    return Md5FileRangeMatches(stream, position + 16, int32_t(stored - 16), buffer) ? 1 : 0;
}

int32_t ReadParamAt(Stream* stream, uint32_t offset, void* data, uint32_t size) {
    if (size == 0) return 1;
    return ReadBytesAt(stream, offset, data, size) == size ? 1 : 0;
}

int32_t WriteParamAt(Stream* stream, uint32_t offset, const void* data, uint32_t size) {
    // The offset is cast to signed for the seek; anything above 0x7FFFFFFF would turn negative.
    if (stream == nullptr || offset > 0x7FFFFFFFu) return 0;
    if (FileSeek(stream, int32_t(offset), SEEK_SET) != 0) return 0;
    if (size == 0) return 1;
    return ChunkedWrite(data, 1, size, stream) == size ? 1 : 0;
}

// Puts the position back, so a caller can ask in the middle of reading.
int32_t ParamFileLength(Stream* stream) {
    if (stream == nullptr) return -1;
    int32_t at = FileTell(stream);
    if (at < 0 || FileSeek(stream, 0, SEEK_END) != 0) return -1;
    int32_t length = FileTell(stream);
    if (FileSeek(stream, at, SEEK_SET) != 0) return -1;
    return length;
}

namespace {

// Copies the old file into the new copy; a missing old file leaves the copy empty.
int32_t CopyOldFile(const char* path, Stream* to) {
    Stream* from = FileOpen(path, "rb");
    if (from == nullptr) return 1;
    // One static buffer serves all calls, so two copies may not run at the same time. With full
    // reads, 40,000 bytes go over as 16,384, 16,384 and 7,232.
    static uint8_t chunk[16384];
    int32_t ok = 1;
    for (;;) {
        uint32_t got = ThrottledRead(chunk, 1, sizeof chunk, from);
        if (got == 0) break;
        if (ChunkedWrite(chunk, 1, got, to) != got) {
            ok = 0;
            break;
        }
    }
    FileClose(from);
    return ok;
}

} // namespace

int32_t BeginFileReplace(ParamFileReplace* r, const char* path, int32_t keepOld) {
    // Set first, so a commit or abort after a failed begin finds null and does nothing.
    r->stream = nullptr;
    int n = std::snprintf(r->path, sizeof r->path, "%s", path);
    if (n <= 0 || uint32_t(n) >= sizeof r->path) return 0;
    // The suffix adds four characters, hence 264 bytes for temp against 260 for path.
    // RemoveStaleParamCopies relies on the same suffix.
    n = std::snprintf(r->temp, sizeof r->temp, "%s.new", path);
    if (n <= 0 || uint32_t(n) >= sizeof r->temp) return 0;
    r->stream = FileOpen(r->temp, "w+bc");
    if (r->stream == nullptr) return 0;
    // The stream then stands at the end of the copied bytes, so a partial save has to seek to what
    // it changes, as WriteParamAt does.
    if (keepOld && !CopyOldFile(r->path, r->stream)) {
        AbortFileReplace(r);
        return 0;
    }
    return 1;
}

int32_t BeginParamFileReplace(ParamFileReplace* r, const char* name, int32_t keepOld) {
    char path[260];
    r->stream = nullptr;
    if (!BuildParamPath(name, path, sizeof path)) return 0;
    return BeginFileReplace(r, path, keepOld);
}

int32_t CommitFileReplace(ParamFileReplace* r) {
    if (r->stream == nullptr) return 0;
    // Commit mode: the flush and the close put every byte on the card before the rename.
    int32_t ok = std::fflush(r->stream) == 0 && !std::ferror(r->stream);
    // Closes even when the flush failed. The rename waits for both to succeed, so a copy with a
    // reported write error does not replace the old file.
    if (FileClose(r->stream) != 0) ok = 0;
    r->stream = nullptr;
    if (ok && ReplaceFileNarrow(r->temp, r->path)) return 1;
    DeleteFileNarrow(r->temp);
    return 0;
}

void AbortFileReplace(ParamFileReplace* r) {
    if (r->stream == nullptr) return;
    FileClose(r->stream);
    r->stream = nullptr;
    DeleteFileNarrow(r->temp);
}

int32_t ReplaceParamFileBytes(const char* path, const void* data, uint32_t size) {
    ParamFileReplace r;
    if (!BeginFileReplace(&r, path, 0)) return 0;
    if (!WriteParamAt(r.stream, 0, data, size)) {
        AbortFileReplace(&r);
        return 0;
    }
    return CommitFileReplace(&r);
}

namespace {

// The damaged file's bytes into "<path>.bad", through a whole-file replace like any save.
void KeepBadCopy(const char* path) {
    char bad[264];
    int n = std::snprintf(bad, sizeof bad, "%s.bad", path);
    if (n <= 0 || uint32_t(n) >= sizeof bad) return;
    // CopyOldFile takes a missing source as success, so without this test a missing file would
    // replace an earlier ".bad" copy with an empty one.
    Stream* from = FileOpen(path, "rb");
    if (from == nullptr) return;
    FileClose(from);
    ParamFileReplace r;
    if (!BeginFileReplace(&r, bad, 0)) return;
    if (!CopyOldFile(path, r.stream)) {
        AbortFileReplace(&r);
        return;
    }
    CommitFileReplace(&r);
}

void ReportDamaged(const char* path, const char* name, const char* format, va_list args) {
    char what[200];
    std::vsnprintf(what, sizeof what, format, args);
    RunLog("%s: %s", name, what);
    KeepBadCopy(path);
}

} // namespace

void ReportDamagedParamFile(const char* name, const char* format, ...) {
    char path[260];
    if (!BuildParamPath(name, path, sizeof path)) return;
    va_list args;
    va_start(args, format);
    ReportDamaged(path, name, format, args);
    va_end(args);
}

// The note must start with empty text and parts 0, as nothing here sets them.
void DamageNote::Add(const char* format, ...) {
    size_t used = std::strlen(text);
    if (parts != 0 && used + 2 < sizeof text) {
        // The three bytes are "; " and its zero, but used grows by 2, so the next text overwrites
        // that zero. Text is cut at 199 characters in all, while parts still counts an entry that
        // no longer fits.
        std::memcpy(text + used, "; ", 3);
        used += 2;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + used, sizeof text - used, format, args);
    va_end(args);
    ++parts;
}

int32_t ReportDamageNote(const char* name, const DamageNote& note) {
    if (note.parts == 0) return 0;
    // Passed through "%s" so that a percent sign in the note is not read as a format.
    ReportDamagedParamFile(name, "%s", note.text);
    return 1;
}

void ReportDamagedFileAt(const char* path, const char* name, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ReportDamaged(path, name, format, args);
    va_end(args);
}

// Must not run while a replace is open, since it would remove that replace's copy. A new file in
// the folder needs its name in this list to be covered.
void RemoveStaleParamCopies() {
    static const char* const names[] = {
        "NaviParams.pxd",   "RouteTemp.pxd",    "CurPos.pxd",
        "AddrParams.pxd",   "RPParams.pxd",     "HisTrackParams.pxd",
        "CustomCamera.pxd", "QueryHistory.pxd", "OldDest.pxd",
        "VKS.pxd",          "TMC.pxd",          "MutiRoutes.pxd",
        "fmselections.pxd"};
    for (const char* name : names) {
        char path[260];
        char temp[264];
        if (!BuildParamPath(name, path, sizeof path)) continue;
        std::snprintf(temp, sizeof temp, "%s.new", path);
        DeleteFileNarrow(temp);
    }
}

void DeleteParamFiles() {
    static const char* const names[] = {"NaviParams.pxd",   "RPParams.pxd",       "AddrParams.pxd",
                                        "CustomCamera.pxd", "HisTrackParams.pxd", "MutiRoutes.pxd"};
    for (const char* name : names) {
        char path[260];
        char16_t wide[260];
        if (!BuildParamPath(name, path, sizeof path)) continue;
        GbkToUnicode(path, wide);
        // The result is not looked at, so a file that is already gone does not stop the rest.
        win::DeleteFileW(wide);
    }
}
