// libFuzzer target of the association table tatotblx.pak: opened as the graphics start-up opens
// it, every region of its directory selected in turn, and the prefixes a user types asked of
// each, the first characters taken from the file's own index so that blocks are reached.
#include "platform/le_bytes.h"
#include "port/win_file.h"
#include "search/assoc_table.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/searchkit/assoc_table_writer.h"

void FuzzWriteSeeds(const std::string& card) {
    FuzzSeedCardFile(card, "tatotblx.pak");
    std::vector<AssocWord> words = {{u"北京市区", 4}, {u"北京市场", 6}, {u"北京路", 8},
                                    {u"北海公园", 3}, {u"北大街", 20},  {u"一二三", 1}};
    AssocRegion a{10000, {}, 0}, b{12345, {}, 0};
    FuzzBytes bytes;
    std::string error;
    if (AssocFileBytes({a, b}, {AssocSubTableBytes(BuildAssocBlocks(words))}, &bytes, &error))
        FuzzSeed("kit_small", bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPutFile("tatotblx.pak", data, size);
    // The card's name of the file, as the fonts' start-up hands it over (GfxLoadFonts).
    static const std::string path = std::string(port::kDefaultProgramFolder) + "\\tatotblx.pak";
    if (AssocOpen(path.c_str()) != ASSOC_OK) return 0;
    const uint32_t records = size >= 12 ? GetLe32(data + 8) : 0;
    for (uint32_t r = 0; r < records && r < 8 && 32 + (r + 1) * 88 <= size; ++r) {
        if (AssocSelectTable(GetLeI32(data + 32 + r * 88)) == nullptr) continue;
        const uint32_t table = GetLe32(data + 32 + r * 88 + 68);
        for (uint32_t e = 0; e < 4 && uint64_t(table) + 32 + (e + 1) * 12 <= size; ++e) {
            const uint8_t* entry = data + table + 32 + e * 12;
            const char16_t first = char16_t(GetLe16(entry + 4));
            // The second and third characters of the block's first pair, when it is in the
            // input; else ones that are likely absent.
            char16_t second = u'京', third = u'市';
            const uint64_t pair =
                uint64_t(table) + 32 + uint64_t(GetLe16(data + table + 8)) * 12 + GetLe32(entry);
            if (pair + 4 <= size) {
                second = char16_t(GetLe16(data + pair));
                third = char16_t(GetLe16(data + pair + 2));
            }
            char16_t prefix[4] = {first, second, third, 0};
            char16_t out[64];
            uint32_t found = 0;
            for (int32_t length = 1; length <= 3; ++length) {
                prefix[length] = 0;
                AssocGetCandidates(prefix, 64, out, &found);
                AssocGetCandidates(prefix, 2, out, &found);
                prefix[length] = length == 1 ? second : third;
            }
        }
    }
    AssocClose();
    return 0;
}
