// Keyed table store: search, iteration, insertion with page, cluster and node splits, removal.
#include <cstring>

#include "mapdb/mapdb_result.h"
#include "mapdb/table_internal.h"

namespace {

// The first word weighs most, and within a word the bytes are little-endian. For 8-byte keys the
// words {1, 9} therefore sort before {2, 0}, although the same bytes read as one 64-bit number
// would sort the other way.
int CompareWords(const uint8_t* a, const uint8_t* b, int32_t words) {
    for (int32_t i = 0; i < words; ++i) {
        uint32_t x = GetLe32(a + 4 * i), y = GetLe32(b + 4 * i);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Bytes compare as unsigned values, and memcmp's result is reduced to -1, 0 or 1 to match
// CompareWords.
int CompareBytes(const uint8_t* a, const uint8_t* b, int32_t length) {
    int c = std::memcmp(a, b, static_cast<size_t>(length));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// First position in [0, count) whose key is not below key (count when every key is below).
int32_t SearchEntries(const TableHandle* h, uint8_t* page, int32_t count, const uint8_t* key,
                      bool* equal) {
    // Entries before lo are below the key, and entries from hi on are not. With keys 10, 20, 30
    // and key 25, mid 1 moves lo to 2, mid 2 moves hi to 2, and the result is 2 with equal false.
    int32_t lo = 0, hi = count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (CompareKeys(EntryAt(h, page, mid) + 4, key, h->keyLength, h->compareMode) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    *equal =
        lo < count && CompareKeys(EntryAt(h, page, lo) + 4, key, h->keyLength, h->compareMode) == 0;
    return lo;
}

// The same over the loaded data page's records, comparing the first `length` key bytes.
int32_t SearchRecords(TableHandle* h, const uint8_t* key, int32_t length, bool* equal) {
    // With a length shorter than the whole key, several records can compare equal, and the search
    // then lands on the first of them. An empty page gives position 0 and equal false.
    int32_t count = RecordCountOf(h, h->dataPage);
    int32_t lo = 0, hi = count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (CompareKeys(RecordAt(h, h->dataPage, mid) + h->keyOffset, key, length, h->compareMode) <
            0)
            lo = mid + 1;
        else
            hi = mid;
    }
    *equal = lo < count && CompareKeys(RecordAt(h, h->dataPage, lo) + h->keyOffset, key, length,
                                       h->compareMode) == 0;
    return lo;
}

// Copies a whole key, so both sides must have keyLength bytes.
void CopyKey(const TableHandle* h, uint8_t* dest, const uint8_t* key) {
    std::memcpy(dest, key, static_cast<size_t>(h->keyLength));
}

// Root to data page. In insertion mode a key above every key of a node or index page takes
// the last entry and raises its key. On success the index and data pages are loaded and the
// page position is set.
int Descend(TableHandle* h, const uint8_t* key, bool raise) {
    // Each entry holds a child offset and a key that bounds the child's keys from above, so the
    // first entry not below the key is the one to follow. -1 marks a table that has no tree yet.
    int32_t offset = HeaderWord(h, TH_ROOT);
    if (offset == -1) return TABLE_NOT_FOUND;
    h->depth = 0;
    // Nodes lie before firstCluster and index pages at or after it, so the offset alone tells when
    // the node levels end.
    while (offset < h->firstCluster) {
        int32_t index = 0;
        // The depth limit keeps path within its bounds and also ends the descent if damaged nodes
        // point at each other in a loop.
        if (h->depth >= TABLE_MAX_DEPTH || !NodeIndexOf(h, offset, &index)) return MAPDB_BAD_FORMAT;
        uint8_t* node = NodeAt(h, index);
        int32_t count = EntryCount(node);
        if (count < 1 || count > h->pagesPerCluster) return MAPDB_BAD_FORMAT;
        bool equal = false;
        int32_t pos = SearchEntries(h, node, count, key, &equal);
        if (pos == count) {
            if (!raise) return TABLE_NOT_FOUND;
            // With entry keys 10 and 20 and a new key 25, pos is 2, so entry 1 is taken and its
            // key becomes 25. Without this the new record would lie above its own bound and later
            // searches would miss it.
            pos = count - 1;
            CopyKey(h, EntryAt(h, node, pos) + 4, key);
            h->nodesDirty = 1;
        }
        // The steps are kept because SplitCluster and SplitFullNodes go back up this path to add
        // entries to the parents.
        h->path[h->depth].node = static_cast<int16_t>(index);
        h->path[h->depth].position = static_cast<int16_t>(pos);
        ++h->depth;
        offset = EntryChild(EntryAt(h, node, pos));
    }
    int rc = LoadIndexPage(h, offset);
    if (rc != MAPDB_OK) return rc;
    int32_t count = EntryCount(h->indexPage);
    // A lookup takes an empty index page as a plain miss, but an insertion needs an entry to
    // follow and reports a bad format.
    if (count < 1) return raise ? MAPDB_BAD_FORMAT : TABLE_NOT_FOUND;
    bool equal = false;
    int32_t pos = SearchEntries(h, h->indexPage, count, key, &equal);
    if (pos == count) {
        if (!raise) return TABLE_NOT_FOUND;
        pos = count - 1;
        CopyKey(h, EntryAt(h, h->indexPage, pos) + 4, key);
        h->indexDirty = 1;
    }
    rc = LoadDataPage(h, EntryChild(EntryAt(h, h->indexPage, pos)));
    if (rc != MAPDB_OK) return rc;
    h->pagePosition = static_cast<int16_t>(pos);
    return MAPDB_OK;
}

// Setting visited to 1 makes a following TableNextRecord go on from this record instead of
// starting at the first one. It also cancels a walk that a removal had left to be resumed.
void MakeCurrent(TableHandle* h, int32_t position) {
    h->recordPosition = static_cast<int16_t>(position);
    h->current = RecordAt(h, h->dataPage, position);
    h->visited = 1;
    h->resumeWalk = 0;
}

// The record after the current position in key order, across pages and clusters; empty data
// pages (left listed by removals) are passed over. nextPage: the loaded page is used up.
uint8_t* StepToNextRecord(TableHandle* h, bool nextPage) {
    // A damaged chain of index pages could loop, so the walk gives up after about as many page
    // steps as the clusters have pages.
    int64_t guard =
        static_cast<int64_t>(HeaderWord(h, TH_CLUSTERS)) * h->pagesPerCluster + 2; // pages
    for (;;) {
        if (!nextPage && h->recordPosition < RecordCountOf(h, h->dataPage) - 1) {
            ++h->recordPosition;
            h->current = RecordAt(h, h->dataPage, h->recordPosition);
            return h->current;
        }
        nextPage = false;
        if (--guard < 0) break;
        // While this index page lists more pages, the step stays in the cluster; otherwise it
        // follows the link to the next index page, where -1 ends the chain.
        if (h->pagePosition < EntryCount(h->indexPage) - 1) {
            ++h->pagePosition;
        } else {
            int32_t next = IndexNext(h, h->indexPage);
            if (next == -1 || LoadIndexPage(h, next) != MAPDB_OK) break;
            h->pagePosition = 0;
            if (EntryCount(h->indexPage) < 1) {
                // recordPosition still refers to the data page loaded earlier, so nextPage keeps
                // the next pass from testing it. Position -1 against a count of 0 then leads
                // straight on to the following cluster.
                nextPage = true;
                h->pagePosition = -1;
                continue;
            }
        }
        if (LoadDataPage(h, EntryChild(EntryAt(h, h->indexPage, h->pagePosition))) != MAPDB_OK)
            break;
        // The next pass raises this to 0 and returns the first record. In an empty page -1 is not
        // below count - 1, so that pass moves on to the next page.
        h->recordPosition = -1;
    }
    h->current = nullptr;
    return nullptr;
}

// Compares with the prefix that the latest TableFindRecord stored in the handle, not with one
// given by the caller.
bool PrefixMatches(const TableHandle* h, const uint8_t* record) {
    return CompareKeys(record + h->keyOffset, h->searchKey, h->prefixLength, h->compareMode) == 0;
}

// Works on nodes and index pages alike, as both keep their count at byte 2. The caller must have
// made sure that one more entry fits; position may equal the count, which appends.
void InsertEntry(TableHandle* h, uint8_t* page, int32_t position, int32_t child,
                 const uint8_t* key) {
    int32_t count = EntryCount(page);
    uint8_t* at = EntryAt(h, page, position);
    std::memmove(at + EntryStride(h), at, static_cast<size_t>((count - position) * EntryStride(h)));
    PutLe32(at, static_cast<uint32_t>(child));
    CopyKey(h, at + 4, key);
    PutLe16(page + 2, static_cast<uint16_t>(count + 1));
}

int SplitDataPage(TableHandle* h) {
    int32_t count = RecordCountOf(h, h->dataPage);
    // Seven records split into lower 3 and upper 4. There must be at least two, because the last
    // record of the lower half supplies that page's new index key.
    int32_t lower = count / 2, upper = count - lower;
    int32_t listed = EntryCount(h->indexPage);
    // Slot 0 of a cluster is its index page, and the listed data pages fill slots 1 to listed.
    // With 4 pages listed, the new page goes into slot 5.
    int32_t newPage = h->indexPageOffset + (listed + 1) * h->pageSize;
    int32_t r = h->recordSize;
    InitDataPage(h, h->scratch);
    std::memcpy(h->scratch, RecordAt(h, h->dataPage, lower), static_cast<size_t>(upper * r));
    SetRecordCount(h, h->scratch, upper);
    // The new page is written before the loaded one is cut down, so a failed write leaves the
    // loaded page whole.
    if (TableWrite(h, 0, newPage, h->scratch, h->pageSize) != MAPDB_OK) return TABLE_NOT_FOUND;
    std::memset(RecordAt(h, h->dataPage, lower), 0, static_cast<size_t>(upper * r));
    SetRecordCount(h, h->dataPage, lower);
    h->dataDirty = 1;

    int32_t j = h->pagePosition;
    uint8_t* old = EntryAt(h, h->indexPage, j);
    uint8_t greatest[4096];
    // The old bound is saved because the next line overwrites it. It passes to the new page, which
    // now holds the greatest records, while the old page is bounded by its own last remaining key.
    CopyKey(h, greatest, old + 4);
    CopyKey(h, old + 4, RecordAt(h, h->dataPage, lower - 1) + h->keyOffset);
    InsertEntry(h, h->indexPage, j + 1, newPage, greatest);
    SetIndexCount(h, h->indexPage, listed + 1);
    h->indexDirty = 1;

    // The current record went to the new page. The old page has to be written out first, since its
    // buffer may be the one that takes the new page; with lower 3, record position 5 becomes 2.
    if (h->recordPosition >= lower) {
        if (TableWrite(h, 0, h->dataPageOffset, h->dataPage, h->pageSize) != MAPDB_OK)
            return TABLE_NOT_FOUND;
        h->dataDirty = 0;
        // The new page goes on in the handle's buffer (the cache has its copy).
        h->dataPage = OwnDataBuffer(h);
        std::memcpy(h->dataPage, h->scratch, static_cast<size_t>(h->pageSize));
        h->dataPageOffset = newPage;
        h->pagePosition = static_cast<int16_t>(j + 1);
        h->recordPosition = static_cast<int16_t>(h->recordPosition - lower);
    }
    // The pointer is taken again from the position because the record may now lie in another
    // buffer or at another place.
    h->current = RecordAt(h, h->dataPage, h->recordPosition);
    return MAPDB_OK;
}

// Nodes a cluster split will take (node splits and a new root); -1 when the node area or the
// path depth cannot take them, in which case the cluster is left unsplit.
int32_t NodesForClusterSplit(const TableHandle* h) {
    // Plays through SplitFullNodes without changing anything, so that SplitCluster can decline
    // before it has written a page. The path must hold at least one node.
    int32_t needed = 0;
    int32_t depth = h->depth;
    int32_t count = EntryCount(NodeAt(h, h->path[h->depth - 1].node)) + 1;
    for (int32_t level = h->depth - 1; level >= 0; --level) {
        // This limit must agree with the one in SplitFullNodes. With 16 pages per cluster, a node
        // of 13 entries grows to 14 and stays whole, while one of 14 grows to 15 and splits, which
        // adds an entry to its parent too.
        if (count < h->pagesPerCluster - 1) break;
        ++needed;
        if (level == 0) {
            // Splitting the root takes a second node for the new root and makes the tree one level
            // deeper.
            ++needed;
            ++depth;
        } else {
            count = EntryCount(NodeAt(h, h->path[level - 1].node)) + 1;
        }
    }
    if (depth > TABLE_MAX_DEPTH ||
        HeaderWord(h, TH_NODES_USED) + needed > HeaderWord(h, TH_NODE_CAPACITY))
        return -1;
    return needed;
}

// The number of nodes used is also the index of the next free one. There is no capacity check
// here: NodesForClusterSplit must have found room beforehand.
int32_t TakeNode(TableHandle* h) {
    int32_t index = HeaderWord(h, TH_NODES_USED);
    SetHeaderWord(h, TH_NODES_USED, index + 1);
    std::memset(NodeAt(h, index), 0, static_cast<size_t>(h->nodeSize));
    return index;
}

// Works from the lowest node up after SplitCluster has added an entry there. A node that splits
// gives its parent one more entry, so the loop can stop at the first node that still has room.
void SplitFullNodes(TableHandle* h) {
    int32_t stride = EntryStride(h);
    for (int32_t level = h->depth - 1; level >= 0; --level) {
        int32_t index = h->path[level].node;
        uint8_t* node = NodeAt(h, index);
        int32_t count = EntryCount(node);
        if (count < h->pagesPerCluster - 1) break;
        int32_t half = count / 2;
        int32_t fresh = TakeNode(h);
        node = NodeAt(h, index);
        uint8_t* added = NodeAt(h, fresh);
        std::memcpy(EntryAt(h, added, 0), EntryAt(h, node, half),
                    static_cast<size_t>((count - half) * stride));
        PutLe16(added + 2, static_cast<uint16_t>(count - half));
        std::memset(EntryAt(h, node, half), 0, static_cast<size_t>((count - half) * stride));
        PutLe16(node + 2, static_cast<uint16_t>(half));
        // The path must keep leading to the current record. With 15 entries, half is 7, so
        // position 9 becomes position 2 in the new node and position 3 stays where it is.
        int32_t pos = h->path[level].position;
        bool inNew = pos >= half;
        TablePathStep here{static_cast<int16_t>(inNew ? fresh : index),
                           static_cast<int16_t>(inNew ? pos - half : pos)};
        h->nodesDirty = 1;
        if (level == 0) {
            // The root has no parent to take the second half, so a new root lists both halves,
            // each under its last key. The header is then pointed at it.
            int32_t root = TakeNode(h);
            uint8_t* r = NodeAt(h, root);
            PutLe16(r + 2, 2);
            PutLe32(EntryAt(h, r, 0), static_cast<uint32_t>(NodeOffset(index, h)));
            CopyKey(h, EntryAt(h, r, 0) + 4, EntryAt(h, node, half - 1) + 4);
            PutLe32(EntryAt(h, r, 1), static_cast<uint32_t>(NodeOffset(fresh, h)));
            CopyKey(h, EntryAt(h, r, 1) + 4, EntryAt(h, added, count - half - 1) + 4);
            SetHeaderWord(h, TH_ROOT, NodeOffset(root, h));
            // The steps shift down one level to make place for the new root. Going from the
            // deepest step upwards keeps each one from being overwritten before it is copied.
            for (int32_t l = h->depth; l > 0; --l)
                h->path[l] = h->path[l - 1];
            ++h->depth;
            h->path[0] = {static_cast<int16_t>(root), static_cast<int16_t>(inNew ? 1 : 0)};
            h->path[1] = here;
            return;
        }
        uint8_t* parent = NodeAt(h, h->path[level - 1].node);
        int32_t p = h->path[level - 1].position;
        // The lower half is inserted in front, which pushes the old entry to p + 1. That entry
        // keeps its key, still the right bound for the upper half, so only its child needs
        // replacing.
        InsertEntry(h, parent, p, NodeOffset(index, h), EntryAt(h, node, half - 1) + 4);
        PutLe32(EntryAt(h, parent, p + 1), static_cast<uint32_t>(NodeOffset(fresh, h)));
        h->path[level] = here;
        h->path[level - 1].position = static_cast<int16_t>(inNew ? p + 1 : p);
    }
}

int SplitCluster(TableHandle* h) {
    // Declining to split is not an error: the insertion stands, and the cluster simply stays as
    // full as it is.
    if (h->depth < 1 || NodesForClusterSplit(h) < 0) return MAPDB_OK;
    int32_t p = h->pagesPerCluster, s = h->pageSize;
    int32_t clusters = HeaderWord(h, TH_CLUSTERS);
    // Clusters lie one after another, each p * s bytes long. With 16 pages of 4096 bytes and 2
    // clusters present, the new one starts 131072 bytes after firstCluster. The sum is done in 64
    // bits because offsets are stored in 32.
    int64_t fresh64 = h->firstCluster + static_cast<int64_t>(clusters) * p * s;
    if (fresh64 + static_cast<int64_t>(p) * s > INT32_MAX) return MAPDB_OK; // file is full
    int32_t fresh = static_cast<int32_t>(fresh64);
    int32_t old = h->indexPageOffset;
    // The page of the current record may move twice, to the new cluster or into a hole of the old
    // one. trackedPage follows it by offset, so the record can be found again at the end.
    h->trackedPage = h->dataPageOffset;
    int32_t trackedPos = h->pagePosition;
    int32_t recordPos = h->recordPosition;
    // The pages are copied with TableRead below, so changes still held in the buffers must be
    // written first or the copies would lack them.
    if (FlushPages(h) != MAPDB_OK) return TABLE_NOT_FOUND;

    // The new cluster: placeholder index page and empty data pages.
    InitIndexPage(h, h->scratch, fresh);
    if (TableWrite(h, 0, fresh, h->scratch, s) != MAPDB_OK) return TABLE_NOT_FOUND;
    InitDataPage(h, h->scratch);
    for (int32_t i = 1; i < p; ++i)
        if (TableWrite(h, 0, fresh + i * s, h->scratch, s) != MAPDB_OK) return TABLE_NOT_FOUND;
    // The cluster is counted only after its p pages have been written.
    SetHeaderWord(h, TH_CLUSTERS, clusters + 1);

    // Upper half of the entries and their pages move to the new cluster; the data page
    // buffer carries them (it is clean after the flush and reloaded at the end).
    int32_t listed = EntryCount(h->indexPage);
    int32_t lower = listed / 2, upper = listed - lower;
    InitIndexPage(h, h->scratch, fresh);
    // The buffer is about to carry other pages, so it must no longer pass for the page it held,
    // and current must not point into it.
    h->dataPageOffset = -1;
    h->dataPage = OwnDataBuffer(h);
    h->current = nullptr;
    for (int32_t k = 0; k < upper; ++k) {
        uint8_t* e = EntryAt(h, h->indexPage, lower + k);
        // Entry k moves to slot k + 1, so the moved pages lie packed from slot 1 in key order, as
        // SplitDataPage expects.
        int32_t from = EntryChild(e), to = fresh + (k + 1) * s;
        if (!IsDataPageOffset(h, from)) return MAPDB_BAD_FORMAT;
        if (TableRead(h, 0, from, h->dataPage, s) != MAPDB_OK ||
            TableWrite(h, 0, to, h->dataPage, s) != MAPDB_OK)
            return TABLE_NOT_FOUND;
        if (from == h->trackedPage) h->trackedPage = to;
        uint8_t* ne = EntryAt(h, h->scratch, k);
        PutLe32(ne, static_cast<uint32_t>(to));
        CopyKey(h, ne + 4, e + 4);
    }
    SetIndexCount(h, h->scratch, upper);
    // The new cluster takes over the old one's successor, and the old one is linked to the new one
    // further down. The chain thus stays in key order for StepToNextRecord.
    SetIndexNext(h, h->scratch, IndexNext(h, h->indexPage));
    if (TableWrite(h, 0, fresh, h->scratch, s) != MAPDB_OK) return TABLE_NOT_FOUND;

    // The parent lists both clusters.
    TablePathStep& step = h->path[h->depth - 1];
    uint8_t* parent = NodeAt(h, step.node);
    int32_t e = step.position;
    // The old cluster goes in front, bounded by its last remaining key. The entry pushed to e + 1
    // keeps the former bound, which still holds for the upper half, and only gets the new cluster
    // as its child.
    InsertEntry(h, parent, e, old, EntryAt(h, h->indexPage, lower - 1) + 4);
    PutLe32(EntryAt(h, parent, e + 1), static_cast<uint32_t>(fresh));
    h->nodesDirty = 1;

    // Old cluster: free the moved pages, then fill the holes from the top so that the pages
    // in use are slots 1 .. lower and the next data page split finds slot lower + 1 free.
    InitDataPage(h, h->scratch);
    bool used[257] = {};
    for (int32_t k = 0; k < lower; ++k) {
        // Slot numbers count pages from the start of the cluster: a child 12288 bytes past old is
        // slot 3 with 4096-byte pages. Slot 0 is the index page and cannot be a data page.
        int32_t slot = (EntryChild(EntryAt(h, h->indexPage, k)) - old) / s;
        if (slot < 1 || slot >= p) return MAPDB_BAD_FORMAT;
        used[slot] = true;
    }
    for (int32_t k = 0; k < upper; ++k) {
        int32_t from = EntryChild(EntryAt(h, h->indexPage, lower + k));
        int32_t slot = (from - old) / s;
        // Blanks only pages inside this cluster that no remaining entry lists.
        if (slot >= 1 && slot < p && !used[slot] &&
            TableWrite(h, 0, from, h->scratch, s) != MAPDB_OK)
            return TABLE_NOT_FOUND;
    }
    for (int32_t slot = 1; slot < p; ++slot) {
        if (used[slot]) continue;
        // With 8 slots and 2, 5 and 6 in use, slot 6 moves to 1 and slot 5 to 3, which leaves 1, 2
        // and 3. At slot 4 the search for a used slot above finds none and the loop ends.
        int32_t top = p - 1;
        while (top > slot && !used[top])
            --top;
        if (top <= slot) break;
        int32_t from = old + top * s, to = old + slot * s;
        if (TableRead(h, 0, from, h->dataPage, s) != MAPDB_OK ||
            TableWrite(h, 0, to, h->dataPage, s) != MAPDB_OK ||
            TableWrite(h, 0, from, h->scratch, s) != MAPDB_OK)
            return TABLE_NOT_FOUND;
        for (int32_t k = 0; k < lower; ++k) {
            uint8_t* entry = EntryAt(h, h->indexPage, k);
            // Only the child offset changes. The entries stay in key order, which need not be the
            // order of the slots.
            if (EntryChild(entry) == from) PutLe32(entry, static_cast<uint32_t>(to));
        }
        if (h->trackedPage == from) h->trackedPage = to;
        used[slot] = true;
        used[top] = false;
    }
    // Entries past the count become placeholders again.
    for (int32_t k = lower; k < p; ++k) {
        uint8_t* entry = EntryAt(h, h->indexPage, k);
        PutLe32(entry, static_cast<uint32_t>(old + (k + 1) * s));
        std::memset(entry + 4, 0xFF, static_cast<size_t>(h->keyLength));
    }
    SetIndexCount(h, h->indexPage, lower);
    SetIndexNext(h, h->indexPage, fresh);
    h->indexDirty = 1;
    // The shortened index page is written before the new cluster's index page may be loaded in its
    // place.
    if (FlushPages(h) != MAPDB_OK) return TABLE_NOT_FOUND;

    // With 14 pages listed, lower is 7, so page position 9 becomes position 2 of the new cluster
    // and the parent step moves to e + 1.
    if (trackedPos >= lower) {
        int rc = LoadIndexPage(h, fresh);
        if (rc != MAPDB_OK) return rc;
        h->pagePosition = static_cast<int16_t>(trackedPos - lower);
        step.position = static_cast<int16_t>(e + 1);
    } else {
        h->pagePosition = static_cast<int16_t>(trackedPos);
        step.position = static_cast<int16_t>(e);
    }
    int rc = LoadDataPage(h, h->trackedPage);
    if (rc != MAPDB_OK) return rc;
    h->recordPosition = static_cast<int16_t>(recordPos);
    h->current = RecordAt(h, h->dataPage, recordPos);
    // This comes last because it follows and rewrites the path, whose lowest step was only just
    // set to the right cluster.
    SplitFullNodes(h);
    return MAPDB_OK;
}

// The first record ever: root node, cluster 0's index page and its first data page.
void StartTree(TableHandle* h, const uint8_t* key) {
    int32_t root = 0;
    uint8_t* node = NodeAt(h, root);
    std::memset(node, 0, static_cast<size_t>(h->nodeSize));
    node[0] = 1;
    PutLe16(node + 2, 1);
    PutLe32(EntryAt(h, node, 0), static_cast<uint32_t>(h->firstCluster));
    // The first key serves as the bound on both levels, so a later greater key raises it on the
    // way down in Descend.
    CopyKey(h, EntryAt(h, node, 0) + 4, key);
    SetHeaderWord(h, TH_NODES_USED, 1);
    SetHeaderWord(h, TH_ROOT, NodeOffset(root, h));
    SetHeaderWord(h, TH_FIRST_INDEX, h->firstCluster);
    h->indexPage = OwnIndexBuffer(h);
    h->dataPage = OwnDataBuffer(h);
    InitIndexPage(h, h->indexPage, h->firstCluster);
    // Only the key of entry 0 is set here; its child offset is the one InitIndexPage laid out.
    CopyKey(h, EntryAt(h, h->indexPage, 0) + 4, key);
    SetIndexCount(h, h->indexPage, 1);
    InitDataPage(h, h->dataPage);
    h->indexPageOffset = h->firstCluster;
    h->dataPageOffset = h->firstCluster + h->pageSize;
    h->pagePosition = 0;
    h->path[0] = {0, 0};
    h->depth = 1;
    h->headerDirty = h->nodesDirty = h->indexDirty = h->dataDirty = 1;
}

} // namespace

// Both the tree and the records are ordered by this function, so mode and key length must stay the
// same for the life of a table. The bytes 00 01 sort before 01 00 in mode 1, but as 2-byte keys in
// another mode they are 256 and 1 and sort after.
int CompareKeys(const uint8_t* a, const uint8_t* b, int32_t length, int32_t mode) {
    if (mode == 1) return CompareBytes(a, b, length);
    switch (length) {
    case 2: {
        uint16_t x = GetLe16(a), y = GetLe16(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case 4:
        return CompareWords(a, b, 1);
    case 8:
        return CompareWords(a, b, 2);
    case 12:
        return CompareWords(a, b, 3);
    default:
        return CompareBytes(a, b, length);
    }
}

uint8_t* TableFind(TableHandle* h, const void* key) {
    if (!h || !key || !h->cdx) return nullptr;
    const uint8_t* k = static_cast<const uint8_t*>(key);
    // A repeated lookup of the current record's key returns at once and leaves the state of a walk
    // as it is.
    if (h->current && CompareKeys(h->current + h->keyOffset, k, h->keyLength, h->compareMode) == 0)
        return h->current;
    h->resumeWalk = 0;
    if (Descend(h, k, false) != MAPDB_OK) return nullptr;
    bool equal = false;
    // Reaching a page does not prove that the key exists, because index keys are only upper
    // bounds; the records decide.
    int32_t pos = SearchRecords(h, k, h->keyLength, &equal);
    if (!equal) return nullptr;
    MakeCurrent(h, pos);
    return h->current;
}

uint8_t* TableFindRecord(TableHandle* h, const void* key, int32_t prefixLength) {
    if (!h || !key || !h->cdx || prefixLength < 1 || prefixLength > h->keyLength) return nullptr;
    // The bytes after the prefix are zero, which gives the smallest key with that prefix, so the
    // descent arrives no later than the first match.
    std::memset(h->searchKey, 0, static_cast<size_t>(h->keyLength));
    std::memcpy(h->searchKey, key, static_cast<size_t>(prefixLength));
    h->prefixLength = prefixLength;
    h->resumeWalk = 0;
    if (Descend(h, h->searchKey, false) != MAPDB_OK) return nullptr;
    bool equal = false;
    int32_t pos = SearchRecords(h, h->searchKey, prefixLength, &equal);
    if (equal) {
        MakeCurrent(h, pos);
        return h->current;
    }
    // A record here that sorts above the prefix rules out a match further on.
    if (pos < RecordCountOf(h, h->dataPage)) return nullptr;
    // After removals a page's index key still bounds it from above, so the first match may
    // open the next page.
    h->recordPosition = static_cast<int16_t>(pos - 1);
    uint8_t* next = StepToNextRecord(h, false);
    // The step may have reached a record outside the prefix, which must not stay current after a
    // miss.
    if (!next || !PrefixMatches(h, next)) {
        h->current = nullptr;
        return nullptr;
    }
    h->visited = 1;
    return next;
}

// Needs an earlier TableFindRecord, which sets the prefix. When the prefix ends, the result is
// null, but the walk has already moved on to the record that did not match.
uint8_t* TableNextLoadedRecord(TableHandle* h) {
    if (!h || h->prefixLength < 1) return nullptr;
    uint8_t* r = TableNextRecord(h);
    return r && PrefixMatches(h, r) ? r : nullptr;
}

int TableRewind(TableHandle* h) {
    if (!h || !h->cdx) return TABLE_NOT_FOUND;
    TableFlush(h);
    h->current = nullptr;
    // A value below 1 makes the next TableNextRecord start at the first index page. An empty table
    // reports TABLE_NOT_FOUND.
    h->visited = -1;
    h->resumeWalk = 0;
    return HeaderWord(h, TH_RECORDS) < 1 || HeaderWord(h, TH_ROOT) == -1 ? TABLE_NOT_FOUND
                                                                         : MAPDB_OK;
}

uint8_t* TableNextRecord(TableHandle* h) {
    if (!h || !h->cdx) return nullptr;
    int32_t total = HeaderWord(h, TH_RECORDS);
    if (total < 1 || HeaderWord(h, TH_ROOT) == -1) return nullptr;
    // This has to come before the test of visited. Removing a record reached by a lookup takes
    // visited from 1 to 0, and the walk would otherwise start over at the first record.
    if (h->resumeWalk) {
        // The record after the removed one now sits at the removed one's position.
        h->resumeWalk = 0;
        uint8_t* r = StepToNextRecord(h, false);
        if (r) ++h->visited;
        return r;
    }
    if (h->visited < 1) {
        int32_t first = HeaderWord(h, TH_FIRST_INDEX);
        if (first == -1 || LoadIndexPage(h, first) != MAPDB_OK) return nullptr;
        // Position -1 together with nextPage makes the step load entry 0 of this index page and
        // return its first record.
        h->pagePosition = -1;
        uint8_t* r = StepToNextRecord(h, true);
        if (r) h->visited = 1;
        return r;
    }
    // Ends a full walk by count. After a lookup visited starts at 1 wherever the record lies, so
    // such a walk usually ends when the step finds no further record.
    if (h->visited >= total) return nullptr;
    uint8_t* r = StepToNextRecord(h, false);
    if (r) ++h->visited;
    return r;
}

// Finds the record or inserts a new one that is zero except for its key, for the caller to fill
// in.
uint8_t* TableSeekKey(TableHandle* h, const void* key) {
    if (!h || !key || !h->cdx || h->readOnly) return nullptr;
    const uint8_t* k = static_cast<const uint8_t*>(key);
    h->resumeWalk = 0;
    if (HeaderWord(h, TH_ROOT) == -1)
        StartTree(h, k);
    else if (Descend(h, k, true) != MAPDB_OK)
        return nullptr;
    bool equal = false;
    int32_t pos = SearchRecords(h, k, h->keyLength, &equal);
    if (equal) {
        MakeCurrent(h, pos);
        return h->current;
    }
    int32_t count = RecordCountOf(h, h->dataPage);
    int32_t r = h->recordSize;
    // The last 12 bytes of a page are not available to records. A 4096-byte page has 4084 bytes
    // left, enough for 40 records of 100 bytes.
    if ((count + 1) * r > h->pageSize - 12) return nullptr; // no room; table unchanged
    uint8_t* at = RecordAt(h, h->dataPage, pos);
    std::memmove(at + r, at, static_cast<size_t>((count - pos) * r));
    std::memset(at, 0, static_cast<size_t>(r));
    std::memcpy(at + h->keyOffset, k, static_cast<size_t>(h->keyLength));
    SetRecordCount(h, h->dataPage, count + 1);
    SetHeaderWord(h, TH_RECORDS, HeaderWord(h, TH_RECORDS) + 1);
    h->dataDirty = 1;
    MakeCurrent(h, pos);
    // The first record of a page needs no split, and SplitDataPage relies on having at least two.
    if (count > 0) {
        int32_t listed = EntryCount(h->indexPage);
        int32_t p = h->pagesPerCluster;
        int rc = MAPDB_OK;
        if (listed < p - 2) {
            // The split follows the insertion so that the next one finds room. With 16 pages per
            // cluster it comes at the 14th record, or sooner if another record would not fit.
            if (count + 1 > p - 3 || h->pageSize - 12 - (count + 1) * r < r) rc = SplitDataPage(h);
        } else {
            // A nearly full cluster is split instead of the data page. Once its list is halved, a
            // later insertion can split the page.
            rc = SplitCluster(h);
        }
        if (rc != MAPDB_OK) {
            FinishChange(h, false);
            h->current = nullptr;
            return nullptr;
        }
    }
    h->visited = 1;
    uint8_t* record = h->current;
    int32_t page = h->dataPageOffset;
    FinishChange(h, true);
    // The commit leaves the pages loaded; the record stays current.
    return h->dataPageOffset == page ? record : nullptr;
}

int TableDeleteCurrent(TableHandle* h) {
    if (!h || !h->cdx || h->readOnly || !h->current) return TABLE_NOT_FOUND;
    int32_t count = RecordCountOf(h, h->dataPage);
    int32_t pos = h->recordPosition;
    // The position and the pointer must agree, so a handle whose page or position has changed
    // since is refused.
    if (pos < 0 || pos >= count || h->current != RecordAt(h, h->dataPage, pos))
        return TABLE_NOT_FOUND;
    // The space of variable-length values is released first, while the references can still be
    // read from the record. Empty references are passed over.
    if (h->hasVarFields) {
        for (int32_t f = 0; f < TableFieldCount(h); ++f) {
            if (!IsVarType(FieldTypeAt(h, f))) continue;
            const uint8_t* ref = h->current + FieldOffsetAt(h, f);
            int32_t offset = GetLeI32(ref), length = GetLeI32(ref + 4);
            if (offset >= 1 && length >= 1) FreeVarSpace(h, offset, length);
        }
    }
    int32_t r = h->recordSize;
    uint8_t* at = RecordAt(h, h->dataPage, pos);
    // The later records close the gap and the vacated last place is cleared. The index key is not
    // lowered, and an emptied page stays listed.
    std::memmove(at, at + r, static_cast<size_t>((count - pos - 1) * r));
    std::memset(RecordAt(h, h->dataPage, count - 1), 0, static_cast<size_t>(r));
    SetRecordCount(h, h->dataPage, count - 1);
    SetHeaderWord(h, TH_RECORDS, HeaderWord(h, TH_RECORDS) - 1);
    h->dataDirty = 1;
    h->current = nullptr;
    // A walk goes on with the record that moved into the freed place: step back one place,
    // and count the removed record as not visited.
    h->recordPosition = static_cast<int16_t>(pos - 1);
    if (h->visited > 0) --h->visited;
    h->resumeWalk = 1;
    FinishChange(h, true);
    // With a journal in use, finding no data page loaded after FinishChange counts as a failed
    // removal.
    return h->journal && h->dataPageOffset < 0 ? TABLE_NOT_FOUND : MAPDB_OK;
}

int TableDeleteKey(TableHandle* h, const void* key) {
    // A successful TableFind makes the record current, which is what TableDeleteCurrent works on.
    if (!TableFind(h, key)) return TABLE_NOT_FOUND;
    return TableDeleteCurrent(h);
}
