/*
 * Loads a text layout into a table with one row per class and two index lists, and accepts it only
 * once the whole table has been checked. Rows may come in any order, because each is stored at its
 * own index, and the checks that compare neighbouring classes wait for the end of the file. A
 * later row for the same class replaces the earlier one. After a false return the layout may be
 * partly filled.
 */
#include "tools/hwrkit/hwr_layout_file.h"

#include "hwr/hwr_model.h"

#include <cstdio>
#include <fstream>
#include <sstream>

bool ReadHwrLayout(const std::string& path, HwrLayout* layout) {
    std::ifstream f(path);
    if (!f) {
        std::fprintf(stderr, "hwrkit: cannot read the layout %s\n", path.c_str());
        return false;
    }
    layout->classes.assign(HWR_CLASSES, HwrLayoutClass{});
    std::vector<bool> seen(HWR_CLASSES, false);
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        if (line.rfind("speech", 0) == 0 || line.rfind("water", 0) == 0) {
            std::string word;
            in >> word;
            auto& list = word == "speech" ? layout->speech : layout->water;
            int32_t c;
            while (in >> c)
                list.push_back(int16_t(c));
            continue;
        }
        int32_t index, group, strokes, written, main, trad, simp;
        // The range tests come before HwrClassGroup, so it is asked only about a valid index. The
        // group kept here therefore agrees with the index, and the loop below relies on that to
        // index the limit table.
        if (!(in >> index >> group >> strokes >> written >> main >> trad >> simp) || index < 0 ||
            index >= HWR_CLASSES || HwrClassGroup(index) != group) {
            std::fprintf(stderr, "hwrkit: bad layout line: %s\n", line.c_str());
            return false;
        }
        layout->classes[size_t(index)] = HwrLayoutClass{
            group, strokes, uint16_t(written), uint16_t(main), uint16_t(trad), uint16_t(simp)};
        seen[size_t(index)] = true;
    }
    for (int32_t c = 0; c < HWR_CLASSES; ++c) {
        if (!seen[size_t(c)]) {
            std::fprintf(stderr, "hwrkit: the layout lacks class %d\n", c);
            return false;
        }
        // Stroke counts rise inside a group, within its limit.
        const HwrLayoutClass& k = layout->classes[size_t(c)];
        int32_t limit = kHwrStrokeLimit[k.group];
        // Equal neighbours pass and only a fall is refused: 3, 3, 5 is accepted, 3, 5, 4 is not.
        // The first class of a group has no predecessor to compare with.
        if (k.strokes < 1 || k.strokes >= limit ||
            (c > kHwrGroupStart[k.group] && layout->classes[size_t(c - 1)].strokes > k.strokes)) {
            std::fprintf(stderr, "hwrkit: class %d has stroke count %d out of order\n", c,
                         k.strokes);
            return false;
        }
    }
    // Entry i of one list belongs with entry i of the other, so lists of different length cannot
    // be paired.
    return layout->speech.size() == layout->water.size();
}
