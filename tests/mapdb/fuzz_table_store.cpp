// libFuzzer target of the keyed table store: T.CDX, T.CDT and the commit journal T.CDJ (the
// input's three parts after its first byte; a cut leaves the journal to be copied in at the next
// open) opened as the map database opens its tables, every record walked with its fields read,
// each key found again (whole and by prefix) and sought; then the same table opened for update,
// its first record deleted and its first key written back by a walk. With the first byte's top
// bit the journal's checks (its head's and each frame's chain word) are made right over its
// bytes, so that damaged frames are copied into the table.
#include "mapdb/mapdb_result.h"
#include "mapdb/table_store.h"
#include "platform/le_bytes.h"
#include "port/win_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/tablekit/kit_table.h"
#include "tools/tablekit/table_writer.h"

#include <cstring>
#include <vector>

namespace {

const std::string kName = std::string(port::kDefaultProgramFolder) + "\\T";
constexpr int32_t kMemoryLimit = 16 << 20;

std::vector<uint64_t> s_Memory;

constexpr uint8_t kFix = 0x80;
constexpr size_t kJournalHead = 32, kFrameHead = 24;
constexpr uint32_t kFrameTag = 0x4D52464Au; // "JFRM"

// The journal's checks: FNV-1a over the bytes.
uint32_t Hash(uint32_t h, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 16777619u;
    }
    return h;
}

// The head's check over its tag and generation, then each whole frame's chain word over the
// previous one (the generation for the first), the frame's file, offset and length words and
// its data, as the store writes them.
void FixJournal(FuzzBytes* journal) {
    FuzzBytes& j = *journal;
    if (j.size() < kJournalHead) return;
    PutLe32(j.data() + 8, Hash(2166136261u, j.data(), 8));
    uint32_t chain = GetLe32(j.data() + 4);
    for (size_t at = kJournalHead; at + kFrameHead <= j.size();) {
        const uint32_t length = GetLe32(j.data() + at + 12);
        if (GetLe32(j.data() + at) != kFrameTag || length > j.size() - at - kFrameHead) break;
        uint8_t fields[16];
        PutLe32(fields, chain);
        PutLe32(fields + 4, j[at + 4]);
        PutLe32(fields + 8, GetLe32(j.data() + at + 8));
        PutLe32(fields + 12, length);
        chain = Hash(Hash(2166136261u, fields, 16), j.data() + at + kFrameHead, length);
        PutLe32(j.data() + at + 16, chain);
        at += kFrameHead + length;
    }
}

FuzzBytes Input(const std::vector<FuzzBytes>& parts) {
    FuzzBytes input{kFix};
    const FuzzBytes joined = FuzzJoin(parts);
    input.insert(input.end(), joined.begin(), joined.end());
    return input;
}

TableHandle* Open(bool update) {
    int32_t size = TableQuerySize(kName.c_str());
    if (size <= 0 || size > kMemoryLimit) return nullptr;
    s_Memory.assign(size_t(size + 7) / 8, 0);
    auto* h = reinterpret_cast<TableHandle*>(s_Memory.data());
    int rc = update ? TableOpenForUpdate(kName.c_str(), h, size)
                    : TableOpenReadOnly(kName.c_str(), h, size);
    return rc == MAPDB_OK ? h : nullptr;
}

void Walk(TableHandle* h, std::vector<std::vector<uint8_t>>* keys) {
    const int32_t fields = TableFieldCount(h);
    TableRewind(h);
    uint8_t buffer[4096];
    for (int32_t n = 0; n < 2000; ++n) {
        const uint8_t* record = TableNextRecord(h);
        if (record == nullptr) break;
        for (int32_t f = 0; f < fields && f < TABLE_MAX_FIELDS; ++f) {
            TableFieldType(h, f);
            TableFieldLength(h, f);
            TableReadField(h, f, buffer, int32_t(sizeof buffer));
        }
        if (keys != nullptr && keys->size() < 64 && h->keyLength > 0 && h->keyLength <= 256 &&
            h->keyOffset >= 0 && h->keyOffset + h->keyLength <= h->recordSize)
            keys->emplace_back(record + h->keyOffset, record + h->keyOffset + h->keyLength);
    }
}

std::vector<KitRow> Rows(const KitTableShape& shape, int32_t count) {
    KitTableInfo info;
    KitLayout(shape, &info);
    std::vector<KitRow> rows;
    for (int32_t i = 0; i < count; ++i) {
        KitRow row;
        row.record.assign(size_t(info.recordSize), 0);
        for (int32_t b = 0; b < info.keyLength; ++b)
            row.record[size_t(info.keyOffset + b)] = uint8_t((i * 37 + 11) >> (8 * (b % 4)));
        row.values.resize(shape.fields.size());
        for (size_t f = 0; f < shape.fields.size(); ++f)
            if (shape.fields[f].type == 6) row.values[f] = "value " + std::to_string(i);
        rows.push_back(row);
    }
    return rows;
}

void SeedTable(const std::string& name) {
    FuzzSeed(name,
             Input({FuzzReadFile(FuzzCard() + "/T.CDX"), FuzzReadFile(FuzzCard() + "/T.CDT")}));
}

// The kit's table as it was before a change and the journal of the change as a cut leaves it:
// committed, not yet checkpointed (the close would start a new generation).
void SeedCutChange(const std::string& name) {
    FuzzBytes cdx = FuzzReadFile(FuzzCard() + "/T.CDX"), cdt = FuzzReadFile(FuzzCard() + "/T.CDT");
    FuzzRemoveFile("T.CDJ");
    TableHandle* h = Open(true);
    if (h == nullptr) return;
    TableRewind(h);
    if (TableNextRecord(h) != nullptr) TableDeleteCurrent(h);
    FuzzBytes journal = FuzzReadFile(FuzzCard() + "/T.CDJ");
    TableClose(h);
    if (journal.empty()) return;
    FuzzSeed(name, Input({cdx, cdt, journal}));
    // A frame's data damaged: copied in with the chain made right, refused as it came.
    if (journal.size() < kJournalHead + kFrameHead + 8) return;
    std::memset(journal.data() + kJournalHead + kFrameHead, 0xFF, 8);
    FuzzSeed(name + "_damaged", Input({cdx, cdt, journal}));
    FuzzBytes kept = Input({cdx, cdt, journal});
    kept[0] = 0;
    FuzzSeed(name + "_chain", kept);
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    // The sample card's table of 3D models, as it lies on the card (its journal checkpointed),
    // and a change to it cut before its checkpoint.
    if (!card.empty()) {
        const FuzzBytes cdx = FuzzCardFile(card, "NAVI3DML.CDX"),
                        cdt = FuzzCardFile(card, "NAVI3DML.CDT");
        FuzzSeed("card_models", Input({cdx, cdt, FuzzCardFile(card, "NAVI3DML.CDJ")}));
        FuzzPutFile("T.CDX", cdx.data(), cdx.size());
        FuzzPutFile("T.CDT", cdt.data(), cdt.size());
        SeedCutChange("card_models_cut");
    }
    std::vector<KitRecord> records;
    for (uint32_t i = 0; i < 40; ++i)
        records.push_back(
            {i / 7, i * 3, int32_t(i), i % 3 == 0 ? "" : "text " + std::to_string(i)});
    KitTableLayout layout;
    layout.clusters = 3;
    if (WriteKitTable(FuzzCard() + "/T", records, &layout)) {
        SeedTable("kit_records");
        SeedCutChange("kit_records_cut");
    }
    KitTableShape shape;
    shape.fields = {{1, 6, "Name"}, {0, 4, "Count"}, {6, 8, "Note"}, {2, 2, "Small"}};
    shape.compareMode = 1;
    shape.entriesPerNode = 3;
    shape.recordsPerPage = 4;
    shape.pagesInCluster = 3;
    shape.freePages = 2;
    shape.freeExtents = 3;
    KitTableInfo info;
    if (WriteKitTableShape(FuzzCard() + "/T", shape, Rows(shape, 90), &info)) {
        SeedTable("kit_tree");
        SeedCutChange("kit_tree_cut");
    }
    shape.compareMode = 0;
    shape.fields = {{9, 12, "Key"}, {6, 8, "Text"}};
    if (WriteKitTableShape(FuzzCard() + "/T", shape, Rows(shape, 12), &info))
        SeedTable("kit_words");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<FuzzPart> parts = FuzzSplit(data + 1, size - 1, 3);
    FuzzPutFile("T.CDX", parts[0].data, parts[0].size);
    FuzzPutPart(parts, 1, "T.CDT");
    if (parts.size() > 2 && FuzzFixDigests((data[0] & kFix) != 0)) {
        FuzzBytes journal(parts[2].data, parts[2].data + parts[2].size);
        FixJournal(&journal);
        FuzzPutFile("T.CDJ", journal.data(), journal.size());
    } else {
        FuzzPutPart(parts, 2, "T.CDJ");
    }
    std::vector<std::vector<uint8_t>> keys;
    if (TableHandle* h = Open(false)) {
        TableRecordCount(h);
        TableTag(h);
        TableSecondTag(h);
        Walk(h, &keys);
        for (const std::vector<uint8_t>& key : keys) {
            TableFind(h, key.data());
            TableFindRecord(h, key.data(), int32_t(key.size() / 2));
            while (TableNextLoadedRecord(h) != nullptr) {}
            TableSeekKey(h, key.data());
        }
        TableClose(h);
    }
    if (TableHandle* h = Open(true)) {
        TableRewind(h);
        if (TableNextRecord(h) != nullptr) TableDeleteCurrent(h);
        if (!keys.empty()) TableDeleteKey(h, keys.back().data());
        Walk(h, nullptr);
        TableClose(h);
    }
    return 0;
}
