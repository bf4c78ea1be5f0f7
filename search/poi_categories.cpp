#include "search/poi_categories.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "platform/le_bytes.h"
#include "platform/pinyin.h"
#include "platform/textenc.h"
#include "search/category_map.h"
#include "search/district_directory.h"

#include <cstring>

namespace {

struct GbkEntry {
    int32_t value;
    const char* gbk;
};

// Group names (GBK).
const GbkEntry kGroupSource[CATEGORY_GROUP_COUNT] = {
    {-2, "\xC8\xAB\xB2\xBF"},                  // 全部
    {0, "\xB2\xCD\xD2\xFB\xD7\xA1\xCB\xDE"},   // 餐饮住宿
    {12, "\xD0\xDD\xCF\xD0\xD3\xE9\xC0\xD6"},  // 休闲娱乐
    {22, "\xC9\xCC\xD2\xB5\xBB\xFA\xB9\xB9"},  // 商业机构
    {41, "\xCE\xC4\xBD\xCC\xBF\xC6\xD1\xD0"},  // 文教科研
    {56, "\xC2\xC3\xD3\xCE\xBE\xB0\xB5\xE3"},  // 旅游景点
    {67, "\xBD\xBB\xCD\xA8\xC9\xE8\xCA\xA9"},  // 交通设施
    {89, "\xD2\xBD\xC1\xC6\xCE\xC0\xC9\xFA"},  // 医疗卫生
    {96, "\xD5\xFE\xB8\xAE\xBB\xFA\xB9\xD8"},  // 政府机关
    {103, "\xB9\xAB\xB9\xB2\xB3\xA1\xCB\xF9"}, // 公共场所
    {110, "\xBD\xF0\xC8\xDA\xB1\xA3\xCF\xD5"}, // 金融保险
    {114, "\xC6\xF3\xD2\xB5\xB5\xE7\xD0\xC5"}, // 企业电信
    {124, "\xC6\xE4\xCB\xFC"},                 // 其它
};
// Kind codes and names (GBK), in table order.
const GbkEntry kKindSource[CATEGORY_KIND_COUNT] = {
    {1101, "\xB2\xCD\xB9\xDD"},                                     // 餐馆
    {1102, "\xBA\xAB\xCA\xBD\xB2\xCD\xB9\xDD"},                     // 韩式餐馆
    {1103, "\xC8\xD5\xCA\xBD\xB2\xCD\xB9\xDD"},                     // 日式餐馆
    {1104, "\xCE\xF7\xB2\xCD\xCC\xFC"},                             // 西餐厅
    {1105, "\xBF\xEC\xB2\xCD\xB5\xEA"},                             // 快餐店
    {1106, "\xBF\xA7\xB7\xC8\xCE\xDD"},                             // 咖啡屋
    {1107, "\xB2\xE8\xD2\xD5\xB9\xDD"},                             // 茶艺馆
    {1108, "\xBE\xC6\xB0\xC9"},                                     // 酒吧
    {1109, "\xB5\xB0\xB8\xE2\xB7\xBF\x2F\xC3\xE6\xB0\xFC\xCE\xDD"}, // 蛋糕房/面包屋
    {1110, "\xB1\xF9\xE4\xBF\xC1\xDC\x2F\xC0\xE4\xD2\xFB"},         // 冰淇淋/冷饮
    {1201, "\xBE\xC6\xB5\xEA\x2F\xB1\xF6\xB9\xDD"},                 // 酒店/宾馆
    {1202, "\xD5\xD0\xB4\xFD\xCB\xF9"},                             // 招待所
    {1301, "\xB8\xDF\xB6\xFB\xB7\xF2\xC7\xF2\xB3\xA1"},             // 高尔夫球场
    {1302, "\xB8\xE8\xCE\xE8\xCC\xFC\x2F\xD2\xB9\xD7\xDC\xBB\xE1"}, // 歌舞厅/夜总会
    {1303, "\xC9\xA3\xC4\xC3\x2F\xCF\xB4\xD4\xA1"},                 // 桑拿/洗浴
    {1304, "\xCC\xE5\xD3\xFD\xB3\xA1\xB9\xDD"},                     // 体育场馆
    {1305, "\xB1\xA3\xC1\xE4\xC7\xF2\xB9\xDD"},                     // 保龄球馆
    {1306, "\xBD\xA1\xC9\xED\xB7\xBF"},                             // 健身房
    {1307, "\xBB\xAC\xD1\xA9\xB3\xA1"},                             // 滑雪场
    {1308, "\xB5\xF6\xD3\xE3\xB3\xA1\xCB\xF9"},                     // 钓鱼场所
    {1309, "\xB8\xDF\xB6\xFB\xB7\xF2\xC1\xB7\xCF\xB0\xB3\xA1"},     // 高尔夫练习场
    {1310, "\xC6\xE4\xCB\xFC\xD0\xDD\xCF\xD0\xC9\xE8\xCA\xA9"},     // 其它休闲设施
    {1401,
     "\xB0\xD9\xBB\xF5\xC9\xCC\xB3\xA1\x2F\xB4\xF3\xD0\xCD\xB3\xAC\xCA\xD0"}, // 百货商场/大型超市
    {1402, "\xC5\xFA\xB7\xA2\xCA\xD0\xB3\xA1"},                               // 批发市场
    {1403, "\xC1\xAC\xCB\xF8\xB3\xAC\xCA\xD0\x2F\xB1\xE3\xC0\xFB\xB5\xEA"}, // 连锁超市/便利店
    {1404, "\xB5\xE7\xD7\xD3\x2F\xB5\xE7\xC6\xF7\xB5\xEA"},                 // 电子/电器店
    {1405, "\xB4\xF3\xD0\xCD\xBC\xD2\xBE\xDF\x2F\xBC\xD2\xD7\xB0\x2F\xBD\xA8\xB2\xC4\xCA\xD0\xB3"
           "\xA1"},                                             // 大型家具/家装/建材市场
    {1406, "\xB7\xFE\xD7\xB0\xD7\xA8\xC2\xF4\xB5\xEA"},         // 服装专卖店
    {1407, "\xD0\xAC\xB5\xEA"},                                 // 鞋店
    {1408, "\xD1\xCC\xBE\xC6\xD7\xA8\xC2\xF4\xB5\xEA"},         // 烟酒专卖店
    {1409, "\xBB\xA8\xB5\xEA"},                                 // 花店
    {1410, "\xD6\xE9\xB1\xA6\xCA\xD7\xCA\xCE\xB5\xEA"},         // 珠宝首饰店
    {1411, "\xB3\xE8\xCE\xEF\xB5\xEA"},                         // 宠物店
    {1412, "\xCF\xB4\xD2\xC2\xB5\xEA"},                         // 洗衣店
    {1413, "\xD6\xD3\xB1\xED\xB5\xEA"},                         // 钟表店
    {1414, "\xD1\xDB\xBE\xB5\xB5\xEA"},                         // 眼镜店
    {1415, "\xCE\xE5\xBD\xF0\xB5\xEA"},                         // 五金店
    {1416, "\xCE\xC4\xBE\xDF\xB5\xEA"},                         // 文具店
    {2402, "\xC9\xE3\xD3\xB0\x2F\xD5\xD5\xCF\xE0\xB9\xDD"},     // 摄影/照相馆
    {1417, "\xCC\xE5\xD3\xFD\xD3\xC3\xC6\xB7\xB5\xEA"},         // 体育用品店
    {1418, "\xC6\xE4\xCB\xFC\xB9\xBA\xCE\xEF\xC9\xE8\xCA\xA9"}, // 其它购物设施
    {1501, "\xD0\xC2\xCE\xC5\xC3\xBD\xCC\xE5"},                 // 新闻媒体
    {1502, "\xCE\xC4\xBB\xAF\x2F\xD2\xD5\xCA\xF5\xD6\xD0\xD0\xC4"}, // 文化/艺术中心
    {1503, "\xC7\xE0\xC9\xD9\xC4\xEA\xB9\xAC"},                     // 青少年宫
    {1504, "\xD3\xB0\xBE\xE7\xD4\xBA"},                             // 影剧院
    {1505, "\xC3\xC0\xCA\xF5\xB9\xDD\x2F\xD2\xD5\xCA\xF5\xB9\xDD"}, // 美术馆/艺术馆
    {1506, "\xB2\xA9\xCE\xEF\xB9\xDD"},                             // 博物馆
    {1507, "\xD5\xB9\xC0\xC0\xB9\xDD"},                             // 展览馆
    {1508, "\xBB\xE1\xCC\xC3"},                                     // 会堂
    {1509, "\xCD\xBC\xCA\xE9\xB9\xDD"},                             // 图书馆
    {1510, "\xB4\xF3\xD7\xA8\xD4\xBA\xD0\xA3"},                     // 大专院校
    {1511, "\xD6\xD0\xD1\xA7"},                                     // 中学
    {1512, "\xD0\xA1\xD1\xA7"},                                     // 小学
    {1513, "\xD3\xD7\xB6\xF9\xD4\xB0"},                             // 幼儿园
    {1514, "\xCA\xE9\xB5\xEA"},                                     // 书店
    {1515, "\xC6\xE4\xCB\xFC\xCE\xC4\xBB\xAF\xBD\xCC\xD3\xFD\xC9\xE8\xCA\xA9"}, // 其它文化教育设施
    {1601, "\xB9\xDB\xB9\xE2\xBE\xB0\xB5\xE3"},                                 // 观光景点
    {1602, "\xB9\xAB\xD4\xB0"},                                                 // 公园
    {1603, "\xD6\xF7\xCC\xE2\xB9\xAB\xD4\xB0"},                                 // 主题公园
    {1604, "\xBA\xA3\xCC\xB2"},                                                 // 海滩
    {1605,
     "\xCB\xC2\xC3\xED\x2F\xB5\xC0\xB9\xDB\x2F\xEC\xF4\xCC\xC3\x2F\xBD\xCC\xCC\xC3"}, // 寺庙/道观/祠堂/教堂
    {1606,
     "\xBC\xCD\xC4\xEE\xCC\xC3\xB9\xDD\x2F\xC1\xD2\xCA\xBF\xC1\xEA\xD4\xB0"}, // 纪念堂馆/烈士陵园
    {1607, "\xCE\xC2\xC8\xAA"},                                               // 温泉
    {1608, "\xD6\xB2\xCE\xEF\xD4\xB0"},                                       // 植物园
    {1609, "\xB6\xAF\xCE\xEF\xD4\xB0"},                                       // 动物园
    {1610, "\xCB\xAE\xD7\xE5\xB9\xDD"},                                       // 水族馆
    {1611, "\xB6\xC8\xBC\xD9\xB4\xE5"},                                       // 度假村
    {1925, "\xC6\xB7\xC5\xC6\xC6\xFB\xB3\xB5\xB7\xFE\xCE\xF1\xB5\xEA"}, // 品牌汽车服务店
    {1901, "\xBB\xFA\xB3\xA1"},                                         // 机场
    {1902, "\xBB\xF0\xB3\xB5\xD5\xBE"},                                 // 火车站
    {1903, "\xB3\xA4\xCD\xBE\xBF\xCD\xD4\xCB\xD5\xBE"},                 // 长途客运站
    {1904, "\xB8\xDB\xBF\xDA\x2F\xC2\xEB\xCD\xB7"},                     // 港口/码头
    {1905, "\xB5\xD8\xCC\xFA\xD5\xBE"},                                 // 地铁站
    {1906, "\xB5\xC0\xC2\xB7"},                                         // 道路
    {1908, "\xC1\xA2\xBD\xBB\xC7\xC5"},                                 // 立交桥
    {1909, "\xC7\xC5\xC1\xBA"},                                         // 桥梁
    {1910, "\xCB\xED\xB5\xC0"},                                         // 隧道
    {1911, "\xCA\xD5\xB7\xD1\xD5\xBE"},                                 // 收费站
    {1912, "\xB8\xDF\xCB\xD9\xB9\xAB\xC2\xB7\xB7\xFE\xCE\xF1\xC7\xF8"}, // 高速公路服务区
    {1915, "\xCE\xA5\xB9\xE6\xCD\xCF\xB5\xF5\xB1\xA3\xB9\xDC\xB3\xA1"}, // 违规拖吊保管场
    {1916, "\xB3\xB5\xC1\xBE\xB9\xDC\xC0\xED\xBB\xFA\xB9\xB9"},         // 车辆管理机构
    {1917, "\xD1\xF8\xC2\xB7\xB7\xD1\xD5\xF7\xCA\xD5\xBB\xFA\xB9\xB9"}, // 养路费征收机构
    {1918, "\xB3\xB5\xC1\xBE\xBC\xEC\xB2\xE2\xB3\xA1"},                 // 车辆检测场
    {1919, "\xB9\xAB\xBD\xBB\xD5\xBE\xB5\xE3"},                         // 公交站点
    {1920, "\xBC\xD3\xD3\xCD\xD5\xBE"},                                 // 加油站
    {1921, "\xCD\xA3\xB3\xB5\xB3\xA1"},                                 // 停车场
    {1922, "\xC6\xFB\xB3\xB5\xD7\xA8\xC2\xF4\xB5\xEA"},                 // 汽车专卖店
    {1923, "\xC6\xFB\xB3\xB5\xCE\xAC\xD0\xDE\xB5\xEA"},                 // 汽车维修店
    {1924,
     "\xC6\xE4\xCB\xFC\xBD\xBB\xCD\xA8\x2F\xC6\xFB\xB3\xB5\xC9\xE8\xCA\xA9"}, // 其它交通/汽车设施
    {1701, "\xD2\xBD\xD4\xBA"},                                               // 医院
    {1702, "\xD5\xEF\xCB\xF9"},                                               // 诊所
    {1703, "\xD2\xA9\xB5\xEA"},                                               // 药店
    {1704, "\xBF\xB5\xB8\xB4\xD6\xD0\xD0\xC4"},                               // 康复中心
    {1705, "\xB3\xE8\xCE\xEF\xD2\xBD\xD4\xBA"},                               // 宠物医院
    {1706, "\xBC\xB2\xB2\xA1\xD4\xA4\xB7\xC0\xBF\xD8\xD6\xC6\xD6\xD0\xD0\xC4\x2F\xCE\xC0\xC9\xFA"
           "\xB7\xC0\xD2\xDF\xD5\xBE"}, // 疾病预防控制中心/卫生防疫站
    {1707, "\xC6\xE4\xCB\xFC\xD2\xBD\xC1\xC6\xBB\xFA\xB9\xB9"},         // 其它医疗机构
    {1801, "\xB9\xAB\xB0\xB2\xBB\xFA\xB9\xD8"},                         // 公安机关
    {1802, "\xBC\xEC\xB2\xEC\xD4\xBA"},                                 // 检察院
    {1803, "\xB7\xA8\xD4\xBA"},                                         // 法院
    {1804, "\xB9\xA4\xC9\xCC\xB9\xDC\xC0\xED\xBE\xD6"},                 // 工商管理局
    {1805, "\xCB\xB0\xCE\xF1\xBE\xD6"},                                 // 税务局
    {1806, "\xD3\xCA\xD5\xFE\xBE\xD6"},                                 // 邮政局
    {1807, "\xC6\xE4\xCB\xFC\xD5\xFE\xB8\xAE\xBB\xFA\xB9\xD8"},         // 其它政府机关
    {2001, "\xB4\xF3\xCF\xC3"},                                         // 大厦
    {2002, "\xB9\xE3\xB3\xA1"},                                         // 广场
    {2003, "\xB5\xF1\xCB\xDC"},                                         // 雕塑
    {2004, "\xC6\xE4\xCB\xFC\xB1\xEA\xD6\xBE\xD0\xD4\xBD\xA8\xD6\xFE"}, // 其它标志性建筑
    {2403, "\xB8\xA3\xC0\xFB\xD6\xD0\xD0\xC4"},                         // 福利中心
    {2404, "\xB9\xAB\xC4\xB9"},                                         // 公墓
    {2401, "\xD7\xA4\xBB\xAA\xCA\xB9\xB9\xDD"},                         // 驻华使馆
    {2101, "\xD2\xF8\xD0\xD0"},                                         // 银行
    {2102, "\xD6\xA4\xC8\xAF"},                                         // 证券
    {2103, "\xB1\xA3\xCF\xD5\xB9\xAB\xCB\xBE"},                         // 保险公司
    {2104, "\xC6\xE4\xCB\xFC\xBD\xF0\xC8\xDA\xBB\xFA\xB9\xB9"},         // 其它金融机构
    {1612, "\xC2\xC3\xD0\xD0\xC9\xE7"},                                 // 旅行社
    {2301, "\xBB\xE1\xBC\xC6\xCA\xA6\xCA\xC2\xCE\xF1\xCB\xF9"},         // 会计师事务所
    {2302, "\xCB\xB0\xCE\xF1\xCA\xC2\xCE\xF1\xCB\xF9"},                 // 税务事务所
    {2303, "\xC2\xC9\xCA\xA6\xCA\xC2\xCE\xF1\xCB\xF9\x2F\xB7\xA8\xC2\xC9\xD4\xAE\xD6\xFA\xD6\xD0"
           "\xD0\xC4"},                         // 律师事务所/法律援助中心
    {2304, "\xB9\xAB\xD6\xA4\xBB\xFA\xB9\xB9"}, // 公证机构
    {2305,
     "\xBB\xE9\xC7\xEC\x2F\xC7\xEC\xB5\xE4\x2F\xC0\xF1\xD2\xC7\xB9\xAB\xCB\xBE"}, // 婚庆/庆典/礼仪公司
    {2306,
     "\xD6\xD0\xBD\xE9\x2F\xB4\xFA\xC0\xED\xB7\xFE\xCE\xF1\xBB\xFA\xB9\xB9"}, // 中介/代理服务机构
    {2307, "\xC6\xFB\xB3\xB5\xC9\xFA\xB2\xFA\xB3\xA7\xBC\xD2"},               // 汽车生产厂家
    {2308, "\xB5\xE7\xD0\xC5"},                                               // 电信
    {2309, "\xC6\xE4\xCB\xFC\xC6\xF3\xCA\xC2\xD2\xB5\xB5\xA5\xCE\xBB"}, // 其它企事业单位
    {2240, "\xC7\xF8\x2F\xCF\xD8"},                                     // 区/县
    {2250, "\xCF\xE7\xD5\xF2"},                                         // 乡镇
    {2260, "\xB4\xE5"},                                                 // 村
    {2204, "\xD7\xA1\xD5\xAC\xD0\xA1\xC7\xF8"},                         // 住宅小区
    {2205, "\xB9\xA4\xD2\xB5\xD4\xB0\xC7\xF8"},                         // 工业园区
    {2405, "\xC6\xE4\xCB\xFC"},                                         // 其它
    {2407, "\xB9\xAB\xB2\xDE"},                                         // 公厕
};

constexpr uint32_t kUncounted[] = {1920, 1921, 1101, 1923, 1302};
constexpr uint32_t kDefaultShortcuts[4] = {1401, 2101, 1703, 2407};

bool Uncounted(uint32_t kind) {
    for (const uint32_t k : kUncounted)
        if (k == kind) return true;
    return false;
}

void CopyName(char16_t* to, const char16_t* from) {
    int32_t i = 0;
    for (; i < 31 && from[i] != 0; ++i)
        to[i] = from[i];
    to[i] = 0;
}

// The usage entry of kind-table index i: code, count, age.
uint8_t* UsageEntry(int32_t i) {
    return g_MainSettings->CategoryUsage + size_t(i) * CATEGORY_USAGE_ENTRY_BYTES;
}
int32_t UsageIndexOf(uint32_t kind) {
    if (g_MainSettings == nullptr) return -1;
    for (int32_t i = 0; i < CATEGORY_KIND_COUNT; ++i)
        if (GetLe32(UsageEntry(i)) == kind) return i;
    return -1;
}
struct Use {
    uint32_t count, age;
};
// A code without an entry ranks behind every used kind.
Use UseOf(uint32_t kind) {
    const int32_t i = UsageIndexOf(kind);
    if (i < 0) return Use{0, 0xFFFFFFFFu};
    return Use{GetLe32(UsageEntry(i) + 4), GetLe32(UsageEntry(i) + 8)};
}
bool Ahead(Use b, Use a) {
    return b.count > a.count || (b.count == a.count && b.age < a.age);
}

} // namespace

PoiCategoryEntry g_PoiCategoryGroups[CATEGORY_GROUP_COUNT];
PoiCategoryEntry g_PoiCategoryKinds[CATEGORY_KIND_COUNT];

void InitCategoryNames() {
    auto fill = [](PoiCategoryEntry* to, const GbkEntry* from, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            // GBK names are at most 2 bytes a character: a wide copy of the bytes fits.
            char16_t wide[64] = {};
            GbkToUnicode(from[i].gbk, wide);
            to[i].value = uint32_t(from[i].value);
            to[i].gbkName = from[i].gbk;
            std::memset(to[i].name, 0, sizeof to[i].name);
            for (int32_t c = 0; c + 1 < CATEGORY_NAME_CHARS && wide[c] != 0; ++c)
                to[i].name[c] = wide[c];
        }
    };
    fill(g_PoiCategoryGroups, kGroupSource, CATEGORY_GROUP_COUNT);
    fill(g_PoiCategoryKinds, kKindSource, CATEGORY_KIND_COUNT);
}

int32_t GetCategoryGroupCount() {
    return CATEGORY_GROUP_COUNT;
}

int32_t GetCategoryGroupFirstKind(int32_t group) {
    if (group < 0 || group >= CATEGORY_GROUP_COUNT) return -3;
    return kGroupSource[group].value;
}

const char16_t* GetCategoryGroupName(int32_t group) {
    if (group < 0 || group >= CATEGORY_GROUP_COUNT) return u"";
    return g_PoiCategoryGroups[group].name;
}

uint32_t GetCategoryKindCode(int32_t i) {
    if (i < 0) return uint32_t(-int64_t(i));
    if (i >= CATEGORY_KIND_COUNT) return 0;
    return uint32_t(kKindSource[i].value);
}

void GetCategoryKindName(uint32_t code, char16_t* out) {
    if (out == nullptr) return;
    for (const PoiCategoryEntry& k : g_PoiCategoryKinds)
        if (k.value == code) {
            std::memcpy(out, k.name, sizeof k.name);
            return;
        }
}

void SearchCategoryNames(int32_t scopeValue, const char16_t* keyword, int32_t mode, int32_t* count,
                         SearchListItem* out, int32_t keep2407) {
    int32_t first = 0, end = 0;
    bool groups = false;
    if (scopeValue == CATEGORY_GROUPS) {
        groups = true;
        end = CATEGORY_GROUP_COUNT;
    } else if (scopeValue == CATEGORY_ALL) {
        end = CATEGORY_KIND_COUNT;
    } else {
        int32_t g = 1;
        while (g < CATEGORY_GROUP_COUNT && kGroupSource[g].value != scopeValue)
            ++g;
        if (g < CATEGORY_GROUP_COUNT) {
            first = kGroupSource[g].value;
            end = g + 1 < CATEGORY_GROUP_COUNT ? kGroupSource[g + 1].value : CATEGORY_KIND_COUNT;
        }
    }
    int32_t n = 0;
    for (int32_t i = first; i < end && n < CATEGORY_KIND_COUNT; ++i) {
        const PoiCategoryEntry& e = groups ? g_PoiCategoryGroups[i] : g_PoiCategoryKinds[i];
        if (!groups && e.value == CATEGORY_TOILETS && keep2407 == 0) continue;
        if (KeywordMatch(e.name, keyword, mode) == 0) continue;
        out[n].code = e.value;
        CopyName(out[n].name, e.name);
        ++n;
    }
    if (count != nullptr) *count = n;
}

void OrderItemsByCategoryMap(uint32_t kind, const int32_t* count, SearchListItem* items) {
    if (kind != CATEGORY_BRAND_SERVICE || g_CategoryMapCount <= 0 || count == nullptr ||
        items == nullptr)
        return;
    int32_t front = 0;
    for (int32_t m = 0; m < g_CategoryMapCount && front < *count; ++m) {
        for (int32_t i = front; i < *count; ++i) {
            if (items[i].code != g_CategoryMapEntries[m].id) continue;
            const SearchListItem t = items[i];
            items[i] = items[front];
            items[front] = t;
            ++front;
            break;
        }
    }
}

void MoveBrandServiceItemFirst(int32_t value, int32_t count, SearchListItem* items) {
    if (value != CATEGORY_BRAND_VALUE || count <= 0 || items == nullptr ||
        items[count - 1].code != CATEGORY_BRAND_SERVICE)
        return;
    const SearchListItem last = items[count - 1];
    std::memmove(items + 1, items, sizeof(SearchListItem) * size_t(count - 1));
    items[0] = last;
}

int32_t RemoveListItemByCode(SearchListItem* items, int32_t* count, int32_t code) {
    if (items == nullptr || count == nullptr) return 0;
    const int16_t wanted = int16_t(code);
    for (int32_t i = 0; i < *count; ++i) {
        if (int16_t(items[i].code) != wanted) continue;
        std::memmove(items + i, items + i + 1, sizeof(SearchListItem) * size_t(*count - i - 1));
        --*count;
        return 1;
    }
    return 0;
}

void ResetCategoryUsage() {
    if (g_MainSettings == nullptr) return;
    std::memset(g_MainSettings->CategoryUsage, 0, sizeof g_MainSettings->CategoryUsage);
    for (int32_t i = 0; i < CATEGORY_KIND_COUNT; ++i)
        PutLe32(UsageEntry(i), uint32_t(kKindSource[i].value));
}

void RecordCategoryUse(uint32_t kind) {
    if (g_MainSettings == nullptr || Uncounted(kind)) return;
    const int32_t used = UsageIndexOf(kind);
    if (used < 0) return;
    for (int32_t i = 0; i < CATEGORY_KIND_COUNT; ++i) {
        uint8_t* e = UsageEntry(i);
        if (i == used) {
            PutLe32(e + 4, GetLe32(e + 4) + 1);
            PutLe32(e + 8, 0);
        } else if (GetLe32(e + 8) != 0xFFFFFFFFu) {
            PutLe32(e + 8, GetLe32(e + 8) + 1);
        }
    }
}

void SortItemsByCategoryUse(SearchListItem* items, int32_t count) {
    if (items == nullptr || g_MainSettings == nullptr) return;
    const uint32_t special = uint32_t(g_NaviConfig.SpecialPoiKind);
    for (int32_t pass = 0; pass + 1 < count; ++pass) {
        bool swapped = false;
        for (int32_t j = 0; j + 1 < count - pass; ++j) {
            if (items[j].code == special || items[j + 1].code == special) continue;
            if (!Ahead(UseOf(items[j + 1].code), UseOf(items[j].code))) continue;
            const SearchListItem t = items[j];
            items[j] = items[j + 1];
            items[j + 1] = t;
            swapped = true;
        }
        if (!swapped) break;
    }
}

void GetTopUsedCategories(int32_t out[4]) {
    for (int32_t p = 0; p < 4; ++p)
        out[p] = -1;
    Use places[4] = {};
    if (g_MainSettings != nullptr) {
        for (int32_t i = 0; i < CATEGORY_KIND_COUNT; ++i) {
            const uint8_t* e = UsageEntry(i);
            const Use u{GetLe32(e + 4), GetLe32(e + 8)};
            if (Uncounted(GetLe32(e)) || u.count == 0) continue;
            int32_t p = 0;
            while (p < 4 && out[p] != -1 && !Ahead(u, places[p]))
                ++p;
            if (p == 4) continue;
            for (int32_t q = 3; q > p; --q) {
                out[q] = out[q - 1];
                places[q] = places[q - 1];
            }
            out[p] = i;
            places[p] = u;
        }
    }
    bool struck[4] = {};
    for (int32_t d = 0; d < 4; ++d)
        for (int32_t p = 0; p < 4; ++p)
            if (out[p] >= 0 && GetCategoryKindCode(out[p]) == kDefaultShortcuts[d])
                struck[d] = true;
    int32_t d = 0;
    for (int32_t p = 0; p < 4; ++p) {
        if (out[p] != -1) continue;
        while (d < 4 && struck[d])
            ++d;
        if (d == 4) break;
        out[p] = -int32_t(kDefaultShortcuts[d++]);
    }
}
