/*
 * Turns the raw bytes of a transit city file into records, names and header structs. A reader
 * works out a position from the city's data offset, a table offset and a record index, seeks
 * there, then takes the fields one after another through the shared window. A short read is not
 * reported field by field: it sets readCut in the context, the next seek clears it, and the reader
 * checks it after its last field. The flag therefore has to be checked before seeking again, and
 * an output structure is meaningful only when its call returned TRANSIT_OK.
 */
#include "search/transit/transit_file.h"

#include "platform/fileio.h"
#include "search/transit/transit_context.h"

#include <algorithm>
#include <cstring>

namespace {

// Offsets are worked out in 64 bits and compared with this limit before they are narrowed to the
// int32_t used for seeks and for the window's start.
constexpr int64_t kMaxPosition = INT32_MAX;

// Gives a signed value: bytes FE FF make 0xFFFE, hence -2. Callers that want an unsigned index
// cast back to uint16_t, so FF FF becomes 0xFFFF again.
int16_t Le16(const uint8_t* p) {
    return int16_t(uint16_t(p[0] | p[1] << 8));
}
// The bytes are widened to uint32_t before the shift, because a byte of 0x80 or more shifted by 24
// as an int would run into the sign bit.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Reads 2 * chars bytes and writes exactly chars units. No terminator is added, so a field filled
// to its last unit comes out unterminated.
void Text16(const uint8_t* p, char16_t* out, int32_t chars) {
    for (int32_t i = 0; i < chars; ++i)
        out[i] = char16_t(uint16_t(Le16(p + 2 * i)));
}

// Fills the window from a file offset: from the file held in memory, the bytes a read of the
// card would have given, or from the card.
int32_t LoadWindow(TransitContext* c, int64_t offset) {
    ReadWindow& w = c->window;
    // The window is emptied first, so a failed load leaves start at -1: a read then sets readCut
    // instead of returning old bytes, and the next absolute seek loads afresh.
    w.valid = 0;
    w.start = -1;
    w.cursor = 0;
    if (offset < 0 || offset > kMaxPosition) return TRANSIT_ERR_FAILED;
    if (c->held != nullptr) {
        // With 1000 bytes held, offset 900 and a window size of 4096, valid becomes 100. Offset
        // 1200 gives valid 0 with bytes pinned to the end of the held data; the load still
        // succeeds and the following read reports the cut. Nothing is copied: bytes points into
        // held, so the window must be reloaded once held is released.
        w.valid = int32_t(std::clamp<int64_t>(c->heldSize - offset, 0, w.size));
        w.bytes = c->held + std::min<int64_t>(offset, c->heldSize);
        w.start = int32_t(offset);
        return TRANSIT_OK;
    }
    if (w.buffer == nullptr || FileSeek(c->cityFile, int32_t(offset), 0) != 0)
        return TRANSIT_ERR_FAILED;
    // Fewer bytes than asked for is normal near the file's end and not an error here; valid
    // records how many arrived.
    w.valid = int32_t(ThrottledRead(w.buffer, 1, uint32_t(w.size), c->cityFile));
    w.bytes = w.buffer;
    w.start = int32_t(offset);
    return TRANSIT_OK;
}

// A window to read through: its own buffer or the held file.
bool Windowed(const TransitContext* c) {
    // When this is false, TransitSeek and TransitReadBytes work on the card's file directly, and
    // the file's own position takes the place of the window's cursor.
    return c->window.size > 0 && (c->window.buffer != nullptr || c->held != nullptr);
}

// Table and pool offsets count from the city's dataOffset, not from the start of the file. The sum
// is made in 64 bits so that large offsets cannot wrap round into a plausible position before
// SeekAbsolute checks it.
int64_t CityPosition(const TransitContext* c, uint32_t table, int64_t offset) {
    return int64_t(c->city.dataOffset) + table + offset;
}

// A record's position: never at or past the end of a file of known size.
int32_t SeekAbsolute(TransitContext* c, int64_t position) {
    // This covers the record's first byte. A record that starts inside the file and runs past its
    // end passes here and is caught by readCut.
    if (position < 0 || position > kMaxPosition || (c->cityBytes > 0 && position >= c->cityBytes))
        return TRANSIT_ERR_FAILED;
    return TransitSeek(c, int32_t(position), 0);
}

// A record read whole: none of its reads since the last seek ran into the file's end.
int32_t RecordRead(const TransitContext* c) {
    return c->readCut != 0 ? TRANSIT_ERR_FAILED : TRANSIT_OK;
}

// Counts from the file go through this before they size a loop over a fixed array: -1 becomes 0,
// and anything above hi becomes hi.
int32_t Clamp(int32_t v, int32_t hi) {
    return v < 0 ? 0 : std::min(v, hi);
}

} // namespace

// Moves the read position, with origin 0, 1 or 2 for the file's start, the cursor or the file's
// end. Clearing readCut comes first, so a reader's final check covers the reads made since its
// last seek.
int32_t TransitSeek(TransitContext* c, int32_t offset, int origin) {
    c->readCut = 0;
    ReadWindow& w = c->window;
    if (!Windowed(c))
        return FileSeek(c->cityFile, offset, origin) == 0 ? TRANSIT_OK : TRANSIT_ERR_FAILED;
    if (c->held != nullptr && (w.start < 0 || origin == 2)) {
        // The card's file position is never moved: a seek from the end counts from the held
        // size, one from the cursor needs a loaded window.
        if (origin == 1) return TRANSIT_ERR_FAILED;
        return LoadWindow(c, (origin == 2 ? int64_t(c->heldSize) : 0) + offset);
    }
    // Without a loaded window, or counting from the end, the target is not known as an absolute
    // offset. The file is moved first and asked where it landed, since the window's start must be
    // absolute.
    if (w.start < 0 || origin == 2) {
        if (FileSeek(c->cityFile, offset, origin) != 0) return TRANSIT_ERR_FAILED;
        int32_t at = FileTell(c->cityFile);
        return at < 0 ? TRANSIT_ERR_FAILED : LoadWindow(c, at);
    }
    // A relative seek counts from the logical position, start plus cursor. The card's own file
    // position is of no use here, as loading the window has already moved it ahead.
    int64_t target = origin == 1 ? int64_t(w.start) + w.cursor + offset : int64_t(offset);
    // With start 1000 and valid 500, a target from 1000 up to 1500 less the margin just moves the
    // cursor. One nearer the window's end reloads at the target, so the fields that follow have
    // bytes ahead of them.
    if (target >= w.start && target < int64_t(w.start) + w.valid - TRANSIT_WINDOW_MARGIN) {
        w.cursor = int32_t(target - w.start);
        return TRANSIT_OK;
    }
    return LoadWindow(c, target);
}

// Returns count, or 0 when the read reached or passed the end of the available data. A 0 therefore
// does not prove failure; readCut does, and that is what the record readers check. With a window
// in use, count must not exceed the window's size, because one reload is the most a read gets.
int32_t TransitReadBytes(TransitContext* c, void* out, int32_t count) {
    ReadWindow& w = c->window;
    if (count <= 0) return 0;
    if (!Windowed(c)) {
        if (ThrottledRead(out, 1, uint32_t(count), c->cityFile) == uint32_t(count)) return count;
        c->readCut = 1;
        return 0;
    }
    if (w.start < 0 || w.valid <= 0) {
        c->readCut = 1;
        return 0;
    }
    // The reload starts at the cursor, so unread bytes are kept. It goes through LoadWindow and
    // not TransitSeek, which would clear a readCut set earlier in the same record.
    if (int64_t(w.cursor) + count >= w.valid) LoadWindow(c, int64_t(w.start) + w.cursor);
    if (int64_t(w.cursor) + count < w.valid) {
        std::memcpy(out, w.bytes + w.cursor, size_t(count));
        w.cursor += count;
        return count;
    }
    // The test above failed, so left is at most count and the copy stays inside out. If 2 bytes
    // are wanted and 2 remain, both are copied and readCut stays as it was; if 1 remains, it is
    // copied and readCut is set.
    const int32_t left = std::max(w.valid - w.cursor, 0);
    if (left > 0) std::memcpy(out, w.bytes + w.cursor, size_t(left));
    w.cursor = std::max(w.valid, 0);
    // A read that ends on the file's last byte reports 0 as the window's rule has it, yet it
    // got every byte; one the end cuts short did not.
    if (left < count) c->readCut = 1;
    return 0;
}

// The buffer starts as zeros, so bytes that could not be read count as 0. That looks like a valid
// value, which is why callers need RecordRead before relying on it.
int32_t TransitReadI16(TransitContext* c) {
    uint8_t b[2] = {};
    TransitReadBytes(c, b, 2);
    return Le16(b);
}

uint32_t TransitReadU32(TransitContext* c) {
    uint8_t b[4] = {};
    TransitReadBytes(c, b, 4);
    return Le32(b);
}

// The size is used as the stride alone; the readers take fields at fixed offsets from the record's
// start. The index is bounded by the file's end, not by the header's counts.
int32_t TransitSeekRecord(TransitContext* c, uint32_t table, int64_t index, int32_t size) {
    return SeekAbsolute(c, CityPosition(c, table, index * size));
}

// Index 0xFFFF stands for no station and is refused. The stored stop count is clamped to the size
// of the stops array, so callers can loop up to stopCount.
int32_t TransitReadStation(TransitContext* c, uint32_t station, StationRecord* out) {
    if (!TransitCityOpen(c)) return TRANSIT_ERR_NOT_OPEN;
    if (station == 0xFFFF || out == nullptr) return TRANSIT_ERR_FAILED;
    if (TransitSeekRecord(c, c->header.stationTable, station, c->header.stationSize) != 0)
        return TRANSIT_ERR_FAILED;
    out->kind = int16_t(TransitReadI16(c));
    out->stopCount = int16_t(Clamp(TransitReadI16(c), TRANSIT_STATION_STOPS));
    // The whole array is read whatever stopCount says, because x and y come after it and are
    // reached by reading on.
    for (uint16_t& s : out->stops)
        s = uint16_t(TransitReadI16(c));
    TransitReadI16(c); // the two reserved words never lead to another record
    TransitReadI16(c);
    out->x = int32_t(TransitReadU32(c));
    out->y = int32_t(TransitReadU32(c));
    out->word = TransitReadU32(c);
    return RecordRead(c);
}

int32_t TransitReadStationPosition(TransitContext* c, uint32_t station, int32_t* x, int32_t* y) {
    if (!TransitCityOpen(c)) return TRANSIT_ERR_NOT_OPEN;
    if (station == 0xFFFF) return TRANSIT_ERR_FAILED;
    // The 24 bytes skipped are the kind, the stop count, the stop array and the two reserved
    // words, so this offset must stay in step with TransitReadStation.
    if (TransitSeekRecord(c, c->header.stationTable, station, c->header.stationSize) != 0 ||
        TransitSeek(c, 24, 1) != 0)
        return TRANSIT_ERR_FAILED;
    *x = int32_t(TransitReadU32(c));
    *y = int32_t(TransitReadU32(c));
    return RecordRead(c);
}

// The kind is the record's first field, so a single two-byte read is enough to test it without
// decoding the station.
int32_t TransitReadStationKind(TransitContext* c, uint32_t station, int16_t* kind) {
    if (!TransitCityOpen(c)) return TRANSIT_ERR_NOT_OPEN;
    if (station == 0xFFFF) return TRANSIT_ERR_FAILED;
    if (TransitSeekRecord(c, c->header.stationTable, station, c->header.stationSize) != 0)
        return TRANSIT_ERR_FAILED;
    *kind = int16_t(TransitReadI16(c));
    return RecordRead(c);
}

int32_t TransitReadStop(TransitContext* c, uint32_t stop, StopRecord* out) {
    if (!TransitCityOpen(c)) return TRANSIT_ERR_NOT_OPEN;
    if (stop == 0xFFFF) return TRANSIT_ERR_NOT_OPEN;
    if (TransitSeekRecord(c, c->header.stopTable, stop, c->header.stopSize) != 0)
        return TRANSIT_ERR_FAILED;
    out->station = uint16_t(TransitReadI16(c));
    // Stored as it is in the file, negative or oversized values included; TransitReadStopLineList
    // clamps it before using it as a length.
    out->lineCount = int16_t(TransitReadI16(c));
    out->x = int32_t(TransitReadU32(c));
    out->y = int32_t(TransitReadU32(c));
    out->lineListOffset = TransitReadU32(c);
    out->word = TransitReadU32(c);
    return RecordRead(c);
}

int32_t TransitReadLink(TransitContext* c, uint32_t link, LinkRecord* out) {
    if (!TransitCityOpen(c)) return TRANSIT_ERR_NOT_OPEN;
    if (link == 0xFFFF) return TRANSIT_ERR_FAILED;
    if (TransitSeekRecord(c, c->header.linkTable, link, c->header.linkSize) != 0)
        return TRANSIT_ERR_FAILED;
    out->node0 = uint16_t(TransitReadI16(c));
    out->node1 = uint16_t(TransitReadI16(c));
    out->word = uint16_t(TransitReadI16(c));
    out->pointCount = uint16_t(TransitReadI16(c));
    // A byte offset from the start of shapePool, followed by TransitReadShapePoints together with
    // pointCount.
    out->shapeOffset = TransitReadU32(c);
    return RecordRead(c);
}

int32_t TransitReadLinkEnds(TransitContext* c, uint32_t link, uint16_t* node0, uint16_t* node1) {
    // Reading into a local record leaves both outputs untouched when the link cannot be read.
    LinkRecord r{};
    int32_t rc = TransitReadLink(c, link, &r);
    if (rc != 0) return rc;
    *node0 = r.node0;
    *node1 = r.node1;
    return TRANSIT_OK;
}

// The fields lie back to back: two words, the name at byte 4, word44 and word46, the kind at 48
// and pairIndex at 50. TransitReadLineNameField and TransitReadLinePair jump to bytes 4 and 50, so
// a change of layout has to be made in all three.
int32_t TransitReadLine(TransitContext* c, uint32_t line, LineRecord* out) {
    if (!TransitCityOpen(c)) return TRANSIT_ERR_NOT_OPEN;
    if (line == 0xFFFF) return TRANSIT_ERR_FAILED;
    if (TransitSeekRecord(c, c->header.lineTable, line, c->header.lineSize) != 0)
        return TRANSIT_ERR_FAILED;
    out->word0 = uint16_t(TransitReadI16(c));
    out->word2 = uint16_t(TransitReadI16(c));
    uint8_t name[TRANSIT_LINE_NAME_BYTES] = {};
    TransitReadBytes(c, name, sizeof name);
    Text16(name, out->name, 20);
    out->word44 = uint16_t(TransitReadI16(c));
    out->word46 = uint16_t(TransitReadI16(c));
    out->kind = int16_t(TransitReadI16(c));
    out->pairIndex = int16_t(TransitReadI16(c));
    out->word52 = TransitReadU32(c);
    out->word56 = TransitReadU32(c);
    return RecordRead(c);
}

// out20 must have room for 20 units. The field is copied as stored, without a terminator being
// forced.
int32_t TransitReadLineNameField(TransitContext* c, uint32_t line, char16_t* out20) {
    if (!TransitCityOpen(c)) return TRANSIT_ERR_NOT_OPEN;
    if (line == 0xFFFF) return TRANSIT_ERR_FAILED;
    if (TransitSeekRecord(c, c->header.lineTable, line, c->header.lineSize) != 0 ||
        TransitSeek(c, 4, 1) != 0)
        return TRANSIT_ERR_FAILED;
    uint8_t name[TRANSIT_LINE_NAME_BYTES] = {};
    TransitReadBytes(c, name, sizeof name);
    Text16(name, out20, 20);
    return RecordRead(c);
}

// Follows two records: the line's pairIndex at byte 50, then the entry with that number in the
// line pair table. A negative pairIndex leads to no entry and fails the call.
int32_t TransitReadLinePair(TransitContext* c, uint32_t line, LinePairRecord* out) {
    if (!TransitCityOpen(c)) return TRANSIT_ERR_NOT_OPEN;
    if (line == 0xFFFF) return TRANSIT_ERR_FAILED;
    if (TransitSeekRecord(c, c->header.lineTable, line, c->header.lineSize) != 0 ||
        TransitSeek(c, 50, 1) != 0)
        return TRANSIT_ERR_FAILED;
    int32_t pair = TransitReadI16(c);
    // The check has to come before the second seek, which clears readCut. Otherwise a cut read,
    // whose value is 0, would pass for pair number 0.
    if (pair < 0 || RecordRead(c) != 0) return TRANSIT_ERR_FAILED;
    if (TransitSeekRecord(c, c->header.linePairTable, pair, c->header.linePairSize) != 0)
        return TRANSIT_ERR_FAILED;
    out->a = uint16_t(TransitReadI16(c));
    out->b = uint16_t(TransitReadI16(c));
    return RecordRead(c);
}

int32_t TransitReadLineIndex(TransitContext* c, uint32_t line, LineIndexRecord* out) {
    if (!TransitCityOpen(c)) return TRANSIT_ERR_NOT_OPEN;
    if (line == 0xFFFF) return TRANSIT_ERR_FAILED;
    if (TransitSeekRecord(c, c->header.lineIndexTable, line, c->header.lineIndexSize) != 0)
        return TRANSIT_ERR_FAILED;
    out->unread = uint16_t(TransitReadI16(c));
    // Clamped so that the arrays callers size by TRANSIT_MAX_LINKS can hold the line's links.
    out->linkCount = int16_t(Clamp(TransitReadI16(c), TRANSIT_MAX_LINKS));
    out->linkRefOffset = TransitReadU32(c);
    out->stopItemOffset = TransitReadU32(c);
    return RecordRead(c);
}

// Goes through the line's index record to its run in the stop item pool. out needs room for
// TRANSIT_MAX_LINKS + 1 items. A line without links succeeds with a count of 0.
int32_t TransitReadStopItems(TransitContext* c, uint32_t line, StopListItem* out, int32_t* count) {
    if (out == nullptr || count == nullptr) return TRANSIT_ERR_BAD_BUFFER;
    *count = 0;
    LineIndexRecord index{};
    int32_t rc = TransitReadLineIndex(c, line, &index);
    if (rc != 0) return rc;
    if (index.linkCount < 1) return TRANSIT_OK;
    if (SeekAbsolute(c, CityPosition(c, c->header.stopItemPool, index.stopItemOffset)) != 0)
        return TRANSIT_ERR_FAILED;
    // A line of n links joins n + 1 stops: 3 links are read as 4 items.
    int32_t n = index.linkCount + 1;
    for (int32_t i = 0; i < n; ++i) {
        StopListItem& item = out[i];
        item.station = uint16_t(TransitReadI16(c));
        item.stop = uint16_t(TransitReadI16(c));
        item.valid = TransitReadU32(c);
        item.x = int32_t(TransitReadU32(c));
        item.y = int32_t(TransitReadU32(c));
    }
    // One check covers the whole run, as no seek happens inside the loop. The count is set after
    // it, so a failed read leaves 0 even though out may be partly filled.
    if (RecordRead(c) != 0) return TRANSIT_ERR_FAILED;
    *count = n;
    return TRANSIT_OK;
}

// out needs room for TRANSIT_MAX_LINKS entries. itemOffset may be null; otherwise it receives the
// line's offset into the stop item pool, even when the line has no links.
int32_t TransitReadLinkRefs(TransitContext* c, uint32_t line, TransitLinkRef* out, int32_t* count,
                            uint32_t* itemOffset) {
    if (out == nullptr || count == nullptr) return TRANSIT_ERR_BAD_BUFFER;
    *count = 0;
    LineIndexRecord index{};
    int32_t rc = TransitReadLineIndex(c, line, &index);
    if (rc != 0) return rc;
    if (itemOffset != nullptr) *itemOffset = index.stopItemOffset;
    if (index.linkCount < 1) return TRANSIT_OK;
    if (SeekAbsolute(c, CityPosition(c, c->header.linkRefPool, index.linkRefOffset)) != 0)
        return TRANSIT_ERR_FAILED;
    for (int32_t i = 0; i < index.linkCount; ++i) {
        out[i].link = uint16_t(TransitReadI16(c));
        out[i].direction = uint16_t(TransitReadI16(c));
    }
    if (RecordRead(c) != 0) return TRANSIT_ERR_FAILED;
    *count = index.linkCount;
    return TRANSIT_OK;
}

int32_t TransitReadStopLineList(TransitContext* c, const StopRecord* stop, uint16_t* out,
                                int32_t max, int32_t* count) {
    if (out == nullptr || count == nullptr || max <= 0) return TRANSIT_ERR_BAD_BUFFER;
    *count = 0;
    if (!TransitCityOpen(c)) return TRANSIT_ERR_NOT_OPEN;
    // The smallest of the stored count, the caller's room and TRANSIT_STOP_LINES wins, and a
    // longer list is shortened without an error. A negative count becomes 0 and gives an empty
    // list.
    int32_t n = Clamp(stop->lineCount, std::min(max, TRANSIT_STOP_LINES));
    if (n == 0) return TRANSIT_OK;
    if (SeekAbsolute(c, CityPosition(c, c->header.lineListPool, stop->lineListOffset)) != 0)
        return TRANSIT_ERR_FAILED;
    for (int32_t i = 0; i < n; ++i)
        out[i] = uint16_t(TransitReadI16(c));
    if (RecordRead(c) != 0) return TRANSIT_ERR_FAILED;
    *count = n;
    return TRANSIT_OK;
}

// capacity counts points, while xy takes two values for each, so it needs 2 * capacity elements.
// With capacity 3 and a link of 5 points, 6 values are read and count is 3.
int32_t TransitReadShapePoints(TransitContext* c, const LinkRecord* link, int32_t* xy,
                               int32_t capacity, int32_t* count) {
    if (xy == nullptr || count == nullptr) return TRANSIT_ERR_BAD_BUFFER;
    *count = 0;
    if (!TransitCityOpen(c)) return TRANSIT_ERR_NOT_OPEN;
    int32_t n = std::min<int32_t>(capacity, link->pointCount);
    if (n <= 0) return TRANSIT_OK;
    if (SeekAbsolute(c, CityPosition(c, c->header.shapePool, link->shapeOffset)) != 0)
        return TRANSIT_ERR_FAILED;
    for (int32_t i = 0; i < 2 * n; ++i)
        xy[i] = int32_t(TransitReadU32(c));
    if (RecordRead(c) != 0) return TRANSIT_ERR_FAILED;
    *count = n;
    return TRANSIT_OK;
}

int32_t TransitReadAux(TransitContext* c, uint32_t index, AuxRecord* out) {
    if (!TransitCityOpen(c)) return TRANSIT_ERR_NOT_OPEN;
    if (index == 0xFFFF) return TRANSIT_ERR_FAILED;
    if (TransitSeekRecord(c, c->header.auxTable, index, c->header.auxSize) != 0)
        return TRANSIT_ERR_FAILED;
    out->unread = uint16_t(TransitReadI16(c));
    out->word = uint16_t(TransitReadI16(c));
    uint8_t text[32] = {};
    TransitReadBytes(c, text, sizeof text);
    Text16(text, out->text, 16);
    for (uint32_t& w : out->words)
        w = TransitReadU32(c);
    out->last = TransitReadU32(c);
    return RecordRead(c);
}

// Unlike the station, line and link readers, this one does not treat index 0xFFFF as a missing
// record; just the file's end limits it.
int32_t TransitReadPlace(TransitContext* c, uint32_t index, PlaceRecord* out) {
    if (!TransitCityOpen(c)) return TRANSIT_ERR_NOT_OPEN;
    if (TransitSeekRecord(c, c->header.placeTable, index, c->header.placeSize) != 0)
        return TRANSIT_ERR_FAILED;
    out->a = uint16_t(TransitReadI16(c));
    out->b = uint16_t(TransitReadI16(c));
    uint8_t text[128] = {};
    TransitReadBytes(c, text, 128);
    Text16(text, out->name, 64);
    for (uint16_t& w : out->words)
        w = uint16_t(TransitReadI16(c));
    // The buffer serves four fields of different lengths, so it is cleared before each reuse; a
    // field cut short then decodes to zeros and not to the previous text.
    std::memset(text, 0, sizeof text);
    TransitReadBytes(c, text, 32);
    Text16(text, out->text1, 16);
    std::memset(text, 0, sizeof text);
    TransitReadBytes(c, text, 128);
    Text16(text, out->text2, 64);
    std::memset(text, 0, sizeof text);
    TransitReadBytes(c, text, 32);
    Text16(text, out->text3, 16);
    return RecordRead(c);
}

// Finds where a name's bytes lie without reading them. Files below TRANSIT_NAME_POOL_VERSION keep
// names in fixed slots, or inside the line record; that version uses entries of offset and length
// that point into a pool. A later version leaves at at -1 and fails. The call moves the cursor
// when it reads the pool's tables.
int32_t TransitLocateName(TransitContext* c, int32_t kind, uint32_t index, int32_t* position,
                          int32_t* length) {
    if (!TransitCityOpen(c)) return TRANSIT_ERR_NOT_OPEN;
    // Without an index file the version counts as 0, which selects the fixed slots.
    int32_t version = c->indexFile != nullptr ? c->fileHeader.version : 0;
    const CityDataHeader& h = c->header;
    int64_t stations = std::max<int16_t>(h.stationCount, 0);
    int64_t stops = std::max<int16_t>(h.stopCount, 0);
    int64_t lines = std::max<int16_t>(h.lineCount, 0);
    int64_t at = -1;
    int64_t bytes = 0;
    if (version < TRANSIT_NAME_POOL_VERSION) {
        if (kind == TRANSIT_NAME_STATION) {
            at = CityPosition(c, h.stationNames, int64_t(index) * TRANSIT_NAME_SLOT_BYTES);
            bytes = TRANSIT_NAME_SLOT_BYTES;
        } else if (kind == TRANSIT_NAME_STOP) {
            at = CityPosition(c, h.stopNames, int64_t(index) * TRANSIT_NAME_SLOT_BYTES);
            bytes = TRANSIT_NAME_SLOT_BYTES;
        } else {
            at = CityPosition(c, h.lineTable, int64_t(index) * h.lineSize + 4);
            bytes = TRANSIT_LINE_NAME_BYTES;
        }
    } else if (version == TRANSIT_NAME_POOL_VERSION) {
        int64_t block, entries, names;
        if (kind == TRANSIT_NAME_STATION || kind == TRANSIT_NAME_STOP) {
            int64_t count = kind == TRANSIT_NAME_STATION ? stations : stops;
            uint32_t table = kind == TRANSIT_NAME_STATION ? h.stationNames : h.stopNames;
            // The pool block follows the fixed slots: one 4-byte word, 8 bytes of entry per name,
            // then the text. With 10 stations, the entry for index 3 starts at block + 28 and the
            // text at block + 84.
            block = CityPosition(c, table, count * TRANSIT_NAME_SLOT_BYTES);
            entries = block + 4;
            names = block + 4 + 8 * count;
        } else {
            int64_t q = CityPosition(c, h.stopNames, stops * TRANSIT_NAME_SLOT_BYTES);
            if (SeekAbsolute(c, q) != 0) return TRANSIT_ERR_FAILED;
            // The line block comes after the stop block, whose leading word gives the length of
            // its text. With 3 stops and a word of 100, the stop block takes 4 + 24 + 100 = 128
            // bytes; 4 more step over the line block's own leading word, so its entries start at q
            // + 132.
            block = q + 8 + 8 * stops + TransitReadU32(c);
            // Checked before the next seek clears the flag, since a cut read would otherwise give
            // a length of 0 and a wrong block position.
            if (RecordRead(c) != 0) return TRANSIT_ERR_FAILED;
            entries = block;
            names = block + 8 * lines;
        }
        if (SeekAbsolute(c, entries + 8 * int64_t(index)) != 0) return TRANSIT_ERR_FAILED;
        uint32_t offset = TransitReadU32(c);
        bytes = TransitReadU32(c);
        if (RecordRead(c) != 0) return TRANSIT_ERR_FAILED;
        at = names + offset;
    }
    if (at < 0 || at > kMaxPosition || bytes <= 0) return TRANSIT_ERR_FAILED;
    *position = int32_t(at);
    *length = int32_t(std::min<int64_t>(bytes, TRANSIT_NAME_MAX_BYTES));
    return TRANSIT_OK;
}

// Fills the units of out that fit, ending in a zero, and cuts a longer name. Failures of any sort,
// a closed city included, come back as TRANSIT_ERR_FAILED, and out is then left untouched.
int32_t TransitReadName(TransitContext* c, int32_t kind, uint32_t index, char16_t* out,
                        int32_t outBytes) {
    if (out == nullptr || outBytes < 2 || index == 0xFFFF) return TRANSIT_ERR_FAILED;
    int32_t at = 0, length = 0;
    if (TransitLocateName(c, kind, index, &at, &length) != 0) return TRANSIT_ERR_FAILED;
    // This seek does not compare the position with cityBytes. A position past the end yields no
    // bytes, so the read below sets readCut and the name fails there.
    if (TransitSeek(c, at, 0) != 0) return TRANSIT_ERR_FAILED;
    uint8_t bytes[TRANSIT_NAME_MAX_BYTES] = {};
    TransitReadBytes(c, bytes, length);
    if (RecordRead(c) != 0) return TRANSIT_ERR_FAILED;
    char16_t name[TRANSIT_NAME_MAX_BYTES / 2];
    Text16(bytes, name, TRANSIT_NAME_MAX_BYTES / 2);
    name[TRANSIT_NAME_MAX_BYTES / 2 - 1] = 0;
    // An outBytes of 41 gives 20 units: 19 of text at most and the closing zero. The minimum of 2
    // checked at the top keeps chars - 1 from going negative.
    int32_t chars = std::min(outBytes, TRANSIT_NAME_MAX_BYTES) / 2;
    std::memcpy(out, name, size_t(chars) * 2);
    out[chars - 1] = 0;
    return TRANSIT_OK;
}

// Fields are picked by byte offset and not by copying the struct whole, so the host's byte order
// and padding do not matter. b must hold the complete header.
void DecodeTransitFileHeader(const uint8_t* b, TransitFileHeader* out) {
    std::memset(out, 0, sizeof *out);
    out->version = int32_t(Le32(b));
    std::memcpy(out->unread, b + 4, sizeof out->unread);
    out->cityCount = int32_t(Le32(b + 148));
    out->directoryOffset = Le32(b + 152);
    std::memcpy(out->unreadTail, b + 156, sizeof out->unreadTail);
}

// The name takes 20 units, bytes 12 to 51, and the file name starts at 52. Both are copied as
// stored, with no terminator added.
void DecodeCityDirEntry(const uint8_t* b, CityDirEntry* out) {
    out->code = Le32(b);
    out->dataOffset = Le32(b + 4);
    out->word = Le32(b + 8);
    Text16(b + 12, out->name, 20);
    std::memcpy(out->fileName, b + 52, sizeof out->fileName);
}

void DecodeCityDataHeader(const uint8_t* b, CityDataHeader* out) {
    std::memcpy(out->unread, b, sizeof out->unread);
    out->lineCount = Le16(b + 152);
    out->stationCount = Le16(b + 154);
    out->stopCount = Le16(b + 156);
    std::memcpy(out->unread158, b + 158, 4);
    out->placeCount = Le16(b + 162);
    std::memcpy(out->unread164, b + 164, 4);
    // The order of the pointers is the order of the words in the file: entry 4, stationTable, is
    // read from byte 168 + 16 = 184. Moving an entry makes a table start at another's offset.
    uint32_t* tables[] = {&out->lineTable, &out->lineIndexTable, &out->linkRefPool,
                          &out->linkTable, &out->stationTable,   &out->stationNames,
                          &out->stopTable, &out->stopNames};
    for (int i = 0; i < 8; ++i)
        *tables[i] = Le32(b + 168 + 4 * i);
    std::memcpy(out->unread200, b + 200, 8);
    // A second run of offsets, apart from the first because bytes 200 to 207 between them are kept
    // undecoded.
    uint32_t* pools[] = {&out->shapePool, &out->lineListPool, &out->stopItemPool,
                         &out->auxTable,  &out->placeTable,   &out->linePairTable};
    for (int i = 0; i < 6; ++i)
        *pools[i] = Le32(b + 208 + 4 * i);
    std::memcpy(out->unread232, b + 232, 8);
    // Record sizes as 16-bit words from byte 240, again in file order: entry 4, lineIndexSize, is
    // at 248. These become the strides given to TransitSeekRecord.
    int16_t* sizes[] = {&out->stationSize,   &out->stopSize, &out->lineSize, &out->size246,
                        &out->lineIndexSize, &out->linkSize, &out->auxSize,  &out->placeSize,
                        &out->linePairSize,  &out->size258,  &out->keptWord};
    for (int i = 0; i < 11; ++i)
        *sizes[i] = Le16(b + 240 + 2 * i);
    std::memcpy(out->unread262, b + 262, 2);
}

// Reads the city list from the index file, so it needs no open city and leaves the city file's
// window and readCut alone. The entry is decoded after a complete read, so out is unchanged on
// failure.
int32_t TransitReadCityEntry(TransitContext* c, int32_t index, CityDirEntry* out) {
    if (c == nullptr || c->indexFile == nullptr || index < 0 || index >= c->fileHeader.cityCount)
        return TRANSIT_ERR_FAILED;
    int64_t at = int64_t(c->fileHeader.directoryOffset) + int64_t(index) * TRANSIT_CITY_ENTRY_BYTES;
    if (at > kMaxPosition) return TRANSIT_ERR_FAILED;
    uint8_t bytes[TRANSIT_CITY_ENTRY_BYTES];
    if (ReadBytesAt(c->indexFile, uint32_t(at), bytes, sizeof bytes) != sizeof bytes)
        return TRANSIT_ERR_FAILED;
    DecodeCityDirEntry(bytes, out);
    return TRANSIT_OK;
}
