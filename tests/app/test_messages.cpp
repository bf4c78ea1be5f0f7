/*
 * Checks three sides of the program's texts: the wide and narrow texts that InitMessageTexts puts
 * into global buffers, the widening of GBK bytes to UTF-16 in place, and the unpacking of a text
 * from a compressed block. Wide results are read back through Text, and Pack builds the compressed
 * input. The message buffers are global, so the test of the product title clears its buffer before
 * each step that depends on it.
 */
#include "app/messages.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace test_messages {

// Stops at the first zero or after MESSAGE_TEXT_UNITS units, so a buffer filled to its last unit,
// without a terminator, is not read past its end.
std::u16string Text(const char16_t* buffer) {
    size_t n = 0;
    while (n < MESSAGE_TEXT_UNITS && buffer[n] != 0)
        ++n;
    return std::u16string(buffer, n);
}

TEST(MessageTexts, InitFillsWideTexts) {
    ASSERT_EQ(InitMessageTexts(), 1);
    EXPECT_EQ(Text(g_MsgNotice), u"提示");
    EXPECT_EQ(Text(g_MsgOverwriteAddressSlot), u"该地址簿位置已存在，需要覆盖原地址吗?");
    EXPECT_EQ(Text(g_MsgEnteredDistrictFmt), u"您已进入%s%s%s");
    EXPECT_EQ(Text(g_MsgNearSuffix), u"...附近");
    EXPECT_EQ(Text(g_MsgNone), u"");
    EXPECT_EQ(Text(g_UnitYard), u"Yd");
    EXPECT_EQ(Text(g_HiddenModeCode2), u"*930#");
    // The prefix is 6 units long; what follows it is not compared.
    EXPECT_EQ(Text(g_MsgServicePhone).substr(0, 6), u"客服电话: ");
    EXPECT_EQ(Text(g_MsgWaypointNearAvoid), Text(g_MsgWaypointNearAvoid2));
    EXPECT_EQ(Text(g_MsgWaypointNearAvoid), u"经由地与回避地太近!");
    EXPECT_STREQ(g_PathSep, "\\");
    EXPECT_STREQ(g_MainResourceFileName, "PeltrinoNaviMain.dll");
    EXPECT_STREQ(g_VoiceWaveFileName, "/VOICEWAVE.VPK");
    EXPECT_STREQ(g_ParamsVersionText,
                 "\xb7\xc7\xc2\xf4\xc6\xb7,\xbd\xf6\xd3\xc3\xd3\xda\xb2\xe2\xca\xd4");
    EXPECT_STREQ(g_ProgramVersionText, "V1.0.0 host");
}

TEST(MessageTexts, ConfiguredProductTitleIsKept) {
    std::memset(g_MsgProductTitle, 0, sizeof g_MsgProductTitle);
    ASSERT_EQ(InitMessageTexts(), 1);
    EXPECT_EQ(Text(g_MsgProductTitle), u"车载导航");
    std::u16string configured = u"测试导航";
    std::memset(g_MsgProductTitle, 0, sizeof g_MsgProductTitle);
    // Copies the units without a terminator; the zeros from the memset above end the text.
    std::memcpy(g_MsgProductTitle, configured.data(), configured.size() * 2);
    ASSERT_EQ(InitMessageTexts(), 1);
    EXPECT_EQ(Text(g_MsgProductTitle), configured);
}

TEST(MessageTexts, WideningKeepsAtMostEightyUnits) {
    struct Case {
        std::string gbk;
        size_t units;
    };
    std::string cjk79, cjk80;
    for (int i = 0; i < 79; ++i)
        cjk79 += "\xd6\xd0"; // 中
    cjk80 = cjk79 + "\xd6\xd0";
    // Each Chinese character takes two bytes: 79 are 158 bytes, 80 are 160 and leave no room for a
    // zero. The 100 letters would give 100 units and are cut to 80.
    const Case cases[] = {
        {cjk79, 79},
        {cjk80, 80},
        {std::string(100, 'a').substr(0, 159), 80},
        {"abc", 3},
    };
    for (const Case& k : cases) {
        char16_t buffer[MESSAGE_TEXT_UNITS + 1];
        buffer[MESSAGE_TEXT_UNITS] = u'#'; // a guard past the buffer
        std::memset(buffer, 0, MESSAGE_TEXT_BYTES);
        // The narrow bytes lie in the same storage that holds the wide units after the call.
        std::memcpy(buffer, k.gbk.data(), std::min<size_t>(k.gbk.size(), MESSAGE_TEXT_BYTES));
        WidenMessageText(buffer);
        EXPECT_EQ(Text(buffer).size(), k.units) << k.gbk.size();
        EXPECT_EQ(buffer[MESSAGE_TEXT_UNITS], u'#');
        if (k.units == 79) {
            EXPECT_EQ(buffer[0], u'中');
        }
    }
}

std::vector<uint8_t> Pack(const std::string& text) {
    std::vector<uint8_t> z(compressBound(uLong(text.size())));
    // Goes in as the room in z and comes back as the stream's real length, which must fit the
    // single length byte.
    uLongf n = uLongf(z.size());
    EXPECT_EQ(
        compress2(z.data(), &n, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), 9),
        Z_OK);
    // A length byte, the stream and a zero byte, at least the 55 bytes the reader takes.
    std::vector<uint8_t> block(std::max<size_t>(n + 2, 55), 0);
    block[0] = uint8_t(n);
    std::memcpy(block.data() + 1, z.data(), n);
    return block;
}

TEST(MessageTexts, UnpackResourceTextNeedsBothMarkers) {
    struct Case {
        std::string text;
        int result;
        std::string out;
    };
    const Case cases[] = {
        {"pxdnaviResxixivixixiV2tyghbnfj", 1, "V2"},
        {"pxdnaviResxixivixixiV2", 0, ""},         // no end marker
        {"pxdnaviResxixivixixityghbnfj", 0, ""},   // nothing between
        {"pxdnaviResxixivixixQV2tyghbnfj", 0, ""}, // start marker damaged
        {"short", 0, ""},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> block = Pack(k.text);
        char out[MESSAGE_TEXT_BYTES];
        // Leaves no zero in out, so an empty result shows that the call itself ended the string.
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(UnpackResourceText(block.data(), block.size(), out), k.result) << k.text;
        EXPECT_EQ(std::string(out), k.out) << k.text;
    }
    // Read as a block, this claims a 65-byte stream (0x41) within 55 bytes, and 0x41 does not
    // start a zlib stream.
    std::vector<uint8_t> garbage(55, 0x41);
    char out[MESSAGE_TEXT_BYTES];
    EXPECT_EQ(UnpackResourceText(garbage.data(), garbage.size(), out), 0);
    EXPECT_EQ(UnpackResourceText(garbage.data(), 20, out), 0);
}

} // namespace test_messages
