// libFuzzer target of the style files: the symbol file and the render file (the two parts of
// the input) read by the map view's start as start-up does, every kind of style looked up,
// and frames of the kit's map drawn with them north-up, turned and bird's-eye.
#include "render/view/map_view.h"
#include "render/view/style_tables.h"
#include "tests/fuzz/fuzz_map.h"
#include "tools/stylekit/stylekit.h"

void FuzzWriteSeeds(const std::string& card) {
    if (!card.empty()) {
        FuzzSeed("card_styles", FuzzJoin({FuzzCardFile(card, SYMBOL_FILE_NAMES[0]),
                                          FuzzCardFile(card, RENDER_FILE_NAMES[0])}));
    }
    StyleSpec spec = SampleStyle();
    FuzzSeed("kit_sample", FuzzJoin({BuildSymbolFile(spec), BuildRenderFile(spec)}));
    FuzzSeed("kit_wild",
             FuzzJoin({DamageStyleFile(BuildSymbolFile(spec), false, DAMAGE_WILD_INDICES),
                       DamageStyleFile(BuildRenderFile(spec), true, DAMAGE_WILD_INDICES)}));
    FuzzSeed("kit_bands",
             FuzzJoin({DamageStyleFile(BuildSymbolFile(spec), false, DAMAGE_PALETTE_COUNT_600),
                       DamageStyleFile(BuildRenderFile(spec), true, DAMAGE_MORE_3D_BANDS)}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool map = false;
    if (!map) {
        FuzzPutKitMap();
        map = true;
    }
    std::vector<FuzzPart> parts = FuzzSplit(data, size, 2);
    FuzzPutFile(SYMBOL_FILE_NAMES[0], parts[0].data, parts[0].size);
    FuzzPutPart(parts, 1, RENDER_FILE_NAMES[0]);
    FuzzMapStart();
    NavContext* nav = FuzzNav();
    for (int32_t i = -1; i < 300; ++i) {
        GetPaletteColor(i);
        for (uint32_t styleClass = 0; styleClass < 6; ++styleClass)
            GetStyleRecord(nav, styleClass, i);
        FindAreaStyleByFeature(nav, uint32_t(i), 0);
        FindSymbolStyle(nav, uint32_t(1900 + i));
        FindClassLink(nav, uint32_t(i), 0);
        ScaleBandLimit2d(nav, i);
    }
    for (int32_t band = 0; band < 24; ++band)
        for (int32_t id = 0; id < 64; id += 3) {
            GetStyleForScale(nav, 0, id, band, 1);
            FindTextStyleLink(nav, 0, id, band, 1);
        }
    for (int32_t kind = 0; kind < 8; ++kind)
        FindShieldBox(nav, kind, 24, 12);
    GetShieldGlyph(nav, u"E77", 3, 0);
    for (int32_t scale : {2000, 50000, 2000000})
        FuzzMapFrames(kFuzzVaduzX, kFuzzVaduzY, scale);
    FuzzMapStop();
    return 0;
}
