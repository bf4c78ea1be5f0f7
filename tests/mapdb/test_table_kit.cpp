// Keyed table store against the card kit's tables of every shape, and the kit's reader against
// tables the store wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "mapdb/table_internal.h"
#include "tests/mapdb/table_fixture.h"
#include "tools/tablekit/kit_table.h"

namespace test_table_kit {

using KitShapes = TableTest;

// Gives the bytes a field takes inside the record. Only types 1 and 9 use the size the shape
// declares. Types 5 and 6 fall under the default: their text lies outside the record, which keeps
// eight bytes for its position and length.
int32_t SizeOf(const KitField& f) {
    switch (f.type) {
    case 0:
        return 4;
    case 1:
    case 9:
        return f.size;
    case 2:
        return 1;
    case 7:
        return 20;
    default:
        return 8;
    }
}

bool IsVarField(const KitField& f) {
    return f.type == 5 || f.type == 6;
}

// Rows keyed by their key bytes; the model the store and the kit are both checked against.
using Model = std::map<std::string, KitRow>;

// One parameter set for the shape test. `rows` is the number of distinct keys to generate, and
// `minLevels` is a lower bound on the height the kit must report, which shows that the shape
// really builds a tree that deep.
struct Shape {
    const char* name;
    KitTableShape shape;
    int rows;
    int minLevels;
    int prefix; // prefix length for the prefix walk (0: none)
};

// Lays the fields out back to back in shape order, so a field's offset is the sum of the sizes
// before it. Needs an `info` already filled by KitLayout for the record size and the key's place.
KitRow RandomRow(const KitTableShape& s, const KitTableInfo& info, std::mt19937& rng) {
    KitRow row{std::vector<uint8_t>(size_t(info.recordSize)), {}};
    row.values.resize(s.fields.size());
    int32_t at = 0;
    for (size_t f = 0; f < s.fields.size(); ++f) {
        int32_t size = SizeOf(s.fields[f]);
        if (IsVarField(s.fields[f])) {
            // A quarter of the variable values stay empty, which stands for a field that has no
            // value. The eight bytes in the record are left zero either way.
            if (rng() % 4 != 0) row.values[f] = "v" + std::to_string(rng() % 100000);
        } else {
            for (int32_t i = 0; i < size; ++i) {
                // Long keys start with few values, so that prefixes are shared.
                int32_t rel = at + i - info.keyOffset;
                // Keys of eight bytes or more get 0 or 1 in each of their first four bytes, so at
                // most 16 different four-byte prefixes exist, and 500 rows share them at about 31
                // a prefix.
                bool head = rel >= 0 && rel < 4 && info.keyLength >= 8;
                // Keys under eight bytes need the full byte range. With seven values a byte, a
                // two-byte key would have only 49 forms, and the loop that collects 300 distinct
                // keys would never end.
                bool shortKey = rel >= 0 && rel < info.keyLength && info.keyLength < 8;
                row.record[size_t(at + i)] = uint8_t(rng() % (head ? 2 : shortKey ? 256 : 7));
            }
        }
        at += size;
    }
    return row;
}

// The key goes into a string by iterator range, so zero bytes inside it are kept.
std::string KeyOf(const KitRow& row, const KitTableInfo& info) {
    return {row.record.begin() + info.keyOffset,
            row.record.begin() + info.keyOffset + info.keyLength};
}

const uint8_t* Bytes(const std::string& key) {
    return reinterpret_cast<const uint8_t*>(key.data());
}

// Ordering of the model by the table's compare mode, for the iteration check.
std::vector<const KitRow*> InTableOrder(const Model& model, const KitTableInfo& info, int mode) {
    // The result points into the model's own rows, so it holds only while those rows stay in the
    // map.
    std::vector<const KitRow*> out;
    for (const auto& kv : model)
        out.push_back(&kv.second);
    // The map sorts keys as byte strings, which is not the table's order in every mode. Compared
    // as little-endian words, 01 00 00 00 (1) comes before 00 01 00 00 (256), while the map puts
    // them the other way round.
    std::sort(out.begin(), out.end(), [&](const KitRow* a, const KitRow* b) {
        return CompareKeys(a->record.data() + info.keyOffset, b->record.data() + info.keyOffset,
                           info.keyLength, mode) < 0;
    });
    return out;
}

// Checks the handle's current record, so the caller must have found the row first. The two kinds
// of field answer differently: a variable one returns 0 or TABLE_NOT_FOUND, a fixed one its size
// in bytes.
void ExpectRecordIs(TableHandle* h, const KitTableShape& s, const KitRow& want) {
    for (size_t f = 0; f < s.fields.size(); ++f) {
        char buf[64] = {};
        if (IsVarField(s.fields[f])) {
            // One byte less than the buffer is offered, so the zeroed last byte always ends the
            // text for the string comparison.
            int rc = TableReadField(h, int32_t(f), buf, 63);
            if (want.values[f].empty()) {
                EXPECT_EQ(rc, TABLE_NOT_FOUND) << f;
            } else {
                EXPECT_EQ(rc, 0) << f;
                EXPECT_EQ(std::string(buf), want.values[f]) << f;
            }
            continue;
        }
        int32_t size = SizeOf(s.fields[f]);
        ASSERT_EQ(TableReadField(h, int32_t(f), buf, 64), size) << f;
        // The offset comes from the store while the expected bytes were placed by summing SizeOf,
        // so a disagreement about the layout shows up here as well.
        int32_t at = FieldOffsetAt(h, int32_t(f));
        EXPECT_EQ(std::memcmp(buf, want.record.data() + at, size_t(size)), 0) << f;
    }
}

// Finds, reads, walks and prefix-searches every row of the model through the open handle.
void ReadAllBack(TableHandle* h, const Shape& c, const KitTableInfo& info, const Model& model) {
    const KitTableShape& s = c.shape;
    ASSERT_EQ(TableRecordCount(h), c.rows);
    for (const auto& [key, row] : model) {
        ASSERT_NE(TableFind(h, Bytes(key)), nullptr);
        ExpectRecordIs(h, s, row);
    }
    // Generated keys of eight bytes or more hold no byte above 6, so a key made of 0xEE bytes
    // cannot be among them.
    std::vector<uint8_t> absent(size_t(info.keyLength), 0xEE);
    EXPECT_EQ(TableFind(h, absent.data()), nullptr);
    auto order = InTableOrder(model, info, s.compareMode);
    // A table without records answers TABLE_NOT_FOUND here, and the walk below must then yield
    // nothing.
    EXPECT_EQ(TableRewind(h), c.rows > 0 ? MAPDB_OK : TABLE_NOT_FOUND);
    size_t i = 0;
    while (uint8_t* r = TableNextRecord(h)) {
        ASSERT_LT(i, order.size());
        ASSERT_EQ(std::memcmp(r + info.keyOffset, order[i]->record.data() + info.keyOffset,
                              size_t(info.keyLength)),
                  0);
        ++i;
    }
    // The bound check in the loop catches surplus records; this one catches a walk that stops
    // early.
    EXPECT_EQ(i, order.size());
    if (c.prefix > 0 && !order.empty()) {
        // The probe comes from the middle of the order, so matching rows may lie on both sides of
        // it and the search has to return the first of them, not the probe itself.
        const KitRow* probe = order[order.size() / 2];
        const uint8_t* p = probe->record.data() + info.keyOffset;
        int want = 0;
        for (const KitRow* r : order)
            if (std::memcmp(r->record.data() + info.keyOffset, p, size_t(c.prefix)) == 0) ++want;
        int got = 0;
        for (uint8_t* r = TableFindRecord(h, p, c.prefix); r; r = TableNextLoadedRecord(h)) {
            EXPECT_EQ(std::memcmp(r + info.keyOffset, p, size_t(c.prefix)), 0);
            ++got;
        }
        EXPECT_EQ(got, want);
        // Guards the test itself: with a single match, the step from one matching record to the
        // next would go untested.
        EXPECT_GT(want, 1);
    }
}

class KitShapeTest : public TableTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(KitShapeTest, StoreReadsAndUpdatesTheKitsTable) {
    const Shape& c = GetParam();
    const KitTableShape& s = c.shape;
    KitTableInfo info;
    ASSERT_TRUE(KitLayout(s, &info));
    // The seed depends only on the row count, so each shape gets the same rows on every run.
    std::mt19937 rng(7 + c.rows);
    Model model;
    // Counts the model and not the draws, because emplace ignores a key that is already there.
    while (int(model.size()) < c.rows) {
        KitRow row = RandomRow(s, info, rng);
        model.emplace(KeyOf(row, info), row);
    }
    std::vector<KitRow> rows;
    for (const auto& kv : model)
        rows.push_back(kv.second);
    ASSERT_TRUE(WriteKitTableShape(HostPath(c.name), s, rows, &info));
    EXPECT_GE(info.levels, c.minLevels);

    // Read with what the store asks for, and with caches smaller than a descent's pages.
    for (int32_t slots : {-1, 1, 4}) {
        SCOPED_TRACE(slots);
        if (slots < 0)
            ASSERT_EQ(OpenRead(c.name), MAPDB_OK);
        else
            ASSERT_EQ(OpenWith(c.name, false, MemoryForSlots(c.name, slots)), MAPDB_OK);
        ReadAllBack(handle_, c, info, model);
        Close();
    }

    // Updates through the store with a small cache, then the kit's reader sees exactly the
    // model.
    ASSERT_EQ(OpenWith(c.name, true, MemoryForSlots(c.name, 4)), MAPDB_OK);
    TableHandle* h = handle_;
    // Some shapes without commit mode: their changed pages are evicted dirty.
    if (c.rows % 400 == 0) {
        ASSERT_EQ(TableSetCommitMode(h, 0), MAPDB_OK);
    }
    for (int n = 0; n < 60; ++n) {
        KitRow row = RandomRow(s, info, rng);
        auto key = KeyOf(row, info);
        // Keys already present are skipped, so each seek below adds a new record. That matters for
        // empty values: nothing is written for them, and only a new record is sure to have no
        // older value there.
        if (model.count(key)) continue;
        ASSERT_NE(TableSeekKey(h, Bytes(key)), nullptr);
        for (size_t f = 0; f < s.fields.size(); ++f) {
            // The seek has already placed the key, and the store refuses writes to the key field.
            if (int32_t(f) == s.keyField) continue;
            if (IsVarField(s.fields[f])) {
                if (!row.values[f].empty()) {
                    ASSERT_GT(TableWriteField(h, int32_t(f), row.values[f].data(),
                                              int32_t(row.values[f].size())),
                              0);
                }
            } else {
                ASSERT_GT(TableWriteField(h, int32_t(f),
                                          row.record.data() + FieldOffsetAt(h, int32_t(f)),
                                          SizeOf(s.fields[f])),
                          0);
            }
        }
        model[key] = row;
    }
    for (int n = 0; n < 30 && !model.empty(); ++n) {
        auto it = std::next(model.begin(), long(rng() % model.size()));
        // The delete takes its key from the map node, so the node may be erased only afterwards.
        ASSERT_EQ(TableDeleteKey(h, Bytes(it->first)), MAPDB_OK);
        model.erase(it);
    }
    for (auto& [key, row] : model) {
        for (size_t f = 0; f < s.fields.size(); ++f) {
            if (!IsVarField(s.fields[f]) || rng() % 3 != 0) continue;
            // Writes go to the current record, so the row is found again before each one. The new
            // texts have 5 to 44 characters against at most 6 before, so many outgrow the space
            // they had.
            ASSERT_NE(TableFind(h, Bytes(key)), nullptr);
            row.values[f] = std::string(size_t(5 + rng() % 40), char('a' + rng() % 26));
            ASSERT_EQ(
                TableWriteField(h, int32_t(f), row.values[f].data(), int32_t(row.values[f].size())),
                int32_t(row.values[f].size()));
        }
    }
    // Changed pages may still sit in the store's cache, so the handle is closed before the kit
    // opens the file.
    Close();
    KitTableContents back;
    ASSERT_TRUE(ReadKitTableShape(HostPath(c.name), &back));
    ASSERT_EQ(back.rows.size(), model.size());
    auto order = InTableOrder(model, info, s.compareMode);
    for (size_t j = 0; j < order.size(); ++j) {
        KitRow want = *order[j];
        int32_t at = 0;
        for (size_t f = 0; f < s.fields.size(); ++f) {
            // Position and length depend on where the store put the value, so the kit's reader
            // returns these eight bytes as zero and the text is compared through `values`.
            if (IsVarField(s.fields[f])) std::memset(want.record.data() + at, 0, 8);
            at += SizeOf(s.fields[f]);
        }
        ASSERT_EQ(back.rows[j].record, want.record) << j;
        ASSERT_EQ(back.rows[j].values, want.values) << j;
    }
    // Only a lower bound, as the store may add free-space pages of its own while values move.
    EXPECT_GE(back.freePages, s.freePages);
}

// Small limits make a deep tree from few rows: 500 rows at 7 a page give 72 pages, at 5 a cluster
// 15 clusters, and at 3 entries a node 5, 2 and 1 nodes, which is three levels.
KitTableShape WordShape() {
    KitTableShape s;
    s.fields = {{9, 8, "Key"}, {0, 4, "Number"}, {6, 8, "Text"}};
    s.recordsPerPage = 7;
    s.pagesInCluster = 5;
    s.entriesPerNode = 3;
    return s;
}

// The key is the second field, so it starts at offset 4 and not at the record's start. The fields
// cover each fixed size SizeOf knows, for a record of 69 bytes.
KitTableShape ByteShape() {
    KitTableShape s;
    s.fields = {{0, 4, "Id"},    {1, 12, "Name"}, {2, 1, "Flag"}, {7, 20, "Blob"},
                {5, 8, "Extra"}, {3, 8, "Lon"},   {4, 8, "Lat"},  {8, 8, "Code"}};
    s.keyField = 1;
    s.compareMode = 1;
    s.recordsPerPage = 12;
    s.pagesInCluster = 6;
    s.entriesPerNode = 4;
    return s;
}

KitTableShape WideShape() {
    KitTableShape s;
    s.fields = {{9, 4, "Key"}, {6, 8, "A"}, {6, 8, "B"}};
    s.pagesPerCluster = 64;
    s.nodeArea = 32768;
    s.recordsPerPage = 40;
    s.pagesInCluster = 10;
    s.entriesPerNode = 3;
    return s;
}

// A free-space page of 2,048 bytes lists (2,048 - 16) / 8 = 254 extents, so 300 would not fit in
// one. A 24-byte extent can take a short value but not the longest rewritten ones of 44.
KitTableShape FreeChainShape() {
    KitTableShape s = WordShape();
    s.freePages = 3;
    s.freeExtents = 300;
    s.freeExtentSize = 24;
    return s;
}

// Two entries a node is the least that still narrows towards a root: 300 rows give 34 pages, 9
// clusters, then 5, 3, 2 and 1 nodes, hence the four levels expected of it.
KitTableShape ShortKeyShape() {
    KitTableShape s;
    s.fields = {{9, 2, "Key"}, {1, 3, "Tail"}};
    s.recordsPerPage = 9;
    s.pagesInCluster = 4;
    s.entriesPerNode = 2;
    s.pageSize = 4096;    // another writer's rounding
    s.memoryWord = 30000; // and its own memory figure
    return s;
}

INSTANTIATE_TEST_SUITE_P(Shapes, KitShapeTest,
                         ::testing::Values(Shape{"WORDS", WordShape(), 500, 3, 4},
                                           Shape{"BYTES", ByteShape(), 400, 2, 3},
                                           Shape{"WIDE", WideShape(), 2000, 2, 0},
                                           Shape{"FREE", FreeChainShape(), 200, 2, 4},
                                           Shape{"SHORT", ShortKeyShape(), 300, 4, 0},
                                           Shape{"EMPTY", WordShape(), 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KitShapes, KitRefusesShapesItCannotLayOut) {
    KitTableInfo info;
    std::vector<KitRow> none;
    // Each case starts again from a shape that can be laid out, so the one changed value is what
    // causes the refusal.
    KitTableShape s = WordShape();
    s.pagesInCluster = 31; // more than P - 2
    EXPECT_FALSE(WriteKitTableShape(HostPath("NO"), s, none, &info));
    s = WordShape();
    // With one entry a node, every level would have as many nodes as the one below, and no root
    // would ever be reached.
    s.entriesPerNode = 1;
    EXPECT_FALSE(WriteKitTableShape(HostPath("NO"), s, none, &info));
    s = WordShape();
    s.fields[1].type = 12;
    EXPECT_FALSE(WriteKitTableShape(HostPath("NO"), s, none, &info));
    s = WordShape();
    KitRow row{std::vector<uint8_t>(20), {}};
    EXPECT_FALSE(WriteKitTableShape(HostPath("NO"), s, {row, row}, &info)); // equal keys
}

// The store's own table, with node splits and removals, read by the kit.
TEST_F(KitShapes, KitReadsWhatTheStoreWrote) {
    TableHandle* h = Create(Schema("STORE", 100));
    std::mt19937 rng(5);
    // Pairs sort by first word and then by second, as the table orders its word keys, so both
    // sides can be compared by position at the end.
    std::map<std::pair<uint32_t, uint32_t>, std::pair<int32_t, std::string>> model;
    for (int i = 0; i < 3000; ++i) {
        // Up to 15,000 different keys for 3,000 draws, so some draws hit a key that is still
        // present and rewrite its record.
        uint32_t hi = rng() % 5000, lo = rng() % 3;
        ASSERT_NE(TableSeekKey(h, Key(hi, lo).data()), nullptr);
        int32_t n = i;
        std::string text = rng() % 3 ? "t" + std::to_string(i) : "";
        ASSERT_EQ(TableWriteField(h, 1, &n, 4), 4);
        if (!text.empty()) {
            ASSERT_EQ(TableWriteField(h, 2, text.data(), int32_t(text.size())),
                      int32_t(text.size()));
        } else if (model.count({hi, lo})) {
            text = model[{hi, lo}].second; // a missing value leaves the old one
        }
        model[{hi, lo}] = {n, text};
        if (i % 7 == 0) {
            // The model holds at least the record just added, so the modulus is never zero.
            auto it = std::next(model.begin(), long(rng() % model.size()));
            ASSERT_EQ(TableDeleteKey(h, Key(it->first.first, it->first.second).data()), MAPDB_OK);
            model.erase(it);
        }
    }
    Close();
    KitTableContents back;
    ASSERT_TRUE(ReadKitTableShape(HostPath("STORE"), &back));
    EXPECT_GT(back.info.clusters, 2);
    ASSERT_EQ(back.rows.size(), model.size());
    size_t j = 0;
    for (const auto& [key, value] : model) {
        const KitRow& row = back.rows[j++];
        ASSERT_EQ(GetLe32(row.record.data()), key.first);
        ASSERT_EQ(GetLe32(row.record.data() + 4), key.second);
        ASSERT_EQ(GetLeI32(row.record.data() + 8), value.first);
        ASSERT_EQ(row.values[2], value.second);
    }
}

} // namespace test_table_kit
