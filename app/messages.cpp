/*
 * Prepares the texts the program shows, in buffers that hold GBK bytes first and 16-bit characters
 * afterwards. InitMessageTexts copies the table into the buffers, formats the service phone line,
 * unpacks the parameter-file version, reads the program version and settles the product title.
 * Widening comes last and works in place, so each buffer must be filled with narrow text before it
 * and widened once per filling. The two version texts stay narrow.
 */
#include "app/messages.h"

#include "core/config.h"
#include "platform/fileio.h"
#include "platform/textenc.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// Pairs a buffer with the text it starts from. The buffer is typed for 16-bit characters but takes
// the GBK bytes first, and it must offer MESSAGE_TEXT_BYTES bytes, because filling and widening
// both write that whole size.
struct MessageText {
    char16_t* buffer;
    const char* gbk;
};

// GBK texts as the program shows them.
const MessageText kMessages[] = {
    {g_MsgNotice, "\xcc\xe1\xca\xbe"}, // 提示
    {g_MsgConfirmShutdown, "\xc4\xfa\xc8\xb7\xb6\xa8\xd2\xaa\xb9\xd8\xb1\xd5\xcf\xb5\xcd\xb3\xc2"
                           "\xf0?"}, // 您确定要关闭系统吗?
    {g_MsgSetDestination, "\xc7\xeb\xc9\xe8\xd6\xc3\xc4\xbf\xb5\xc4\xb5\xd8"}, // 请设置目的地
    {g_MsgAddressBookFull, "\xb5\xd8\xd6\xb7\xb2\xbe\xbc\xc7\xc2\xbc\xd2\xd1\xc2\xfa,"
                           "\xc7\xeb\xc9\xbe\xb3\xfd\xb6\xe0\xd3\xe0\xbc\xc7\xc2\xbc\xba\xf3"
                           "\xd6\xd8\xd0\xc2\xb1\xa3\xb4"
                           "\xe6!"}, // 地址簿记录已满,请删除多余记录后重新保存!
    {g_MsgAddressSaved, "\xb8\xc3\xb5\xd8\xd6\xb7\xd2\xd1\xb1\xa3\xb4\xe6\xb5\xbd\xce\xd2\xb5\xc4"
                        "\xb5\xd8\xd6\xb7\xb2\xbe!"}, // 该地址已保存到我的地址簿!
    {g_MsgOverwriteAddressSlot, "\xb8\xc3\xb5\xd8\xd6\xb7\xb2\xbe\xce\xbb\xd6\xc3\xd2\xd1\xb4\xe6"
                                "\xd4\xda\xa3\xac\xd0\xe8\xd2\xaa\xb8\xb2\xb8\xc7\xd4\xad\xb5\xd8"
                                "\xd6\xb7\xc2\xf0?"}, // 该地址簿位置已存在，需要覆盖原地址吗?
    {g_MsgNameExists, "\xb8\xc3\xc3\xfb\xb3\xc6\xd2\xd1\xbe\xad\xb4\xe6\xd4\xda,"
                      "\xc7\xeb\xd6\xd8\xd0\xc2\xca\xe4\xc8\xeb!"}, // 该名称已经存在,请重新输入!
    {g_MsgSetStartAndDestination, "\xc7\xeb\xcf\xc8\xc9\xe8\xd6\xc3\xb3\xf6\xb7\xa2\xb5\xd8\xba\xcd"
                                  "\xc4\xbf\xb5\xc4\xb5\xd8!"}, // 请先设置出发地和目的地!
    {g_MsgConfirmFactoryReset, "\xc4\xfa\xc8\xb7\xb6\xa8\xd2\xaa\xbb\xd6\xb8\xb4\xb3\xf6\xb3\xa7"
                               "\xc9\xe8\xd6\xc3\xc2\xf0?"}, // 您确定要恢复出厂设置吗?
    {g_MsgStartNearAvoid, "\xb3\xf6\xb7\xa2\xb5\xd8\xd3\xeb\xbb\xd8\xb1\xdc\xb5\xd8\xcc\xab\xbd\xfc"
                          "!"}, // 出发地与回避地太近!
    {g_MsgDestinationNearAvoid, "\xc4\xbf\xb5\xc4\xb5\xd8\xd3\xeb\xbb\xd8\xb1\xdc\xb5\xd8\xcc\xab"
                                "\xbd\xfc!"}, // 目的地与回避地太近!
    {g_MsgWaypointNearAvoid, "\xbe\xad\xd3\xc9\xb5\xd8\xd3\xeb\xbb\xd8\xb1\xdc\xb5\xd8\xcc\xab\xbd"
                             "\xfc!"}, // 经由地与回避地太近!
    {g_MsgWaypointNearAvoid2, "\xbe\xad\xd3\xc9\xb5\xd8\xd3\xeb\xbb\xd8\xb1\xdc\xb5\xd8\xcc\xab\xbd"
                              "\xfc!"}, // 经由地与回避地太近!
    {g_MsgConfirmDeleteAllHistory, "\xc4\xfa\xc8\xb7\xb6\xa8\xd2\xaa\xc9\xbe\xb3\xfd\xcb\xf9"
                                   "\xd3\xd0\xc0\xfa\xca\xb7\xbc\xc7\xc2"
                                   "\xbc\xc2\xf0?"}, // 您确定要删除所有历史记录吗?
    {g_MsgConfirmDeleteHistory, "\xc4\xfa\xc8\xb7\xb6\xa8\xd2\xaa\xc9\xbe\xb3\xfd\xb8\xc3\xc0\xfa"
                                "\xca\xb7\xbc\xc7\xc2\xbc\xc2\xf0?"}, // 您确定要删除该历史记录吗?
    {g_MsgNearSuffix, "...\xb8\xbd\xbd\xfc"},                         // ...附近
    {g_MsgWaypoint, "\xbe\xad\xd3\xc9\xb5\xd8"},                      // 经由地
    {g_MsgWaypoint1, "\xbe\xad\xd3\xc9\xb5\xd8"
                     "1"}, // 经由地1
    {g_MsgWaypoint2, "\xbe\xad\xd3\xc9\xb5\xd8"
                     "2"},                          // 经由地2
    {g_MsgDestination, "\xc4\xbf\xb5\xc4\xb5\xd8"}, // 目的地
    {g_MsgStartPoint, "\xb3\xf6\xb7\xa2\xb5\xd8"},  // 出发地
    {g_MsgNone, ""},
    {g_MsgOutOfMemory, "\xc4\xda\xb4\xe6\xb2\xbb\xd7\xe3!"}, // 内存不足!
    {g_MsgDestinationFarFromRoad,
     "\xc4\xbf\xb5\xc4\xb5\xd8\xc0\xeb\xb5\xc0\xc2\xb7\xcc\xab\xd4\xb6!"}, // 目的地离道路太远!
    {g_MsgStartFarFromRoad,
     "\xb3\xf6\xb7\xa2\xb5\xd8\xc0\xeb\xb5\xc0\xc2\xb7\xcc\xab\xd4\xb6!"}, // 出发地离道路太远!
    {g_MsgRouteFailed, "\xbc\xc6\xcb\xe3\xc2\xb7\xbe\xb6\xca\xa7\xb0\xdc!"}, // 计算路径失败!
    {g_MsgRouteRecommended, "\xcd\xc6\xbc\xf6\xc2\xb7\xbe\xb6"},             // 推荐路径
    {g_MsgRouteShortest, "\xd7\xee\xb6\xcc\xc2\xb7\xbe\xb6"},                // 最短路径
    {g_MsgRouteExpresswayFirst, "\xb8\xdf\xcb\xd9\xd3\xc5\xcf\xc8"},         // 高速优先
    {g_MsgRouteLeastToll, "\xd7\xee\xc9\xd9\xca\xd5\xb7\xd1"},               // 最少收费
    {g_MsgUpdatePackLoaded, "\xca\xfd\xbe\xdd\xb8\xfc\xd0\xc2\xb0\xfc\xbc\xd3\xd4\xd8\xb3\xc9\xb9"
                            "\xa6."}, // 数据更新包加载成功.
    {g_MsgEnteredDistrictFmt, "\xc4\xfa\xd2\xd1\xbd\xf8\xc8\xeb%s%s%s"}, // 您已进入%s%s%s
    {g_MsgEntered, "\xc4\xfa\xd2\xd1\xbd\xf8\xc8\xeb"},                  // 您已进入
    {g_MsgConfirmDeleteCamera, "\xc4\xfa\xc8\xb7\xb6\xa8\xd2\xaa\xc9\xbe\xb3\xfd\xb8\xc3\xb5\xe7"
                               "\xd7\xd3\xd1\xdb\xc2\xf0?"}, // 您确定要删除该电子眼吗?
    {g_MsgConfirmDeleteAllCameras, "\xc4\xfa\xc8\xb7\xb6\xa8\xd2\xaa\xc9\xbe\xb3\xfd\xcb\xf9"
                                   "\xd3\xd0\xb5\xe7\xd7\xd3\xd1\xdb\xc2"
                                   "\xf0?"}, // 您确定要删除所有电子眼吗?
    {g_MsgConfirmDeleteTrack, "\xc4\xfa\xc8\xb7\xb6\xa8\xd2\xaa\xc9\xbe\xb3\xfd\xb8\xc3\xb9\xec\xbc"
                              "\xa3\xc2\xf0?"}, // 您确定要删除该轨迹吗?
    {g_MsgConfirmDeleteAllTracks, "\xc4\xfa\xc8\xb7\xb6\xa8\xd2\xaa\xc9\xbe\xb3\xfd\xcb\xf9\xd3\xd0"
                                  "\xb9\xec\xbc\xa3\xc2\xf0?"}, // 您确定要删除所有轨迹吗?
    {g_MsgConfirmDeleteTrip, "\xc4\xfa\xc8\xb7\xb6\xa8\xd2\xaa\xc9\xbe\xb3\xfd\xb8\xc3\xd0\xd0\xb3"
                             "\xcc\xc2\xf0?"}, // 您确定要删除该行程吗?
    {g_MsgConfirmDeleteAllTrips, "\xc4\xfa\xc8\xb7\xb6\xa8\xd2\xaa\xc9\xbe\xb3\xfd\xcb\xf9\xd3\xd0"
                                 "\xd0\xd0\xb3\xcc\xc2\xf0?"}, // 您确定要删除所有行程吗?
    {g_MsgNoSearchResult, "\xb2\xe9\xd5\xd2\xce\xde\xbd\xe1\xb9\xfb!"},    // 查找无结果!
    {g_MsgMute, "\xbe\xb2\xd2\xf4"},                                       // 静音
    {g_MsgSynthVoice, "\xba\xcf\xb3\xc9\xd3\xef\xd2\xf4"},                 // 合成语音
    {g_MsgRecordedVoice, "\xd4\xa4\xc2\xbc\xd3\xef\xd2\xf4"},              // 预录语音
    {g_MsgHome, "\xbc\xd2"},                                               // 家
    {g_MsgWork, "\xb5\xa5\xce\xbb"},                                       // 单位
    {g_MsgFrequentPlaces, "\xb3\xa3\xd3\xc3\xb5\xd8\xb5\xe3"},             // 常用地点
    {g_MsgLifeServices, "\xc9\xfa\xbb\xee\xb7\xfe\xce\xf1"},               // 生活服务
    {g_MsgGroup, "\xb7\xd6\xd7\xe9"},                                      // 分组
    {g_MsgLodgingDining, "\xd7\xa1\xcb\xde\xb2\xcd\xd2\xfb"},              // 住宿餐饮
    {g_MsgLeisure, "\xd0\xdd\xcf\xd0\xd3\xe9\xc0\xd6"},                    // 休闲娱乐
    {g_MsgShoppingTravel, "\xb9\xba\xce\xef\xc2\xc3\xd3\xce"},             // 购物旅游
    {g_MsgFinance, "\xbd\xf0\xc8\xda"},                                    // 金融
    {g_MsgOther, "\xc6\xe4\xcb\xfc"},                                      // 其它
    {g_MsgAll, "\xc8\xab\xb2\xbf"},                                        // 全部
    {g_MsgCarServices, "\xc6\xfb\xb3\xb5\xb7\xfe\xce\xf1"},                // 汽车服务
    {g_MsgMaxGroups, "\xd2\xd1\xb4\xef\xd7\xee\xb4\xf3\xd7\xe9\xca\xfd!"}, // 已达最大组数!
    {g_MsgConfirmDeleteGroup, "\xc4\xfa\xc8\xb7\xb6\xa8\xd2\xaa\xc9\xbe\xb3\xfd\xb8\xc3\xb5\xd8"
                              "\xd6\xb7\xb2\xbe\xb7\xd6\xd7"
                              "\xe9\xc2\xf0?"}, // 您确定要删除该地址簿分组吗?
    {g_MsgConfirmDeleteAddress, "\xc4\xfa\xc8\xb7\xb6\xa8\xd2\xaa\xc9\xbe\xb3\xfd\xb8\xc3\xb5\xd8"
                                "\xd6\xb7\xc2\xf0?"}, // 您确定要删除该地址吗?
    {g_MsgConfirmDeleteAllAddresses, "\xc4\xfa\xc8\xb7\xb6\xa8\xd2\xaa\xc9\xbe\xb3\xfd\xcb\xf9\xd3"
                                     "\xd0\xb5\xd8\xd6\xb7\xc2\xf0?"}, // 您确定要删除所有地址吗?
    {g_MsgRecalcWithDestination, "\xb5\xb1\xc7\xb0\xb4\xe6\xd4\xda\xc4\xbf\xb5\xc4\xb5\xd8,"
                                 "\xc4\xfa\xca\xc7\xb7\xf1\xd2\xaa\xd6\xd8\xd0\xc2\xbc\xc6\xcb\xe3"
                                 "\xc2\xb7\xbe\xb6?"}, // 当前存在目的地,您是否要重新计算路径?
    {g_MsgRecalcWithWaypoint, "\xb5\xb1\xc7\xb0\xb4\xe6\xd4\xda\xbe\xad\xd3\xc9\xb5\xd8,"
                              "\xc4\xfa\xca\xc7\xb7\xf1\xd2\xaa\xd6\xd8\xd0\xc2\xbc\xc6\xcb\xe3\xc2"
                              "\xb7\xbe\xb6?"}, // 当前存在经由地,您是否要重新计算路径?
    {g_MsgRecalcWithAvoid, "\xb5\xb1\xc7\xb0\xb4\xe6\xd4\xda\xbb\xd8\xb1\xdc\xb5\xd8,"
                           "\xc4\xfa\xca\xc7\xb7\xf1\xd2\xaa\xd6\xd8\xd0\xc2\xbc\xc6\xcb\xe3\xc2"
                           "\xb7\xbe\xb6?"}, // 当前存在回避地,您是否要重新计算路径?
    {g_MsgCurrentVolume, "\xd5\xe2\xca\xc7\xb5\xb1\xc7\xb0\xd2\xf4\xc1\xbf"}, // 这是当前音量
    {g_MsgDeadReckoning, "\xb9\xdf\xd0\xd4\xb5\xbc\xba\xbd\xd6\xd0"},         // 惯性导航中
    {g_MsgUnnamed, "\xce\xb4\xc3\xfc\xc3\xfb"},                               // 未命名
    {g_MsgAskOnElevatedRoad,
     "\xc4\xfa\xca\xc7\xb7\xf1\xd4\xda\xb8\xdf\xbc\xdc\xc2\xb7\xc9\xcf?"}, // 您是否在高架路上?
    {g_MsgAskOnSideRoad,
     "\xc4\xfa\xca\xc7\xb7\xf1\xd4\xda\xb8\xa8\xb5\xc0\xc9\xcf?"}, // 您是否在辅道上?
    {g_MsgAskOnMainRoad,
     "\xc4\xfa\xca\xc7\xb7\xf1\xd4\xda\xd6\xf7\xb5\xc0\xc9\xcf?"}, // 您是否在主道上?
    {g_MsgAskOnExpressway,
     "\xc4\xfa\xca\xc7\xb7\xf1\xd4\xda\xb8\xdf\xcb\xd9\xc2\xb7\xc9\xcf?"}, // 您是否在高速路上?
    {g_MsgVksRegisterPhone,
     "\xca\xb9\xd3\xc3\xd2\xbb\xbc\xfc\xba\xf4\xbd\xd0\xd0\xe8\xd2\xaa\xd7\xa2\xb2\xe1\xca\xd6"
     "\xbb"
     "\xfa\xba\xc5\xc2\xeb,\xcf\xd6\xd4\xda\xbf\xaa\xca\xbc\xd7\xa2\xb2\xe1?"}, // 使用一键呼叫需要注册手机号码,现在开始注册?
    {g_UnitMetre, "m"},                                                         // m
    {g_UnitKm, "km"},                                                           // km
    {g_UnitYard, "Yd"},                                                         // Yd
    {g_UnitFeet, "Ft"},                                                         // Ft
    {g_HiddenModeCode1, "#352#"},                                               // #352#
    {g_HiddenModeCode2, "*930#"},                                               // *930#
    {g_HiddenModeCode3, "RRRRRR"},                                              // RRRRRR
    {g_HiddenModeCode4, "GGGGGG"},                                              // GGGGGG
    {g_MsgAboutSiteLine, "\xbb\xb6\xd3\xad\xb7\xc3\xce\xca\xb5\xbc\xba\xbd\xb7\xfe\xce\xf1\xcd\xf8"
                         "\xd5\xbe: navi.example.net"}, // 欢迎访问导航服务网站: navi.example.net
    {g_MsgAboutMemberLine, "\xbb\xb6\xd3\xad\xbc\xd3\xc8\xeb\xbb\xe1\xd4\xb1\xb7\xfe\xce\xf1"
                           ","
                           "\xbc\xb0\xca\xb1\xbb\xf1\xc8\xa1\xb5\xd8\xcd\xbc\xb8\xfc\xd0"
                           "\xc2"}, // 欢迎加入会员服务,及时获取地图更新
};

// g_MsgServicePhone is formatted, not copied: listed apart.
char16_t* const kFormatted[] = {g_MsgServicePhone};

// zlib stream of "pxdnaviResxixivixixi", the parameter-file version text and "tyghbnfj",
// behind a length byte and followed by a zero byte.
const uint8_t kParamsVersionBlock[] = {
    0x34, 0x78, 0xda, 0x2b, 0xa8, 0x48, 0xc9, 0x4b, 0x2c, 0xcb, 0x0c, 0x4a, 0x2d, 0xae,
    0xc8, 0xac, 0xc8, 0x2c, 0xcb, 0x04, 0x91, 0xdb, 0x8f, 0x1f, 0xfa, 0x72, 0x6c, 0xbb,
    0xce, 0xde, 0x6f, 0x97, 0x0f, 0x5f, 0xbe, 0xb5, 0xe9, 0xd1, 0xa9, 0x2b, 0x25, 0x95,
    0xe9, 0x19, 0x49, 0x79, 0x69, 0x59, 0x00, 0x18, 0xaf, 0x18, 0xe9, 0x00, 0x00};

// The wanted text stands between these two markers. The start marker has to be at the very
// beginning of the inflated bytes; the end marker is searched for behind it.
constexpr char kStartMarker[] = "pxdnaviResxixivixixi";
constexpr char kEndMarker[] = "tyghbnfj";

// Version text, stored scrambled: byte i is the text's byte XOR (key[i % 5] + i).
constexpr uint8_t kVersionKey[5] = {0x3A, 0x17, 0x5C, 0x21, 0x4E};
// Runs at compile time, so only the scrambled bytes are stored. XOR undoes itself, so
// ReadVersionText applies the same key expression. For example 'V' (0x56) at index 0 meets 0x3A +
// 0 and is stored as 0x6C; '0' (0x30) at index 5 meets 0x3A + 5 = 0x3F and is stored as 0x0F. A
// change to the expression has to be made in both places.
constexpr std::array<uint8_t, 20> ScrambleVersion(const char* text) {
    std::array<uint8_t, 20> out{};
    for (int i = 0; i < 20; ++i) {
        uint8_t c = text[i];
        out[i] = uint8_t(c ^ uint8_t(kVersionKey[i % 5] + i));
        // The terminator is scrambled and stored before the loop ends, so the reader can find it.
        // Stopping here also keeps the loop from reading beyond a text shorter than 20 characters;
        // a longer one is cut at 20.
        if (c == 0) break;
    }
    return out;
}
constexpr std::array<uint8_t, 20> kStoredVersion = ScrambleVersion("V1.0.0 host*");

// Puts a narrow text into the bytes of a message buffer, cut so that a terminator fits.
void FillNarrow(char16_t* buffer, const char* text) {
    // Starts as zeros, so the bytes behind a short text are zero too when the full size is copied.
    char bytes[MESSAGE_TEXT_BYTES] = {};
    // The text goes in as an argument, not as the format, because some messages contain %s
    // themselves and must keep it for later formatting.
    std::snprintf(bytes, sizeof bytes, "%s", text);
    std::memcpy(buffer, bytes, MESSAGE_TEXT_BYTES);
}

} // namespace

// Converts one buffer from GBK to 16-bit characters in place, by way of two local copies, since
// the wide text takes more room than the narrow one wherever it has ASCII: "km" grows from 2 bytes
// to 4.
void WidenMessageText(char16_t* buffer) {
    // The extra byte stays zero, so the copy is terminated even when the buffer is full to its
    // last byte.
    char narrow[MESSAGE_TEXT_BYTES + 1] = {};
    std::memcpy(narrow, buffer, MESSAGE_TEXT_BYTES);
    char16_t wide[MESSAGE_TEXT_BYTES + 1] = {};
    GbkToUnicode(narrow, wide);
    // Only MESSAGE_TEXT_BYTES bytes go back, which is half as many 16-bit characters. A text has
    // to be shorter than that half to keep its terminator.
    std::memcpy(buffer, wide, MESSAGE_TEXT_BYTES);
}

// Must run once per filling. On a buffer that is already wide, the zero upper byte of an ASCII
// character would be taken for the end of the text: on a little-endian machine "km" would shrink
// to "k".
void WidenMessageTexts() {
    for (const MessageText& m : kMessages)
        WidenMessageText(m.buffer);
    for (char16_t* b : kFormatted)
        WidenMessageText(b);
}

// Inflates a packed block and copies out what stands between the markers; 1 on success, else 0.
// The output must have room for MESSAGE_TEXT_BYTES bytes. It is cleared first and written only
// after every check has passed, so a failure leaves an empty string.
int UnpackResourceText(const uint8_t* block, size_t blockBytes, char* output) {
    std::memset(output, 0, MESSAGE_TEXT_BYTES);
    // 55 is the skipped first byte plus the 54 bytes given to the inflater below. The size is
    // fixed: the length byte in front is not consulted, so a block of another size needs both
    // numbers changed.
    if (block == nullptr || blockBytes < 55) return 0;
    uint8_t text[MESSAGE_TEXT_BYTES] = {};
    // Goes in as the room in the local buffer and is read afterwards as the number of bytes
    // inflated.
    uint32_t length = sizeof text;
    if (LockedUncompress(text, &length, block + 1, 54) != 0) return 0;
    const size_t startLen = sizeof kStartMarker - 1;
    const size_t endLen = sizeof kEndMarker - 1;
    // The markers take 20 and 8 bytes, so fewer than 28 cannot hold both. The test also keeps the
    // comparison below within the inflated bytes.
    if (length < startLen + endLen) return 0;
    if (std::memcmp(text, kStartMarker, startLen) != 0) return 0;
    // The end marker is searched after the start marker, inside what was inflated.
    for (size_t at = startLen; at + endLen <= length; ++at) {
        if (std::memcmp(text + at, kEndMarker, endLen) != 0) continue;
        // An end marker directly behind the start marker means an empty text, which counts as a
        // failure.
        if (at == startLen) return 0;
        // With 40 inflated bytes and the end marker at 32, the 12 bytes from 20 on are copied. The
        // markers take 28 bytes of a buffer as large as the output, so the cleared output always
        // keeps a zero behind the text.
        std::memcpy(output, text + startLen, at - startLen);
        return 1;
    }
    return 0;
}

// Unscrambles the stored version into a narrow string. The capacity includes the terminator: 4
// gives "V1.", 1 gives an empty string, and 0 writes nothing at all.
void ReadVersionText(char* out, size_t capacity) {
    if (capacity == 0) return;
    size_t n = 0;
    for (int i = 0; i < 20 && n + 1 < capacity; ++i) {
        // The reverse of ScrambleVersion: at index 0 the stored 0x6C XOR 0x3A gives 0x56, which is
        // 'V'.
        char c = char(kStoredVersion[i] ^ uint8_t(kVersionKey[i % 5] + i));
        if (c == '*' || c == 0) break;
        out[n++] = c;
    }
    out[n] = 0;
}

// Returns 1 when all texts are ready and 0 when the parameter-file version cannot be unpacked. A
// repeated call is possible for the table's messages, because they are filled with narrow text
// again before they are widened.
int InitMessageTexts() {
    InitInstallPaths();
    for (const MessageText& m : kMessages)
        FillNarrow(m.buffer, m.gbk);
    char phone[MESSAGE_TEXT_BYTES];
    // A number from the configuration wins; the built-in one serves only when that field is empty.
    const char* number = g_NaviConfig.ServicePhoneNumber[0] != 0 ? g_NaviConfig.ServicePhoneNumber
                                                                 : g_ServicePhoneNumber;
    // The precision limits how much of the number is read, so one that fills its field without a
    // terminator is not read past CONFIG_SERVICE_PHONE_CHARS characters.
    std::snprintf(phone, sizeof phone, "%s%.*s", "\xbf\xcd\xb7\xfe\xb5\xe7\xbb\xb0: ", // 客服电话:
                  int(CONFIG_SERVICE_PHONE_CHARS), number);
    FillNarrow(g_MsgServicePhone, phone);
    // A failure leaves before the widening, so the message buffers then still hold GBK bytes.
    if (!UnpackResourceText(kParamsVersionBlock, sizeof kParamsVersionBlock, g_ParamsVersionText))
        return 0;
    ReadVersionText(g_ProgramVersionText, sizeof g_ProgramVersionText);
    // A title that is already set is kept as it is and taken to be wide. The built-in one is
    // widened here on its own because the title stands in neither table; adding it to one would
    // convert it a second time.
    if (g_MsgProductTitle[0] == 0) {
        FillNarrow(g_MsgProductTitle, g_BuiltInProductTitle);
        WidenMessageText(g_MsgProductTitle);
    }
    // Has to follow every fill above, including the service phone line, which is widened through
    // kFormatted.
    WidenMessageTexts();
    return 1;
}
