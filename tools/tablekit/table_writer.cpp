/*
 * Builds a whole keyed table in two memory buffers, one for .CDX and one for .CDT, and writes each
 * out in one go at the end. The Put helpers store values at given byte offsets in buffers that
 * start zeroed and are already large enough. The values are laid out first because the records
 * need their offsets; the header, the root node and the clusters follow. A running record index
 * and a running page number carry over from cluster to cluster, so records land in the order
 * given.
 */
#include "tools/tablekit/table_writer.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kHeaderSize = 4096;
constexpr int32_t kRecordSize = 20;
constexpr int32_t kKeyLength = 8;
constexpr int32_t kEntrySize = 4 + kKeyLength;
constexpr int32_t kNodeSize = 4 + KIT_PAGES_PER_CLUSTER * kEntrySize;
constexpr int32_t kFirstCluster = kHeaderSize + KIT_NODE_AREA;
constexpr int32_t kClusterBytes = KIT_PAGES_PER_CLUSTER * KIT_PAGE_SIZE;

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Low byte first whatever the host's byte order. The buffer must already reach at + 4, since
// nothing here grows it.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// The high word comes first but each word is little-endian: key 1, 2 becomes 01 00 00 00 02 00 00
// 00. Comparing the raw bytes would therefore not give the key order.
void PutKey(std::vector<uint8_t>& b, size_t at, const KitRecord& r) {
    Put32(b, at, r.keyHigh);
    Put32(b, at + 4, r.keyLow);
}

void PutField(std::vector<uint8_t>& h, int index, int type, int size, int offset,
              const char* name) {
    // Descriptors take 32 bytes each from offset 128, so field 2 starts at 192. The name has the
    // last 20 of them and is copied without its terminator, which the zero fill supplies if the
    // name is shorter than that.
    size_t d = 128 + 32 * size_t(index);
    h[d] = uint8_t(type);
    Put16(h, d + 2, uint16_t(size));
    Put16(h, d + 8, uint16_t(offset));
    std::memcpy(&h[d + 12], name, std::strlen(name));
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close runs even after a short write, and its result counts because buffered bytes may
    // reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

} // namespace

bool WriteKitTable(const std::string& path, const std::vector<KitRecord>& records,
                   KitTableLayout* layout) {
    const int32_t perPage = layout->recordsPerPage;
    const int32_t clusters = layout->clusters;
    // The last 12 bytes of a page are its tail, so at most (2048 - 12) / 20 = 101 records fit.
    if (records.empty() || perPage < 1 || perPage > (KIT_PAGE_SIZE - 12) / kRecordSize ||
        clusters < 1)
        return false;
    // Both divisions round up: 7 records at 3 per page need 3 pages, and 3 pages over 2 clusters
    // allow 2 per cluster, placed as 2 and 1.
    int32_t pages = int32_t((records.size() + perPage - 1) / perPage);
    int32_t pagesPerCluster = (pages + clusters - 1) / clusters;
    // The single root node lists every cluster.
    if (pagesPerCluster > KIT_PAGES_PER_CLUSTER - 2 || pages < clusters ||
        clusters > KIT_PAGES_PER_CLUSTER)
        return false;

    // The zero fill matters: bytes not set below stay 0, and the search for empty data pages
    // relies on it.
    std::vector<uint8_t> cdx(size_t(kFirstCluster) + size_t(clusters) * kClusterBytes, 0);
    std::vector<uint8_t> cdt(KIT_PAGE_SIZE, 0);

    // Values go after the first free-space page, in record order.
    std::vector<uint32_t> valueOffset(records.size(), 0);
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].text.empty()) continue;
        // Real offsets start at 2048, behind the free-space page, so 0 remains distinct as the
        // offset of a record without text.
        valueOffset[i] = uint32_t(cdt.size());
        cdt.insert(cdt.end(), records[i].text.begin(), records[i].text.end());
    }
    layout->freeGapOffset = int32_t(cdt.size());
    cdt.resize(cdt.size() + size_t(layout->freeGap), 0);
    Put32(cdt, 0, layout->freeGap > 0 ? 1 : 0);
    // Number of 8-byte extents, offset and size, that fit behind the 16-byte head of the page:
    // 254.
    Put32(cdt, 4, (KIT_PAGE_SIZE - 16) / 8);
    Put32(cdt, 8, layout->freeGap > 0 ? uint32_t(layout->freeGapOffset) : 0);
    Put32(cdt, 12, 0xFFFFFFFFu);
    if (layout->freeGap > 0) {
        Put32(cdt, 16, uint32_t(layout->freeGapOffset));
        Put32(cdt, 20, uint32_t(layout->freeGap));
    }

    // Header.
    std::vector<uint8_t>& h = cdx;
    Put32(h, 0, 1);
    Put32(h, 4, 12345);
    Put32(h, 12, kRecordSize);
    Put32(h, 16, kRecordSize);
    Put32(h, 20, 3);
    Put32(h, 24, kKeyLength);
    Put32(h, 28, 0);
    // The table's name: the file name without folder, at most 31 characters.
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Stopping at 31 bytes leaves offset 63 zero, so the name stays terminated before the next
    // header word at 64.
    std::memcpy(&h[32], name.data(), name.size() < 31 ? name.size() : 31);
    Put32(h, 64, kClusterBytes);
    Put32(h, 68, KIT_PAGE_SIZE / 8);
    Put32(h, 72, KIT_HANDLE_MEMORY);
    Put32(h, 76, 1);
    Put32(h, 80, KIT_PAGES_PER_CLUSTER);
    Put32(h, 84, kHeaderSize); // root: node 0
    Put32(h, 88, kFirstCluster);
    h[95] = 0; // keys compared as words
    Put32(h, 96, uint32_t(records.size()));
    Put32(h, 100, KIT_PAGE_SIZE);
    Put32(h, 104, KIT_NODE_AREA);
    Put32(h, 108, uint32_t(clusters));
    Put32(h, 112, KIT_NODE_AREA / kNodeSize);
    Put32(h, 116, 1);
    Put32(h, 120, uint32_t(cdt.size()));
    PutField(h, 0, 9, 8, 0, "Key");
    PutField(h, 1, 0, 4, 8, "Number");
    PutField(h, 2, 6, 8, 12, "Text");

    // Root node: one entry per cluster with the greatest key beneath it.
    size_t root = kHeaderSize;
    h[root] = 1;
    Put16(h, root + 2, uint16_t(clusters));

    size_t next = 0;
    int32_t page = 0;
    for (int32_t c = 0; c < clusters; ++c) {
        size_t cluster = size_t(kFirstCluster) + size_t(c) * kClusterBytes;
        int32_t inCluster = 0;
        size_t lastRecord = 0;
        // Placeholder entries first; the used ones are overwritten below.
        for (int32_t e = 0; e < KIT_PAGES_PER_CLUSTER; ++e) {
            size_t at = cluster + 4 + size_t(e) * kEntrySize;
            Put32(h, at, uint32_t(cluster + size_t(e + 1) * KIT_PAGE_SIZE));
            std::memset(&h[at + 4], 0xFF, kKeyLength);
        }
        int32_t pagesHere = pages - page < pagesPerCluster ? pages - page : pagesPerCluster;
        for (; inCluster < pagesHere; ++inCluster, ++page) {
            // Pages sit in reverse slot order so that a reader must follow the entries.
            int32_t slot = pagesHere - inCluster;
            // Slot 0 is the cluster's index page, so data slots start at 1. With 3 pages the first
            // goes to slot 3 and the last to slot 1.
            size_t data = cluster + size_t(slot) * KIT_PAGE_SIZE;
            int32_t count = 0;
            for (; count < perPage && next < records.size(); ++count, ++next) {
                size_t r = data + size_t(count) * kRecordSize;
                PutKey(h, r, records[next]);
                Put32(h, r + 8, uint32_t(records[next].number));
                Put32(h, r + 12, valueOffset[next]);
                Put32(h, r + 16, uint32_t(records[next].text.size()));
                lastRecord = next;
            }
            // The page tail holds used bytes, free bytes and the record count; 3 records give 60,
            // 1976 and 3.
            Put32(h, data + KIT_PAGE_SIZE - 12, uint32_t(count * kRecordSize));
            Put32(h, data + KIT_PAGE_SIZE - 8, uint32_t(KIT_PAGE_SIZE - 12 - count * kRecordSize));
            Put16(h, data + KIT_PAGE_SIZE - 4, uint16_t(count));
            size_t entry = cluster + 4 + size_t(inCluster) * kEntrySize;
            Put32(h, entry, uint32_t(data));
            // The last record placed stands for the greatest key of the page, which holds only
            // because the records come in ascending order.
            PutKey(h, entry + 4, records[lastRecord]);
        }
        Put16(h, cluster + 2, uint16_t(inCluster));
        Put32(h, cluster + KIT_PAGE_SIZE - 8, uint32_t(inCluster));
        // The index page ends with the offset of the next cluster; all ones closes the chain.
        Put32(h, cluster + KIT_PAGE_SIZE - 4,
              c + 1 < clusters ? uint32_t(cluster + kClusterBytes) : 0xFFFFFFFFu);
        // Empty data pages of the cluster carry their free-byte count.
        for (int32_t s = 1; s < KIT_PAGES_PER_CLUSTER; ++s) {
            size_t data = cluster + size_t(s) * KIT_PAGE_SIZE;
            // A zero record count marks a page that the loop above did not fill.
            if (h[data + KIT_PAGE_SIZE - 4] == 0 && h[data + KIT_PAGE_SIZE - 3] == 0)
                Put32(h, data + KIT_PAGE_SIZE - 8, KIT_PAGE_SIZE - 12);
        }
        size_t entry = root + 4 + size_t(c) * kEntrySize;
        Put32(h, entry, uint32_t(cluster));
        PutKey(h, entry + 4, records[lastRecord]);
    }
    // .CDX goes first, so a failure on .CDT leaves the new .CDX on disk.
    return WriteFile(path + ".CDX", cdx) && WriteFile(path + ".CDT", cdt);
}
