// The picture-symbol file and its 20-slot cache: lookups, the slot order and age rule, drawing
// by kind, and damaged files that must miss without reading outside what they hold.
#include "skin_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "platform/osadapt.h"
#include "hmi/picture_symbols.h"
#include "hmi/resource_file.h"
#include "tools/skinkit/skin_paint.h"
#include "tools/symkit/symkit.h"

namespace test_picture_symbols {

// A symbol of w x h pixels whose pixel i is opaque with colour seed + i (kinds 0..3) or the
// RGB565 value seed + i (kinds 4, 5).
KitSymbol Plain(uint32_t kind, uint32_t id, int16_t w, int16_t h, uint16_t seed = 0x0841) {
    KitSymbol s;
    s.kind = kind;
    s.id = id;
    s.width = w;
    s.height = h;
    for (int32_t i = 0; i < w * h; ++i) {
        uint16_t c = uint16_t(seed + i);
        if (kind <= 3) s.pixels.push_back(0);
        s.pixels.push_back(uint8_t(c));
        s.pixels.push_back(uint8_t(c >> 8));
    }
    return s;
}

class PictureSymbols : public SkinFixture {
protected:
    void TearDown() override {
        ClosePictureSymbolFile();
        SkinFixture::TearDown();
    }
    void WriteSymbols(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(WriteFileBytes(card + "/peltrinopicsymbol.dll", bytes), SKINKIT_OK);
    }
    int32_t Open(const std::vector<KitSymbol>& symbols, const KitSymbolFileOptions& options = {}) {
        WriteSymbols(BuildPictureSymbolFile(symbols, options));
        return OpenPictureSymbolFile(GetProgramDir());
    }
    const uint8_t* Load(uint32_t kind, uint32_t id, int16_t* w = nullptr, int16_t* h = nullptr) {
        int16_t lw = -1, lh = -1;
        const uint8_t* p = LoadPictureSymbol(kind, id, &lw, &lh);
        if (w != nullptr) *w = lw;
        if (h != nullptr) *h = lh;
        return p;
    }
    int32_t SlotOf(uint32_t kind, uint32_t id) const {
        for (int32_t i = 0; i < SYMBOL_CACHE_SLOTS; ++i)
            if (g_SymbolCache[i].id == id && g_SymbolCache[i].kind == kind) return i;
        return -1;
    }
};

TEST_F(PictureSymbols, OpenResultsAndRowCounts) {
    EXPECT_EQ(OpenPictureSymbolFile(GetProgramDir()), -1) << "no file";
    KitSymbolFileOptions wrong;
    wrong.magic = 0x0BF69393;
    EXPECT_EQ(Open({Plain(0, 1, 2, 2)}, wrong), 1);
    EXPECT_EQ(Load(0, 1), nullptr) << "a bad magic loads no index";
    std::vector<KitSymbol> all;
    for (uint32_t kind = 0; kind < 6; ++kind)
        for (uint32_t n = 0; n <= kind; ++n)
            all.push_back(Plain(kind, 10 + n, 2, 2));
    EXPECT_EQ(Open(all), 0);
    for (uint32_t kind = 0; kind < 6; ++kind) {
        EXPECT_EQ(PictureSymbolRowCount(kind), int32_t(kind + 1)) << kind;
        int16_t w = 0, h = 0;
        EXPECT_NE(Load(kind, 10 + kind, &w, &h), nullptr) << "kind " << kind;
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 2);
    }
}

TEST_F(PictureSymbols, BinarySearchFindsEveryIdAndNoOther) {
    // Ids compared as signed numbers: 0x80000000 sorts first.
    std::vector<KitSymbol> rows;
    const uint32_t ids[] = {0x80000000u, 3, 7, 8, 100, 65536, 0x7FFFFFFFu};
    for (uint32_t id : ids)
        rows.push_back(Plain(3, id, 1, 1, uint16_t(id)));
    ASSERT_EQ(Open(rows), 0);
    for (uint32_t id : ids) {
        const uint8_t* p = Load(3, id);
        ASSERT_NE(p, nullptr) << id;
        EXPECT_EQ(p[1] | p[2] << 8, uint16_t(id)) << id;
    }
    for (uint32_t id : {1u, 4u, 9u, 99u, 0xFFFFFFFFu})
        EXPECT_EQ(Load(3, id), nullptr) << id;
}

TEST_F(PictureSymbols, SlotsFillInOrderAndTheOldestIsReplaced) {
    std::vector<KitSymbol> rows;
    for (uint32_t id = 1; id <= 30; ++id)
        rows.push_back(Plain(1, id, 2, 2, uint16_t(id * 16)));
    ASSERT_EQ(Open(rows), 0);
    // The first 19 fill slots 1..19 in order; slot 0 stays empty.
    for (uint32_t id = 1; id <= 19; ++id) {
        ASSERT_NE(Load(1, id), nullptr);
        EXPECT_EQ(SlotOf(1, id), int32_t(id)) << id;
    }
    EXPECT_EQ(g_SymbolCache[0].id, 0u);
    // Slot 1 was passed over by every later fill: it is the oldest.
    EXPECT_EQ(g_SymbolCache[1].age, 18u);
    EXPECT_EQ(g_SymbolCache[19].age, 0u);
    Load(1, 20);
    EXPECT_EQ(SlotOf(1, 20), 1);
    EXPECT_EQ(SlotOf(1, 1), -1);
    // Slot 2 is now the oldest; a hit makes a slot young again.
    Load(1, 2); // hit
    EXPECT_EQ(g_SymbolCache[2].age, 0u);
    Load(1, 21);
    EXPECT_EQ(SlotOf(1, 21), 3) << "slot 2 was used again: slot 3 is the oldest";
    // Once every slot 1..19 has been used again since the last miss, slot 0 takes the next.
    for (uint32_t id : {20u, 2u, 21u})
        Load(1, id);
    for (uint32_t id = 4; id <= 19; ++id)
        Load(1, id);
    for (int32_t i = 1; i < SYMBOL_CACHE_SLOTS; ++i)
        ASSERT_EQ(g_SymbolCache[i].age, 0u) << i;
    Load(1, 22);
    EXPECT_EQ(SlotOf(1, 22), 0);
    // Slot 0 never ages: the next miss goes to the oldest of 1..19 (all aged once: slot 1).
    Load(1, 23);
    EXPECT_EQ(SlotOf(1, 23), 1);
    EXPECT_EQ(g_SymbolCache[0].age, 0u);
    // A cached copy is the picture itself.
    int16_t w = 0, h = 0;
    const uint8_t* p = Load(1, 23, &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, g_SymbolCache[1].data) << "a hit returns the slot's copy";
    EXPECT_EQ(std::memcmp(p, rows[22].pixels.data(), rows[22].pixels.size()), 0);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
}

TEST_F(PictureSymbols, OnlyPicturesBelow5000BytesAreCached) {
    // Kind 4 pixels are 2 bytes: 50 x 50 inflates to exactly 5,000 bytes, 49 x 51 to 4,998.
    ASSERT_EQ(Open({Plain(4, 1, 50, 50), Plain(4, 2, 49, 51)}), 0);
    const uint8_t* big = Load(4, 1);
    EXPECT_EQ(big, g_ScratchBuffer);
    EXPECT_EQ(SlotOf(4, 1), -1);
    EXPECT_EQ(Load(4, 1), g_ScratchBuffer) << "inflated again on every use";
    EXPECT_EQ(Load(4, 2), g_ScratchBuffer) << "a fill returns the fresh copy";
    ASSERT_EQ(SlotOf(4, 2), 1);
    EXPECT_EQ(g_SymbolCache[1].size, 4998u);
    EXPECT_EQ(Load(4, 2), g_SymbolCache[1].data);
}

TEST_F(PictureSymbols, EmptySlotAndUnknownKinds) {
    ASSERT_EQ(Open({Plain(0, 5, 3, 3)}), 0);
    Fill(0x1234);
    // Kind 0 and id 0 match an empty slot: 0 x 0 pixels, nothing drawn.
    int16_t w = -1, h = -1;
    EXPECT_NE(Load(0, 0, &w, &h), nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(DrawPictureSymbol(0, 10, 10, 0, 2), 1);
    for (int32_t kind : {6, 7, -1}) {
        EXPECT_EQ(LoadPictureSymbol(uint32_t(kind), 5, &w, &h), nullptr) << kind;
        EXPECT_EQ(DrawPictureSymbol(kind, 10, 10, 5, 2), -1) << kind;
    }
    EXPECT_EQ(DrawPictureSymbol(1, 10, 10, 5, 2), -1) << "id of another kind";
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(Px(x, y), 0x1234) << x << "," << y;
}

TEST_F(PictureSymbols, KindsDrawCentredOrFromTheCorner) {
    // Width 11 and height 5: centred kinds start 5 left and 2 above the point.
    std::vector<KitSymbol> rows;
    for (uint32_t kind = 0; kind < 6; ++kind)
        rows.push_back(Plain(kind, 9, 11, 5, 0x2000));
    // Kind 5's first pixel is the colour key: it keeps the surface pixel.
    uint16_t key = Rgb565(0xFF00FF);
    rows[5].pixels[0] = uint8_t(key);
    rows[5].pixels[1] = uint8_t(key >> 8);
    ASSERT_EQ(Open(rows), 0);
    struct Case {
        int32_t kind;
        int32_t left, top; // for a draw at (30, 20)
    } cases[] = {{0, 25, 18}, {1, 25, 18}, {2, 25, 18}, {3, 30, 20}, {4, 30, 20}, {5, 25, 18}};
    for (const Case& c : cases) {
        Fill(0x0001);
        ASSERT_EQ(DrawPictureSymbol(c.kind, 30, 20, 9, 2), 1) << c.kind;
        for (int32_t y = 0; y < 48; ++y) {
            for (int32_t x = 0; x < 64; ++x) {
                bool inside = x >= c.left && x < c.left + 11 && y >= c.top && y < c.top + 5;
                uint16_t want =
                    inside ? uint16_t(0x2000 + (y - c.top) * 11 + (x - c.left)) : 0x0001;
                if (c.kind == 5 && x == c.left && y == c.top) want = 0x0001;
                ASSERT_EQ(Px(x, y), want) << "kind " << c.kind << " at " << x << "," << y;
            }
        }
    }
    // The symbol of kind 0 with width 11 at x = 100 starts at x = 95.
    MakeScreen(128, 16);
    Fill(0);
    ASSERT_EQ(DrawPictureSymbol(0, 100, 8, 9, 2), 1);
    EXPECT_EQ(Px(94, 6), 0);
    EXPECT_EQ(Px(95, 6), 0x2000);
    EXPECT_EQ(Px(105, 6), 0x2000 + 10);
    EXPECT_EQ(Px(106, 6), 0);
}

TEST_F(PictureSymbols, DamagedFilesMissWithoutReadingPastWhatTheyHold) {
    std::vector<KitSymbol> good = {Plain(0, 1, 4, 4), Plain(5, 2, 4, 4), Plain(3, 3, 30, 30)};
    const std::vector<uint8_t> whole = BuildPictureSymbolFile(good);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        uint32_t kind, id; // the lookup that must miss
    };
    std::vector<Case> cases;
    auto with = [&](auto change) {
        std::vector<KitSymbol> rows = good;
        KitSymbolFileOptions options;
        change(rows, options);
        return BuildPictureSymbolFile(rows, options);
    };
    // The layout: header 132 bytes, rows of kinds 0, 3 and 5 at 132, 148 and 164, then the
    // streams of kinds 0, 3 and 5.
    const struct {
        size_t cut;
        uint32_t kind, id;
    } cuts[] = {{40, 0, 1}, {100, 0, 1}, {140, 3, 3}, {180, 0, 1}, {whole.size() - 10, 5, 2}};
    for (const auto& c : cuts)
        cases.push_back({"file cut short",
                         std::vector<uint8_t>(whole.begin(), whole.begin() + long(c.cut)), c.kind,
                         c.id});
    cases.push_back({"row count past the file's end",
                     with([](auto&, KitSymbolFileOptions& o) { o.rowCountField[0] = 100000; }), 0,
                     1});
    cases.push_back({"negative row count",
                     with([](auto&, KitSymbolFileOptions& o) { o.rowCountField[5] = 0xFFFFFFFF; }),
                     5, 2});
    cases.push_back({"rows' offset past the end",
                     with([](auto&, KitSymbolFileOptions& o) { o.rowOffsetField[3] = 0x7FFFFFF0; }),
                     3, 3});
    cases.push_back({"packed size above the scratch half",
                     with([](auto& r, auto&) { r[2].packedSizeField = 1152001; }), 3, 3});
    cases.push_back({"packed size past the file's end",
                     with([](auto& r, auto&) { r[2].packedSizeField = 100000; }), 3, 3});
    cases.push_back({"stream offset past the end",
                     with([](auto& r, auto&) { r[0].offsetField = 0xFFFFFFF0; }), 0, 1});
    cases.push_back({"stream is not zlib", with([](auto& r, auto&) {
                         r[1].rawStream = true;
                         r[1].stream.assign(64, 0xA5);
                     }),
                     5, 2});
    cases.push_back({"inflates to fewer bytes than its pixels (kind 3)",
                     with([](auto& r, auto&) { r[2].height = 31; }), 3, 3});
    cases.push_back({"inflates to fewer bytes than its pixels (kind 5)",
                     with([](auto& r, auto&) { r[1].width = 5; }), 5, 2});
    cases.push_back({"negative width", with([](auto& r, auto&) { r[0].width = -4; }), 0, 1});
    for (const Case& c : cases) {
        ClosePictureSymbolFile();
        WriteSymbols(c.file);
        OpenPictureSymbolFile(GetProgramDir());
        Fill(0x4321);
        EXPECT_EQ(Load(c.kind, c.id), nullptr) << c.what;
        EXPECT_EQ(DrawPictureSymbol(int32_t(c.kind), 20, 20, c.id, 2), -1) << c.what;
        EXPECT_EQ(SlotOf(c.kind, c.id), -1) << c.what;
        EXPECT_EQ(Px(20, 20), 0x4321) << c.what;
    }
    // The same file undamaged draws all three.
    ClosePictureSymbolFile();
    WriteSymbols(whole);
    ASSERT_EQ(OpenPictureSymbolFile(GetProgramDir()), 0);
    for (const KitSymbol& s : good)
        EXPECT_EQ(DrawPictureSymbol(int32_t(s.kind), 20, 20, s.id, 2), 1) << s.kind;
}

// The sample card's symbols drawn through the file match the kit's own pictures: opaque pixels
// exactly, transparent and keyed ones leave the surface, edges lie between the two.
TEST_F(PictureSymbols, SampleSymbolsDrawAsTheKitDrewThem) {
    const std::vector<KitSymbol> sample = SampleSymbols();
    // Room for the largest (the inset panel's picture) drawn at the centre.
    int32_t cx = 80, cy = 60;
    for (const KitSymbol& s : sample) {
        cx = std::max<int32_t>(cx, s.width);
        cy = std::max<int32_t>(cy, s.height);
    }
    MakeScreen(2 * cx, 2 * cy);
    WriteSymbols(BuildPictureSymbolFile(sample));
    ASSERT_EQ(OpenPictureSymbolFile(GetProgramDir()), 0);
    bool kinds[6] = {};
    const uint16_t background = 0x39E7;
    for (const KitSymbol& s : sample) {
        kinds[s.kind] = true;
        Fill(background);
        ASSERT_EQ(DrawPictureSymbol(int32_t(s.kind), cx, cy, s.id, 2), 1) << s.kind << "/" << s.id;
        bool centred = s.kind != 3 && s.kind != 4;
        int32_t left = centred ? cx - s.width / 2 : cx, top = centred ? cy - s.height / 2 : cy;
        int32_t opaque = 0;
        for (int32_t y = 0; y < s.height; ++y) {
            for (int32_t x = 0; x < s.width; ++x) {
                size_t i = size_t(y) * size_t(s.width) + size_t(x);
                uint16_t got = Px(left + x, top + y);
                if (s.kind >= 4) {
                    uint16_t p = uint16_t(s.pixels[2 * i] | s.pixels[2 * i + 1] << 8);
                    ASSERT_EQ(got, p == Rgb565(0xFF00FF) ? background : p) << s.id;
                    opaque += p != Rgb565(0xFF00FF);
                    continue;
                }
                uint8_t alpha = s.pixels[3 * i];
                uint16_t p = uint16_t(s.pixels[3 * i + 1] | s.pixels[3 * i + 2] << 8);
                if (alpha == 0) {
                    ASSERT_EQ(got, p) << s.id;
                    ++opaque;
                } else if (alpha >= 32) {
                    ASSERT_EQ(got, background) << s.id;
                }
            }
        }
        EXPECT_GT(opaque, s.width * s.height / 4) << "kind " << s.kind << " id " << s.id;
        // Nothing outside the symbol's box.
        EXPECT_EQ(Px(left - 1, top - 1), background);
        EXPECT_EQ(Px(left + s.width, top + s.height), background);
    }
    for (uint32_t kind = 0; kind < 6; ++kind)
        EXPECT_TRUE(kinds[kind]) << "the sample has no symbol of kind " << kind;
}

} // namespace test_picture_symbols
