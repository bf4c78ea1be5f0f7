// libFuzzer target of the map directory and its layer files: NAVIMAP.PXD and the layer files
// it names (the input's parts after a control byte; with the control byte odd the directory's
// sizes, sampled sums and check block are made to fit the files again, so that mutations
// reach the block tables, page tables and packed and scrambled blocks). The map opens as
// start-up opens it, the cells each layer file indexes load in every layer, and a frame is
// drawn at the map's default position in the three view modes.
#include "core/navcontext.h"
#include "mapdb/cell_grid.h"
#include "mapdb/cell_index.h"
#include "mapdb/map_instance.h"
#include "mapdb/unit_cache.h"
#include "platform/le_bytes.h"
#include "tests/fuzz/fuzz_map.h"
#include "tests/mapdb/wide_pages.h"
#include "tools/stylekit/stylekit.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr const char* kFiles[] = {"NAVIMAP.PXD", "NAVIBG.PXD",   "NAVIROAD.PXD",
                                  "NAVIPOI.PXD", "NAVICODE.PXD", "NAVIPIC.PXD"};
constexpr size_t kFileCount = std::size(kFiles);

void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The directory entries of the files given get their sizes and sampled sums, and the header
// its check block, as the card kit writes them.
void FixChecks(Bytes& header, const std::vector<Bytes>& files) {
    if (header.size() < NAVIMAP_HEADER_BYTES) return;
    const uint32_t count =
        std::min<uint32_t>(GetLe16(header.data() + HDR_DIRECTORY_COUNT), MAP_DIRECTORY_ENTRIES);
    for (uint32_t i = 1; i < count; ++i) {
        const size_t at = HDR_DIRECTORY + 32 * i;
        std::string name(reinterpret_cast<const char*>(header.data() + at + 12), 20);
        name.resize(std::strlen(name.c_str()));
        for (size_t f = 1; f < kFileCount && f < files.size(); ++f) {
            if (name != kFiles[f]) continue;
            Put16(header, at + 2, KitSampledSum(files[f]));
            Put32(header, at + 8, uint32_t(files[f].size()));
        }
    }
    header.resize(NAVIMAP_HEADER_BYTES);
    Bytes check(16, 0);
    Put32(check, 0, uint32_t(crc32(0L, header.data(), HDR_CHECK_LENGTH)));
    std::memcpy(check.data() + 4, "NMCK", 4);
    Put32(check, 8, 1);
    Bytes packed = KitPackBlock(check, 4);
    Put32(header, HDR_CHECK_LENGTH, uint32_t(packed.size()));
    Put32(header, HDR_CHECK_OFFSET, NAVIMAP_HEADER_BYTES);
    header.insert(header.end(), packed.begin(), packed.end());
}

void SeedSet(const std::string& name, const std::vector<KitMapFile>& set) {
    std::vector<FuzzBytes> parts(kFileCount + 1);
    parts[0] = {1};
    for (const KitMapFile& f : set)
        for (size_t i = 0; i < kFileCount; ++i)
            if (f.name == kFiles[i]) parts[i + 1] = f.bytes;
    FuzzSeed(name, FuzzJoin(parts));
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    std::vector<KitMapFile> card_files = FuzzCardMapFiles(card);
    if (!card_files.empty()) SeedSet("card_map", card_files);
    KitMapSpec spec;
    spec.defaultX = kFuzzVaduzX;
    spec.defaultY = kFuzzVaduzY;
    std::vector<KitMapFile> kit = FuzzKitLayerFiles();
    kit.insert(kit.begin(), KitMapFile{"NAVIMAP.PXD", -1, BuildNavimap(spec, kit)});
    SeedSet("kit_map", kit);
    // The road file's levels 3..7 in the widest pages a record allows, one cell of each with a
    // block (the listing stops at 64 cells).
    for (KitMapFile& f : kit)
        if (f.name == "NAVIROAD.PXD") f.bytes = WithWidePages(f.bytes, 8, kWidePageColumns);
    SeedSet("kit_map_wide_pages", kit);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool styles = false;
    if (!styles) styles = WriteStyleFiles(FuzzCard(), SampleStyle()).empty();
    std::vector<FuzzPart> parts = FuzzSplit(data, size, kFileCount + 1);
    if (parts[0].size < 1) return 0;
    std::vector<Bytes> files(kFileCount);
    for (size_t i = 0; i < kFileCount && i + 1 < parts.size(); ++i)
        files[i].assign(parts[i + 1].data, parts[i + 1].data + parts[i + 1].size);
    if (FuzzFixDigests((parts[0].data[0] & 1) != 0)) FixChecks(files[0], files);
    for (size_t i = 0; i < kFileCount; ++i) {
        if (i + 1 < parts.size())
            FuzzPutFile(kFiles[i], files[i].data(), files[i].size());
        else
            FuzzRemoveFile(kFiles[i]);
    }
    FuzzMapStart();
    const char* info = nullptr;
    GetMapDataInfo(&info);
    int32_t x = kFuzzVaduzX, y = kFuzzVaduzY;
    GetMapDefaultPosition(&x, &y);
    char patch[64];
    for (int32_t i = 0; i < GetPatchCount() && i < 16; ++i)
        GetPatchName(i, patch);
    for (int32_t mode = 0; mode < 3; ++mode) {
        int32_t cells[64];
        int32_t n = ListIndexedCells(mode, cells, 64);
        for (int32_t c = 0; c < n && c < 8; ++c) {
            for (int32_t layer = 0; layer < 24; ++layer) {
                CellUnitView view;
                std::memset(&view, 0, sizeof view);
                if (LoadCellUnit(cells[c], layer, &view) == 0) {
                    int32_t records = 0;
                    CellUnitRecordCount(&view, &records);
                    for (int32_t r = 0; r < records && r < 16; ++r)
                        if (SeekCellUnitRecord(r, &view) == 0) NextCellUnitRecord(&view);
                }
                ReleaseCellUnit(&view);
            }
        }
    }
    FuzzMapFrames(x, y, 20000);
    FuzzMapStop();
    return 0;
}
