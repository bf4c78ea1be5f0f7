/*
 * Serialises cities of a public-transport network into an index file and one binary file per city.
 * WriteTransitFiles drives it: IndexFile builds the directory of cities, then CityFile builds each
 * city's bytes in memory before they go to disk. CityFile reserves a zeroed header, appends the
 * tables one after another while noting where each starts, and patches counts, offsets and record
 * sizes into the header at the end. Variable-length data sits in pools, and the fixed-size records
 * hold byte offsets into them, so pool and offsets must be produced in the same element order.
 */
#include "tools/transitkit/transit_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace transitkit {
namespace {

constexpr int32_t kSlot = 44;

void Put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
// Set16 and Set32 overwrite bytes that already exist and never grow the buffer, so the caller has
// to have reserved the range first.
void Set16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
// A text in a field of `bytes`, cut to fit, NUL-padded.
void PutText(Bytes& b, const std::u16string& text, size_t bytes) {
    // Counts UTF-16 units: a 44-byte slot holds 22. A text that fills its field leaves no room for
    // a NUL, so a reader has to stop at the field's end as well.
    size_t chars = std::min(text.size(), bytes / 2);
    for (size_t i = 0; i < chars; ++i)
        Put16(b, uint16_t(text[i]));
    b.resize(b.size() + bytes - 2 * chars, 0);
}

// Slots of 44 bytes, then (pool version) {u32 total; count × {offset, length}; names}.
void PutNames(Bytes& b, const std::vector<std::u16string>& names, int32_t version) {
    for (const auto& n : names)
        PutText(b, n, kSlot);
    if (version < kPoolVersion) return;
    // Total, offsets and lengths are in bytes, and offsets count from the first name. Names of 3
    // and 2 units give total 10 and the pairs {0, 6} and {6, 4}. Unlike the slots, the pool keeps
    // each name uncut.
    uint32_t total = 0;
    for (const auto& n : names)
        total += uint32_t(2 * n.size());
    Put32(b, total);
    uint32_t offset = 0;
    for (const auto& n : names) {
        Put32(b, offset);
        Put32(b, uint32_t(2 * n.size()));
        offset += uint32_t(2 * n.size());
    }
    for (const auto& n : names)
        for (char16_t ch : n)
            Put16(b, uint16_t(ch));
}

} // namespace

Bytes CityFile(const City& city, int32_t version, CityLayout* layoutOut) {
    // The file begins with dataOffset zero bytes, so the city header lands exactly where the index
    // entry says it does.
    Bytes b(city.dataOffset, 0);
    const size_t base = city.dataOffset;
    b.resize(base + 264, 0);
    CityLayout l{};
    // Offsets are taken from the city header, not the file start, so the stored tables stay the
    // same whatever dataOffset is.
    auto here = [&]() { return uint32_t(b.size() - base); };

    l.stationTable = here();
    for (const Station& s : city.stations) {
        size_t at = b.size();
        Put16(b, uint16_t(s.kind));
        Put16(b, uint16_t(s.stops.size()));
        // The record has room for eight stop indices; unused places hold 0xFFFF, because 0 is a
        // valid index.
        for (size_t i = 0; i < 8; ++i)
            Put16(b, i < s.stops.size() ? s.stops[i] : 0xFFFF);
        Put16(b, 0);
        Put16(b, 0);
        Put32(b, uint32_t(s.at.x));
        Put32(b, uint32_t(s.at.y));
        Put32(b, s.word);
        // The fields above take 36 bytes and the rest of the 48 is zero. Fields added beyond 48
        // would be cut off here, and the size in the header would have to change too.
        b.resize(at + 48, 0);
    }
    l.stationNames = here();
    std::vector<std::u16string> names;
    for (const Station& s : city.stations)
        names.push_back(s.name);
    PutNames(b, names, version);

    // Line-list runs, laid out before the stop table is written.
    std::vector<uint32_t> lineListOffsets;
    // Works out each stop's byte offset into a pool that is written further down. Stops with 2 and
    // 3 lines get offsets 0 and 4, and the pool is 10 bytes long. The pool loop must visit the
    // stops in this same order.
    uint32_t listBytes = 0;
    for (const Stop& s : city.stops) {
        lineListOffsets.push_back(listBytes);
        listBytes += uint32_t(2 * s.lines.size());
    }
    l.stopTable = here();
    for (size_t i = 0; i < city.stops.size(); ++i) {
        const Stop& s = city.stops[i];
        size_t at = b.size();
        Put16(b, s.station);
        Put16(b, uint16_t(s.lines.size()));
        Put32(b, uint32_t(s.at.x));
        Put32(b, uint32_t(s.at.y));
        Put32(b, lineListOffsets[i]);
        Put32(b, s.word);
        b.resize(at + 32, 0);
    }
    l.stopNames = here();
    names.clear();
    for (const Stop& s : city.stops)
        names.push_back(s.name);
    PutNames(b, names, version);
    // No header field or layout member points to this block; it lies directly behind the stop
    // names' pool and has no slots before it, since the line records carry the 40-byte names.
    if (version >= kPoolVersion) {
        // The line names' block: {offset, length} per line, then the names.
        uint32_t total = 0;
        for (const Line& line : city.lines)
            total += uint32_t(2 * line.name.size());
        Put32(b, total);
        uint32_t offset = 0;
        for (const Line& line : city.lines) {
            Put32(b, offset);
            Put32(b, uint32_t(2 * line.name.size()));
            offset += uint32_t(2 * line.name.size());
        }
        for (const Line& line : city.lines)
            for (char16_t ch : line.name)
                Put16(b, uint16_t(ch));
    }

    std::vector<uint32_t> shapeOffsets;
    // A point takes 8 bytes, so a first shape of 3 points puts the second link's shape at offset
    // 24.
    uint32_t shapeBytes = 0;
    for (const Link& link : city.links) {
        shapeOffsets.push_back(shapeBytes);
        shapeBytes += uint32_t(8 * link.shape.size());
    }
    l.linkTable = here();
    for (size_t i = 0; i < city.links.size(); ++i) {
        const Link& link = city.links[i];
        Put16(b, link.node0);
        Put16(b, link.node1);
        Put16(b, link.word);
        Put16(b, uint16_t(link.shape.size()));
        Put32(b, shapeOffsets[i]);
    }
    l.shapePool = here();
    for (const Link& link : city.links)
        for (const Point& p : link.shape) {
            Put32(b, uint32_t(p.x));
            Put32(b, uint32_t(p.y));
        }
    l.linkRefPool = here();
    std::vector<uint32_t> refOffsets;
    for (const Line& line : city.lines) {
        // Here the pool is being written already, so the offset is simply the distance from its
        // start; a line without links gets the offset where the next line's run begins.
        refOffsets.push_back(here() - l.linkRefPool);
        for (const LinkUse& u : line.links) {
            Put16(b, u.link);
            Put16(b, u.direction);
        }
    }
    l.lineListPool = here();
    for (const Stop& s : city.stops)
        for (uint16_t line : s.lines)
            Put16(b, line);
    l.auxTable = here();
    for (const Aux& a : city.aux) {
        Put16(b, 0);
        Put16(b, a.word);
        PutText(b, a.text, 32);
        for (uint32_t w : a.words)
            Put32(b, w);
        Put32(b, a.last);
    }
    l.placeTable = here();
    for (size_t i = 0; i < city.places.size(); ++i) {
        const Place& p = city.places[i];
        Put16(b, p.a);
        // The record stores its own position in the table, so reordering places changes these
        // numbers.
        Put16(b, uint16_t(i));
        PutText(b, p.name, 128);
        for (uint16_t w : p.words)
            Put16(b, w);
        PutText(b, p.text1, 32);
        PutText(b, p.text2, 128);
        PutText(b, p.text3, 32);
    }
    l.linePairTable = here();
    for (const Pair& p : city.pairs) {
        Put16(b, p.a);
        Put16(b, p.b);
    }
    l.stopItemPool = here();
    std::vector<uint32_t> itemOffsets;
    for (const Line& line : city.lines) {
        itemOffsets.push_back(here() - l.stopItemPool);
        for (const Item& it : line.items) {
            Put16(b, it.station);
            Put16(b, it.stop);
            Put32(b, it.valid);
            Put32(b, uint32_t(it.at.x));
            Put32(b, uint32_t(it.at.y));
        }
    }
    l.lineIndexTable = here();
    // Joins the two pools per line. The link count is stored but no item count, so a reader has to
    // derive the number of items from the links.
    for (size_t i = 0; i < city.lines.size(); ++i) {
        Put16(b, 0);
        Put16(b, uint16_t(city.lines[i].links.size()));
        Put32(b, refOffsets[i]);
        Put32(b, itemOffsets[i]);
    }
    l.lineTable = here();
    for (const Line& line : city.lines) {
        Put16(b, 0);
        Put16(b, 0);
        PutText(b, line.name, 40);
        Put16(b, line.word44);
        Put16(b, 0);
        Put16(b, uint16_t(line.kind));
        Put16(b, uint16_t(line.pair));
        Put32(b, line.word52);
        Put32(b, 0);
    }

    // The header can be filled only now, when the table positions are known. Its order is fixed
    // and differs from the order in the file: the line table comes first here but is written last.
    Set16(b, base + 152, uint16_t(city.lines.size()));
    Set16(b, base + 154, uint16_t(city.stations.size()));
    Set16(b, base + 156, uint16_t(city.stops.size()));
    Set16(b, base + 162, uint16_t(city.places.size()));
    const uint32_t tables[] = {l.lineTable,    l.lineIndexTable, l.linkRefPool, l.linkTable,
                               l.stationTable, l.stationNames,   l.stopTable,   l.stopNames};
    for (int i = 0; i < 8; ++i)
        Set32(b, base + 168 + 4 * i, tables[i]);
    const uint32_t pools[] = {l.shapePool, l.lineListPool, l.stopItemPool,
                              l.auxTable,  l.placeTable,   l.linePairTable};
    for (int i = 0; i < 6; ++i)
        Set32(b, base + 208 + 4 * i, pools[i]);
    // Record sizes in bytes, to be kept in step with the writers above: a line is 4 + 40 + 8 + 8 =
    // 60, a place 4 + 128 + 8 + 32 + 128 + 32 = 332.
    const uint16_t sizes[] = {48, 32, 60, 4, 12, 12, 52, 332, 4, 168};
    for (int i = 0; i < 10; ++i)
        Set16(b, base + 240 + 2 * i, sizes[i]);
    if (layoutOut != nullptr) *layoutOut = l;
    return b;
}

Bytes IndexFile(const std::vector<City>& cities, int32_t version) {
    Bytes b(160, 0);
    Set32(b, 0, uint32_t(version));
    Set32(b, 148, uint32_t(cities.size()));
    // Where the entries start: directly behind the 160-byte header.
    Set32(b, 152, 160);
    for (const City& c : cities) {
        Put32(b, c.code);
        Put32(b, c.dataOffset);
        Put32(b, 0);
        PutText(b, c.name, 40);
        size_t at = b.size();
        b.resize(at + 32, 0);
        // A file name of 32 bytes or more fills the field without a terminating NUL.
        std::memcpy(&b[at], c.fileName.data(), std::min<size_t>(c.fileName.size(), 32));
    }
    return b;
}

bool WriteTransitFiles(const std::string& folder, const std::vector<City>& cities,
                       int32_t version) {
    auto write = [&](const std::string& name, const Bytes& bytes) {
        FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
        if (f == nullptr) return false;
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose comes first in the condition so that the file is closed even after a short write;
        // buffered data that fails to reach the disk shows up in its result.
        return std::fclose(f) == 0 && ok;
    };
    // Stops at the first failure and leaves the files written so far in place. Opening with "wb"
    // truncates, so each city needs a file name of its own.
    if (!write("ptdata.pxd", IndexFile(cities, version))) return false;
    for (const City& c : cities)
        if (!write(c.fileName, CityFile(c, version))) return false;
    return true;
}

} // namespace transitkit
