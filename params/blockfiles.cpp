/*
 * Saves and restores five records, each in its own file: search history, one-key service settings,
 * previous destinations, traffic settings and alternative routes. The live data stay in global
 * buffers or in g_MainSettings; a save builds a fresh head, with a digest where the format has
 * one, and replaces the file as a whole. A load checks what it reads and on failure clears the
 * record or sets defaults. Loads and saves whose global pointer is null return without touching
 * the file.
 */
#include "params/blockfiles.h"

#include "core/engine_memory.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "params/listfile.h"
#include "params/paramfile.h"
#include "platform/le_bytes.h"
#include "services/traffic_settings.h"

#include <cstring>

namespace {

constexpr char kQueryHistory[] = "QueryHistory.pxd";
constexpr char kVks[] = "VKS.pxd";
constexpr char kOldDest[] = "OldDest.pxd";
constexpr char kTmc[] = "TMC.pxd";
// The spelling is the file's name on disk; changing it would leave saved routes behind.
constexpr char kMultiRoutes[] = "MutiRoutes.pxd";

// Aligned for the history's UTF-16 entries, which the screens read in place.
alignas(4) uint8_t s_QueryHistory[QUERY_HISTORY_SIZE];

// QueryHistory.pxd and VKS.pxd: an 88-byte head (offset, size, digest), then the block.
int32_t SaveBlockFile(const char* name, const ParamFileDescriptor* descriptor, const uint8_t* block,
                      uint32_t size) {
    // Zeroed first so that unused head bytes have a fixed value, and sealed last, once offset,
    // size and digest are in.
    uint8_t head[BLOCK_FILE_HEADER_SIZE] = {};
    InitParamHeader(head, descriptor);
    PutLe32(head + 64, BLOCK_FILE_HEADER_SIZE);
    PutLe32(head + 68, size);
    ParamDigest(block, size, head + 72);
    SealParamHeader(head, BLOCK_FILE_HEADER_SIZE);
    const ListPiece body{block, size};
    return ReplaceWithHeadAndPieces(name, head, sizeof head, &body, 1);
}

// Any failure clears the block; nothing is written.
void LoadBlockFile(const char* name, const ParamFileDescriptor* descriptor, uint8_t* block,
                   uint32_t size) {
    Stream* stream = OpenParamFileRead(name);
    uint8_t head[BLOCK_FILE_HEADER_SIZE];
    // The order matters: the head is checked before its size and offset are used, and the size
    // must equal the buffer's before the block is read into it. The digest comes last, over the
    // bytes now in the block.
    int32_t ok = stream != nullptr && ReadParamAt(stream, 0, head, sizeof head) &&
                 CheckParamHeader(head, BLOCK_FILE_HEADER_SIZE, descriptor) &&
                 GetLe32(head + 68) == size &&
                 ReadParamAt(stream, GetLe32(head + 64), block, size) &&
                 ParamDigestMatches(block, size, head + 72);
    if (stream != nullptr) FileClose(stream);
    if (!ok) {
        if (stream != nullptr) ReportDamagedParamFile(name, "head or digest damaged, record reset");
        // Also needed after a failed digest, because the rejected bytes are already in the live
        // block.
        std::memset(block, 0, size);
    }
}

uint8_t* OldDestinations() {
    return g_MainSettings != nullptr ? g_MainSettings->OldDestinationArea + 2 : nullptr;
}

void SetOldDestinationCount(int32_t count) {
    if (g_MainSettings != nullptr) g_MainSettings->OldDestinationCount = int16_t(count);
}

// TMC.pxd: the old head, 64 reserved bytes, the record's digest and the record.
int32_t WriteTrafficFile() {
    // The callers have ruled out a null g_TrafficSettings. The digest goes to 112 = 48 + 64, after
    // the old head and the reserved bytes.
    uint8_t head[TMC_RECORD_OFFSET] = {};
    // At most 35 bytes are copied, so byte 35 stays 0 and the title ends inside its 36-byte field.
    std::strncpy(reinterpret_cast<char*>(head), TMC_TITLE, 35);
    PutLe32(head + 36, 0xFFFFFFFFu);
    PutLe32(head + 40, 0);
    PutLe32(head + 44, TMC_VERSION);
    ParamDigest(g_TrafficSettings, TRAFFIC_SETTINGS_SIZE, head + 112);
    const ListPiece record{g_TrafficSettings, TRAFFIC_SETTINGS_SIZE};
    return ReplaceWithHeadAndPieces(kTmc, head, sizeof head, &record, 1);
}

// The 132 bytes of the set, field by field; the address words are written 0.
void PutMultiRouteSet(uint8_t* out, const MultiRouteSet& set) {
    std::memset(out, 0, MULTI_ROUTE_IMAGE_SIZE);
    PutLe16(out + 0, uint16_t(set.selected));
    PutLe16(out + 2, uint16_t(set.count));
    // Headers lie 16 bytes apart with three words used: for route 2 the header starts at 68, its
    // fourth word at 80 stays 0, the distance is at 108 and the time at 124.
    for (int i = 0; i < 4; ++i) {
        PutLe32(out + 20 + 4 * i, set.bufferSizes[i]);
        for (int w = 0; w < 3; ++w)
            PutLe32(out + 36 + 16 * i + 4 * w, set.headers[i].words[w]);
        PutLe32(out + 100 + 4 * i, set.distances[i]);
        PutLe32(out + 116 + 4 * i, set.times[i]);
    }
}

// Leaves bufferSizes, buffers and cursors as they are; LoadMultiRoutes sets the sizes and cursors
// itself. The signed reads bring a selected of -1 back from 0xFFFF.
void GetMultiRouteSet(const uint8_t* in, MultiRouteSet* set) {
    set->selected = GetLeI16(in + 0);
    set->count = GetLeI16(in + 2);
    for (int i = 0; i < 4; ++i) {
        set->bufferSlots[i] = 0;
        for (int w = 0; w < 3; ++w)
            set->headers[i].words[w] = GetLe32(in + 36 + 16 * i + 4 * w);
        set->headers[i].addressSlot = 0;
        set->distances[i] = GetLe32(in + 100 + 4 * i);
        set->times[i] = GetLe32(in + 116 + 4 * i);
    }
}

void EmptyMultiRouteSet(MultiRouteSet* set) {
    set->selected = -1;
    set->count = 0;
    std::memset(set->headers, 0, sizeof set->headers);
    std::memset(set->distances, 0, sizeof set->distances);
    std::memset(set->times, 0, sizeof set->times);
}

} // namespace

// ---- Search history ----

uint8_t* GetQueryHistoryBlock() {
    return s_QueryHistory;
}

uint32_t GetQueryHistorySize() {
    return QUERY_HISTORY_SIZE;
}

int32_t SaveQueryHistory() {
    return SaveBlockFile(kQueryHistory, &g_QueryHistoryDescriptor, GetQueryHistoryBlock(),
                         GetQueryHistorySize());
}

int32_t SaveQueryHistoryAlias() {
    return SaveQueryHistory();
}

void LoadQueryHistory() {
    LoadBlockFile(kQueryHistory, &g_QueryHistoryDescriptor, GetQueryHistoryBlock(),
                  GetQueryHistorySize());
}

void LoadQueryHistoryAlias() {
    LoadQueryHistory();
}

void ClearQueryHistory() {
    std::memset(GetQueryHistoryBlock(), 0, GetQueryHistorySize());
}

// Saves write a new copy and close it: no stream stays open between operations.
void CloseQueryHistoryFile() {}

// ---- One-key service ----

int32_t SaveVksFile() {
    // With no settings there is nothing to write, and that counts as success, unlike
    // SaveOldDestinations, which returns 0 without main settings.
    if (g_VksSettings == nullptr) return 1;
    return SaveBlockFile(kVks, &g_VksDescriptor, static_cast<uint8_t*>(g_VksSettings),
                         VKS_SETTINGS_SIZE);
}

void LoadVksFile() {
    if (g_VksSettings == nullptr) return;
    LoadBlockFile(kVks, &g_VksDescriptor, static_cast<uint8_t*>(g_VksSettings), VKS_SETTINGS_SIZE);
}

// ---- Previous destinations ----

int32_t SaveOldDestinations() {
    if (g_MainSettings == nullptr) return 0;
    int32_t count = g_MainSettings->OldDestinationCount;
    // The clamped count bounds both the digest and the write below; the value in the settings is
    // not changed. With 0 the file is the head alone.
    if (count < 0) count = 0;
    if (count > OLD_DEST_CAPACITY) count = OLD_DEST_CAPACITY;
    uint32_t bytes = uint32_t(count) * OLD_DEST_RECORD_SIZE;
    uint8_t head[OLD_DEST_HEADER_SIZE] = {};
    InitParamHeader(head, &g_OldDestDescriptor);
    PutLe32(head + 64, uint32_t(count));
    ParamDigest(OldDestinations(), bytes, head + 68);
    SealParamHeader(head, OLD_DEST_HEADER_SIZE);
    ParamFileReplace r;
    if (!BeginParamFileReplace(&r, kOldDest, 0)) return 0;
    if (!WriteParamAt(r.stream, 0, head, sizeof head) ||
        (count > 0 && !WriteParamAt(r.stream, OLD_DEST_HEADER_SIZE, OldDestinations(), bytes))) {
        AbortFileReplace(&r);
        return 0;
    }
    return CommitFileReplace(&r);
}

void LoadOldDestinations() {
    if (g_MainSettings == nullptr) return;
    Stream* stream = OpenParamFileRead(kOldDest);
    if (stream == nullptr) {
        // With no file to read, the list becomes empty and a file holding just a head is created.
        SetOldDestinationCount(0);
        SaveOldDestinations();
        return;
    }
    const int32_t length = ParamFileLength(stream);
    uint8_t head[OLD_DEST_HEADER_SIZE];
    // Starts at 1 so that a file nothing below accepts ends as zero destinations and a new file;
    // one accepted as it stands clears it.
    int32_t rewrite = 1;
    int32_t count = 0;
    DamageNote note = {};
    if (length >= int32_t(OLD_DEST_HEADER_SIZE) && ReadParamAt(stream, 0, head, sizeof head) &&
        GetLe32(head + 20) == PARAM_MAGIC) {
        if (!CheckParamHeader(head, OLD_DEST_HEADER_SIZE, &g_OldDestDescriptor)) {
            note.Add("head damaged, previous destinations reset");
        } else {
            uint32_t stored = GetLe32(head + 64);
            uint32_t n =
                stored > uint32_t(OLD_DEST_CAPACITY) ? uint32_t(OLD_DEST_CAPACITY) : stored;
            uint64_t end = OLD_DEST_HEADER_SIZE + uint64_t(n) * OLD_DEST_RECORD_SIZE;
            if (stored < 1) {
                rewrite = 0;
            } else if (end <= uint64_t(length) &&
                       ReadParamAt(stream, OLD_DEST_HEADER_SIZE, OldDestinations(),
                                   n * OLD_DEST_RECORD_SIZE) &&
                       (stored > uint32_t(OLD_DEST_CAPACITY) ||
                        ParamDigestMatches(OldDestinations(), n * OLD_DEST_RECORD_SIZE,
                                           head + 68))) {
                count = int32_t(n);
                // A cut list has been read without its digest, which covers more records than fit;
                // the save below writes a matching count and digest.
                rewrite = stored > uint32_t(OLD_DEST_CAPACITY);
                if (rewrite)
                    note.Add("%u destinations, room for %d, cut", unsigned(stored),
                             OLD_DEST_CAPACITY);
            } else {
                note.Add("records %s, %u destinations reset",
                         end <= uint64_t(length) ? "digest mismatch" : "cut short",
                         unsigned(stored));
            }
        }
    } else if (length >= 12 && ReadParamAt(stream, 0, head, 12)) {
        // The older 12-byte head: taken when any of its marks fits.
        uint32_t stored = GetLe16(head + 10);
        // One mark is enough. For the length mark, 3 records mean exactly 12 + 3 x
        // OLD_DEST_RECORD_SIZE bytes.
        if (GetLe32(head) == OLD_DEST_OLD_MAGIC || GetLe32(head + 4) == 0 ||
            GetLe16(head + 8) == 100 ||
            uint64_t(length) == 12 + uint64_t(stored) * OLD_DEST_RECORD_SIZE) {
            uint32_t n =
                stored > uint32_t(OLD_DEST_CAPACITY) ? uint32_t(OLD_DEST_CAPACITY) : stored;
            // Only what the file holds is taken.
            uint32_t held = (uint32_t(length) - 12) / OLD_DEST_RECORD_SIZE;
            if (n > held) n = held;
            if (ReadParamAt(stream, 12, OldDestinations(), n * OLD_DEST_RECORD_SIZE))
                count = int32_t(n);
            // The file keeps its older layout until the next SaveOldDestinations; a failed read
            // above leaves the count at 0.
            rewrite = 0;
        }
    }
    // No note yet means neither branch recognised the file; a branch that noted its own reason
    // does not get this one as well.
    if (rewrite && note.parts == 0)
        note.Add("%d bytes, neither the current nor the older layout, previous destinations "
                 "reset",
                 length);
    FileClose(stream);
    ReportDamageNote(kOldDest, note);
    // Set before the save, which takes the count from the main settings. The stream is closed by
    // now, since the save replaces the file.
    SetOldDestinationCount(count);
    if (rewrite) SaveOldDestinations();
}

// ---- Traffic settings ----

void ResetTrafficSettings() {
    if (g_TrafficSettings == nullptr) return;
    std::memset(g_TrafficSettings, 0, TRAFFIC_SETTINGS_SIZE);
    auto* words = static_cast<uint8_t*>(g_TrafficSettings);
    PutLe32(words + 0, 1);            // traffic off
    PutLe32(words + 4, 5);            // polling interval, minutes
    PutLe32(words + 8, 0);            // not used for routing
    PutLe32(words + 20, 0xFFFFFFFFu); // no current entry
}

// Makes sure a file exists: an existing one is neither read nor checked, and the settings are
// reset just when it is missing.
int32_t OpenTrafficStateFile() {
    if (g_TrafficSettings == nullptr) return 1;
    if (ParamFileExists(kTmc)) return 1;
    ResetTrafficSettings();
    return WriteTrafficFile();
}

int32_t SaveTrafficState() {
    if (g_TrafficSettings == nullptr) return 1;
    return WriteTrafficFile();
}

void LoadTrafficState() {
    if (g_TrafficSettings == nullptr) return;
    Stream* stream = OpenParamFileRead(kTmc);
    if (stream == nullptr) {
        OpenTrafficStateFile();
        return;
    }
    uint8_t head[TMC_RECORD_OFFSET];
    int32_t rewrite = 0;
    int32_t ok = 0;
    if (ReadParamAt(stream, 0, head, 48)) {
        char title[37];
        std::memcpy(title, head, 36);
        title[36] = 0;
        uint32_t version = GetLe32(head + 44);
        if (std::strcmp(title, TMC_TITLE) == 0) {
            if (version == TMC_VERSION) {
                ok = ReadParamAt(stream, 48, head + 48, 80) &&
                     ReadParamAt(stream, TMC_RECORD_OFFSET, g_TrafficSettings,
                                 TRAFFIC_SETTINGS_SIZE) &&
                     ParamDigestMatches(g_TrafficSettings, TRAFFIC_SETTINGS_SIZE, head + 112);
            } else if (version == TMC_VERSION_NO_DIGEST || version == TMC_VERSION_FIRST) {
                // Records of those versions are not taken over: defaults, in the current layout.
                rewrite = 1;
            }
        }
    }
    FileClose(stream);
    // A known older version goes unreported; an unknown title or version, a short read or a digest
    // mismatch is reported.
    if (!ok && !rewrite)
        ReportDamagedParamFile(kTmc, "head or digest damaged, traffic settings reset");
    // Covers both cases, including a record that was read but failed its digest. It comes before
    // the write, which has to store the defaults.
    if (!ok) ResetTrafficSettings();
    // A record that passed its digest may still name entries it does not hold.
    if (ok && ClampTrafficSettings(static_cast<TrafficSettings*>(g_TrafficSettings)) != 0)
        ReportDamagedParamFile(kTmc, "entry count, current entry or a name out of range");
    if (rewrite) WriteTrafficFile();
}

void CloseTrafficStateFile() {}

// ---- Alternative routes ----

int32_t OpenMultiRoutesFile() {
    if (ParamFileExists(kMultiRoutes)) return 1;
    return SaveMultiRoutes();
}

int32_t SaveMultiRoutes() {
    MultiRouteSet* set = g_MultiRouteSet;
    if (set == nullptr) return 0;
    uint8_t head[MULTI_ROUTES_BUFFERS_OFFSET] = {};
    std::strncpy(reinterpret_cast<char*>(head), MULTI_ROUTES_TITLE, 35);
    PutLe32(head + 36, 0xFFFFFFFFu);
    PutLe32(head + 40, 0);
    PutLe32(head + 44, MULTI_ROUTES_VERSION);
    PutMultiRouteSet(head + MULTI_ROUTES_SET_OFFSET, *set);
    ParamFileReplace r;
    if (!BeginParamFileReplace(&r, kMultiRoutes, 0)) return 0;
    int32_t ok = WriteParamAt(r.stream, 0, head, sizeof head);
    // Zeros for slots without a buffer. They keep each route at its fixed offset and bring the
    // file to the full length that LoadMultiRoutes demands.
    static const uint8_t empty[4096] = {};
    for (int i = 0; ok && i < 4; ++i) {
        uint32_t at = MULTI_ROUTES_BUFFERS_OFFSET + uint32_t(i) * MULTI_ROUTE_BUFFER_SIZE;
        if (set->buffers[i] != nullptr) {
            ok = WriteParamAt(r.stream, at, set->buffers[i], MULTI_ROUTE_BUFFER_SIZE);
        } else {
            // Whole chunks are written, so MULTI_ROUTE_BUFFER_SIZE has to be a multiple of 4096
            // for the last one to end with the slot.
            for (uint32_t done = 0; ok && done < MULTI_ROUTE_BUFFER_SIZE; done += sizeof empty)
                ok = WriteParamAt(r.stream, at + done, empty, sizeof empty);
        }
    }
    if (!ok) {
        AbortFileReplace(&r);
        return 0;
    }
    return CommitFileReplace(&r);
}

void LoadMultiRoutes() {
    MultiRouteSet* set = g_MultiRouteSet;
    if (set == nullptr) return;
    Stream* stream = OpenParamFileRead(kMultiRoutes);
    uint8_t head[MULTI_ROUTES_BUFFERS_OFFSET] = {};
    int32_t ok = stream != nullptr && ReadParamAt(stream, 0, head, sizeof head);
    if (ok) {
        char title[37];
        std::memcpy(title, head, 36);
        title[36] = 0;
        // Parsed into a copy so that a rejected head does not reach the live set; starting from
        // *set keeps the buffer pointers and cursors.
        MultiRouteSet loaded = *set;
        GetMultiRouteSet(head + MULTI_ROUTES_SET_OFFSET, &loaded);
        // The arrays hold four routes, so count must be 0 to 4 and selected 0 to 3, or -1 for
        // none.
        ok = std::strcmp(title, MULTI_ROUTES_TITLE) == 0 &&
             GetLe32(head + 44) == MULTI_ROUTES_VERSION && loaded.count >= 0 && loaded.count <= 4 &&
             ((loaded.selected >= 0 && loaded.selected < 4) || loaded.selected == -1);
        if (ok) *set = loaded;
    }
    if (!ok && stream != nullptr)
        ReportDamagedParamFile(kMultiRoutes, "head damaged, alternative routes reset");
    // A file cut short would load its routes zero or part filled.
    const int64_t whole =
        int64_t(MULTI_ROUTES_BUFFERS_OFFSET) + 4 * int64_t(MULTI_ROUTE_BUFFER_SIZE);
    const int32_t length = ok ? ParamFileLength(stream) : -1;
    if (ok && length < whole) {
        ReportDamagedParamFile(kMultiRoutes,
                               "cut short (%d of %lld bytes), alternative routes reset",
                               int(length), static_cast<long long>(whole));
        ok = 0;
    }
    // Runs after both checks, so a set accepted from a good head is withdrawn when the file turns
    // out short.
    if (!ok) EmptyMultiRouteSet(set);
    // The buffers keep their run-time places; the route bytes stay untrusted (the planner's
    // loader checks them).
    for (int i = 0; i < 4; ++i) {
        if (set->buffers[i] == nullptr) continue;
        // Cleared in both cases: a rejected file leaves no old route behind, and a read that ends
        // early leaves zeros after it.
        std::memset(set->buffers[i], 0, MULTI_ROUTE_BUFFER_SIZE);
        if (ok)
            ReadBytesAt(stream, MULTI_ROUTES_BUFFERS_OFFSET + uint32_t(i) * MULTI_ROUTE_BUFFER_SIZE,
                        set->buffers[i], MULTI_ROUTE_BUFFER_SIZE);
        // The size stored in the file is ignored in favour of the buffer's own, and the cursor
        // goes back to the start.
        set->bufferSizes[i] = MULTI_ROUTE_BUFFER_SIZE;
        set->cursors[i] = set->buffers[i];
    }
    if (stream != nullptr) FileClose(stream);
}

void CloseMultiRoutesFile() {}
