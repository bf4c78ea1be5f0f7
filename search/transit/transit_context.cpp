/*
 * Opens the transit index and one city's data file, and answers questions about that city's lines,
 * stations, stops and places. TransitOpen reads the index header and selects city 0; SelectCity
 * then swaps in a city file, checks its header and, if it is small enough, holds it whole in
 * memory. The queries create a TransitCityUse first: the outermost one compares the file's stamp
 * with the remembered one and reopens changed data, while nested ones rely on that check. File,
 * header, read window and held copy belong to one shared context, so whatever replaces the file
 * must also empty the window.
 */
#include "search/transit/transit_context.h"

#include "core/navcontext.h"
#include "mapdb/byteorder.h"
#include "mapdb/map_instance.h"
#include "platform/fileio.h"
#include "search/transit/transit_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Matches the size of the context's cityPath, which SelectCity asserts before it copies a whole
// path buffer there.
constexpr int32_t kPathBytes = 128;
constexpr const char* kIndexFileName = "ptdata.pxd";

// Gives the header usable record sizes before a city header has been decoded; TransitOpen calls it
// ahead of any file access.
void PresetRecordSizes(CityDataHeader* h) {
    h->stationSize = 48;
    h->stopSize = 32;
    h->lineSize = 60;
    h->size246 = 4;
    h->lineIndexSize = 12;
    h->linkSize = 12;
    h->auxSize = 52;
    h->placeSize = 332;
    h->linePairSize = 4;
    h->size258 = 168;
}

// The folder, a backslash and the name; 0 when the joined path does not fit.
int JoinPath(const TransitContext* c, const char* name, char* path) {
    // snprintf returns the length the whole path needs, so a result of 127 still fits with its
    // terminator and 128 is refused instead of being used cut short.
    int n = std::snprintf(path, kPathBytes, "%s%s%s", c->dataFolder, "\\", name);
    return n > 0 && n < kPathBytes;
}

// The city file's name comes from the data: a plain name only, never a path.
int PlainFileName(const char (&name)[32]) {
    // A name that fills its 32 bytes without a terminator is turned away first, because the string
    // calls below would read past the field.
    const void* end = std::memchr(name, 0, sizeof name);
    if (end == nullptr || name[0] == 0) return 0;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return 0;
    // Either slash or a drive colon would let the name lead out of the data folder.
    return std::strpbrk(name, "\\/:") == nullptr;
}

// Forgets what the window holds but keeps its buffer. Needed whenever the bytes behind the window
// change, or a later read could be served from the previous file.
void EmptyWindow(TransitContext* c) {
    c->window.valid = 0;
    c->window.start = -1;
    c->window.cursor = 0;
}

// Declared early because TransitSelectCity calls it ahead of its definition.
int32_t SelectCity(TransitContext* c, int32_t index);

// The file's size: the stamp's, else the open file's end (0 when neither tells).
int64_t CityFileBytes(FILE* file, const FileStamp& stamp) {
    // The stamp's 64-bit size is capped at INT32_MAX. Without a stamp the end is found by seeking,
    // and the old position is put back so that the file is left as it was.
    if (stamp.size > 0) return int64_t(std::min<uint64_t>(stamp.size, INT32_MAX));
    const int32_t at = FileTell(file);
    if (at < 0 || FileSeek(file, 0, SEEK_END) != 0) return 0;
    const int32_t end = FileTell(file);
    FileSeek(file, at, SEEK_SET);
    return std::max(end, 0);
}

// Every table the header counts lies inside the file: a count of 32,767 records in a file of
// a few hundred bytes is a damaged header, and every walk over the table would read nothing.
bool TablesFitTheFile(const TransitContext* c) {
    // An unknown size proves nothing against the header, so the tables are accepted unchecked.
    if (c->cityBytes <= 0) return true;
    const CityDataHeader& h = c->header;
    const struct {
        int16_t count;
        uint32_t table;
        int32_t size;
    } tables[] = {
        {h.lineCount, h.lineTable, h.lineSize},
        {h.lineCount, h.lineIndexTable, h.lineIndexSize},
        {h.stationCount, h.stationTable, h.stationSize},
        {h.stationCount, h.stationNames, TRANSIT_NAME_SLOT_BYTES},
        {h.stopCount, h.stopTable, h.stopSize},
        {h.stopCount, h.stopNames, TRANSIT_NAME_SLOT_BYTES},
        {h.placeCount, h.placeTable, h.placeSize},
    };
    for (const auto& t : tables) {
        // An empty table takes no room, so its offset is not looked at.
        if (t.count <= 0 || t.size <= 0) continue;
        // Table offsets count from the city's dataOffset. With dataOffset 1000, a table at 200 and
        // 10 records of 48 bytes the end is 1680: a file of 1680 bytes passes, one of 1679 does
        // not. The sum is made in 64 bits, so large offsets cannot wrap round to a small end.
        const int64_t end = int64_t(c->city.dataOffset) + t.table + int64_t(t.count) * t.size;
        if (end > c->cityBytes) return false;
    }
    return true;
}

// The window loaded from the held file is emptied with it.
void LetGoOfHeldFile(TransitContext* c) {
    // With nothing held this returns without touching the window, so callers that change the file
    // empty the window themselves.
    if (c->held == nullptr) return;
    MapFree(c->held);
    c->held = nullptr;
    c->heldSize = 0;
    EmptyWindow(c);
}

// Reads the open city's file into memory when it fits (its size as the stamp gives it, which
// the whole read must match); otherwise the window goes on reading the card as it was.
void HoldCityFile(TransitContext* c) {
    // Does nothing when a copy is already held, so it can be called at each check. A zero stamp
    // size means that no stamp was had.
    if (c->held != nullptr || c->cityStamp.size == 0 ||
        c->cityStamp.size > uint64_t(TRANSIT_HELD_FILE_BYTES))
        return;
    const auto bytes = uint32_t(c->cityStamp.size);
    auto* held = static_cast<uint8_t*>(MapAlloc(bytes));
    // Failing to hold the file is no error: the city stays usable through its open file.
    if (held == nullptr) return;
    if (ReadBytesAt(c->cityFile, 0, held, bytes) != bytes) {
        MapFree(held);
        return;
    }
    c->held = held;
    c->heldSize = int32_t(bytes);
    // The window was filled from the file on the card; from now on it starts again from the held
    // copy.
    EmptyWindow(c);
}

} // namespace

TransitContext* GetTransitContext() {
    NavContext* nav = GetNavContext();
    return nav != nullptr ? nav->transitSearch : nullptr;
}

// The file handle alone is not enough: openFlag goes up only after the header has been read and
// its tables checked, and it is cleared while a changed file is being replaced.
int TransitCityOpen(const TransitContext* c) {
    return c != nullptr && c->cityFile != nullptr && c->openFlag != 0;
}

// Kinds -1 and -2 are the ones hidden, and only while hideFlag is set, as TransitOpen leaves it.
// The context must not be null.
int TransitHidden(const TransitContext* c, int16_t kind) {
    return c->hideFlag != 0 && (kind == -1 || kind == -2);
}

uint32_t TransitContextSize() {
    return sizeof(TransitContext);
}

int32_t TransitSetDataFolder(const char* text, int32_t length) {
    TransitContext* c = GetTransitContext();
    // A length equal to the field's size is refused, since the zeroed field must keep a byte for
    // the terminator. The text itself need not be terminated.
    if (c == nullptr || length < 0 || length >= int32_t(sizeof c->dataFolder) || text == nullptr)
        return TRANSIT_ERR_FAILED;
    std::memset(c->dataFolder, 0, sizeof c->dataFolder);
    std::memcpy(c->dataFolder, text, size_t(length));
    return TRANSIT_OK;
}

int32_t TransitOpen(NavContext* nav) {
    TransitContext* c = nav != nullptr ? nav->transitSearch : nullptr;
    if (c == nullptr) return TRANSIT_ERR_FAILED;
    c->startList = c->endList = nullptr;
    c->startCount = c->endCount = 0;
    c->openFlag = 0;
    c->hideFlag = 1;
    PresetRecordSizes(&c->header);
    // A folder set beforehand wins; otherwise the program folder is used. The precision in the
    // format stops the read at the end of programFolder even if it has no terminator.
    if (c->dataFolder[0] == 0)
        std::snprintf(c->dataFolder, sizeof c->dataFolder, "%.*s", int(sizeof nav->programFolder),
                      nav->programFolder);
    c->hostOrder = uint8_t(IsLittleEndianHost());
    // A repeated open replaces the window, so the earlier buffer is released first.
    if (c->window.buffer != nullptr) MapFree(c->window.buffer);
    c->window.buffer = static_cast<uint8_t*>(MapAlloc(TRANSIT_WINDOW_BYTES));
    c->window.size = c->window.buffer != nullptr ? TRANSIT_WINDOW_BYTES : 0;
    EmptyWindow(c);
    if (c->window.buffer == nullptr) return TRANSIT_ERR_NOT_OPEN;
    if (c->indexFile != nullptr) return TRANSIT_OK;
    char path[kPathBytes];
    if (!JoinPath(c, kIndexFileName, path)) return TRANSIT_ERR_FAILED;
    c->indexFile = FileOpen(path, "rb");
    if (c->indexFile == nullptr) return TRANSIT_ERR_FAILED;
    uint8_t bytes[TRANSIT_FILE_HEADER_BYTES];
    // A short header closes the index again, so that a later TransitOpen retries instead of
    // finding a file already open.
    if (ReadBytesAt(c->indexFile, 0, bytes, sizeof bytes) != sizeof bytes) {
        FileClose(c->indexFile);
        c->indexFile = nullptr;
        return TRANSIT_ERR_FAILED;
    }
    DecodeTransitFileHeader(bytes, &c->fileHeader);
    // The result is not passed on: TRANSIT_OK here means that the index is open. Whether a city is
    // open too is what TransitIsReady tells.
    TransitSelectCity(0);
    return TRANSIT_OK;
}

int32_t TransitClose(NavContext* nav) {
    TransitContext* c = nav != nullptr ? nav->transitSearch : nullptr;
    if (c == nullptr) return TRANSIT_ERR_FAILED;
    if (c->window.buffer != nullptr) MapFree(c->window.buffer);
    c->window.buffer = nullptr;
    c->window.size = 0;
    LetGoOfHeldFile(c);
    EmptyWindow(c);
    if (c->indexFile != nullptr) FileClose(c->indexFile);
    if (c->cityFile != nullptr) FileClose(c->cityFile);
    c->indexFile = c->cityFile = nullptr;
    c->openFlag = 0;
    // The folder is forgotten too, so the next TransitOpen falls back to the program folder unless
    // TransitSetDataFolder is called before it.
    std::memset(c->dataFolder, 0, sizeof c->dataFolder);
    return TRANSIT_OK;
}

int32_t TransitSetHideSpecialStations(int32_t flag) {
    TransitContext* c = GetTransitContext();
    if (c == nullptr) return TRANSIT_ERR_FAILED;
    c->hideFlag = uint8_t(flag);
    return TRANSIT_OK;
}

int32_t TransitSelectCity(int32_t index) {
    return SelectCity(GetTransitContext(), index);
}

namespace {

// Works in two halves. Until the new file is open the old city is untouched, so a bad index, name
// or path leaves it in use. After that the old city is gone, and a bad header leaves no city open.
int32_t SelectCity(TransitContext* c, int32_t index) {
    if (c == nullptr || c->indexFile == nullptr) return TRANSIT_ERR_FAILED;
    CityDirEntry entry{};
    if (TransitReadCityEntry(c, index, &entry) != 0 || !PlainFileName(entry.fileName))
        return TRANSIT_ERR_FAILED;
    char path[kPathBytes];
    if (!JoinPath(c, entry.fileName, path)) return TRANSIT_ERR_FAILED;
    FILE* file = FileOpen(path, "rb");
    if (file == nullptr) return TRANSIT_ERR_FAILED;
    FileStamp stamp{}; // none: nothing is held, and the window reads the card
    GetFileStamp(path, &stamp);
    // The old file, its held copy and its window contents go together; keeping one of them would
    // mix two cities' bytes.
    if (c->cityFile != nullptr) FileClose(c->cityFile);
    LetGoOfHeldFile(c);
    EmptyWindow(c);
    c->openFlag = 0;
    c->city = entry;
    c->cityFile = file;
    c->cityIndex = index;
    static_assert(sizeof c->cityPath == kPathBytes);
    // Path and stamp are remembered for TransitKeepCityCurrent, which compares the file on the
    // card with them later.
    std::memcpy(c->cityPath, path, sizeof path);
    c->cityStamp = stamp;
    uint8_t bytes[TRANSIT_CITY_HEADER_BYTES];
    if (ReadBytesAt(file, entry.dataOffset, bytes, sizeof bytes) != sizeof bytes) {
        FileClose(file);
        c->cityFile = nullptr;
        return TRANSIT_ERR_FAILED;
    }
    DecodeCityDataHeader(bytes, &c->header);
    // Worked out before the table check, which reads it.
    c->cityBytes = CityFileBytes(file, stamp);
    if (!TablesFitTheFile(c)) {
        FileClose(file);
        c->cityFile = nullptr;
        return TRANSIT_ERR_FAILED;
    }
    // Held only after the checks, so no memory is taken for a file that is then refused.
    HoldCityFile(c);
    c->openFlag = 1;
    return TRANSIT_OK;
}

} // namespace

// Counts nested uses. A query that calls others, as TransitGetLineDetail calls TransitGetStopName,
// checks the stamp once at the outside, so the city cannot be reopened halfway through its answer.
// The city member stays null when no city is open.
TransitCityUse::TransitCityUse() : city(nullptr), context_(GetTransitContext()) {
    if (context_ == nullptr) return;
    const bool outermost = context_->uses++ == 0;
    if (outermost ? TransitKeepCityCurrent(context_) : TransitCityOpen(context_)) city = context_;
}

TransitCityUse::~TransitCityUse() {
    // Counted down even when city is null, because the constructor had already counted this use.
    if (context_ != nullptr) --context_->uses;
}

// Returns 1 while the city can be read. It may replace the files, the header and the window, so it
// has to run before a query reads anything from them.
int TransitKeepCityCurrent(TransitContext* c) {
    if (!TransitCityOpen(c)) return 0;
    FileStamp now{};
    // When the stamp cannot be read, the held copy can no longer be compared with the file. It is
    // dropped, and reading goes on through the open file.
    if (!GetFileStamp(c->cityPath, &now)) {
        LetGoOfHeldFile(c);
        return 1;
    }
    if (!(now == c->cityStamp)) {
        // Opened afresh, and the index with it: it may have changed too.
        c->openFlag = 0;
        LetGoOfHeldFile(c);
        char path[kPathBytes];
        FILE* indexFile = JoinPath(c, kIndexFileName, path) ? FileOpen(path, "rb") : nullptr;
        if (indexFile == nullptr) return 0;
        // The old index is closed only once the new one is open, so a failed open leaves the
        // context with a valid handle.
        FileClose(c->indexFile);
        c->indexFile = indexFile;
        uint8_t bytes[TRANSIT_FILE_HEADER_BYTES];
        if (ReadBytesAt(indexFile, 0, bytes, sizeof bytes) != sizeof bytes) return 0;
        DecodeTransitFileHeader(bytes, &c->fileHeader);
        // SelectCity can fail early and leave the old file handle in place; openFlag, cleared
        // above, then still makes the next line answer 0.
        SelectCity(c, c->cityIndex);
        return TransitCityOpen(c);
    }
    // Takes the copy again if an earlier unreadable stamp caused it to be dropped.
    HoldCityFile(c);
    return 1;
}

int32_t TransitIsReady() {
    return TransitCityOpen(GetTransitContext()) ? TRANSIT_OK : TRANSIT_ERR_NOT_OPEN;
}

int32_t TransitSetCompareMode(int32_t mode) {
    TransitContext* c = GetTransitContext();
    if (c == nullptr) return TRANSIT_ERR_FAILED;
    c->compareMode = int16_t(mode);
    return TRANSIT_OK;
}

int32_t TransitGetCityCount(NavContext* nav) {
    TransitContext* c = nav != nullptr ? nav->transitSearch : nullptr;
    if (c == nullptr || c->indexFile == nullptr) return 0;
    // Needs just the index, not an open city. A negative count from the file is treated as 0.
    return std::max(c->fileHeader.cityCount, 0);
}

int32_t TransitGetCityEntry(NavContext* nav, int32_t index, CityInfo* out) {
    TransitContext* c = nav != nullptr ? nav->transitSearch : nullptr;
    if (c == nullptr) return TRANSIT_OK;
    CityDirEntry entry{};
    if (out == nullptr || TransitReadCityEntry(c, index, &entry) != 0) return TRANSIT_ERR_FAILED;
    out->code = entry.code;
    // 38 bytes are 19 UTF-16 characters; the 20th is set to 0 because the stored name may fill its
    // field.
    std::memcpy(out->name, entry.name, 38);
    out->name[19] = 0;
    return TRANSIT_OK;
}

int32_t TransitGetCurrentCityName(char16_t* out20) {
    const TransitCityUse use;
    TransitContext* c = use.city;
    if (c == nullptr || out20 == nullptr || c->cityIndex < 0 ||
        c->cityIndex >= c->fileHeader.cityCount)
        return TRANSIT_ERR_FAILED;
    // The caller's buffer must hold 20 characters: 40 bytes are cleared and 38 copied, so the last
    // one stays as the terminator.
    std::memset(out20, 0, 40);
    std::memcpy(out20, c->city.name, 38);
    return TRANSIT_OK;
}

namespace {
int32_t Count(NavContext* nav, int16_t CityDataHeader::*field) {
    TransitContext* c = nav != nullptr ? nav->transitSearch : nullptr;
    if (c == nullptr || c->indexFile == nullptr) return 0;
    // Created before the header is read, because it may reopen the city and decode a new header
    // with other counts.
    const TransitCityUse use;
    return std::max<int32_t>(c->header.*field, 0);
}
} // namespace

int32_t TransitGetLineCount(NavContext* nav) {
    return Count(nav, &CityDataHeader::lineCount);
}
int32_t TransitGetStationCount(NavContext* nav) {
    return Count(nav, &CityDataHeader::stationCount);
}
int32_t TransitGetStopCount(NavContext* nav) {
    return Count(nav, &CityDataHeader::stopCount);
}

// The buffer size is in bytes, not characters, here and in the two name calls below; callers pass
// sizeof of the array.
int32_t TransitGetStationName(uint32_t station, char16_t* out, int32_t outBytes) {
    const TransitCityUse use;
    TransitContext* c = use.city;
    if (c == nullptr) return TRANSIT_ERR_FAILED;
    return TransitReadName(c, TRANSIT_NAME_STATION, station, out, outBytes);
}

int32_t TransitGetStopName(uint32_t stop, char16_t* out, int32_t outBytes) {
    const TransitCityUse use;
    TransitContext* c = use.city;
    if (c == nullptr) return TRANSIT_ERR_FAILED;
    return TransitReadName(c, TRANSIT_NAME_STOP, stop, out, outBytes);
}

int32_t TransitGetLineName(uint32_t line, char16_t* out, int32_t outBytes) {
    const TransitCityUse use;
    TransitContext* c = use.city;
    if (c == nullptr) return TRANSIT_ERR_FAILED;
    return TransitReadName(c, TRANSIT_NAME_LINE, line, out, outBytes);
}

int32_t TransitGetStationDetail(uint32_t station, StationDetail* out) {
    const TransitCityUse use;
    TransitContext* c = use.city;
    if (c == nullptr) return TRANSIT_ERR_NOT_OPEN;
    if (out == nullptr) return TRANSIT_ERR_BAD_BUFFER;
    StationRecord r{};
    // A hidden station answers like one that cannot be read, so callers need no test of their own.
    if (TransitReadStation(c, station, &r) != 0 || TransitHidden(c, r.kind))
        return TRANSIT_ERR_FAILED;
    out->kind = r.kind;
    out->station = uint16_t(station);
    out->x = r.x;
    out->y = r.y;
    out->count = 0;
    // An unreadable stop is left out and the entries close up, so count may be lower than the
    // record's stopCount.
    for (int32_t i = 0; i < r.stopCount && out->count < TRANSIT_STATION_ENTRIES; ++i) {
        StopRecord stop{};
        if (TransitReadStop(c, r.stops[i], &stop) != 0) continue;
        StopEntry& e = out->entries[out->count++];
        // Clears the name as well; TransitGetLineStops and TransitGetLineDetail fill it in
        // afterwards.
        std::memset(&e, 0, sizeof e);
        e.x = stop.x;
        e.y = stop.y;
        e.stop = r.stops[i];
        e.stationKind = r.kind;
    }
    return TRANSIT_OK;
}

int32_t TransitGetStopEntry(uint32_t stop, StopEntry* out) {
    const TransitCityUse use;
    TransitContext* c = use.city;
    if (c == nullptr) return TRANSIT_ERR_NOT_OPEN;
    StopRecord r{};
    int16_t kind = 0;
    // The order matters: the station's kind has to be read before it can be tested for hiding. A
    // stop without lines is refused too.
    if (out == nullptr || TransitReadStop(c, stop, &r) != 0 || r.lineCount <= 0 ||
        TransitReadStationKind(c, r.station, &kind) != 0 || TransitHidden(c, kind))
        return 65535;
    // The entry's name is not written here; TransitGetLineStops clears and fills it itself.
    out->x = r.x;
    out->y = r.y;
    out->stop = uint16_t(stop);
    out->stationKind = kind;
    return TRANSIT_OK;
}

int32_t TransitGetLineStops(uint32_t line, StopEntry* out, int32_t capacity, int32_t* count) {
    const TransitCityUse use;
    TransitContext* c = use.city;
    if (c == nullptr) return TRANSIT_ERR_NOT_OPEN;
    if (out == nullptr || count == nullptr || capacity <= 0) return TRANSIT_ERR_BAD_BUFFER;
    *count = 0;
    StopListItem items[TRANSIT_MAX_STOP_ITEMS];
    int32_t n = 0;
    LineRecord record{};
    int32_t rc = TransitReadStopItems(c, line, items, &n);
    if (rc == 0) rc = TransitReadLine(c, line, &record);
    if (rc != 0) return rc;
    int32_t k = 0;
    // For kinds other than 2 an item stands for one stop; for kind 2 it brings in the stops of its
    // whole station.
    if (record.kind != 2) {
        // At most one entry is written per item, so k cannot pass i and capping the items also
        // caps the output.
        for (int32_t i = 0; i < std::min(n, capacity); ++i) {
            if (items[i].valid == 0) continue;
            StopEntry e{};
            if (TransitGetStopEntry(items[i].stop, &e) == 0) out[k++] = e;
        }
    } else {
        for (int32_t i = 0; i < n && k < capacity; ++i) {
            if (items[i].valid == 0) continue;
            StationDetail d{};
            if (TransitGetStationDetail(items[i].station, &d) != 0) continue;
            // A station is cut to the room left: with capacity 10, 8 entries written and a station
            // of 4 stops, 2 are taken.
            int32_t take = k + d.count < capacity ? d.count : capacity - k;
            for (int32_t j = 0; j < take; ++j)
                out[k++] = d.entries[j];
        }
    }
    // Names come in a second pass, because only the entries that were kept need one.
    for (int32_t i = 0; i < k; ++i) {
        std::memset(out[i].name, 0, sizeof out[i].name);
        if (out[i].stop != 0xFFFF) TransitGetStopName(out[i].stop, out[i].name, sizeof out[i].name);
    }
    *count = k;
    return TRANSIT_OK;
}

int32_t TransitGetLineDetail(uint32_t line, LineDetail* out) {
    const TransitCityUse use;
    TransitContext* c = use.city;
    if (c == nullptr) return TRANSIT_ERR_NOT_OPEN;
    if (out == nullptr) return TRANSIT_ERR_BAD_BUFFER;
    std::memset(out, 0, sizeof *out);
    int32_t rc = TransitReadLine(c, line, &out->line);
    if (rc != 0) return rc;
    int32_t links = 0;
    rc = TransitReadLinkRefs(c, line, out->links, &links, nullptr);
    if (rc != 0) return rc;
    // A line without links is reported as failed even though its record could be read.
    if (links < 1) return TRANSIT_ERR_FAILED;
    StopListItem items[TRANSIT_MAX_STOP_ITEMS];
    int32_t n = 0;
    rc = TransitReadStopItems(c, line, items, &n);
    if (rc != 0) return rc;
    int32_t k = 0;
    for (int32_t i = 0; i < n && k < TRANSIT_LINE_STATIONS; ++i) {
        if (items[i].valid == 0) continue;
        // k moves on only after success, so a station that is hidden or unreadable leaves its slot
        // to the next one.
        if (TransitGetStationDetail(items[i].station, &out->stations[k].detail) == 0) ++k;
    }
    int32_t kept = 0;
    // Compacts in place: kept is at most i, so no entry is overwritten before it has been looked
    // at.
    for (int32_t i = 0; i < k; ++i)
        if (!TransitHidden(c, out->stations[i].detail.kind))
            out->stations[kept++] = out->stations[i];
    out->stationCount = int16_t(kept);
    for (int32_t i = 0; i < kept; ++i) {
        NamedStationDetail& s = out->stations[i];
        TransitGetStationName(s.detail.station, s.name, sizeof s.name);
        for (int32_t j = 0; j < s.detail.count; ++j)
            TransitGetStopName(s.detail.entries[j].stop, s.detail.entries[j].name,
                               sizeof s.detail.entries[j].name);
    }
    return TRANSIT_OK;
}

namespace {
// Appends the stop's lines after `count` entries; the new count.
int32_t AppendStopLines(TransitContext* c, uint32_t stop, LineNameEntry* out, int32_t count,
                        int32_t capacity) {
    StopRecord r{};
    // An unreadable stop leaves the count as it was, so a caller going through several stops
    // simply carries on.
    if (count >= capacity || TransitReadStop(c, stop, &r) != 0) return count;
    uint16_t lines[TRANSIT_STOP_LINES];
    int32_t n = 0;
    if (TransitReadStopLineList(c, &r, lines, TRANSIT_STOP_LINES, &n) != 0) return count;
    for (int32_t i = 0; i < n && count < capacity; ++i) {
        LineNameEntry& e = out[count++];
        e.line = lines[i];
        // The kind is not looked up here; TransitSearchLines is the call that fills it.
        e.kind = 0;
        TransitReadLineNameField(c, lines[i], e.name);
        e.name[19] = 0;
    }
    return count;
}
} // namespace

int32_t TransitGetStopLines(uint32_t stop, LineNameEntry* out, int32_t capacity) {
    const TransitCityUse use;
    TransitContext* c = use.city;
    if (c == nullptr) return TRANSIT_ERR_NOT_OPEN;
    if (out == nullptr || capacity <= 0) return TRANSIT_ERR_BAD_BUFFER;
    std::memset(out, 0, sizeof *out * size_t(capacity));
    StopRecord r{};
    // Read here just for its error code: AppendStopLines would answer an unreadable stop with a
    // count of 0.
    int32_t rc = TransitReadStop(c, stop, &r);
    if (rc != 0) return rc;
    return AppendStopLines(c, stop, out, 0, capacity);
}

int32_t TransitGetStationLines(uint32_t station, LineNameEntry* out, int32_t capacity) {
    const TransitCityUse use;
    TransitContext* c = use.city;
    if (c == nullptr) return TRANSIT_ERR_NOT_OPEN;
    if (out == nullptr || capacity <= 0) return TRANSIT_ERR_BAD_BUFFER;
    std::memset(out, 0, sizeof *out * size_t(capacity));
    StationRecord r{};
    int32_t rc = TransitReadStation(c, station, &r);
    if (rc != 0) return rc;
    // The limit applies to the raw list, before lines shared by several stops are merged.
    int32_t limit = std::min(capacity, TRANSIT_STATION_LINES), count = 0;
    for (int32_t i = 0; i < r.stopCount; ++i)
        count = AppendStopLines(c, r.stops[i], out, count, limit);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        bool seen = false;
        for (int32_t j = 0; j < kept && !seen; ++j)
            seen = out[j].line == out[i].line;
        if (!seen) out[kept++] = out[i];
    }
    // Wipes the entries left behind by the merge, so the rest of the array is zero as after the
    // first clearing.
    for (int32_t i = kept; i < count; ++i)
        std::memset(&out[i], 0, sizeof out[i]);
    return kept;
}

int32_t TransitGetLinePair(uint32_t line, uint16_t* a, uint16_t* b) {
    const TransitCityUse use;
    TransitContext* c = use.city;
    if (c == nullptr) return TRANSIT_ERR_NOT_OPEN;
    LinePairRecord r{};
    if (a == nullptr || b == nullptr || TransitReadLinePair(c, line, &r) != 0)
        return TRANSIT_ERR_FAILED;
    *a = r.a;
    *b = r.b;
    return TRANSIT_OK;
}

int32_t TransitGetLinkInfo(uint32_t link, uint16_t* out4) {
    const TransitCityUse use;
    TransitContext* c = use.city;
    if (c == nullptr) return TRANSIT_ERR_NOT_OPEN;
    if (out4 == nullptr) return TRANSIT_ERR_BAD_BUFFER;
    LinkRecord r{};
    int32_t rc = TransitReadLink(c, link, &r);
    if (rc != 0) return rc;
    // The caller's own link number comes first, followed by three fields of the record, so the
    // array must hold four words.
    out4[0] = uint16_t(link);
    out4[1] = r.word;
    out4[2] = r.node0;
    out4[3] = r.node1;
    return TRANSIT_OK;
}

int32_t TransitGetAuxRecord(uint32_t index, AuxDetail* out) {
    const TransitCityUse use;
    TransitContext* c = use.city;
    if (c == nullptr) return TRANSIT_ERR_NOT_OPEN;
    AuxRecord r{};
    if (out == nullptr || TransitReadAux(c, index, &r) != 0) return TRANSIT_ERR_FAILED;
    out->index = uint16_t(index);
    out->word = r.word;
    // The copy length is the destination's, so the record's field must be at least as long; the
    // same holds for the arrays in TransitGetPlaceRecord.
    std::memcpy(out->text, r.text, sizeof out->text);
    std::memcpy(out->words, r.words, sizeof out->words);
    out->last = r.last;
    return TRANSIT_OK;
}

int32_t TransitGetPlaceRecord(const PlaceRef* ref, PlaceDetail* out) {
    const TransitCityUse use;
    TransitContext* c = use.city;
    if (c == nullptr) return TRANSIT_ERR_NOT_OPEN;
    PlaceRecord r{};
    if (ref == nullptr || out == nullptr || TransitReadPlace(c, ref->place, &r) != 0)
        return TRANSIT_ERR_FAILED;
    std::memcpy(out->name, r.name, sizeof out->name);
    std::memcpy(out->words, r.words, sizeof out->words);
    std::memcpy(out->text1, r.text1, sizeof out->text1);
    std::memcpy(out->text2, r.text2, sizeof out->text2);
    std::memcpy(out->text3, r.text3, sizeof out->text3);
    return TRANSIT_OK;
}

int32_t TransitSearchLines(const char16_t* query, LineNameEntry* out, int32_t capacity) {
    const TransitCityUse use;
    TransitContext* c = use.city;
    if (c == nullptr || out == nullptr || capacity <= 0) return 0;
    int32_t k = 0;
    for (int32_t i = 0; i < std::max<int32_t>(c->header.lineCount, 0) && k < capacity; ++i) {
        char16_t name[20] = {};
        // A line whose name cannot be read stays in the search with an empty name. The name is
        // read before the seek below, since reading it may move the position the kind is read
        // from.
        if (TransitGetLineName(uint32_t(i), name, sizeof name) != 0) name[0] = 0;
        if (TransitSeekRecord(c, c->header.lineTable, i, c->header.lineSize) != 0 ||
            TransitSeek(c, 48, 1) != 0)
            return 0;
        // The kind is read after a further seek of 48 from the record's start. If a seek fails,
        // the search returns 0 and drops the matches found so far.
        uint16_t kind = uint16_t(TransitReadI16(c));
        if (!TransitLineMatches(query, name)) continue;
        out[k].line = uint16_t(i);
        out[k].kind = kind;
        std::memcpy(out[k].name, name, sizeof name);
        ++k;
    }
    return k;
}

int32_t TransitSearchStations(const char16_t* query, StationNameEntry* out, int32_t capacity) {
    const TransitCityUse use;
    TransitContext* c = use.city;
    if (c == nullptr || out == nullptr || capacity <= 0) return 0;
    int32_t k = 0;
    // Names are matched first and kinds read afterwards, so the kind is fetched for matches only.
    for (int32_t i = 0; i < std::max<int32_t>(c->header.stationCount, 0) && k < capacity; ++i) {
        char16_t name[32] = {};
        if (TransitGetStationName(uint32_t(i), name, sizeof name) != 0) name[0] = 0;
        if (!TransitStationMatches(query, name)) continue;
        out[k].station = uint16_t(i);
        out[k].kind = 0;
        std::memcpy(out[k].name, name, sizeof name);
        ++k;
    }
    // Hidden stations are removed after the capacity has been applied: 10 matches with 2 hidden
    // among them give 8.
    int32_t kept = 0;
    for (int32_t i = 0; i < k; ++i) {
        if (TransitReadStationKind(c, out[i].station, &out[i].kind) != 0) return 0;
        if (!TransitHidden(c, out[i].kind)) out[kept++] = out[i];
    }
    return kept;
}

int32_t TransitSearchPlaces(const char16_t* query, PlaceRef* out, int32_t capacity) {
    const TransitCityUse use;
    TransitContext* c = use.city;
    if (c == nullptr || out == nullptr || capacity <= 0 || c->header.placeCount <= 0) return 0;
    int32_t k = 0;
    for (int32_t i = 0; i < c->header.placeCount && k < capacity; ++i) {
        if (TransitSeekRecord(c, c->header.placeTable, i, c->header.placeSize) != 0) return 0;
        // The two words are read in the order written, because each initialiser is finished before
        // the next one begins. The name follows them directly, so the reads must keep this order.
        uint16_t a = uint16_t(TransitReadI16(c)), b = uint16_t(TransitReadI16(c));
        uint8_t bytes[128] = {};
        TransitReadBytes(c, bytes, sizeof bytes);
        char16_t name[65] = {};
        // Builds 64 characters with the low byte first, whatever the host's byte order: bytes 2D
        // 4E give U+4E2D. The 65th element stays 0 and ends the name.
        for (int32_t j = 0; j < 64; ++j)
            name[j] = char16_t(bytes[2 * j] | bytes[2 * j + 1] << 8);
        if (TransitPlaceMatches(query, name)) out[k++] = {a, b};
    }
    return k;
}
