// Row recognition: rows of held-out writings of the built-in model's characters side by side
// (figures to hwr_row_accuracy.txt), characters of side-by-side parts, the caps of a row and
// its result layout.
#include "tests/hwr/hwr_test_models.h"
#include "tools/hwrkit/pen_simulator.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace test_hwr_row {
using hwr_test_support::Line;
using hwr_test_support::PenInput;
using hwr_test_support::Stroke;
using hwr_test_support::TestState;

struct Char {
    std::vector<uint16_t> codes; // candidates
    uint16_t firstStroke = 0;
};
struct Row {
    std::vector<Char> chars;
    uint16_t status = 0;
    int32_t values = 0;
};

// Reads the row layout: count; per character n and n pairs; status; first strokes.
Row Parse(const HwrResult* r) {
    Row row;
    row.values = r->count;
    const uint16_t* v = r->codes;
    int32_t at = 1, n = v[0];
    for (int32_t k = 0; k < n; ++k) {
        Char c;
        int32_t m = v[at++];
        for (int32_t i = 0; i < m; ++i, at += 2)
            c.codes.push_back(v[at]);
        row.chars.push_back(c);
    }
    row.status = v[at++];
    for (int32_t k = 0; k < n; ++k)
        row.chars[size_t(k)].firstStroke = v[at++];
    EXPECT_EQ(at, r->count);
    return row;
}

// Held-out writings of `text` side by side at the writing box's height (88 px on an 800-pixel
// screen), each gap `gapPercent` of the previous writing's width, added to the row one
// character at a time; the final recognition.
Row WriteRow(HandwritingState* s, const std::u16string& text, int32_t gapPercent, int32_t seed) {
    std::string dir = HanziDataDir();
    int32_t x = 10;
    for (size_t i = 0; i < text.size(); ++i) {
        HanziMedians m;
        EXPECT_TRUE(ReadHanziMedians(dir, text[i], &m));
        std::vector<int16_t> pen = SimulatePen(m, PenArea{240, 240}, PenStyle::Writer,
                                               PenSeed(PenSeedSet::HeldOut, text[i], seed));
        int32_t width;
        std::vector<int16_t> placed = PlacePen(pen, 88, x, 20, &width);
        HwrAddRowStrokes(s, 511, 17, placed.data());
        x += width * (100 + gapPercent) / 100;
    }
    return Parse(HwrRecognizeRow(s, 511, 17));
}

TEST(HwrRow, HeldOutRowsSideBySide) {
    if (HanziDataDir().empty())
        GTEST_SKIP() << "no stroke data: run scripts/fetch_hanzi_writer_data.sh";
    // Everyday words, and characters made of parts side by side.
    const std::u16string rows[] = {u"北京",     u"明天",   u"森林公园",     u"四川",
                                   u"好人",     u"八一路", u"中华人民共和", u"明林川好八",
                                   u"江河湖海", u"机场",   u"火车站",       u"加油站"};
    const int32_t gaps[] = {15, 30, 60};
    int32_t chars = 0, read = 0, rowsRead = 0, total = 0;
    TestState t;
    HwrSetBoxGeometry(t.state, 800);
    for (const std::u16string& text : rows)
        for (int32_t gap : gaps)
            for (int32_t seed = 0; seed < 2; ++seed) {
                Row row = WriteRow(t.state, text, gap, seed);
                bool all = row.chars.size() == text.size();
                for (size_t k = 0; k < text.size(); ++k) {
                    bool ok = k < row.chars.size() && !row.chars[k].codes.empty() &&
                              row.chars[k].codes[0] == text[k];
                    read += ok;
                    all = all && ok;
                }
                if (!all && std::getenv("HWR_ROW_DEBUG")) {
                    std::string got;
                    for (const Char& c : row.chars)
                        got += c.codes.empty() ? std::string("?") : CodeUtf8(c.codes[0]);
                    std::string want;
                    for (char16_t c : text)
                        want += CodeUtf8(c);
                    std::printf("gap %d seed %d: %s -> %s\n", gap, seed, want.c_str(), got.c_str());
                }
                chars += int32_t(text.size());
                rowsRead += all;
                ++total;
            }
    FILE* out = std::fopen("hwr_row_accuracy.txt", "w");
    for (FILE* f : {stdout, out})
        if (f != nullptr)
            std::fprintf(f,
                         "| rows | characters | per-character top-1 %% | whole rows %% |\n"
                         "|---|---|---|---|\n| %d | %d | %.1f | %.1f |\n",
                         total, chars, 100.0 * read / chars, 100.0 * rowsRead / total);
    if (out != nullptr) std::fclose(out);
    EXPECT_GE(100.0 * read / chars, 90.0);
}

TEST(HwrRow, Cases) {
    TestState t;
    HwrSetBoxGeometry(t.state, 800); // A = 75
    // Two strokes far apart: two characters (十 and 一 drawn 300 px apart).
    std::vector<int16_t> two =
        PenInput({Line(20, 60, 120, 60), Line(70, 10, 70, 110), Line(400, 60, 500, 60)});
    Row r = Parse(HwrAddRowStrokes(t.state, 511, 17, two.data()));
    ASSERT_EQ(r.chars.size(), 2u);
    EXPECT_EQ(r.chars[0].firstStroke, 0);
    EXPECT_EQ(r.chars[1].firstStroke, 2);
    EXPECT_EQ(r.status, 1);
    r = Parse(HwrRecognizeRow(t.state, 511, 17));
    ASSERT_EQ(r.chars.size(), 2u);
    EXPECT_EQ(r.chars[1].codes[0], u'一');
    // The row was cleared: a new one starts at stroke 0.
    r = Parse(HwrRecognizeRow(t.state, 511, 17));
    EXPECT_EQ(r.chars.size(), 0u);

    // 八: two strokes apart that are always one character. Drawn as two straight lines it is
    // also the katakana ハ, which may come first; both are there.
    std::vector<int16_t> ba = PenInput({Line(60, 20, 20, 110), Line(90, 25, 140, 110)});
    r = Parse(HwrAddRowStrokes(t.state, 511, 17, ba.data()));
    ASSERT_EQ(r.chars.size(), 1u);
    const std::vector<uint16_t>& baCodes = r.chars[0].codes;
    ASSERT_GE(baCodes.size(), 2u);
    EXPECT_TRUE(baCodes[0] == u'八' || baCodes[0] == u'ハ') << baCodes[0];
    EXPECT_NE(std::find(baCodes.begin(), baCodes.begin() + 3, u'八'), baCodes.begin() + 3);
    EXPECT_NE(std::find(baCodes.begin(), baCodes.begin() + 3, u'ハ'), baCodes.begin() + 3);
    HwrRecognizeRow(t.state, 511, 17);

    // A gesture alone gives its key code.
    std::vector<int16_t> back = PenInput({Stroke{{200, 60}, {40, 60}, {40, 100}}});
    HwrAddRowStrokes(t.state, HWR_RANGE_GESTURE, 17, back.data());
    r = Parse(HwrRecognizeRow(t.state, HWR_RANGE_GESTURE, 17));
    ASSERT_EQ(r.chars.size(), 1u);
    ASSERT_EQ(r.chars[0].codes.size(), 1u);
    EXPECT_EQ(r.status, 0x80);
}

TEST(HwrRow, CharactersOfSideBySideParts) {
    if (HanziDataDir().empty())
        GTEST_SKIP() << "no stroke data: run scripts/fetch_hanzi_writer_data.sh";
    TestState t;
    HwrSetBoxGeometry(t.state, 800);
    for (char16_t c : std::u16string(u"明林好")) {
        Row r = WriteRow(t.state, std::u16string(1, c), 0, 0);
        ASSERT_EQ(r.chars.size(), 1u) << int(c);
        EXPECT_EQ(r.chars[0].codes[0], c);
    }
}

TEST(HwrRow, CapsOfARow) {
    TestState t;
    HwrSetBoxGeometry(t.state, 800);
    // 21 short bars far apart: 20 characters.
    std::vector<Stroke> bars;
    for (int16_t i = 0; i < 21; ++i)
        bars.push_back(Line(int16_t(20 + 150 * i), 60, int16_t(100 + 150 * i), 60));
    HwrAddRowStrokes(t.state, 511, 17, PenInput(bars).data());
    Row r = Parse(HwrRecognizeRow(t.state, 511, 17));
    EXPECT_EQ(r.chars.size(), 20u);
    EXPECT_LE(r.values, HWR_RESULT_CODES);
    HwrSetMaxCandidates(t.state, 29);
    // 29 candidates a character for 20 characters would need 1,200 values: the row is cut at a
    // whole character, the status word and first strokes kept.
    std::vector<Stroke> boxes;
    for (int16_t i = 0; i < 20; ++i) {
        int16_t x = int16_t(20 + 200 * i);
        boxes.push_back(Line(x, 20, x, 120));
        boxes.push_back(Stroke{{x, 20}, {int16_t(x + 90), 20}, {int16_t(x + 90), 120}});
        boxes.push_back(Line(x, 120, int16_t(x + 90), 120));
    }
    HwrAddRowStrokes(t.state, 511, 17, PenInput(boxes).data());
    r = Parse(HwrRecognizeRow(t.state, 511, 17));
    EXPECT_LE(r.values, HWR_RESULT_CODES);
    EXPECT_GT(r.chars.size(), 10u);
    for (const Char& c : r.chars)
        EXPECT_LE(c.codes.size(), 29u);
    // Strokes past 250 and entries past 2,047 are not taken.
    std::vector<Stroke> many(300, Stroke{{10, 10}, {12, 14}, {14, 10}, {16, 14}, {18, 10}});
    for (size_t i = 0; i < many.size(); ++i)
        for (auto& p : many[i])
            p.first = int16_t(p.first + 40 * int32_t(i % 100));
    HwrAddRowStrokes(t.state, 511, 17, PenInput(many).data());
    EXPECT_EQ(t->row.strokeCount, HWR_ROW_STROKES);
    HwrRecognizeRow(t.state, 511, 17);
    std::vector<Stroke> longStrokes(10);
    for (int16_t i = 0; i < 10; ++i)
        for (int16_t k = 0; k < 300; ++k)
            longStrokes[size_t(i)].emplace_back(int16_t(100 * i + k % 50), int16_t(k % 7 + 10));
    HwrAddRowStrokes(t.state, 511, 17, PenInput(longStrokes).data());
    EXPECT_LE(t->row.pointCount, HWR_ROW_ENTRIES);
    EXPECT_EQ(t->row.strokeCount, 7); // taken while fewer than 2,045 entries are stored
    HwrRecognizeRow(t.state, 511, 17);
}

TEST(HwrRow, AFullCacheRecognisesWithoutCaching) {
    TestState t;
    HwrSetBoxGeometry(t.state, 800);
    std::vector<int16_t> shi = PenInput({Line(20, 60, 120, 60), Line(70, 10, 70, 110)});
    Row plain = Parse(HwrAddRowStrokes(t.state, 511, 17, shi.data()));
    HwrRecognizeRow(t.state, 511, 17);
    // Every record taken by strokes this row will never have.
    t->row.cacheCount = HWR_ROW_CACHE;
    for (HwrRowRecognition& r : t->row.cache)
        r.firstStroke = r.lastStroke = 60000;
    Row full = Parse(HwrAddRowStrokes(t.state, 511, 17, shi.data()));
    ASSERT_EQ(full.chars.size(), 1u);
    EXPECT_EQ(full.chars[0].codes, plain.chars[0].codes);
    EXPECT_EQ(full.chars[0].codes[0], u'十');
    EXPECT_EQ(t->row.cacheCount, HWR_ROW_CACHE);
}

} // namespace test_hwr_row
