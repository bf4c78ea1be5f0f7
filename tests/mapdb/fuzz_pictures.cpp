// libFuzzer target of the picture store: the picture index NAVIPIC.PXD (the first part of the
// input, placed in the map set by the card kit, which writes the directory's checks) and the
// picture file RUDIDOV01.PXD (the second part, as it is). The store opens for the 800 x 480
// set, then the pictures of the items of the layer-9 units around Vaduz are listed and read
// with their images, variants and captions, and every picture, record and caption by number.
#include "mapdb/cell_grid.h"
#include "mapdb/picture_store.h"
#include "tests/fuzz/fuzz_map.h"
#include "tools/mapkit/picture_writer.h"

#include <random>

namespace {

// Shared by all image reads, so each one overwrites the last; 800 * 480 * 2 = 768000 bytes, a full
// screen at two bytes per pixel.
std::vector<uint8_t> s_Pixels(800 * 480 * 2);

// Starts from a zeroed descriptor on every call, so no field from an earlier read carries over.
// The result is dropped because a refused picture is a normal outcome here.
void ReadImage(const PictureHandle* handle, uint32_t kind, int32_t mode) {
    PictureImage image{};
    image.buffer = s_Pixels.data();
    image.capacity = int32_t(s_Pixels.size());
    GetPictureImage(handle, kind, mode, &image);
}

// The standard fixes the mt19937 sequence, so a seed gives the same bytes on every run and
// platform.
Bytes Noise(size_t n, uint32_t seed) {
    Bytes b(n);
    std::mt19937 rng(seed);
    for (uint8_t& c : b)
        c = uint8_t(rng());
    return b;
}

// The same cell the target visits at dx = dy = 0, so the walk reaches the unit seeded here.
int32_t JunctionCell() {
    return CellIdAtPoint(2, kFuzzVaduzX, kFuzzVaduzY);
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    if (!card.empty()) {
        FuzzSeed("card_pictures", FuzzJoin({FuzzCardFile(card, "NAVIPIC.PXD"),
                                            FuzzCardFile(card, "RUDIDOV01.PXD")}));
    }
    KitPictureIndex index;
    index.screens = {{1, 800, 480}, {3, 400, 240}};
    index.kindCodes = {PICTURE_KIND_DAY, PICTURE_KIND_NIGHT};
    // The first two payloads are random bytes, not JPEG streams; the third is 12 * 6 * 2 = 144
    // bytes, two per pixel.
    std::vector<KitPicture> pictures = {
        {1, 80, 48, 0xFF00FF, PICTURE_METHOD_JPEG, Noise(300, 1), {4, 5}},
        {2, 80, 48, 0xFF00FF, PICTURE_METHOD_JPEG, Noise(260, 2), {6, 7}},
        {3, 12, 6, 0xFF00FF, PICTURE_METHOD_ZLIB, Bytes(12 * 6 * 2, 0x1F)},
    };
    KitPictureRecord r;
    r.groupWord = 0x00C0FFEE;
    r.images = {{1, PICTURE_KIND_DAY}, {2, PICTURE_KIND_NIGHT}};
    // The second variant's word works out to 0x0500 + 0x1000 + 0x4000 = 0x5500. It lists a day
    // image only, so the seed holds a variant without a night image beside a complete one.
    r.variants = {{1, 0, 0, {{3, PICTURE_KIND_DAY}, {3, PICTURE_KIND_NIGHT}}},
                  {2, 5u << 8 | 1u << 12 | 1u << 14, 2, {{3, PICTURE_KIND_DAY}}}};
    index.records = {r};
    index.captions = {{u"\u80dc\u5229\u8def\u53e3", 7}, {u"Exit B", 9}};
    KitPictureItem junction{1, 3, {{7001, 1, 1, {}}, {7002, 2, 0, u"Schaan"}}};
    index.cells = {KitCell{JunctionCell(), {BuildPictureUnit(JunctionCell(), {junction})}}};
    // The order must match the split in the target: index first, picture file second.
    FuzzSeed("kit_pictures",
             FuzzJoin({BuildPictureIndex(index), BuildPictureFile(pictures, 0x5A)}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<FuzzPart> parts = FuzzSplit(data, size, 2);
    std::vector<KitMapFile> files = FuzzKitLayerFiles();
    files.push_back({"NAVIPIC.PXD", 3, Bytes(parts[0].data, parts[0].data + parts[0].size),
                     KIT_PICTURE_BLOCK_TABLE_AT});
    KitMapSpec spec;
    spec.defaultX = kFuzzVaduzX;
    spec.defaultY = kFuzzVaduzY;
    WriteMapSet(FuzzCard(), spec, files);
    FuzzPutPart(parts, 1, "RUDIDOV01.PXD");
    FuzzMapStart();
    if (OpenPictureStore(800, 480) == 0) {
        // The cap keeps a damaged index with a huge set count from stretching the run.
        for (int32_t i = 0; i < CountPictureSets() && i < 8; ++i) {
            int32_t w = 0, h = 0;
            GetPictureSetSize(i, &w, &h);
        }
        int32_t cw = 0, ch = 0;
        CellSizeAtLevel(2, &cw, &ch);
        // Steps by whole cell sizes, giving a 5 x 5 block of level-2 cells centred on Vaduz.
        for (int32_t dy = -2; dy <= 2; ++dy)
            for (int32_t dx = -2; dx <= 2; ++dx) {
                const int32_t cell = CellIdAtPoint(2, kFuzzVaduzX + dx * cw, kFuzzVaduzY + dy * ch);
                for (int32_t item = 0; item < 8; ++item) {
                    uint32_t ids[PICTURE_ENTRIES_PER_ITEM];
                    // Goes in as the capacity of ids and comes back as the count, so it is reset
                    // for each item. The loop below checks the array size again and never reads
                    // past ids, whatever count returns.
                    int32_t count = PICTURE_ENTRIES_PER_ITEM;
                    if (ListItemPictureIds(cell, item, &count, ids) != 0) continue;
                    for (int32_t k = 0; k < count && k < PICTURE_ENTRIES_PER_ITEM; ++k) {
                        PictureHandle handle{};
                        if (GetItemPicture(cell, item, ids[k], &handle) == 0) {
                            for (uint32_t kind : {PICTURE_KIND_DAY, PICTURE_KIND_NIGHT})
                                for (int32_t mode : {PICTURE_MODE_BASE, PICTURE_MODE_VARIANT})
                                    ReadImage(&handle, kind, mode);
                            PictureCaption caption{};
                            GetPictureCaption(&handle, &caption);
                        }
                        // Runs even when GetItemPicture failed, and may overwrite handle, so it
                        // has to follow the reads above.
                        GetItemPictureAlt(cell, item, ids[k], &handle);
                    }
                }
            }
        // Starts below zero and runs well past the kit seed's three pictures, two captions and one
        // record, to try numbers out of range.
        for (int32_t id = -1; id < 24; ++id) {
            PictureCaption caption{};
            GetPictureText(id, &caption);
            uint8_t record[24];
            GetPictureRecord(id, record);
            PictureImage image{};
            image.buffer = s_Pixels.data();
            image.capacity = int32_t(s_Pixels.size());
            ReadPicture(id, &image);
            // Uses whatever group word ReadPicture left, or zero if it set none. The third
            // argument is -1 for id -1, then cycles through 0, 1, 2; id 5 gives 2.
            GetPictureByRecord(image.groupWord, PICTURE_KIND_DAY, id % 3, &image);
        }
    }
    // Also reached when the open failed; the store is closed before the map beneath it stops.
    ClosePictureStore();
    FuzzMapStop();
    return 0;
}
