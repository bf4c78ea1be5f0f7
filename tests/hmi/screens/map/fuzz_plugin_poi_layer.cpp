// libFuzzer target of NAVIPLUGIN.PXD: the input is the file; the layer loads the search
// district's points (the first directory code, then a code from the input's end) and the search
// filter runs over rows named from the input.
#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "hmi/screens/map/plugin_poi_draw.h"
#include "params/plugin_poi_layer.h"
#include "platform/le_bytes.h"
#include "platform/pinyin.h"
#include "port/win_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/pluginkit/plugin_writer.h"

#include <cstring>

void FuzzWriteSeeds(const std::string& card) {
    if (!card.empty()) FuzzSeedCardFile(card, PLUGIN_POI_FILE);
    KitPluginFile f;
    KitPluginDistrict a, b;
    a.code = 990000;
    a.points = {{419390702, 169808653, 1922, u"蔚来", u"蔚来空间锡兰店"},
                {419411543, 169808684, 1922, u"小鹏", u"小鹏锡兰店"}};
    b.code = 110000;
    b.points = {{1, 2, 1922, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", u"long"}};
    f.districts = {a, b};
    FuzzSeed("two_districts", BuildPluginFile(f));
    f.filterSwitch = 0;
    FuzzSeed("switch_off", BuildPluginFile(f));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MainSettings settings{};
    FuzzCard();
    g_MainSettings = &settings;
    NavContext* nav = NavContextRecord();
    std::strcpy(nav->programFolder, port::kDefaultProgramFolder);
    g_NavContext = nav;
    g_NaviConfig.SpecialSymbolKind = 1922;
    FuzzPutFile(PLUGIN_POI_FILE, data, size);
    settings.SearchDistrict = size >= 52 ? GetLe32(data + 48) : 0;
    LoadPluginPoiLayer();
    SearchResultRecord rows[4] = {};
    for (size_t i = 0; i < 4 && size > 0; ++i)
        for (size_t k = 0; k < 31; ++k)
            rows[i].name[k] = char16_t(data[(i * 31 + k) % size] | 0x4E00);
    int32_t count = 4;
    char16_t texts[4][64] = {};
    uint8_t flags[4] = {};
    FilterByPluginPoiNames(rows, &count, texts, flags);
    if (size >= 4) {
        settings.SearchDistrict = GetLe32(data + size - 4);
        FilterByPluginPoiNames(rows, &count, texts, flags);
    }
    FreePluginPoiLayer();
    return 0;
}
