// The model blob and the fixed tables: reading (and refusing damaged blobs), the built-in
// model's layout and codes, the templates re-derived from the committed projection, the scan
// and zone tables against the grid, the symbol table against Unicode's full-width forms.
#include "tests/hwr/hwr_test_models.h"
#include "tools/hwrkit/pen_simulator.h"

#include "platform/le_bytes.h"

#include <gtest/gtest.h>

namespace test_hwr_model {
using hwr_test_support::TestState;

TEST(HwrModelBlob, TheBuiltinModelReadsAndKeepsTheClassLayout) {
    const HwrModel* m = HwrBuiltinModel();
    ASSERT_NE(m, nullptr);
    size_t size = 0;
    HwrBuiltinModelBlob(&size);
    EXPECT_GT(size, 1'100'000u);
    EXPECT_LT(size, 1'300'000u);
    for (int32_t g = 0; g < HWR_GROUPS; ++g) {
        EXPECT_EQ(m->offsets[g][0], kHwrGroupStart[g]);
        EXPECT_EQ(m->offsets[g][kHwrStrokeLimit[g] - 1], kHwrGroupStart[g + 1]);
    }
    // Group 0 holds each level-1 character once in simplified form, also through its
    // traditional-form templates: 3,755 distinct codes.
    std::vector<bool> seen(65536, false);
    int32_t distinct = 0;
    for (int32_t c = 0; c < kHwrGroupStart[1]; ++c)
        if (m->mainCodes[c] != 0 && !seen[m->mainCodes[c]])
            seen[m->mainCodes[c]] = true, ++distinct;
    EXPECT_EQ(distinct, 3755);
    // The traditional-form template of 義 gives 义, and 義 in the traditional table.
    int32_t yi = -1;
    for (int32_t c = 0; c < kHwrGroupStart[1] && yi < 0; ++c)
        if (m->tradCodes[c] == u'義') yi = c;
    ASSERT_GE(yi, 0);
    EXPECT_EQ(HwrClassCode(m, yi, 3), u'义');
    EXPECT_EQ(HwrClassCode(m, yi, 0), u'義');
    // A frequent traditional class of group 2 gives its simplified form under variant 4.
    int32_t feng = -1;
    for (int32_t c = kHwrGroupStart[2]; c < kHwrGroupStart[3] && feng < 0; ++c)
        if (m->mainCodes[c] == u'風') feng = c;
    if (feng >= 0) {
        EXPECT_EQ(HwrClassCode(m, feng, 4), u'风');
        EXPECT_EQ(HwrClassCode(m, feng, 3), u'風');
    }
}

TEST(HwrModelBlob, DamagedBlobsAreRefused) {
    std::vector<uint8_t> good = BuildHwrModelBlob(InertHwrModelSpec());
    HwrModel model;
    ASSERT_EQ(HwrReadModel(good.data(), good.size(), &model), HWR_MODEL_OK);
    struct Case {
        const char* what;
        size_t at; // byte changed, SIZE_MAX: none
        uint8_t value;
        ptrdiff_t grow; // bytes added (> 0) or cut (< 0)
        int32_t result;
    };
    const size_t offsets = 8 + 4 + 12 * 3;
    const Case cases[] = {
        {"cut in the magic", SIZE_MAX, 0, -ptrdiff_t(good.size()) + 5, HWR_MODEL_SHORT},
        {"wrong magic", 0, 'X', 0, HWR_MODEL_BAD_MAGIC},
        {"class count", 8, 1, 0, HWR_MODEL_BAD_LAYOUT},
        {"a group mask", 12, 0x7F, 0, HWR_MODEL_BAD_LAYOUT},
        {"a stroke limit", 14, 26, 0, HWR_MODEL_BAD_LAYOUT},
        {"the first offset off its group's start", offsets, 5, 0, HWR_MODEL_BAD_LAYOUT},
        {"cut in the templates", SIZE_MAX, 0, -100000, HWR_MODEL_SHORT},
        {"one byte cut", SIZE_MAX, 0, -1, HWR_MODEL_SHORT},
        {"one byte too many", SIZE_MAX, 0, 1, HWR_MODEL_SHORT},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        if (c.at != SIZE_MAX) b[c.at] = c.value;
        if (c.grow > 0) b.resize(b.size() + size_t(c.grow), 0);
        if (c.grow < 0) b.resize(b.size() - size_t(-c.grow));
        EXPECT_EQ(HwrReadModel(b.data(), b.size(), &model), c.result) << c.what;
    }
    // A pair class outside the Chinese groups.
    HwrModelSpec spec = InertHwrModelSpec();
    spec.speech = {20};
    spec.water = {21000};
    std::vector<uint8_t> b = BuildHwrModelBlob(spec);
    EXPECT_EQ(HwrReadModel(b.data(), b.size(), &model), HWR_MODEL_BAD_LAYOUT);
    EXPECT_EQ(HwrReadModel(nullptr, 0, &model), HWR_MODEL_SHORT);
}

// Every line of every scan entry and zone stays in the grid, moving one cell at a time, and
// no counter can pass 16.
TEST(HwrModelTables, ScanLinesAndZonesStayInTheGrid) {
    std::vector<int32_t> linesPerGroup(44, 0);
    auto walk = [](int32_t start, int32_t step, int32_t length) {
        int32_t cell = start;
        for (int32_t k = 0; k < length; ++k, cell += step) {
            if (cell < 0 || cell >= 4096) return false;
            if (k > 0) {
                int32_t prev = cell - step;
                if (std::abs(cell / 64 - prev / 64) > 1 || std::abs(cell % 64 - prev % 64) > 1)
                    return false;
            }
        }
        return true;
    };
    for (int32_t e = 0; e < 56; ++e) {
        const HwrScanEntry& s = kHwrScanTable[e];
        ASSERT_GE(s.group, 0);
        ASSERT_LT(s.group, 44);
        linesPerGroup[size_t(s.group)] += s.lines;
        for (int32_t l = 0; l < s.lines; ++l) {
            int32_t start = s.startCell + l * s.lineStep;
            EXPECT_TRUE(walk(start, s.cellStep, s.firstLength + l * s.lengthStep))
                << "scan entry " << e << " line " << l;
        }
    }
    for (int32_t g = 0; g < 44; ++g)
        EXPECT_LE(linesPerGroup[size_t(g)], 16) << "group " << g;
    for (int32_t z = 0; z < 32; ++z)
        for (int32_t l = 0; l < 8; ++l)
            EXPECT_TRUE(walk(kHwrZoneTable[z].startCell + l * kHwrZoneTable[z].lineStep,
                             kHwrZoneTable[z].cellStep, 32))
                << "zone " << z << " line " << l;
}

TEST(HwrModelTables, SymbolsMapToUnicodeFullWidthForms) {
    for (int32_t i = 0; i < 32; ++i) {
        uint16_t a = kHwrSymbolAscii[i];
        EXPECT_TRUE(a > 0x20 && a < 0x7F && !std::isalnum(a)) << a;
        EXPECT_EQ(HwrFullWidthSymbol(a), a + 0xFEE0) << a;
        if (i > 0) {
            EXPECT_LT(kHwrSymbolAscii[i - 1], a);
        }
    }
    EXPECT_EQ(HwrFullWidthSymbol('A'), 'A'); // not a symbol: unchanged
}

TEST(HwrModelTables, SmallLookups) {
    static const int16_t list[] = {7, 9, 11, 0};
    EXPECT_EQ(HwrFindInList(list, 9), 1);
    EXPECT_EQ(HwrFindInList(list, 8), -1);
    static const uint16_t ffff[] = {0x4E00, 0x0, 0x3005, 0xFFFF};
    EXPECT_EQ(HwrFindInFfffList(ffff, 0x3005), 2);
    EXPECT_EQ(HwrFindInFfffList(ffff, 0x3006), -1);
    struct {
        uint16_t code;
        bool ok;
    } codes[] = {{8, true},       {13, true},      {7, false},     {'A', true},
                 {0x33D5, true},  {0x33D6, false}, {0x4E00, true}, {0x9FA5, true},
                 {0x9FA6, false}, {0xF8FF, false}, {0xFFEC, true}, {0xFFED, false}};
    for (auto c : codes)
        EXPECT_EQ(HwrIsRecognisableCode(c.code), c.ok) << c.code;
    uint16_t variants[8];
    int32_t n = HwrListVariants(u'门', variants, 8);
    ASSERT_GE(n, 1);
    EXPECT_EQ(variants[n], 0);
    EXPECT_NE(std::find(variants, variants + n, u'門'), variants + n);
    EXPECT_EQ(HwrGestureKeyCode(8), 0x0E08);
    EXPECT_EQ(HwrGestureKeyCode(9), 0);
    EXPECT_EQ(HwrClassKind(20987), HWR_RANGE_HANZI);
    EXPECT_EQ(HwrClassKind(21076), HWR_RANGE_UPPER | HWR_RANGE_LOWER);
    EXPECT_EQ(HwrClassKind(21383), HWR_RANGE_GESTURE);
}

// 300 classes' templates, computed again from their training writings through the committed
// projection, equal the committed ones byte for byte.
TEST(HwrModelBlob, TemplatesFollowFromTheCommittedProjection) {
    std::string dir = HanziDataDir();
    if (dir.empty()) GTEST_SKIP() << "no stroke data: run scripts/fetch_hanzi_writer_data.sh";
    const HwrModel* m = HwrBuiltinModel();
    ASSERT_NE(m, nullptr);
    TestState t;
    HwrSetRange(t.state, 17, 511);
    // The trained classes of groups 0..4 (inert ones have no code), 300 of them evenly.
    std::vector<std::pair<int32_t, uint16_t>> trained;
    for (int32_t c = 0; c < kHwrGroupStart[5]; ++c) {
        uint16_t trad = c < HWR_TRAD_CLASSES ? m->tradCodes[c] : 0;
        uint16_t written = trad != 0 ? trad : m->mainCodes[c]; // radical forms: main only
        if (written != 0) trained.emplace_back(c, written);
    }
    ASSERT_GT(trained.size(), 300u);
    int32_t checked = 0;
    for (size_t i = 0; i < 300; ++i) {
        auto [c, written] = trained[i * trained.size() / 300];
        HanziMedians medians;
        ASSERT_TRUE(ReadHanziMedians(dir, written, &medians)) << written;
        uint32_t sums[HWR_FEATURES] = {};
        int32_t n = 0;
        const int32_t strokes = std::min(int32_t(medians.strokes.size()), kHwrStrokeLimit[0] - 1);
        for (int32_t k = 0; k < TrainingRenderingsOf(strokes); ++k) {
            std::vector<int16_t> pen = TrainingPen(medians, written, k);
            ASSERT_TRUE(HwrExtractFeatures(t.state, pen.data()));
            uint8_t v[HWR_FEATURES];
            HwrProjectFeatures(m, t->raw, v);
            for (int32_t j = 0; j < HWR_FEATURES; ++j)
                sums[j] += v[j];
            ++n;
        }
        uint8_t mean[HWR_FEATURES], packed[HWR_PACKED];
        for (int32_t j = 0; j < HWR_FEATURES; ++j)
            mean[j] = uint8_t((sums[j] + n / 2) / n);
        HwrPackFeatures(mean, packed);
        for (int32_t k = 0; k < HWR_PACKED; ++k)
            ASSERT_EQ(packed[k], m->templates[k][c]) << "class " << c << " byte " << k;
        ++checked;
    }
    EXPECT_EQ(checked, 300);
}

} // namespace test_hwr_model
