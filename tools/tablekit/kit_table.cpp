/*
 * Writes a keyed table as a .CDX file (header, index nodes, clusters of data pages) and a .CDT
 * file (variable-length values and free space), and reads such a pair back while checking its
 * structure. The writer sorts the rows, places their values, fills pages and clusters in key
 * order, then builds the node levels above them. The reader goes the other way: it follows the
 * cluster chain to collect records, then walks the nodes to confirm that they list the same
 * clusters in the same order. Both sides share KitLayout for the record's shape and CompareKey for
 * the order, so a change to either affects writing and reading together.
 */
#include "tools/tablekit/kit_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/le_bytes.h"

namespace {

constexpr int32_t kHeader = 4096;
constexpr int32_t kMaxDepth = 16;

// Bytes a field takes in the record. Types 1 and 9 use the declared size, the others ignore it; an
// unknown type gives 0, which KitLayout refuses.
int32_t TypeSize(int32_t type, int32_t declared) {
    switch (type) {
    case 0:
        return 4;
    case 1:
    case 9:
        return declared;
    case 2:
        return 1;
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
        return 8;
    case 7:
        return 20;
    default:
        return 0;
    }
}

// These fields hold an 8-byte reference in the record, offset then length, and their bytes lie in
// the .CDT file.
bool IsVar(int32_t type) {
    return type == 5 || type == 6;
}

// For v of zero or more: 5000 with unit 4096 gives 8192, and an exact multiple stays as it is.
int64_t RoundUp(int64_t v, int64_t unit) {
    return (v + unit - 1) / unit * unit;
}

// The format's key order: bytes, or unsigned little-endian words for keys of 2, 4, 8 and 12.
int CompareKey(const uint8_t* a, const uint8_t* b, int32_t length, int32_t mode) {
    // Words compare as numbers, the first word deciding before the next. The 2-byte keys FF 00
    // (255) and 00 01 (256) sort in that order here, but the other way round as bytes. Mode 1
    // forces byte order for every length.
    if (mode != 1 && (length == 2 || length == 4 || length == 8 || length == 12)) {
        int32_t unit = length == 2 ? 2 : 4;
        for (int32_t i = 0; i < length; i += unit) {
            uint32_t x = unit == 2 ? GetLe16(a + i) : GetLe32(a + i);
            uint32_t y = unit == 2 ? GetLe16(b + i) : GetLe32(b + i);
            if (x != y) return x < y ? -1 : 1;
        }
        return 0;
    }
    int c = std::memcmp(a, b, size_t(length));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// What a node entry needs to know of its child: where it starts in the .CDX and the greatest key
// below it.
struct Item {
    int32_t offset;
    std::vector<uint8_t> key;
};

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close is checked as well, since buffered bytes may reach the disk only then and fail
    // there.
    return std::fclose(f) == 0 && ok;
}

bool ReadBytes(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes->clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        bytes->insert(bytes->end(), buf, buf + n);
    std::fclose(f);
    return true;
}

// A data page ends in a 12-byte trailer: bytes used at s - 12, bytes free at s - 8, record count
// at s - 4. An empty page has all s - 12 bytes free.
void InitDataPage(uint8_t* page, int32_t s) {
    std::memset(page, 0, size_t(s));
    PutLe32(page + s - 8, uint32_t(s - 12));
}

} // namespace

// Places the fields one after another without padding and finds the key among them. At most 124
// fields fit, because their 32-byte descriptors start at 128 in the 4096-byte header: 128 + 124 *
// 32 = 4096. On false, info may be partly filled.
bool KitLayout(const KitTableShape& shape, KitTableInfo* info) {
    int32_t offset = 0;
    if (shape.fields.empty() || shape.fields.size() > 124) return false;
    if (shape.keyField < 0 || shape.keyField >= int32_t(shape.fields.size())) return false;
    for (size_t i = 0; i < shape.fields.size(); ++i) {
        int32_t size = TypeSize(shape.fields[i].type, shape.fields[i].size);
        if (size < 1) return false;
        if (int32_t(i) == shape.keyField) {
            info->keyOffset = offset;
            info->keyLength = size;
        }
        offset += size;
    }
    info->recordSize = offset;
    // Field sizes and offsets are stored in 16 bits and read back as signed, hence the limit.
    return offset <= 32767;
}

// Builds both files in memory and writes them only once everything has fitted, so a refused shape
// or row set leaves the disk untouched. The rows come by value because they are sorted and their
// references filled in here.
bool WriteKitTableShape(const std::string& path, const KitTableShape& shape,
                        std::vector<KitRow> rows, KitTableInfo* info) {
    if (!KitLayout(shape, info)) return false;
    const int32_t r = info->recordSize, k = info->keyLength, ko = info->keyOffset;
    const int32_t p = shape.pagesPerCluster, n = shape.nodeArea;
    if (p != 32 && p != 64 && p != 128 && p != 256) return false;
    int64_t s64 = shape.pageSize;
    // A page size of 0 asks for a derived one. Records of 20 bytes with p = 32 make 640, rounded
    // up to 2048; records of 100 with p = 64 make 6400, rounded up to 8192.
    if (s64 == 0) s64 = r * p < 2048 ? RoundUp(r * p, 2048) : RoundUp(int64_t(r) * p, 4096);
    const int32_t s = int32_t(s64);
    // A node is a 4-byte head and p entries, each a 4-byte offset and a key. A cluster's index
    // page uses the same layout.
    const int32_t nodeSize = 4 + p * (4 + k);
    // The index page needs 8 more bytes for its trailer, a data page 12. Slot 0 of a cluster is
    // the index, so listing at most p - 2 pages leaves at least one data page unlisted.
    if (s % 2048 != 0 || nodeSize + 8 > s || nodeSize > n || shape.recordsPerPage < 1 ||
        int64_t(shape.recordsPerPage) * r > s - 12 || shape.pagesInCluster < 1 ||
        shape.pagesInCluster > p - 2 || shape.entriesPerNode < 2 || shape.entriesPerNode > p - 2 ||
        shape.freePages < 1)
        return false;
    for (const KitRow& row : rows)
        if (int32_t(row.record.size()) != r) return false;
    std::sort(rows.begin(), rows.end(), [&](const KitRow& a, const KitRow& b) {
        return CompareKey(a.record.data() + ko, b.record.data() + ko, k, shape.compareMode) < 0;
    });
    // After the sort equal keys are neighbours, so comparing adjacent rows finds every duplicate.
    // The reader demands strictly rising keys.
    for (size_t i = 1; i < rows.size(); ++i)
        if (CompareKey(rows[i - 1].record.data() + ko, rows[i].record.data() + ko, k,
                       shape.compareMode) == 0)
            return false;

    // .CDT: the first free-space page, the values, the free extents, the other free pages.
    std::vector<uint8_t> cdt(size_t(s), 0);
    for (KitRow& row : rows) {
        int32_t offset = 0;
        for (size_t f = 0; f < shape.fields.size(); ++f) {
            int32_t size = TypeSize(shape.fields[f].type, shape.fields[f].size);
            uint8_t* ref = row.record.data() + offset;
            offset += size;
            if (!IsVar(shape.fields[f].type)) continue;
            // A row may carry fewer values than there are fields; the missing ones count as empty.
            const std::string value = f < row.values.size() ? row.values[f] : std::string();
            // Offset 0 can stand for an empty value because the first free-space page occupies the
            // start of the file. With s = 2048, a first value of 3 bytes gets offset 2048 and the
            // next one 2051.
            PutLe32(ref, value.empty() ? 0 : uint32_t(cdt.size()));
            PutLe32(ref + 4, uint32_t(value.size()));
            cdt.insert(cdt.end(), value.begin(), value.end());
        }
    }
    // A free-space page has a 16-byte head and 8 bytes per extent, so 2048 bytes hold 254.
    const int32_t capacity = (s - 16) / 8;
    // Rounded up, so the early pages fill first: 5 extents over 2 pages go 3 and 2.
    const int32_t perPage = (shape.freeExtents + shape.freePages - 1) / shape.freePages;
    if (perPage > capacity) return false;
    std::vector<int32_t> extents;
    for (int32_t e = 0; e < shape.freeExtents; ++e) {
        extents.push_back(int32_t(cdt.size()));
        cdt.resize(cdt.size() + size_t(shape.freeExtentSize), 0);
    }
    // The first free page is the one reserved at offset 0, where the reader starts its walk.
    std::vector<int32_t> freePages{0};
    for (int32_t i = 1; i < shape.freePages; ++i) {
        freePages.push_back(int32_t(cdt.size()));
        cdt.resize(cdt.size() + size_t(s), 0);
    }
    size_t next = 0;
    for (size_t i = 0; i < freePages.size(); ++i) {
        // This pointer is valid only because the buffer has stopped growing; all the space was
        // added above.
        uint8_t* page = cdt.data() + freePages[i];
        int32_t count = 0;
        for (; count < perPage && next < extents.size(); ++count, ++next) {
            PutLe32(page + 16 + 8 * count, uint32_t(extents[next]));
            PutLe32(page + 20 + 8 * count, uint32_t(shape.freeExtentSize));
        }
        PutLe32(page, uint32_t(count));
        PutLe32(page + 4, uint32_t(capacity));
        // The head also keeps the offset of the last extent listed on this page, or 0 when it
        // lists none.
        PutLe32(page + 8, count > 0 ? uint32_t(extents[next - 1]) : 0);
        // All ones ends the chain; the reader sees it as -1.
        PutLe32(page + 12, i + 1 < freePages.size() ? uint32_t(freePages[i + 1]) : 0xFFFFFFFFu);
    }
    // Offsets are read back as signed 32-bit numbers, so a larger file could not be addressed.
    if (cdt.size() > size_t(INT32_MAX)) return false;

    // Data pages, filled in order, and clusters of them.
    const int32_t first = kHeader + n;
    const int32_t pages =
        int32_t((rows.size() + size_t(shape.recordsPerPage) - 1) / size_t(shape.recordsPerPage));
    // Even an empty table gets one cluster. Ten rows at 4 per page and 2 pages per cluster make 3
    // pages and 2 clusters.
    const int32_t clusters = std::max(1, (pages + shape.pagesInCluster - 1) / shape.pagesInCluster);
    const int64_t cdxSize = first + int64_t(clusters) * p * s;
    if (cdxSize > INT32_MAX) return false;
    std::vector<uint8_t> cdx(size_t(cdxSize), 0);
    std::vector<Item> level;
    size_t row = 0;
    for (int32_t c = 0; c < clusters; ++c) {
        int32_t cluster = first + c * p * s;
        uint8_t* index = cdx.data() + cluster;
        // Every entry starts with a preset page offset and a key of 0xFF bytes; the entries of
        // listed pages get their real keys further down.
        for (int32_t e = 0; e < p; ++e) {
            PutLe32(index + 4 + e * (4 + k), uint32_t(cluster + (e + 1) * s));
            std::memset(index + 8 + e * (4 + k), 0xFF, size_t(k));
        }
        for (int32_t slot = 1; slot < p; ++slot)
            InitDataPage(cdx.data() + cluster + slot * s, s);
        int32_t listed = 0;
        for (; listed < shape.pagesInCluster && row < rows.size(); ++listed) {
            uint8_t* data = cdx.data() + cluster + (listed + 1) * s;
            int32_t count = 0;
            for (; count < shape.recordsPerPage && row < rows.size(); ++count, ++row)
                std::memcpy(data + count * r, rows[row].record.data(), size_t(r));
            // With s = 2048 and three records of 100 bytes the trailer reads 300 used, 1736 free,
            // count 3.
            PutLe32(data + s - 12, uint32_t(count * r));
            PutLe32(data + s - 8, uint32_t(s - 12 - count * r));
            PutLe16(data + s - 4, uint16_t(count));
            uint8_t* entry = index + 4 + listed * (4 + k);
            PutLe32(entry, uint32_t(cluster + (listed + 1) * s));
            // The inner loop has moved row past this page, so row - 1 is its last record and, the
            // rows being sorted, holds its greatest key.
            std::memcpy(entry + 4, rows[row - 1].record.data() + ko, size_t(k));
        }
        // The number of listed pages is stored twice, in the head and the trailer, and the reader
        // refuses a cluster where the two differ.
        PutLe16(index + 2, uint16_t(listed));
        PutLe32(index + s - 8, uint32_t(listed));
        PutLe32(index + s - 4, c + 1 < clusters ? uint32_t(cluster + p * s) : 0xFFFFFFFFu);
        // A cluster without pages has no greatest key and stays out of the tree. This happens only
        // for a table without rows, which then ends up with no nodes and a root of -1.
        if (listed > 0)
            level.push_back(
                {cluster, std::vector<uint8_t>(index + 8 + (listed - 1) * (4 + k),
                                               index + 8 + (listed - 1) * (4 + k) + k)});
    }

    // Node levels, bottom up, until one node lists everything: the root.
    int32_t nodes = 0, levels = 0;
    const int32_t nodeCapacity = n / nodeSize;
    // The levels == 0 test puts a node above even a single cluster. Five clusters at 2 entries per
    // node give 3 nodes, then 2, then the root: 6 nodes in 3 levels. With at least 2 entries per
    // node each round shrinks the level, so the loop ends.
    while (!level.empty() && (levels == 0 || level.size() > 1)) {
        std::vector<Item> above;
        for (size_t i = 0; i < level.size(); i += size_t(shape.entriesPerNode)) {
            if (nodes >= nodeCapacity) return false;
            // Nodes are packed in the order they are built, so the root is the last one.
            int32_t offset = kHeader + nodes * nodeSize;
            uint8_t* node = cdx.data() + offset;
            size_t end = std::min(level.size(), i + size_t(shape.entriesPerNode));
            for (size_t j = i; j < end; ++j) {
                uint8_t* entry = node + 4 + (j - i) * size_t(4 + k);
                PutLe32(entry, uint32_t(level[j].offset));
                std::memcpy(entry + 4, level[j].key.data(), size_t(k));
            }
            PutLe16(node + 2, uint16_t(end - i));
            // The children are in key order, so the last entry's key bounds the whole node.
            above.push_back({offset, level[end - 1].key});
            ++nodes;
        }
        level = std::move(above);
        ++levels;
        if (levels > kMaxDepth) return false;
    }
    int32_t root = level.empty() ? -1 : level[0].offset;
    // Only the root has its first byte set; the buffer's zeros serve for the other nodes.
    if (root != -1) cdx[size_t(root)] = 1;

    uint8_t* h = cdx.data();
    int32_t memory = shape.memoryWord;
    // A memory word of 0 is derived from the layout. With n = 8192, s = 2048 and k = 4 the sum is
    // 21252, rounded up to 24576.
    if (memory == 0) memory = int32_t(RoundUp(768 + kHeader + n + 4 * int64_t(s) + k, 4096));
    PutLe32(h + 0, 1);
    PutLe32(h + 4, KIT_TABLE_STAMP);
    PutLe32(h + 12, uint32_t(r));
    PutLe32(h + 16, uint32_t(r));
    PutLe32(h + 20, uint32_t(shape.fields.size()));
    PutLe32(h + 24, uint32_t(k));
    PutLe32(h + 28, uint32_t(ko));
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // At most 31 bytes of the name are copied, so the zeroed header leaves a terminating zero at
    // byte 63.
    std::memcpy(h + 32, name.data(), std::min<size_t>(name.size(), 31));
    PutLe32(h + 64, uint32_t(p * s));
    PutLe32(h + 68, uint32_t(s / 8));
    PutLe32(h + 72, uint32_t(memory));
    PutLe32(h + 76, 1);
    PutLe32(h + 80, uint32_t(p));
    PutLe32(h + 84, uint32_t(root));
    PutLe32(h + 88, rows.empty() ? 0xFFFFFFFFu : uint32_t(first));
    h[95] = shape.compareMode;
    PutLe32(h + 96, uint32_t(rows.size()));
    PutLe32(h + 100, uint32_t(s));
    PutLe32(h + 104, uint32_t(n));
    PutLe32(h + 108, uint32_t(clusters));
    PutLe32(h + 112, uint32_t(nodeCapacity));
    PutLe32(h + 116, uint32_t(nodes));
    PutLe32(h + 120, uint32_t(cdt.size()));
    int32_t offset = 0;
    for (size_t f = 0; f < shape.fields.size(); ++f) {
        uint8_t* d = h + 128 + 32 * f;
        int32_t size = TypeSize(shape.fields[f].type, shape.fields[f].size);
        d[0] = uint8_t(shape.fields[f].type);
        PutLe16(d + 2, uint16_t(size));
        PutLe16(d + 8, uint16_t(offset));
        // Nineteen bytes from + 12 leave the descriptor's last byte zero, which ends the name.
        std::memcpy(d + 12, shape.fields[f].name.data(),
                    std::min<size_t>(shape.fields[f].name.size(), 19));
        offset += size;
    }
    info->clusters = clusters;
    info->nodes = nodes;
    info->levels = levels;
    info->memory = memory;
    // The .CDT is written only if the .CDX succeeded; if the second write fails, the first file
    // stays behind.
    return WriteBytes(path + ".CDX", cdx) && WriteBytes(path + ".CDT", cdt);
}

namespace {

// State of one read. The page loop in ReadKitTableShape fills chain and tops, one entry each per
// cluster, and must finish before CheckNode compares the nodes with them. The file buffers are
// held by reference and must outlive it.
struct Reader {
    const std::vector<uint8_t>& cdx;
    const std::vector<uint8_t>& cdt;
    int32_t p = 0, s = 0, n = 0, k = 0, ko = 0, r = 0, mode = 0, first = 0, nodeSize = 0;
    std::vector<int32_t> chain;             // cluster offsets in key order
    std::vector<std::vector<uint8_t>> tops; // each cluster's greatest record key
    // Position in chain of the cluster the node walk must meet next. It is shared by the whole
    // recursion, so subtrees continue where the one before stopped.
    size_t nextLeaf = 0;

    bool In(const std::vector<uint8_t>& file, int64_t offset, int64_t size) const {
        return offset >= 0 && size >= 0 && offset + size <= int64_t(file.size());
    }

    // The node at offset and everything under it; top receives its greatest key.
    bool CheckNode(int32_t offset, int32_t depth, int32_t* levels) {
        // A node must start on a node boundary and end before the clusters. The depth limit stops
        // child links that lead back to a node above.
        if (depth > kMaxDepth || offset < kHeader || (offset - kHeader) % nodeSize != 0 ||
            offset + nodeSize > first)
            return false;
        const uint8_t* node = cdx.data() + offset;
        int32_t count = GetLeI16(node + 2);
        if (count < 1 || count > p) return false;
        for (int32_t e = 0; e < count; ++e) {
            const uint8_t* entry = node + 4 + e * (4 + k);
            // Entries lie 4 + k apart, so entry - k is the key of the entry before; the keys
            // within a node must rise strictly.
            if (e > 0 && CompareKey(entry - k, entry + 4, k, mode) >= 0) return false;
            int32_t child = GetLeI32(entry);
            // Nodes lie below first and clusters from first on, so the offset alone tells which
            // kind of child this is.
            if (child < first) {
                if (!CheckNode(child, depth + 1, levels)) return false;
                continue;
            }
            *levels = std::max(*levels, depth);
            // Visiting children in entry order must give the chain in its own order, with no
            // cluster skipped, repeated or added.
            if (nextLeaf >= chain.size() || chain[nextLeaf] != child) return false;
            // The entry bounds the cluster from above (removals may leave it above).
            if (!tops[nextLeaf].empty() &&
                CompareKey(tops[nextLeaf].data(), entry + 4, k, mode) > 0)
                return false;
            ++nextLeaf;
        }
        return true;
    }
};

} // namespace

// Reads both files and fails at the first broken rule. The rows in out are cleared and refilled
// along the way, so after a false they may be partial; fields and info are set only on success.
bool ReadKitTableShape(const std::string& path, KitTableContents* out) {
    std::vector<uint8_t> cdx, cdt;
    if (!ReadBytes(path + ".CDX", &cdx) || !ReadBytes(path + ".CDT", &cdt)) return false;
    if (cdx.size() < size_t(kHeader)) return false;
    const uint8_t* h = cdx.data();
    int32_t fields = GetLeI32(h + 20);
    if (GetLeI32(h) != 1 || fields < 1 || fields > 124) return false;
    KitTableShape shape;
    for (int32_t f = 0; f < fields; ++f) {
        const uint8_t* d = h + 128 + 32 * f;
        char name[20] = {};
        std::memcpy(name, d + 12, 19);
        shape.fields.push_back({int8_t(d[0]), GetLeI16(d + 2), name});
    }
    KitTableInfo info;
    int32_t ko = GetLeI32(h + 28), k = GetLeI32(h + 24);
    shape.keyField = -1;
    int32_t at = 0;
    for (int32_t f = 0; f < fields; ++f) {
        // The header names the key only by offset and length, so the key field is the first one
        // that starts there with that size.
        if (at == ko && TypeSize(shape.fields[size_t(f)].type, shape.fields[size_t(f)].size) == k &&
            shape.keyField < 0)
            shape.keyField = f;
        at += TypeSize(shape.fields[size_t(f)].type, shape.fields[size_t(f)].size);
        // By now at is past the field; taking its size off again gives its start, which the stored
        // offset must match.
        if (GetLeI16(h + 128 + 32 * f + 8) !=
            at - TypeSize(shape.fields[size_t(f)].type, shape.fields[size_t(f)].size))
            return false;
    }
    if (shape.keyField < 0 || !KitLayout(shape, &info)) return false;
    Reader rd{cdx, cdt, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}, 0};
    rd.p = GetLeI32(h + 80);
    rd.s = GetLeI32(h + 100);
    rd.n = GetLeI32(h + 104);
    rd.k = k;
    rd.ko = ko;
    rd.r = info.recordSize;
    rd.mode = h[95];
    rd.first = kHeader + rd.n;
    if (rd.p < 32 || rd.p > 256 || rd.s < 2048 || rd.s % 2048 != 0 || rd.n < 1 ||
        GetLeI32(h + 12) != rd.r || rd.r > rd.s - 12)
        return false;
    rd.nodeSize = 4 + rd.p * (4 + k);
    const int32_t clusters = GetLeI32(h + 108);
    if (clusters < 1 || !rd.In(cdx, rd.first, int64_t(clusters) * rd.p * rd.s)) return false;

    // The chain of clusters and the records of their listed pages.
    out->rows.clear();
    int32_t root = GetLeI32(h + 84);
    // Without a root the table counts as empty and the chain is not followed.
    int32_t cluster = root == -1 ? -1 : GetLeI32(h + 88);
    // Kept across pages and clusters, so the strict key order is checked over the whole table and
    // not just within a page.
    std::vector<uint8_t> previous;
    while (cluster != -1) {
        // The chain may hold no more clusters than the header states, which also ends one that
        // loops.
        if (rd.chain.size() >= size_t(clusters) || cluster < rd.first ||
            (cluster - rd.first) % (rd.p * rd.s) != 0 || !rd.In(cdx, cluster, rd.s))
            return false;
        rd.chain.push_back(cluster);
        rd.tops.emplace_back();
        const uint8_t* index = cdx.data() + cluster;
        int32_t listed = GetLeI16(index + 2);
        if (listed < 0 || listed > rd.p - 1 || GetLeI32(index + rd.s - 8) != listed) return false;
        for (int32_t e = 0; e < listed; ++e) {
            const uint8_t* entry = index + 4 + e * (4 + k);
            int32_t page = GetLeI32(entry);
            // A listed page must be a whole number of pages after the cluster's start and inside
            // the cluster; the start itself is the index page.
            if (page <= cluster || page >= cluster + rd.p * rd.s || (page - cluster) % rd.s != 0)
                return false;
            const uint8_t* data = cdx.data() + page;
            int32_t count = GetLeI16(data + rd.s - 4);
            if (count < 0 || count * rd.r > rd.s - 12) return false;
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* rec = data + i * rd.r;
                if (!previous.empty() && CompareKey(previous.data(), rec + ko, k, rd.mode) >= 0)
                    return false;
                // The page's entry is an upper bound: a record's key may equal it or lie below,
                // but not above.
                if (CompareKey(rec + ko, entry + 4, k, rd.mode) > 0) return false;
                previous.assign(rec + ko, rec + ko + k);
                // Overwritten by each record, so it ends as the cluster's greatest key; a cluster
                // without records keeps it empty.
                rd.tops.back() = previous;
                KitRow row{std::vector<uint8_t>(rec, rec + rd.r), {}};
                row.values.resize(size_t(fields));
                int32_t off = 0;
                for (int32_t f = 0; f < fields; ++f) {
                    int32_t size =
                        TypeSize(shape.fields[size_t(f)].type, shape.fields[size_t(f)].size);
                    if (IsVar(shape.fields[size_t(f)].type)) {
                        int32_t vo = GetLeI32(rec + off), vl = GetLeI32(rec + off + 4);
                        if (vl > 0) {
                            // A value with a length cannot start at 0, which belongs to the first
                            // free-space page.
                            if (vo < 1 || !rd.In(cdt, vo, vl)) return false;
                            row.values[size_t(f)].assign(cdt.begin() + vo, cdt.begin() + vo + vl);
                        }
                        // The reference is cleared once its bytes are in values, so the returned
                        // record does not depend on where the value lay in the .CDT.
                        std::memset(row.record.data() + off, 0, 8);
                    }
                    off += size;
                }
                out->rows.push_back(std::move(row));
            }
        }
        cluster = GetLeI32(index + rd.s - 4);
    }
    if (int32_t(out->rows.size()) != GetLeI32(h + 96)) return false;

    // The node levels list the clusters in the chain's order.
    int32_t levels = 0;
    if (root != -1) {
        // The walk must also use up the chain; a cluster left over is one that no node lists.
        if (!rd.CheckNode(root, 1, &levels) || rd.nextLeaf != rd.chain.size()) return false;
    }

    // The free-space chain.
    out->freePages = 0;
    out->freeExtents = 0;
    for (int32_t page = 0; page != -1;) {
        // Each page takes s bytes, so a chain with more pages than the file can hold, plus one,
        // must be looping and is refused.
        if (!rd.In(cdt, page, rd.s) || ++out->freePages > int32_t(cdt.size() / size_t(rd.s)) + 1)
            return false;
        int32_t count = GetLeI32(cdt.data() + page);
        if (count < 0 || count > (rd.s - 16) / 8) return false;
        out->freeExtents += count;
        page = GetLeI32(cdt.data() + page + 12);
    }
    info.clusters = clusters;
    info.nodes = GetLeI32(h + 116);
    // The depth comes from the walk just made, while the node count and memory word are taken from
    // the header as stored.
    info.levels = levels;
    info.memory = GetLeI32(h + 72);
    out->fields = shape.fields;
    out->info = info;
    return true;
}
