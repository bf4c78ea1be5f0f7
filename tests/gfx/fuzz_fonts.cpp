// libFuzzer target of the font files: the symbol font ZEBFNSYM.BIN, the glyph font
// ZEBFNT20.PRF with its cache ZEBFNT20.PCH and the 16-pixel block of the built-in font
// ZEBFONT.BIN (the input's four parts) loaded as start-up loads them, then every symbol glyph
// read and text drawn in each size.
#include "gfx/gfx_context.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_prffont.h"
#include "gfx/gfx_text.h"
#include "port/win_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/fontkit/fontkit.h"

#include <fstream>

namespace {

constexpr const char* kFiles[] = {"ZEBFNSYM.BIN", "ZEBFNT20.PRF", "ZEBFNT20.PCH"};
constexpr int32_t kScreenW = 200, kScreenH = 60;
volatile uint32_t s_Sink;

// The built-in font's 16-pixel block where the file keeps it; the blocks before stay sparse.
void PutBuiltinBlock(const uint8_t* data, size_t size) {
    std::ofstream out(FuzzCard() + "/ZEBFONT.BIN", std::ios::binary | std::ios::trunc);
    out.seekp(kBuiltinBlock16Offset);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

FuzzBytes KitFile(const std::string& name) {
    return FuzzReadFile(FuzzCard() + "/" + name);
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    KitSymbolFont symbols;
    KitSymbolInit(&symbols, {0x2460, 0x2461, 0x25B2, 0xE001});
    for (int32_t s = 0; s < kKitSymbolSections; ++s)
        for (int32_t i = 0; i < 4; ++i)
            KitSymbolGlyph(&symbols, s, i)[0] = uint8_t(0x80 | i);
    KitWriteSymbolFont((FuzzCard() + "/" + kFiles[0]).c_str(), symbols);
    KitPrfFont prf;
    KitPrfInit(&prf, 0x4E00, 0x4E20, 20, 20, true, true);
    KitPrfGlyph(&prf, 0x4E01)[5] = 200;
    KitPrfAscii(&prf, 'A')[3] = 255;
    KitWritePrfFont((FuzzCard() + "/" + kFiles[1]).c_str(), prf);
    KitWritePchFile((FuzzCard() + "/" + kFiles[2]).c_str(), prf, {0x4E00, 0x4E01, 0x4E10});
    KitBuiltinFont builtin;
    KitBuiltinInit(&builtin);
    const uint8_t rows[32] = {0xFF, 0x81, 0x81, 0xFF};
    KitBuiltinSetAscii(&builtin, 2, 'A', rows);
    KitBuiltinSetCjk(&builtin, 2, 0x4E01, rows);
    FuzzSeed("kit_fonts", FuzzJoin({KitFile(kFiles[0]), KitFile(kFiles[1]), KitFile(kFiles[2]),
                                    builtin.blocks[2]}));
    KitPrfInit(&prf, 0x20, 0x7E, 10, 20, false, false);
    KitWritePrfFont((FuzzCard() + "/" + kFiles[1]).c_str(), prf);
    FuzzSeed("kit_plain_prf", FuzzJoin({KitFile(kFiles[0]), KitFile(kFiles[1])}));
    if (!card.empty()) {
        // The card's fonts are megabytes: their heads, as a card cut short would hold them.
        std::vector<FuzzBytes> heads;
        for (const char* name : kFiles) {
            FuzzBytes bytes = FuzzCardFile(card, name);
            bytes.resize(std::min<size_t>(bytes.size(), 48 * 1024));
            heads.push_back(bytes);
        }
        FuzzSeed("card_heads", FuzzJoin(heads));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool gfx = false;
    if (!gfx) {
        GfxSetScreenSize(kScreenW, kScreenH, nullptr);
        gfx = GfxCreateContext() == 0;
    }
    std::vector<FuzzPart> parts = FuzzSplit(data, size, 4);
    for (size_t i = 0; i < std::size(kFiles); ++i)
        FuzzPutPart(parts, i, kFiles[i]);
    if (parts.size() > 3)
        PutBuiltinBlock(parts[3].data, parts[3].size);
    else
        FuzzRemoveFile("ZEBFONT.BIN");
    GfxLoadFonts(port::kDefaultProgramFolder, "\\");
    uint32_t sum = 0;
    const SymbolFont& font = g_SymbolFont;
    for (uint32_t i = 0; i < font.codeCount && i < 64 && 2 * i + 1 < font.dataSize; ++i) {
        uint16_t code = uint16_t(font.data[2 * i] | font.data[2 * i + 1] << 8);
        uint32_t pos = FindSymbolGlyph(code);
        for (int32_t s = 0; s < kSymbolSections; ++s) {
            const uint8_t* glyph = SymbolGlyph(s, pos);
            for (uint32_t b = 0; glyph != nullptr && b < font.glyphBytes[s]; ++b)
                sum += glyph[b];
        }
    }
    FindSymbolGlyph(0xFFFF);
    s_Sink = sum;
    if (gfx) {
        static const char16_t text[] = u"A\u4E00\u4E01\u4E10g\u2460\u9FA5";
        for (int16_t sizeCode : {0, 5, 10, 20})
            GfxDrawText(2, 2, text, 0xFFFFFF, 0, sizeCode, 0);
    }
    GfxReleaseFonts();
    return 0;
}
