// libFuzzer target of the label layer's units: the input is one unit as the map database hands
// it over for layer 22; its bands, records, fraction points and texts are read into the label
// engine's work arrays for views of several scales, resolved and stored, and the stored layout
// read back.
#include "mapdb/cell_grid.h"
#include "render/labels/cell_layouts.h"
#include "render/labels/label_engine.h"
#include "render/labels/layer_labels.h"
#include "render/view/view_transform.h"
#include "tests/fuzz/fuzz_map.h"
#include "tests/render/label_layer_unit.h"
#include "tools/mapkit/patch_builder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

void FuzzWriteSeeds(const std::string& card) {
    LayerUnit u;
    u.bands = {{5000, 1, 1, 1, 0, 0, 0}, {100000, 2, 1, 1, 1, 1, 1}};
    u.Point(1501, 3, 6, u"Vaduz", 30000, 30000);
    u.Point(1301, 1, 5, u"Schaan", 30000, 31000);
    u.Point(1920, 3, 0, u"", 20000, 20000);
    u.Shield(3264, 1, u"G15", 40000, 10000);
    u.Shield(3264, 1, u"S2", 42000, 10000);
    u.Line(3157, 2, u"Hauptweg", {{10000, 50000}, {11000, 50000}, {12000, 50000}});
    u.Line(3149, 2, u"Rhein", {{10000, 55000}, {11000, 55000}, {12000, 56000}, {13000, 57000}});
    const std::vector<uint8_t> b = u.Bytes();
    FuzzSeed("kit_layer", FuzzBytes(b.begin(), b.end()));
    // The label layer the map compiler made beside the sample card (its display files, which
    // only the display-files card holds itself): every cell's units, real names and bands as the
    // program reads them.
    if (card.empty()) return;
    std::string folder = card;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string inside = folder + "/NAVILBL.PXD";
    const std::string path =
        std::filesystem::exists(inside) ? inside : folder + ".display/NAVILBL.PXD";
    std::vector<KitCell> cells;
    std::string error;
    if (!ReadKitLayerFileCells(folder, path, &cells, &error)) {
        std::fprintf(stderr, "fuzz_label_layer: the card's label layer: %s\n", error.c_str());
        std::exit(1);
    }
    int n = 0;
    for (const KitCell& cell : cells)
        for (const Bytes& unit : cell.units)
            if (unit.size() >= 56)
                FuzzSeed("card_cell" + std::to_string(cell.id) + "_" + std::to_string(n++),
                         FuzzBytes(unit.begin(), unit.end()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzPutKitMap();
        FuzzMapStart();
        started = true;
    }
    NavContext* nav = FuzzNav();
    LabelEngine* engine = GetLabelEngine(nav);
    if (engine == nullptr) return 0;
    // The unit's bytes in a buffer of their own, so that a read past them is seen.
    const std::vector<uint8_t> bytes(data, data + size);
    const CellUnitView view22 = ViewOf(bytes);
    const ViewRequestRect r{0, 0, 799, 479, 400, 240};
    const uint32_t cell = uint32_t(CellIdAtPoint(2, kFuzzVaduzX, kFuzzVaduzY));
    for (int32_t scale : {2000, 10000, 150000}) {
        ViewTransform view{};
        uint16_t mode = 0;
        BuildViewTransform(kFuzzVaduzX, kFuzzVaduzY, &r, scale, int16_t(scale % 360), 0, 0, &view,
                           &mode);
        if (AllocLabelWork(engine, cell) != 0) return 0;
        LayoutFromLabelLayer(nav, &view, cell, &view22);
        FreeLabelWork(engine);
        for (int32_t kind : {1, 2, 4}) {
            if (OpenCellLabels(nav, cell, &view, kind) != 0) continue;
            LabelItem item;
            while (NextCellLabel(nav, &item) == 0) {
                volatile char16_t sink = item.text[0];
                (void)sink;
            }
        }
    }
    return 0;
}
