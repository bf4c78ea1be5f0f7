// The picture store on cards the kit writes: a picture index with one pictured junction, its
// picture file, and the ways either can be damaged.
#include "tests/mapdb/map_card_fixture.h"
#include "tests/mapdb/table_fixture.h"

#include "platform/le_bytes.h"
#include "mapdb/picture_store.h"
#include "mapdb/unit_store.h"
#include "port/win_thread.h"
#include "port/win_time.h"
#include "tools/mapkit/picture_writer.h"

#include <atomic>
#include <fstream>
#include <random>

namespace test_picture_store {

// Neither value falls in 6000 to 6015, the filler keys of the crowded item, so a search there for
// kExitA can match its 17th entry only.
constexpr uint32_t kExitA = 5001, kExitB = 5002;
constexpr uint32_t kGroup = 0x00C0FFEE;
constexpr uint32_t kScramble = 0x5A;

// The seed alone decides the bytes, so a picture can be rebuilt identically in every run. Each
// picture gets its own seed, so a read that returns the wrong picture fails the byte comparison.
Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    std::mt19937 rng(seed);
    for (uint8_t& c : b)
        c = uint8_t(rng());
    return b;
}

// Pixels that pack well, as an arrow layer does: key colour with a bar across.
Bytes Arrow(int w, int h, uint16_t colour) {
    Bytes b(size_t(w) * size_t(h) * 2);
    // Integer division sets the bar: with h = 60 the bounds are 20 and 40, both excluded, so rows
    // 21 to 39 take the colour and all other rows take the key colour.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            PutLe16(b.data() + 2 * (size_t(y) * size_t(w) + size_t(x)),
                    y > h / 3 && y < 2 * h / 3 ? colour : 0xF81F);
    return b;
}

// Everything a test may bend before Write turns it into files. The parts refer to each other by
// plain numbers, so a test can break one reference or size and leave the rest intact.
struct PictureCard {
    KitPictureIndex index;
    std::vector<KitPicture> pictures;
    std::vector<KitPictureItem> items;
    uint32_t scramble = kScramble;
    // An empty name makes Write leave the picture file out, so that only the index reaches the
    // card.
    std::string fileName = "RUDIDOV01.PXD";
};

// One junction: day and night pictures stored as is (ids 1, 2), an arrow layer per exit
// (ids 3, 4, zlib-packed pixels); record 1 with a variant per exit; caption 1. Item 1 lists the
// two exits, item 2 has 17 entries with the wanted key in the 17th.
PictureCard StandardPictures() {
    PictureCard c;
    // The set number, not the position, goes into the picture file's name. Number 2 is skipped on
    // purpose of telling them apart: position 1 holds set 3, the 400 x 240 one.
    c.index.screens = {{1, 800, 480}, {3, 400, 240}};
    // This order fixes the slots of a handle: basePictureIds[0] is the day picture and
    // basePictureIds[1] the night one.
    c.index.kindCodes = {PICTURE_KIND_DAY, PICTURE_KIND_NIGHT};
    // The JPEG entries hold random bytes, not real images; the tests compare what is read byte for
    // byte and decode nothing. Their lengths differ too, 3000 and 2600, so a mix-up already shows
    // in the size.
    c.pictures = {
        {1, 800, 480, 0xFF00FF, PICTURE_METHOD_JPEG, Pattern(3000, 1), {4, 5}},
        {2, 800, 480, 0xFF00FF, PICTURE_METHOD_JPEG, Pattern(2600, 2), {6, 7}},
        {3, 120, 60, 0xFF00FF, PICTURE_METHOD_ZLIB, Arrow(120, 60, 0x07E0)},
        {4, 120, 60, 0xFF00FF, PICTURE_METHOD_ZLIB, Arrow(120, 60, 0x001F)},
    };
    KitPictureRecord r;
    r.groupWord = kGroup;
    r.images = {{1, PICTURE_KIND_DAY}, {2, PICTURE_KIND_NIGHT}};
    // Both kinds of a variant name the same arrow, so day and night reads in mode 2 must give the
    // same picture. The second variant also carries caption id 2, which an entry without a caption
    // id of its own falls back to.
    r.variants = {
        {1, 0, 0, {{3, PICTURE_KIND_DAY}, {3, PICTURE_KIND_NIGHT}}},
        // Display field 5, bits 1 and 1 (high half 1 asks for the default value).
        {2, 5u << 8 | 1u << 12 | 1u << 14, 2, {{4, PICTURE_KIND_DAY}, {4, PICTURE_KIND_NIGHT}}}};
    c.index.records = {r};
    // Caption ids count from 1 in this order. Caption 2 is there to be overruled: exit B gets its
    // id from the variant, but the text shown must be the unit's "Schaan".
    c.index.captions = {{u"\u80dc\u5229\u8def\u53e3", 7}, {u"Exit B", 9}};
    // The first exit takes variant 1 and caption id 1 without own text; the second takes variant
    // 2, caption id 0 and its own text. Between them they cover both sources of a caption.
    KitPictureItem junction{1, 3, {{kExitA, 1, 1, {}}, {kExitB, 2, 0, u"Schaan"}}};
    KitPictureItem crowded{1, 0, {}};
    // Keys 6000 to 6015 fill the first 16 entries and kExitA comes last, one entry past what the
    // store accepts in an item.
    for (uint32_t k = 0; k < 17; ++k)
        crowded.entries.push_back({k == 16 ? kExitA : 6000 + k, 1, 0, {}});
    c.items = {junction, crowded};
    return c;
}

// The picture unit is stored at level 2, while most tests ask with the level-1 VaduzCell, so they
// also go through the step up to the parent.
int32_t JunctionCell() {
    return CellIdAtPoint(2, kVaduzX, kVaduzY);
}

// Turns a PictureCard into files on the test card and remembers what went in. A test calls Write
// first, then Open, then OpenPictureStore with a screen size; Expected then supplies the bytes a
// read must return, taken from the card last written.
class PictureStoreTest : public MapCardTest {
protected:
    // The ASSERT inside leaves only this method when the file can't be written; the calling test
    // carries on and fails at its next step.
    void Write(const PictureCard& c) {
        // The copy is kept because the cells are filled in below and Expected looks pictures up
        // here later. A size override changes what the file claims, not the data held in this
        // copy.
        card_ = c;
        card_.index.cells = {KitCell{JunctionCell(), {BuildPictureUnit(JunctionCell(), c.items)}}};
        indexBytes_ = BuildPictureIndex(card_.index, &layout_);
        // The index goes in among the card's map files, whereas the picture file is written
        // separately below, straight to its host path.
        WriteCard(nullptr, [&](std::vector<KitMapFile>& files) {
            files.push_back({"NAVIPIC.PXD", 3, indexBytes_, KIT_PICTURE_BLOCK_TABLE_AT});
        });
        fileBytes_ = BuildPictureFile(c.pictures, c.scramble, &fileLayout_);
        if (!c.fileName.empty()) {
            ASSERT_EQ(WriteFileBytes(Host(c.fileName), fileBytes_), 0);
        }
    }

public:
    // The picture's pixels or bytes as the kit was given them.
    const Bytes& Expected(uint32_t id) const {
        for (const KitPicture& p : card_.pictures)
            if (p.id == id) return p.data;
        // Static because a reference is returned, which must outlive the call. An id the card
        // doesn't have therefore gives empty bytes, not a failure.
        static const Bytes none;
        return none;
    }
    // Wrapping the pointer makes EXPECT_EQ compare the characters; two bare pointers would be
    // compared by address.
    static std::u16string Text(const char16_t* t) { return std::u16string(t); }

protected:
    PictureCard card_;
    Bytes indexBytes_, fileBytes_;
    KitPictureIndexLayout layout_;
    KitPictureFileLayout fileLayout_;
};

// A full-screen buffer of 768000 bytes, prefilled with 0xEE so that a test can see which bytes a
// read left alone. Don't copy it: the copy's image.buffer would still point into the original's
// vector.
struct ImageBuffer {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(800 * 480 * 2, 0xEE);
    PictureImage image{};
    ImageBuffer() {
        image.buffer = bytes.data();
        image.capacity = int32_t(bytes.size());
    }
    // The size is compared first, because a picture that merely starts with the expected bytes
    // must not pass, and memcmp needs both sides to have that length.
    bool Holds(const Bytes& expected) const {
        return image.unpackedSize == expected.size() &&
               std::memcmp(bytes.data(), expected.data(), expected.size()) == 0;
    }
};

// Follows one junction all the way: list its exits, get a handle for each, read the four pictures
// behind the handle, then its caption. The same pictures are then reached by group word, without a
// handle.
TEST_F(PictureStoreTest, JunctionPicturesComeBackAsTheKitWroteThem) {
    Write(StandardPictures());
    Open();
    ASSERT_EQ(OpenPictureStore(800, 480), 0);
    // A level-1 cell reads its undivided parent's unit.
    for (int32_t cell : {JunctionCell(), VaduzCell()}) {
        uint32_t ids[4];
        // The count goes in as the room in ids and comes back as the number of exits found, so it
        // is set anew for each cell.
        int32_t count = 4;
        ASSERT_EQ(ListItemPictureIds(cell, 1, &count, ids), 0);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(ids[0], kExitA);
        EXPECT_EQ(ids[1], kExitB);
    }
    struct Case {
        uint32_t key;
        uint32_t arrow;
        uint32_t captionId;
        const char16_t* caption;
        uint8_t displayField;
        uint16_t displayValue;
    } cases[] = {
        {kExitA, 3, 1, u"\u80dc\u5229\u8def\u53e3", 0, 0},
        // The unit's own caption wins over the caption record's; the lookup is off for the
        // normal file, so the display fields come from the variant only because the entry has
        // no caption id.
        {kExitB, 4, 2, u"Schaan", 5, PICTURE_DEFAULT_DISPLAY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        PictureHandle h;
        ASSERT_EQ(GetItemPicture(VaduzCell(), 1, c.key, &h), 0);
        EXPECT_EQ(h.recordNumber, 1u);
        EXPECT_EQ(h.groupWord, kGroup);
        EXPECT_EQ(h.kindCount, 2);
        EXPECT_EQ(h.itemValue, 3);
        EXPECT_EQ(h.basePictureIds[0], 1u);
        EXPECT_EQ(h.basePictureIds[1], 2u);
        EXPECT_EQ(h.variantPictureIds[0], c.arrow);
        EXPECT_EQ(h.variantPictureIds[1], c.arrow);
        EXPECT_EQ(h.captionId, c.captionId);
        EXPECT_EQ(Text(h.caption), Text(c.caption));
        EXPECT_EQ(h.displayField, c.displayField);
        EXPECT_EQ(h.displayValue, c.displayValue);
        // Mode 1 reads the junction's base picture of the kind, mode 2 the arrow of the chosen
        // exit. For exit B the four reads thus expect pictures 1, 2, 4 and 4.
        const struct {
            uint32_t kind;
            int32_t mode;
            uint32_t id;
        } reads[] = {{PICTURE_KIND_DAY, 1, 1},
                     {PICTURE_KIND_NIGHT, 1, 2},
                     {PICTURE_KIND_DAY, 2, c.arrow},
                     {PICTURE_KIND_NIGHT, 2, c.arrow}};
        for (const auto& r : reads) {
            // A new buffer for each read, so bytes left by the previous one can't make a read that
            // wrote nothing look right.
            ImageBuffer b;
            ASSERT_EQ(GetPictureImage(&h, r.kind, r.mode, &b.image), 0);
            EXPECT_TRUE(b.Holds(Expected(r.id))) << "picture " << r.id;
            EXPECT_EQ(b.image.method, r.id <= 2 ? PICTURE_METHOD_JPEG : PICTURE_METHOD_ZLIB);
            EXPECT_EQ(b.image.width, r.id <= 2 ? 800 : 120);
            EXPECT_EQ(b.image.colourWord, 0xFF00FFu);
            EXPECT_EQ(b.image.groupWord, kGroup);
        }
        PictureCaption caption;
        ASSERT_EQ(GetPictureCaption(&h, &caption), 0);
        EXPECT_EQ(caption.captionId, c.captionId);
    }
    PictureCaption text;
    ASSERT_EQ(GetPictureText(1, &text), 0);
    EXPECT_EQ(Text(text.text), Text(u"\u80dc\u5229\u8def\u53e3"));
    EXPECT_EQ(text.value, 7);
    // Found by group word as well: the base picture of a kind, or a variant's.
    ImageBuffer day, arrow;
    // Variant 0 asks for the base picture, so the night kind gives picture 2, whose display pair
    // {6, 7} explains the 6 below. Variant 2 with the day kind gives arrow picture 4.
    EXPECT_EQ(GetPictureByRecord(kGroup, PICTURE_KIND_NIGHT, 0, &day.image), 0);
    EXPECT_TRUE(day.Holds(Expected(2)));
    EXPECT_EQ(day.image.display[0], 6);
    EXPECT_EQ(GetPictureByRecord(kGroup, PICTURE_KIND_DAY, 2, &arrow.image), 0);
    EXPECT_TRUE(arrow.Holds(Expected(4)));
    EXPECT_EQ(GetPictureByRecord(kGroup + 1, PICTURE_KIND_DAY, 0, &arrow.image), 205);
    EXPECT_EQ(GetPictureByRecord(kGroup, PICTURE_KIND_DAY, 9, &arrow.image), 205);
    // Each call above had to load the cell's unit to answer; a count above zero means one of them
    // kept its reference.
    EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u);
}

TEST_F(PictureStoreTest, ScreenSizesAndSets) {
    PictureCard c = StandardPictures();
    Write(c);
    // Set 3 has only its small-variant file.
    ASSERT_EQ(WriteFileBytes(Host("RUDIDOV03S.PXD"), BuildPictureFile(c.pictures, 0)), 0);
    Open();
    // The sets are known as soon as the database is open, before any picture store is opened,
    // because they come from the index.
    EXPECT_EQ(CountPictureSets(), 2);
    int32_t w = 0, h = 0;
    EXPECT_EQ(GetPictureSetSize(1, &w, &h), 0);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 240);
    // Positions count from 0, so with two sets 2 is the first one out of range.
    EXPECT_EQ(GetPictureSetSize(2, &w, &h), 210);
    EXPECT_EQ(OpenPictureStore(0, 480), 210);

    // No set for 480 x 272: the store stays closed and every call says so.
    EXPECT_EQ(OpenPictureStore(480, 272), 205);
    PictureHandle handle;
    EXPECT_EQ(GetItemPicture(VaduzCell(), 1, kExitA, &handle), 205);
    uint32_t ids[4];
    int32_t count = 4;
    EXPECT_EQ(ListItemPictureIds(VaduzCell(), 1, &count, ids), 205);
    ImageBuffer b;
    EXPECT_EQ(ReadPicture(1, &b.image), 205);
    uint8_t record[24];
    EXPECT_EQ(GetPictureRecord(1, record), 205);
    EXPECT_EQ(GetPictureByRecord(kGroup, 0, 0, &b.image), 205);

    // The small-variant file: the variant lookup runs for GetItemPicture too, so the second
    // exit takes its variant's caption id and display fields before the record is read.
    ASSERT_EQ(OpenPictureStore(400, 240), 0);
    ASSERT_EQ(GetItemPicture(VaduzCell(), 1, kExitB, &handle), 0);
    EXPECT_EQ(handle.displayField, 5);
    EXPECT_EQ(handle.captionId, 2u);
    // This file was built with scramble value 0 from the same pictures as set 1, so picture 1 must
    // come back unchanged from here as well.
    EXPECT_EQ(GetPictureImage(&handle, PICTURE_KIND_DAY, 1, &b.image), 0);
    EXPECT_TRUE(b.Holds(Expected(1)));
}

// Separates the codes a caller can get: 210 for an argument that can't be right, 205 for something
// not found, 208 for too little room and 204 for an item with more than 16 entries.
TEST_F(PictureStoreTest, CallersMistakesAndTheEntryLimit) {
    Write(StandardPictures());
    Open();
    ASSERT_EQ(OpenPictureStore(800, 480), 0);
    PictureHandle h;
    ASSERT_EQ(GetItemPicture(VaduzCell(), 1, kExitA, &h), 0);

    // One byte short: 208, and the buffer is not touched.
    ImageBuffer b;
    b.image.capacity = int32_t(Expected(1).size()) - 1;
    EXPECT_EQ(GetPictureImage(&h, PICTURE_KIND_DAY, 1, &b.image), 208);
    EXPECT_TRUE(std::all_of(b.bytes.begin(), b.bytes.end(), [](uint8_t v) { return v == 0xEE; }));
    b.image.capacity = int32_t(b.bytes.size());
    // The capacity is ample again, so the 208 can come only from the null buffer. The pointer is
    // put back afterwards because the cases below share this buffer.
    b.image.buffer = nullptr;
    EXPECT_EQ(ReadPicture(1, &b.image), 208);
    b.image.buffer = b.bytes.data();

    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t rc;
    } cases[] = {
        {"unknown kind", [&] { return GetPictureImage(&h, 7, 1, &b.image); }, 205},
        {"mode 3", [&] { return GetPictureImage(&h, 0, 3, &b.image); }, 210},
        {"picture id 0", [&] { return ReadPicture(0, &b.image); }, 210},
        {"picture beyond the file", [&] { return ReadPicture(400000, &b.image); }, 205},
        {"caption id 0",
         [&] {
             PictureCaption c;
             return GetPictureText(0, &c);
         },
         210},
        {"item 0",
         [&] {
             PictureHandle x;
             return GetItemPicture(VaduzCell(), 0, kExitA, &x);
         },
         210},
        {"item 3 of 2",
         [&] {
             PictureHandle x;
             return GetItemPicture(VaduzCell(), 3, kExitA, &x);
         },
         210},
        {"key not listed",
         [&] {
             PictureHandle x;
             return GetItemPicture(VaduzCell(), 1, 77, &x);
         },
         210},
        {"key in the 17th entry",
         [&] {
             // The key is in the item, yet the answer is 204 and not the 210 of an unlisted key:
             // the caller learns that the item is too long, not that the exit is missing.
             PictureHandle x;
             return GetItemPicture(VaduzCell(), 2, kExitA, &x);
         },
         204},
        {"17 entries listed",
         [&] {
             // There is room for 32 ids, so the 204 comes from the item's 17 entries and can't be
             // confused with the 208 of a full list.
             uint32_t ids[32];
             int32_t n = 32;
             return ListItemPictureIds(VaduzCell(), 2, &n, ids);
         },
         204},
        {"list full",
         [&] {
             uint32_t ids[1];
             int32_t n = 1;
             return ListItemPictureIds(VaduzCell(), 1, &n, ids);
         },
         208},
        {"no data in that cell",
         [&] {
             uint32_t ids[4];
             int32_t n = 4;
             return ListItemPictureIds(UndividedCell(), 1, &n, ids);
         },
         205},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.rc) << c.what;

    // Any altered check word makes the handle invalid.
    for (uint32_t PictureHandle::*word :
         {&PictureHandle::checkWordA, &PictureHandle::checkWordB, &PictureHandle::checkWordC}) {
        // Starting from the good handle each time leaves exactly one check word wrong, which
        // proves that each of the three is checked on its own.
        PictureHandle bad = h;
        bad.*word += 1;
        PictureCaption caption;
        EXPECT_EQ(GetPictureImage(&bad, PICTURE_KIND_DAY, 1, &b.image), 210);
        EXPECT_EQ(GetPictureCaption(&bad, &caption), 210);
    }
    EXPECT_EQ(GetPictureImage(nullptr, PICTURE_KIND_DAY, 1, &b.image), 210);
    EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u);
}

TEST_F(PictureStoreTest, ScrambledPicturesAreRestored) {
    Bytes data = Pattern(5000, 9);
    Bytes copy = data;
    KitScramblePicture(copy.data(), uint32_t(copy.size()), kScramble);
    // Without this check the round trip would also pass if scrambling and descrambling both did
    // nothing.
    EXPECT_NE(copy, data);
    DescramblePicture(copy.data(), uint32_t(copy.size()), kScramble);
    EXPECT_EQ(copy, data);
    // Far beyond the limit nothing is scrambled.
    Bytes big = Pattern(PICTURE_SCRAMBLE_LIMIT + 4096, 10);
    Bytes scrambled = big;
    KitScramblePicture(scrambled.data(), uint32_t(scrambled.size()), kScramble);
    // Only the 4096 bytes from the limit on are compared; the part before it may change.
    EXPECT_TRUE(std::equal(big.begin() + PICTURE_SCRAMBLE_LIMIT, big.end(),
                           scrambled.begin() + PICTURE_SCRAMBLE_LIMIT));
    // The card of the other tests stores its JPEG-like pictures scrambled; without the
    // scramble value the bytes come back as stored.
    PictureCard c = StandardPictures();
    c.scramble = 0;
    Write(c);
    Open();
    ASSERT_EQ(OpenPictureStore(800, 480), 0);
    ImageBuffer b;
    ASSERT_EQ(ReadPicture(1, &b.image), 0);
    EXPECT_TRUE(b.Holds(Expected(1)));
}

// Damaged index and picture files: the readers' codes, never a read outside what was stored.
TEST_F(PictureStoreTest, DamagedFilesGiveCodes) {
    // Each case damages a fresh standard card and names the code expected for the handle and,
    // where a picture number is given, for reading that picture directly. Damage to the picture
    // file leaves the handle usable unless it makes the base picture's record invalid.
    struct Case {
        const char* what;
        std::function<void(PictureCard&)> damage;
        int32_t item;
        int32_t handleRc;
        uint32_t picture; // read with ReadPicture (0: none)
        int32_t readRc;
    } cases[] = {
        {"stored size differs from the unpacked size (stored as is)",
         [](PictureCard& c) { c.pictures[0].storedSizeOverride = 2000; }, 1, 0, 1, 209},
        {"stored size larger than the buffer",
         [](PictureCard& c) { c.pictures[0].storedSizeOverride = 5000; }, 1, 0, 1, 209},
        {"unpacked size 0 makes the record invalid",
         [](PictureCard& c) { c.pictures[0].unpackedOverride = 0; }, 1, 205, 1, 205},
        {"packed pixels that inflate to more than said",
         [](PictureCard& c) { c.pictures[2].unpackedOverride = 100; }, 1, 0, 3, 209},
        {"packed pixels whose stream is cut short",
         [](PictureCard& c) {
             c.pictures[2].method = 0;
             c.pictures[2].storedSizeOverride = 8; // the stream cut short
         },
         1, 0, 3, 209},
        {"image-entry count beyond the slots",
         [](PictureCard& c) { c.index.records[0].imageCountOverride = 100; }, 1, 0, 1, 0},
        {"variant count beyond the table",
         [](PictureCard& c) { c.index.records[0].variantCountOverride = 300; }, 1, 0, 1, 0},
        {"kind count beyond the slots", [](PictureCard& c) { c.index.kindCountOverride = 200; }, 1,
         0, 1, 0},
        {"caption text outside the file",
         [](PictureCard& c) { c.index.captions[0].offsetOverride = 0x7FFFFF00; }, 1, 0, 0, 0},
        {"caption longer than the file",
         [](PictureCard& c) { c.index.captions[0].lengthOverride = 30000; }, 1, 0, 0, 0},
        {"item's first entry far outside the unit",
         [](PictureCard& c) { c.items[0].firstOverride = 0x7FFFFFF0; }, 1, 210, 0, 0},
        {"item's first entry negative", [](PictureCard& c) { c.items[0].firstOverride = -5; }, 1,
         210, 0, 0},
        {"record number outside the index", [](PictureCard& c) { c.items[0].record = 0x0FFFFFFF; },
         1, 205, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureCard card = StandardPictures();
        c.damage(card);
        Write(card);
        Open();
        ASSERT_EQ(OpenPictureStore(800, 480), 0);
        PictureHandle h;
        EXPECT_EQ(GetItemPicture(VaduzCell(), c.item, kExitA, &h), c.handleRc);
        if (c.handleRc == 0) {
            ImageBuffer b;
            // The codes are not compared here, since the damaged picture may fail while its
            // neighbours succeed. What counts is that all four reads return and leave no unit
            // held.
            for (int32_t mode : {1, 2})
                for (uint32_t kind : {PICTURE_KIND_DAY, PICTURE_KIND_NIGHT})
                    GetPictureImage(&h, kind, mode, &b.image);
            PictureCaption caption;
            EXPECT_EQ(GetPictureCaption(&h, &caption), 0);
            // Measuring the length walks to the terminator, so the text must be ended within its
            // bounds even when the record claims a length of 30000.
            EXPECT_LE(std::char_traits<char16_t>::length(caption.text), 127u);
        }
        if (c.picture != 0) {
            ImageBuffer b;
            // The capacity is cut to the picture's true size while the real buffer stays larger.
            // For picture 1 that is 3000, so a read trusting a stored size of 5000 would spoil the
            // 0xEE bytes checked below.
            b.image.capacity = int32_t(Expected(c.picture).size());
            EXPECT_EQ(ReadPicture(int32_t(c.picture), &b.image), c.readRc);
            EXPECT_TRUE(std::all_of(b.bytes.begin() + b.image.capacity, b.bytes.end(),
                                    [](uint8_t v) { return v == 0xEE; }));
        }
        uint32_t ids[16];
        int32_t n = 16;
        ListItemPictureIds(VaduzCell(), c.item, &n, ids);
        EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u);
        // The next round writes the card's files again and opens them, so this round's database
        // has to be gone by then.
        FreeMapDatabase();
    }
}

// Three port threads on the virtual clock: two read pictures (each read must give exactly the
// kit's bytes) while the third loads road cells through the same map lock.
TEST_F(PictureStoreTest, TwoThreadsReadPicturesWhileAThirdLoadsCells) {
    Write(StandardPictures());
    MapInstance* m = Open();
    ASSERT_EQ(OpenPictureStore(800, 480), 0);
    // The thread functions must be lambdas without captures to convert to plain function pointers,
    // so what they share is static. The values are reset below because statics survive when the
    // test is repeated in one process.
    static std::atomic<int> s_bad{0}, s_reads{0};
    static PictureStoreTest* s_test = nullptr;
    s_bad = 0;
    s_reads = 0;
    s_test = this;
    auto reader = [](void* seed) -> win::DWORD {
        std::mt19937 rng(uint32_t(reinterpret_cast<uintptr_t>(seed)));
        for (int i = 0; i < 200; ++i) {
            PictureHandle h;
            uint32_t key = rng() % 2 ? kExitA : kExitB;
            if (GetItemPicture(VaduzCell(), 1, key, &h) != 0) {
                // A failed step skips the count of reads too, so an error shows in both totals at
                // the end.
                s_bad++;
                continue;
            }
            uint32_t kind = rng() % 2;
            int32_t mode = int32_t(1 + rng() % 2);
            ImageBuffer b;
            if (GetPictureImage(&h, kind, mode, &b.image) != 0) {
                s_bad++;
                continue;
            }
            // The kind serves both as the code passed to the read and as the slot in the handle's
            // id arrays.
            uint32_t id = mode == 1 ? h.basePictureIds[kind] : h.variantPictureIds[kind];
            if (!b.Holds(s_test->Expected(id))) s_bad++;
            s_reads++;
        }
        return 0;
    };
    auto loader = [](void*) -> win::DWORD {
        for (int i = 0; i < 300; ++i) {
            int32_t parent = CellIdAtPoint(2, kVaduzX, kVaduzY);
            CellUnitView v;
            // The index runs through 0 to 15 and the second argument through 4 to 6; 300 rounds
            // cover all 48 pairs, as the two cycles first line up again after 48.
            if (LoadCellUnit(CellInParentByIndex(FirstChild(parent), 2, i % 16), 4 + i % 3, &v) !=
                0) {
                s_bad++;
                continue;
            }
            ReleaseCellUnit(&v);
        }
        return 0;
    };
    port::ClockUseVirtual(5000);
    port::ClockSetSettleLimit(50);
    win::HANDLE t[3] = {
        win::CreateThread(nullptr, 0, reader, reinterpret_cast<void*>(1), 0, nullptr),
        win::CreateThread(nullptr, 0, reader, reinterpret_cast<void*>(2), 0, nullptr),
        win::CreateThread(nullptr, 0, loader, nullptr, 0, nullptr)};
    // Polling with a timeout of 0 keeps this thread free to move the virtual clock on by 10
    // between checks while the three threads run.
    for (win::HANDLE h : t)
        while (win::WaitForSingleObject(h, 0) != win::WAIT_OBJECT_0)
            port::ClockAdvance(10);
    for (win::HANDLE h : t)
        win::CloseHandle(h);
    // The clock settings are shared by the whole process, so they are put back for the tests that
    // follow.
    port::ClockUseReal();
    port::ClockSetSettleLimit(2000);
    EXPECT_EQ(s_bad, 0);
    // Two readers with 200 rounds each; anything less means that a round gave up early.
    EXPECT_EQ(s_reads, 400);
    EXPECT_EQ(CountUnitReferences(m), 0u);
}

// TableHasKey asks for the record keyed {key, 2}: other kinds of the same key do not count.
class PictureTableKey : public TableTest {};

TEST_F(PictureTableKey, FindsOnlyKindTwo) {
    TableHandle* h = Create(Schema("KEYS", 50));
    auto key = [](uint32_t k, uint32_t kind) {
        std::vector<uint8_t> b(8);
        PutLe32(b.data(), k);
        PutLe32(b.data() + 4, kind);
        return b;
    };
    // These seeks are what put the two records into the new table: nothing else adds any, and key
    // 6, which is never sought, must be reported missing.
    ASSERT_NE(TableSeekKey(h, key(5, 2).data()), nullptr);
    ASSERT_NE(TableSeekKey(h, key(7, 1).data()), nullptr);
    const struct {
        uint32_t key;
        int32_t has;
    } cases[] = {{5, 1}, {7, 0}, {6, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TableHasKey(h, 0, c.key), c.has) << c.key;
    EXPECT_EQ(TableHasKey(nullptr, 0, 5), 0);
}

} // namespace test_picture_store
