// The few-stroke rules on drawn strokes (their candidates and scores), the look-alike rules
// through the whole recogniser on models whose only live class is the rule's trigger (written
// as the input itself), and the placing of the case and script ordering.
#include "tests/hwr/hwr_test_models.h"
#include "tools/hwrkit/pen_simulator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace test_hwr_rules {
using hwr_test_support::Line;
using hwr_test_support::Live;
using hwr_test_support::ModelOf;
using hwr_test_support::PenInput;
using hwr_test_support::Stroke;
using hwr_test_support::TestModel;
using hwr_test_support::TestState;

using Scored = std::vector<std::pair<uint16_t, int16_t>>;

// The candidates the few-stroke rules add for an input on an 800-pixel screen (B = 88).
Scored FewStroke(const std::vector<Stroke>& strokes, uint16_t range = 511) {
    TestState t;
    HwrSetBoxGeometry(t.state, 800);
    HwrSetRange(t.state, 17, range);
    std::vector<int16_t> in = PenInput(strokes);
    t->candidateCount = 0;
    t->pendingClass = -1;
    EXPECT_TRUE(HwrCopyPoints(t.state, in.data()));
    HwrNormalise(t.state);
    Scored out;
    for (int32_t i = 0; i < t->candidateCount; ++i)
        out.emplace_back(t->candidates[i].code, t->candidates[i].score);
    return out;
}

TEST(HwrFewStrokeRules, DrawnStrokes) {
    struct Row {
        const char* name;
        std::vector<Stroke> strokes;
        Scored want;
    } rows[] = {
        {"a tick down to the right", {{{40, 40}, {44, 44}, {48, 48}}}, {{0x3001, 250}, {'`', 250}}},
        {"a comma down to the left", {{{50, 40}, {48, 50}, {44, 56}}}, {{',', 260}, {'\'', 260}}},
        // A little loop at the start: more movement than distance before B/5.
        {"a looped start leaning right",
         {{{50, 50}, {58, 50}, {58, 58}, {50, 58}, {52, 52}, {46, 66}}},
         {{'`', 300}}},
        {"a short dash", {Line(40, 50, 60, 50)}, {{'-', 250}}},
        {"a dot", {{{40, 40}}}, {{0x2027, 250}, {'.', 250}, {',', 260}, {'\'', 260}}},
        // Two points 6 px apart: the panel keeps no point nearer, so no dot is smaller.
        {"a dot the pen moved on",
         {{{40, 40}, {46, 43}}},
         {{0x2027, 250}, {'.', 250}, {0x3001, 250}, {'`', 250}}},
        {"a dot drawn as a little ring",
         {{{40, 40}, {47, 42}, {46, 48}, {40, 47}, {41, 41}}},
         {{0x2027, 250}, {'.', 250}, {'`', 300}}},
        {"a plumb line", {Line(50, 10, 50, 80)}, {{'1', 250}, {'l', 260}, {'I', 260}, {'|', 290}}},
        {"a leaning line",
         {Line(56, 10, 50, 80)},
         {{'1', 260}, {'l', 270}, {'I', 270}, {'|', 300}}},
        {"a flat line", {Line(10, 50, 100, 50)}, {{u'一', 250}, {'-', 260}}},
        {"a steep slash", {Line(10, 10, 36, 110)}, {{'1', 270}, {'\\', 270}}},
        {"a backslash", {Line(10, 10, 60, 60)}, {{'\\', 270}, {'1', 270}}},
        {"a wide curve is no stroke rule", {{{10, 10}, {80, 30}, {10, 90}}}, {}},
        {"two dots side by side", {{{40, 40}}, {{50, 40}}}, {{0x2025, 250}, {'"', 250}}},
        {"two ticks side by side",
         {Line(40, 40, 41, 48), Line(50, 40, 51, 48)},
         {{0x2025, 250}, {'"', 250}}},
        {"a double quote of crossing ticks",
         {Line(40, 40, 46, 50), Line(44, 40, 50, 50)},
         {{'"', 400}}},
        {"a colon", {Line(50, 40, 50, 44), Line(50, 60, 50, 64)}, {{':', 270}}},
        {"an exclamation mark", {Line(50, 10, 50, 50), Line(50, 60, 50, 62)}, {{'!', 250}}},
        {"an i", {Line(50, 10, 50, 12), Line(50, 30, 50, 70)}, {{'i', 250}}},
        {"a j",
         {Line(50, 10, 50, 12), Stroke{{50, 30}, {50, 70}, {42, 74}, {38, 70}}},
         {{'j', 250}}},
        {"a semicolon", {Line(50, 10, 50, 13), Stroke{{50, 30}, {47, 36}, {42, 40}}}, {{';', 250}}},
        {"a colon of two taps", {{{50, 40}}, {{50, 62}}}, {{':', 270}}},
        {"a semicolon written large, its comma far below its dot",
         {Line(60, 10, 61, 12), Stroke{{60, 60}, {59, 70}, {57, 80}, {52, 90}}},
         {{';', 250}}},
        {"a semicolon whose comma starts with a flick up",
         {Line(50, 10, 50, 13), Stroke{{50, 30}, {51, 26}, {49, 34}, {47, 38}, {42, 42}}},
         {{';', 250}}},
        {"an i with its leaning stem written upwards",
         {Line(50, 10, 50, 12), Line(58, 70, 50, 30)},
         {{'i', 250}}},
        {"three strokes: no rule",
         {Line(40, 40, 41, 48), Line(50, 40, 51, 48), Line(60, 40, 61, 48)},
         {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FewStroke(r.strokes), r.want) << r.name;
}

TEST(HwrFewStrokeRules, OnlyTheRangesSets) {
    // Chinese alone: no symbol, digit or letter; the flat line still gives 一.
    EXPECT_EQ(FewStroke({{{40, 40}, {44, 44}, {48, 48}}}, HWR_RANGE_HANZI), Scored{});
    EXPECT_EQ(FewStroke({Line(50, 10, 50, 80)}, HWR_RANGE_HANZI), Scored{});
    EXPECT_EQ(FewStroke({{{40, 40}}, {{50, 40}}}, HWR_RANGE_HANZI), Scored{});
    EXPECT_EQ(FewStroke({Line(10, 50, 100, 50)}, HWR_RANGE_HANZI), (Scored{{u'一', 250}}));
    // Digits alone: the plumb line is "1" and nothing else.
    EXPECT_EQ(FewStroke({Line(50, 10, 50, 80)}, HWR_RANGE_DIGIT), (Scored{{'1', 250}}));
}

// A far template: a Chinese class that every input reaches last, so that the list, like the
// built-in model's, has room behind the top candidate (rules add nothing behind the last
// template candidate).
constexpr uint16_t kFiller = u'丁';
// The filler's template: a step nearer every writing than the inert classes' (all nibbles 15),
// so that it is kept and comes last whatever the projection.
std::vector<uint8_t> FillerTemplate() {
    return std::vector<uint8_t>(HWR_PACKED, 0xEE);
}

// The codes of an input whose live templates are `trigger` (group `group`, written as the
// input) and the far filler, as the panel calls, on an 800-pixel screen.
std::vector<uint16_t> Recognised(const std::vector<Stroke>& strokes, int32_t group,
                                 uint16_t trigger, uint16_t range = 511, uint16_t flags = 17) {
    std::vector<int16_t> in = PenInput(strokes);
    std::vector<int32_t> bins(strokes.size(), 0), han(strokes.size(), 0);
    bins.back() = 1;
    han.back() = group == 0 ? 2 : 1;
    int32_t filler = kHwrGroupStart[0] + (group == 0 ? 1 : 0);
    std::vector<std::pair<int32_t, std::vector<int32_t>>> groups = {{0, han}};
    if (group != 0) groups.push_back({group, bins});
    TestModel m = ModelOf(
        {Live{kHwrGroupStart[group], trigger, in}, Live{filler, kFiller, {}, FillerTemplate()}},
        groups);
    TestState t;
    HwrBindModel(t.state, m.model.get());
    HwrSetBoxGeometry(t.state, 800);
    const HwrResult* r = HwrRecognize(t.state, range, flags, in.data());
    return std::vector<uint16_t>(r->codes, r->codes + r->count);
}

// The codes ahead of the filler, which must come last.
std::vector<uint16_t> U(std::u16string s) {
    s += kFiller;
    return std::vector<uint16_t>(s.begin(), s.end());
}

constexpr int32_t kHan = 0, kSymbols = 6, kDigits = 7, kLetters = 8, kHiragana = 9, kKatakana = 10;

TEST(HwrLookAlikeRules, DrawnInputFirstCandidates) {
    // ひ with its two marks; ひ with a ring.
    Stroke hi = {{20, 30}, {30, 80}, {50, 90}, {70, 60}, {80, 30}, {90, 50}};
    Stroke mark1 = Line(88, 10, 92, 20), mark2 = Line(96, 8, 100, 18);
    Stroke ring = {{92, 10}, {98, 12}, {98, 18}, {92, 20}, {90, 14}, {92, 10}};
    Stroke ko1 = {{30, 20}, {80, 20}, {70, 30}}, ko2 = {{30, 70}, {60, 80}, {90, 75}};
    struct Row {
        const char* name;
        std::vector<Stroke> strokes;
        int32_t group;
        uint16_t trigger;
        std::vector<uint16_t> first;
    } rows[] = {
        {"ぴ in three strokes gains び ahead", {hi, mark1, mark2}, kHiragana, u'ぴ', U(u"びぴ")},
        {"び in two strokes gains ぴ ahead", {hi, ring}, kHiragana, u'び', U(u"ぴび")},
        {"ボ in five strokes gains ポ",
         {Line(20, 30, 90, 30), Line(55, 10, 55, 100), Line(40, 50, 20, 80), Line(70, 50, 90, 80),
          ring},
         kKatakana,
         u'ボ',
         U(u"ポボ")},
        {"a 7 with a short bar gains 1", {{{60, 20}, {70, 20}, {20, 100}}}, kDigits, '7', U(u"17")},
        {"a 7 with its full bar stays", {{{20, 20}, {70, 20}, {40, 100}}}, kDigits, '7', U(u"7")},
        {"a backslash rising first gains へ and ヘ",
         {{{10, 60}, {90, 20}, {110, 40}}},
         kSymbols,
         '\\',
         U(u"へヘ^\\")}, // and the second set's "^" behind ヘ
        {"刀 written down first is a D",
         {Line(20, 10, 20, 100), Stroke{{20, 10}, {70, 30}, {70, 80}, {20, 100}}},
         kHan,
         u'刀',
         U(u"D刀")},
        {"水 in two strokes gains れ behind",
         {Line(50, 10, 50, 100), Stroke{{20, 40}, {45, 40}, {20, 80}, {50, 50}, {90, 90}}},
         kHan,
         u'水',
         U(u"水れ")},
        {"U over a gap gains こ and ン",
         {Line(40, 10, 40, 30), Line(30, 80, 90, 80)},
         kLetters,
         'U',
         U(u"こンU")},
        // The second stroke starts up and to the right of the first one's end; x pairs with X.
        {"x written as イ gains イ and ィ",
         {Line(60, 10, 20, 60), Line(45, 35, 45, 100)},
         kLetters,
         'x',
         U(u"イィXx")},
        {"a large 口 before ロ and 囗",
         {Line(20, 20, 20, 100), Stroke{{20, 20}, {90, 20}, {90, 100}}, Line(20, 100, 90, 100)},
         kHan,
         u'口',
         U(u"口ロ囗")},
        {"a small 口 is ロ first",
         {Line(20, 20, 20, 40), Stroke{{20, 20}, {40, 20}, {40, 40}}, Line(20, 40, 40, 40)},
         kHan,
         u'口',
         U(u"ロ口囗")},
        {"a large 十 before +",
         {Line(10, 50, 90, 50), Line(50, 10, 50, 90)},
         kHan,
         u'十',
         U(u"十+")},
        {"a small 十 is + first",
         {Line(30, 40, 50, 40), Line(40, 30, 40, 50)},
         kHan,
         u'十',
         U(u"+十")},
        {"a small 卜 is ト", {Line(40, 30, 40, 60), Line(42, 42, 52, 48)}, kHan, u'卜', U(u"ト卜")},
        {"# with two leaning strokes",
         {Line(50, 10, 20, 100), Line(80, 10, 50, 100), Line(10, 40, 100, 40),
          Line(10, 70, 100, 70)},
         kSymbols,
         '#',
         U(u"#井")},
        {"井 upright",
         {Line(10, 40, 100, 40), Line(10, 70, 100, 70), Line(40, 10, 40, 100),
          Line(70, 10, 70, 100)},
         kHan,
         u'井',
         U(u"井#")},
        {"a narrow I of three strokes",
         {Line(30, 10, 60, 10), Line(45, 10, 45, 100), Line(30, 100, 60, 100)},
         kLetters,
         'I',
         U(u"I工エェ")}, // tall: Chinese, katakana, small katakana
        {"a wide 工 of three strokes",
         {Line(10, 10, 100, 10), Line(55, 10, 55, 60), Line(10, 60, 100, 60)},
         kHan,
         u'工',
         U(u"エ工ェI")}, // middling: katakana first
        {"二 of two equal bars",
         {Line(20, 30, 90, 30), Line(20, 70, 90, 70)},
         kHan,
         u'二',
         U(u"=二ニ")},
        {"こ with its hook", {ko1, ko2}, kHiragana, u'こ', U(u"こ")},
        // The tests of our own: フ rounded at its corner is つ; an "a" with a tall stem is a
        // "d"; a plain V beside ひ; へ ending at the left edge is a "1".
        {"フ rounded is つ",
         {{{20, 30}, {50, 20}, {75, 25}, {85, 40}, {80, 60}, {60, 80}, {35, 90}}},
         kKatakana,
         u'フ',
         U(u"つっフ")}, // and the small form behind, by size
        {"フ with a sharp corner stays",
         {{{20, 20}, {80, 20}, {30, 90}}},
         kKatakana,
         u'フ',
         U(u"フ")},
        {"a with a tall stem is d",
         {{{60, 60}, {40, 55}, {30, 70}, {40, 85}, {60, 80}, {60, 10}, {60, 90}}},
         kLetters,
         'a',
         U(u"da")},
        {"a with a short stem stays",
         {{{60, 50}, {40, 45}, {30, 60}, {40, 75}, {60, 70}, {60, 45}, {62, 78}}},
         kLetters,
         'a',
         U(u"a")},
        // A q that starts low as a d does, from its stem's foot: its bowl is high.
        {"a q from its stem's foot stays",
         {{{60, 110}, {60, 20}, {40, 15}, {30, 30}, {40, 45}, {60, 40}}},
         kLetters,
         'q',
         U(u"q")},
        {"a q-like stroke begun low with its bowl low is d",
         {{{60, 75}, {40, 70}, {30, 85}, {40, 100}, {60, 95}, {60, 10}, {60, 100}}},
         kLetters,
         'q',
         U(u"dq")},
        {"ひ written as a V", {{{20, 20}, {50, 90}, {80, 20}}}, kHiragana, u'ひ', U(u"ひVv")},
        {"へ ending at the left edge gains 1",
         {{{12, 50}, {40, 20}, {90, 70}, {15, 70}}},
         kHiragana,
         u'へ',
         U(u"1へ")},
        {"9 gains q behind",
         {{{60, 20}, {30, 20}, {30, 50}, {60, 50}, {60, 20}, {60, 100}}},
         kDigits,
         '9',
         U(u"9q")},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Recognised(r.strokes, r.group, r.trigger), r.first) << r.name;
}

// 土 and 士 with "±": written large, a "±" on top is the character behind it; a 土 on top with
// 士 behind stays first (the rule once moved the one behind up, which only swapped them).
TEST(HwrLookAlikeRules, PlusMinusGivesWayToTuAndShiButTheyKeepTheirPlaces) {
    const std::vector<Stroke> tu = {Line(20, 40, 80, 40), Line(50, 10, 50, 90),
                                    Line(10, 90, 90, 90)};
    const std::vector<Stroke> shi = {Line(10, 40, 90, 40), Line(50, 10, 50, 90),
                                     Line(30, 90, 70, 90)};
    const std::vector<Stroke> plusMinus = {Line(20, 30, 80, 30), Line(50, 10, 50, 60),
                                           Line(20, 80, 80, 80)};
    struct Row {
        const char* name;
        std::vector<Stroke> written;
        std::vector<Live> live; // the written one's class first
        std::vector<uint16_t> first;
    } rows[] = {
        {"土 ahead of 士",
         tu,
         {Live{kHwrGroupStart[0], u'土', PenInput(tu)},
          Live{kHwrGroupStart[0] + 1, u'士', PenInput(shi)}},
         U(u"土士")},
        {"a large ± ahead of 土",
         plusMinus,
         {Live{kHwrGroupStart[6], 0xB1, PenInput(plusMinus)},
          Live{kHwrGroupStart[0], u'土', PenInput(tu)}},
         U(u"土\u00B1")},
    };
    for (const Row& r : rows) {
        std::vector<Live> live = r.live;
        const bool symbol = live[0].klass == kHwrGroupStart[6];
        live.push_back(Live{kHwrGroupStart[0] + (symbol ? 1 : 2), kFiller, {}, FillerTemplate()});
        std::vector<std::pair<int32_t, std::vector<int32_t>>> groups = {
            {0, {0, 0, symbol ? 2 : 3}}};
        if (symbol) groups.push_back({6, {0, 0, 1}});
        TestModel m = ModelOf(live, groups);
        TestState t;
        HwrBindModel(t.state, m.model.get());
        HwrSetBoxGeometry(t.state, 800);
        std::vector<int16_t> in = PenInput(r.written);
        const HwrResult* res = HwrRecognize(t.state, 511, 17, in.data());
        EXPECT_EQ(std::vector<uint16_t>(res->codes, res->codes + res->count), r.first) << r.name;
    }
}

// A 7 written in one stroke as people write it, the kit's usual form, clean and by the held-out
// writer: it stays a 7. Its bar spans the writing, but the 80 x 120 frame's runs rarely give it
// more than 15 east steps: only a bar of half the width or less marks a 1 with a flag.
TEST(HwrLookAlikeRules, ASevenInOneStrokeStaysASeven) {
    HanziMedians seven;
    for (const KitWriting& w : KitWritings())
        if (w.code == '7' && seven.strokes.empty()) {
            ASSERT_TRUE(ReadKitMedians(w.variant, &seven));
        }
    ASSERT_EQ(seven.strokes.size(), 1u);
    for (int32_t k = -1; k < 3; ++k) {
        SCOPED_TRACE(k);
        std::vector<int16_t> pen = k < 0 ? SimulatePen(seven, kPenArea, PenStyle::Clean, 0)
                                         : SimulatePen(seven, kPenArea, PenStyle::Writer,
                                                       PenSeed(PenSeedSet::HeldOut, '7', k));
        std::vector<Stroke> strokes(1);
        for (size_t i = 0; i + 1 < pen.size() && pen[i] >= 0; i += 2)
            strokes[0].emplace_back(pen[i], pen[i + 1]);
        const std::vector<uint16_t> codes = Recognised(strokes, kDigits, '7');
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes[0], '7');
    }
}

TEST(HwrLookAlikeRules, RoundLettersBySize) {
    auto circle = [](int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
        Stroke s;
        for (int32_t i = 0; i <= 24; ++i) {
            double a = i * 3.14159265 / 12;
            s.emplace_back(int16_t(cx + rx * std::sin(a)), int16_t(cy - ry * std::cos(a)));
        }
        return s;
    };
    struct Row {
        const char* name;
        Stroke stroke;
        std::vector<uint16_t> first;
    } rows[] = {
        // B = 88: W 88, H 105, B/5 17.
        // The second set's order, then the case ordering pairs o with O by height.
        // (Its middle lies just above the box's: the apostrophe before the comma.)
        {"a tiny ring is a full stop", circle(50, 50, 6, 6), U(u"。0oO',")},
        {"a small low o", circle(50, 80, 12, 12), U(u"oO0。")},
        {"a narrow tall ring is 0", circle(50, 50, 15, 40), U(u"0Oo○")},
        {"a large O", circle(60, 60, 30, 30), U(u"Oo0○。")},
        {"a very large ring", circle(100, 100, 50, 60), U(u"○Oo0。")},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Recognised({r.stroke}, kLetters, 'o'), r.first) << r.name;
}

TEST(HwrLookAlikeRules, RepeatMarkAndUserSamplesAreLeftAlone) {
    // 々 written after 人 comes back as 人 (it moves to the top at s and the repeat mark
    // takes the last character's code).
    std::vector<int16_t> ren = PenInput({Line(60, 20, 20, 100), Line(60, 20, 110, 100)});
    std::vector<int16_t> repeat = PenInput({Line(20, 30, 60, 30), Line(60, 30, 40, 100)});
    TestModel m = ModelOf({{3, u'人', ren}, {4, 0x3005, repeat}}, {{0, {0, 10}}});
    TestState t;
    HwrBindModel(t.state, m.model.get());
    HwrRecognize(t.state, 511, 17, ren.data());
    const HwrResult* r = HwrRecognize(t.state, 511, 17, repeat.data());
    ASSERT_GE(r->count, 1);
    EXPECT_EQ(r->codes[0], u'人');
}

// The ordering over a list set by hand.
struct Entry {
    uint16_t code;
    uint16_t kind;
    int16_t score;
};
std::vector<Entry> Ordered(const std::vector<Entry>& list, int32_t height,
                           uint16_t range = 0x3BFF) {
    TestState t;
    HwrSetBoxGeometry(t.state, 800); // H' = 105
    t->rangeMask = range;
    t->shape.height = height;
    t->candidateCount = int16_t(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        t->candidates[i] = HwrCandidate{list[i].code, list[i].score, 7, list[i].kind, 3};
    HwrOrderCaseAndScript(t.state);
    std::vector<Entry> out;
    for (int32_t i = 0; i < t->candidateCount; ++i) {
        const HwrCandidate& c = t->candidates[i];
        EXPECT_TRUE(c.classIndex == -1 || c.classIndex == 7);
        out.push_back({c.code, c.kind, c.score});
    }
    return out;
}

bool operator==(const Entry& a, const Entry& b) {
    return a.code == b.code && a.kind == b.kind && a.score == b.score;
}
std::ostream& operator<<(std::ostream& o, const Entry& e) {
    return o << "(U+" << std::hex << e.code << std::dec << " " << e.kind << " " << e.score << ")";
}

TEST(HwrCaseAndScriptOrdering, Placing) {
    const uint16_t up = HWR_RANGE_UPPER, low = HWR_RANGE_LOWER, han = HWR_RANGE_HANZI,
                   kata = HWR_RANGE_KATAKANA, hira = HWR_RANGE_HIRAGANA;
    struct Row {
        const char* name;
        std::vector<Entry> in;
        int32_t height;
        std::vector<Entry> want;
    } rows[] = {
        {"small o: o moved up ahead of O",
         {{'O', up, 300}, {'x', low, 310}, {'o', low, 320}},
         30,
         {{'o', low, 300}, {'O', up, 300}, {'x', low, 310}}}, // no X: its place is past the end
        {"large: C inserted before c",
         {{'c', low, 300}, {'k', low, 310}},
         80,
         {{'C', up, 300}, {'c', low, 300}, {'k', low, 310}}},
        {"large O ahead moves down behind nothing: pair stays",
         {{'O', up, 300}, {'o', low, 310}},
         80,
         {{'O', up, 300}, {'o', low, 310}}},
        {"tall 力: Chinese, katakana, small katakana",
         {{u'カ', kata, 300}, {u'の', hira, 330}, {u'ヵ', kata, 340}},
         90,
         {{u'力', han, 300}, {u'カ', kata, 300}, {u'ヵ', kata, 330}, {u'の', hira, 330}}},
        {"middling 工: katakana, Chinese, small",
         {{u'工', han, 300}, {u'エ', kata, 320}, {u'の', hira, 330}},
         50,
         {{u'エ', kata, 300}, {u'工', han, 300}, {u'ェ', kata, 330}, {u'の', hira, 330}}},
        {"small ロ: ロ then 口", {{u'口', han, 300}}, 20, {{u'ロ', kata, 300}, {u'口', han, 300}}},
        {"small つ placed first",
         {{u'つ', hira, 300}, {u'の', hira, 310}},
         20,
         {{u'っ', hira, 300}, {u'つ', hira, 300}, {u'の', hira, 310}}},
        {"a moved-up entry from ahead: 1 stays first",
         {{'1', HWR_RANGE_DIGIT, 290}, {'s', low, 300}, {'S', up, 305}},
         80,
         {{'1', HWR_RANGE_DIGIT, 290}, {'S', up, 300}, {'s', low, 300}}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Ordered(r.in, r.height), r.want) << r.name;
    // Katakana out of the range: the Chinese look-alike is left alone.
    EXPECT_EQ(Ordered({{u'工', han, 300}}, 50, HWR_RANGE_HANZI),
              (std::vector<Entry>{{u'工', han, 300}}));
    // A full list of 29: an inserted entry pushes out the last.
    std::vector<Entry> full;
    for (int32_t i = 0; i < 29; ++i)
        full.push_back({uint16_t(0x4E00 + i), han, int16_t(300 + i)});
    full[3] = {'c', low, 303};
    std::vector<Entry> got = Ordered(full, 80);
    ASSERT_EQ(got.size(), 29u);
    EXPECT_EQ(got[3], (Entry{'C', up, 303}));
    EXPECT_EQ(got[4], (Entry{'c', low, 303}));
    EXPECT_EQ(got[28].code, 0x4E00 + 27);
}

// A comma and an apostrophe are one shape: through the whole recogniser with the built-in
// model, where the writing sits in the box (H' = 105 on an 800-pixel screen) puts one first.
// Before this ordering, the few-stroke rules added both at one score, the comma first.
TEST(HwrCaseAndScriptOrdering, CommaOrApostropheByWhereItSits) {
    auto tail = [](int16_t y) {
        return Stroke{{50, y}, {48, int16_t(y + 10)}, {44, int16_t(y + 16)}};
    };
    auto dotted = [](int16_t y) {
        return Stroke{{52, y},
                      {50, int16_t(y + 2)},
                      {52, int16_t(y + 4)},
                      {54, int16_t(y + 2)},
                      {54, int16_t(y + 8)},
                      {52, int16_t(y + 13)},
                      {49, int16_t(y + 17)}};
    };
    struct Row {
        const char* name;
        Stroke stroke;
        char16_t first, second;
    } rows[] = {
        {"a tail low in the box", tail(80), ',', '\''},
        {"a tail high in the box", tail(6), '\'', ','},
        {"a dotted comma low", dotted(78), ',', '\''},
        {"a dotted comma high", dotted(4), '\'', ','},
        {"a tail just below the middle", tail(46), ',', '\''},
    };
    for (const Row& r : rows) {
        TestState t;
        HwrSetBoxGeometry(t.state, 800);
        std::vector<int16_t> in = PenInput({r.stroke});
        const HwrResult* res = HwrRecognize(t.state, 511, 17, in.data());
        // The first two the panel keeps (a tail may also be the katakana ノ, which it drops).
        std::vector<uint16_t> kept;
        for (int32_t i = 0; i < res->count && kept.size() < 2; ++i)
            if (res->codes[i] < 0x3040 || res->codes[i] > 0x30FF) kept.push_back(res->codes[i]);
        ASSERT_EQ(kept.size(), 2u) << r.name;
        EXPECT_EQ(kept[0], r.first) << r.name;
        EXPECT_EQ(kept[1], r.second) << r.name;
    }
}

} // namespace test_hwr_rules
