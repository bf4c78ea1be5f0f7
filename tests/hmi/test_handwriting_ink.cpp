// The handwriting panel's ink as the recogniser receives it: points dropped near the previous
// one, the 510-entry limit, sampling every third move, at most 20 strokes; the real recogniser
// on a drawn stroke; the candidates the panel may offer; the engine's start and stop.
#include "hmi/handwriting_ink.h"

#include "hwr/hwr.h"

#include <gtest/gtest.h>

#include <vector>

namespace test_handwriting_ink {

int32_t Strokes(const int16_t* points, int32_t end) {
    int32_t n = 0;
    for (int32_t i = 0; i < end; ++i)
        n += points[2 * i] == -1 && points[2 * i + 1] == -1 ? 1 : 0;
    return n;
}

TEST(HandwritingInk, CaptureAndHandOver) {
    int16_t out[HWR_POINT_VALUES];
    struct Case {
        const char* what;
        void (*draw)();
        int32_t stored;  // g_Ink.count after drawing (before the ink end)
        int32_t end;     // BuildHwrPoints after the ink end
        int32_t strokes; // stroke ends handed over
    } cases[] = {
        {"5 pixels in both directions dropped, 6 kept",
         [] {
             AddInkPoint(100, 100);
             AddInkPoint(105, 105); // dropped
             AddInkPoint(111, 105); // 6 from 105... and 11 from 100: kept
             AddInkPoint(116, 110); // 5 and 5: dropped
             AddInkPoint(111, 111); // 0 and 6: kept
             EndInkStroke();
         },
         3 + 1, 4, 1},
        {"510 entries at most",
         [] {
             for (int32_t i = 0; i < 600; ++i)
                 AddInkPoint(int16_t(i % 2 == 0 ? 10 : 100), int16_t(i % 300));
             EndInkStroke();
         },
         510, 511, 1}, // the stroke end at 510, the ink end at 511
        {"every third move with divisor 3",
         [] {
             for (int32_t i = 0; i < 9; ++i)
                 AddInkMove(int16_t(20 * i), 50, 3);
             EndInkStroke();
         },
         3 + 1, 4, 1},
        {"25 strokes give 20",
         [] {
             for (int32_t s = 0; s < 25; ++s) {
                 AddInkPoint(int16_t(10 * s), 10);
                 AddInkPoint(int16_t(10 * s), 100);
                 EndInkStroke();
             }
         },
         75, 60, 20},
    };
    for (const Case& c : cases) {
        ResetInk();
        c.draw();
        EXPECT_EQ(g_Ink.count, c.stored) << c.what;
        EndInk();
        std::fill(std::begin(out), std::end(out), int16_t(7));
        const int32_t end = BuildHwrPoints(out);
        EXPECT_EQ(end, c.end) << c.what;
        EXPECT_EQ(out[2 * end], -2) << c.what;
        EXPECT_EQ(out[2 * end + 1], -2) << c.what;
        EXPECT_EQ(Strokes(out, end), c.strokes) << c.what;
    }
    // The full buffer ends with the stroke end at 510 and the ink end at 511.
    ResetInk();
    for (int32_t i = 0; i < 600; ++i)
        AddInkPoint(int16_t(i % 2 == 0 ? 10 : 100), 20);
    EndInk();
    EXPECT_EQ(g_Ink.points[510].x, -1);
    EXPECT_EQ(g_Ink.points[511].x, -2);
    // No ink: nothing to hand over, nothing recognised.
    ResetInk();
    EXPECT_EQ(BuildHwrPoints(out), 0);
    EXPECT_EQ(RecognizeStrokes(), nullptr);
}

TEST(HandwritingInk, UsableCandidates) {
    const uint16_t codes[] = {0x3042, u'天', 0xFF21, u'A',  0x0008, u'一', 0x3007, u' ', u'~',
                              0x9FA6, u'大', u'夫',  u'太', u'犬',  u'木', u'本',  0};
    uint16_t out[HANDWRITING_CANDIDATES + 1] = {};
    ASSERT_EQ(KeepUsableCandidates(codes, out, HANDWRITING_CANDIDATES), 10);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out), 10), u"天A一\u3007~大夫太犬木")
        << "kana, full-width forms, gesture codes and codes past U+9FA5 are left out";
    // A written gesture comes back as its key code alone (enter 0x1C0D, back-space 0x0E08, space
    // 0x5200, "16" 0x5300): nothing to offer, though the last two are the codes of 刀 and 匀,
    // which among other candidates are those characters.
    for (const uint16_t key : {0x5200, 0x5300, 0x1C0D, 0x0E08}) {
        const uint16_t alone[] = {key, 0};
        EXPECT_EQ(KeepUsableCandidates(alone, out, HANDWRITING_CANDIDATES), 0) << std::hex << key;
    }
    const uint16_t written[] = {u'刀', u'力', u'匀', 0x1C0D, 0};
    ASSERT_EQ(KeepUsableCandidates(written, out, HANDWRITING_CANDIDATES), 3);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out), 3), u"刀力匀");
}

TEST(HandwritingInk, TheRecogniserReadsAHorizontalStroke) {
    ASSERT_EQ(StartHandwritingEngine(), 1);
    ASSERT_NE(g_HwrState, nullptr);
    HandwritingState* state = g_HwrState;
    EXPECT_EQ(StartHandwritingEngine(), 1);
    EXPECT_EQ(g_HwrState, state) << "started once";
    ResetInk();
    for (int16_t x = 200; x <= 560; x += 12)
        AddInkPoint(x, int16_t(240 + (x - 200) / 60));
    EndInkStroke();
    EndInk();
    const uint16_t* codes = RecognizeStrokes();
    ASSERT_NE(codes, nullptr);
    // The list is the module's own, not the recogniser's record inside the state.
    const auto* begin = reinterpret_cast<const uint8_t*>(state);
    const auto* at = reinterpret_cast<const uint8_t*>(codes);
    EXPECT_TRUE(at < begin || at >= begin + HwrStateSize());
    uint16_t kept[HANDWRITING_CANDIDATES] = {};
    const int32_t n = KeepUsableCandidates(codes, kept, HANDWRITING_CANDIDATES);
    ASSERT_GT(n, 0);
    EXPECT_TRUE(std::find(kept, kept + n, uint16_t(u'一')) != kept + n) << "一 among the first";
    StopHandwritingEngine();
    EXPECT_EQ(g_HwrState, nullptr);
    EXPECT_EQ(RecognizeStrokes(), nullptr) << "no state, no candidates";
    StopHandwritingEngine(); // twice is harmless
}

} // namespace test_handwriting_ink
