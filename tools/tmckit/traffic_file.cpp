/*
 * Builds, in memory, the synthetic traffic data of the card kit: the shape file, the text list
 * that leads to it, and the records and replies a server would send. Numbers go out little-endian
 * at fixed offsets into zero-filled buffers, so bytes not written stay zero. The file builder
 * measures first and fills second, while the reply builder wraps the bytes that the record builder
 * returns. Nothing here touches the disk or keeps state between calls.
 */
#include "tools/tmckit/traffic_file.h"

#include "mapdb/cell_grid.h"
#include "platform/le_bytes.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <climits>

namespace {

constexpr uint32_t kHeader = 232;

// The buffer must already reach at + 4, since nothing here grows it.
void Put32(Bytes& b, uint32_t at, uint32_t v) {
    PutLe32(b.data() + at, v);
}

} // namespace

KitTrafficSpec TrafficSpecOverCell(int32_t cell) {
    KitTrafficSpec spec;
    CellRect(cell, &spec.x0, &spec.y0, &spec.x1, &spec.y1);
    return spec;
}

Bytes BuildTrafficFile(const KitTrafficSpec& spec, KitTrafficLayout* layout) {
    std::vector<KitTrafficCell> cells = spec.cells;
    // Cells are compared as signed numbers, so a cell with its top bit set comes before cell 0.
    // The sort works on a copy and leaves the caller's spec as it was.
    std::sort(cells.begin(), cells.end(), [](const KitTrafficCell& a, const KitTrafficCell& b) {
        return int32_t(a.cell) < int32_t(b.cell);
    });
    for (KitTrafficCell& c : cells)
        std::stable_sort(c.shapes.begin(), c.shapes.end(),
                         [](const KitTrafficShape& a, const KitTrafficShape& b) {
                             // Shapes go by level-1 cell, then by code, both signed. The stable
                             // sort keeps shapes equal in both in the caller's order.
                             if (a.cell1 != b.cell1) return int32_t(a.cell1) < int32_t(b.cell1);
                             return int32_t(a.code) < int32_t(b.code);
                         });
    size_t shapeCount = 0, pointCount = 0;
    for (const KitTrafficCell& c : cells)
        for (const KitTrafficShape& s : c.shapes) {
            ++shapeCount;
            pointCount += s.points.size();
        }
    // Each table starts where the one before ends. With 2 groups, 3 locations, 1 cell and 1 shape
    // of 2 points the offsets are 232, 256, 304, 320 and 356, and the size is 372.
    KitTrafficLayout l{};
    l.groupOffset = kHeader;
    l.locationOffset = l.groupOffset + 12 * uint32_t(spec.groups.size());
    l.indexOffset = l.locationOffset + 16 * uint32_t(std::max(spec.locationCount, 0));
    l.shapeOffset = l.indexOffset + 16 * uint32_t(cells.size());
    l.pointOffset = l.shapeOffset + 36 * uint32_t(shapeCount);
    l.size = l.pointOffset + 8 * uint32_t(pointCount);
    Bytes b(l.size, 0);
    Put32(b, 0, 0x00993325);
    Put32(b, 108, uint32_t(spec.x0));
    Put32(b, 112, uint32_t(spec.y0));
    Put32(b, 116, uint32_t(spec.x1));
    Put32(b, 120, uint32_t(spec.y1));
    Put32(b, 144, uint32_t(spec.groups.size()));
    Put32(b, 148, l.groupOffset);
    Put32(b, 152, uint32_t(spec.locationCount));
    Put32(b, 156, l.locationOffset);
    Put32(b, 160, uint32_t(cells.size()));
    Put32(b, 164, l.indexOffset);
    Put32(b, 220, l.shapeOffset);
    Put32(b, 228, l.pointOffset);
    for (size_t g = 0; g < spec.groups.size(); ++g) {
        uint8_t* r = b.data() + l.groupOffset + 12 * g;
        PutLe16(r, uint16_t(spec.groups[g].locationCount));
        PutLe32(r + 4, spec.groups[g].firstLocation);
        r[10] = uint8_t(spec.groups[g].oneSide);
    }
    for (int32_t i = 0; i < spec.locationCount; ++i)
        Put32(b, l.locationOffset + 16 * uint32_t(i), uint32_t(i));
    // Both counters run on across all cells, because the index and the shapes name their first
    // entry by its number in the whole table, not by a byte offset. The filling must follow the
    // same sorted order as the index.
    uint32_t shape = 0, point = 0;
    for (size_t c = 0; c < cells.size(); ++c) {
        uint8_t* e = b.data() + l.indexOffset + 16 * c;
        uint32_t cellPoints = 0;
        for (const KitTrafficShape& s : cells[c].shapes)
            cellPoints += uint32_t(s.points.size());
        PutLe32(e, cells[c].cell);
        PutLe32(e + 4, point);
        PutLe32(e + 8, shape);
        PutLe16(e + 12, uint16_t(cellPoints));
        PutLe16(e + 14, uint16_t(cells[c].shapes.size()));
        for (const KitTrafficShape& s : cells[c].shapes) {
            uint8_t* r = b.data() + l.shapeOffset + 36 * shape++;
            // The box starts inverted so that the first point sets all four sides; a shape without
            // points keeps it inverted.
            int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
            for (const KitTrafficPoint& p : s.points) {
                x0 = std::min(x0, p.x);
                y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x);
                y1 = std::max(y1, p.y);
                uint8_t* q = b.data() + l.pointOffset + 8 * point++;
                PutLe32(q, uint32_t(p.x));
                PutLe32(q + 4, uint32_t(p.y));
            }
            PutLe32(r, s.code);
            PutLe32(r + 4, s.cell1);
            PutLe32(r + 8, uint32_t(x0));
            PutLe32(r + 12, uint32_t(y0));
            PutLe32(r + 16, uint32_t(x1));
            PutLe32(r + 20, uint32_t(y1));
            // The counter has already passed this shape's points, so taking their number off gives
            // the first one: 7 after a shape of 3 points gives 4.
            PutLe32(r + 24, point - uint32_t(s.points.size()));
            PutLe16(r + 28, uint16_t(s.points.size()));
            PutLe16(r + 30, uint16_t(s.group));
            r[34] = uint8_t(s.detailClass);
        }
    }
    if (layout != nullptr) *layout = l;
    return b;
}

std::string BuildTrafficFileList(const std::vector<std::pair<int32_t, std::string>>& providers,
                                 int32_t zoneId, const std::string& zoneFile) {
    std::string list = "kit traffic file list\r\n#" + std::to_string(providers.size()) + " 1";
    for (const auto& [id, folder] : providers)
        list += "#" + std::to_string(id) + " " + folder + "\\ ";
    return list + "#" + std::to_string(zoneId) + " " + zoneFile + " \r\n";
}

std::string BuildTrafficFileList(int32_t providerId, const std::string& providerFolder,
                                 int32_t zoneId, const std::string& zoneFile) {
    return BuildTrafficFileList({{providerId, providerFolder}}, zoneId, zoneFile);
}

Bytes BuildTrafficRecords(const std::vector<KitTrafficRecord>& records, const char* time) {
    Bytes b(28 * records.size(), 0);
    for (size_t i = 0; i < records.size(); ++i) {
        uint8_t* r = b.data() + 28 * i;
        PutLe32(r, records[i].code);
        PutLe32(r + 4, records[i].cell1);
        // At most 12 characters are copied, without a terminator, so the time ends right before
        // the value at byte 20. A shorter time leaves zeros behind it.
        std::memcpy(r + 8, time, std::min<size_t>(std::strlen(time), 12));
        r[20] = records[i].value;
    }
    return b;
}

Bytes BuildTrafficReply(const Bytes& records, const std::vector<std::string>& events, bool packed) {
    Bytes payload(records);
    payload.resize(payload.size() + 12, 0);
    for (const std::string& text : events) {
        Bytes event(156, 0);
        // The cap of 155 keeps the last byte of the event zero, so a long text is cut but still
        // terminated.
        std::memcpy(event.data(), text.data(), std::min<size_t>(text.size(), 155));
        payload.insert(payload.end(), event.begin(), event.end());
    }
    Bytes body = payload;
    if (packed) {
        // The bound is the most zlib can need; compress2 then sets room to the length really used,
        // to which the body is cut.
        uLongf room = compressBound(uLong(payload.size()));
        body.assign(room, 0);
        if (compress2(body.data(), &room, payload.data(), uLong(payload.size()), 9) != Z_OK)
            return {};
        body.resize(room);
    }
    Bytes reply(40, 0);
    PutLe16(reply.data() + 8, 28);
    PutLe16(reply.data() + 10, uint16_t(records.size() / 28));
    PutLe16(reply.data() + 14, uint16_t(events.size()));
    PutLe32(reply.data() + 24, packed ? uint32_t(body.size()) : 0);
    reply.insert(reply.end(), body.begin(), body.end());
    // The checksum comes last because it covers the finished head fields as well as the body.
    PutLe32(reply.data(), uint32_t(crc32(0, reply.data() + 4, uInt(reply.size() - 4))));
    return reply;
}

std::string TrafficReplyPath(const std::string& host, int32_t zone, int32_t provider) {
    return host + "/tmc/get_zone_traffic_snapshoot.wsv?cdid=" + std::to_string(zone) +
           "&cpid=" + std::to_string(provider);
}
