// libFuzzer target of the picture-symbol file peltrinopicsymbol.dll: opened as start-up opens
// it, then the symbols its directories list (and some they do not) loaded twice, through the
// cache and around it, and drawn.
#include "gfx/gfx_context.h"
#include "hmi/picture_symbols.h"
#include "hmi/resource_file.h"
#include "platform/le_bytes.h"
#include "port/win_display.h"
#include "port/win_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/symkit/symkit.h"

namespace {

constexpr int32_t W = 96, H = 64;

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    FuzzCard();
    AllocBitmapBuffers();
    port::DisplayInit("headless", W, H, nullptr);
    GfxSetScreenSize(W, H, nullptr);
    GfxCreateContext();
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    FuzzSeedCardFile(card, "peltrinopicsymbol.dll");
    FuzzSeed("kit_sample", BuildPictureSymbolFile(SampleSymbols()));
    std::vector<KitSymbol> few;
    for (uint32_t kind = 0; kind < 6; ++kind) {
        KitSymbol s;
        s.kind = kind;
        s.id = 10 + kind;
        s.width = 3;
        s.height = 2;
        s.pixels.assign(kind >= 4 ? 12 : 18, uint8_t(0x40 + kind));
        few.push_back(s);
    }
    FuzzSeed("kit_few", BuildPictureSymbolFile(few));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    FuzzPutFile("peltrinopicsymbol.dll", data, size);
    OpenPictureSymbolFile(port::kDefaultProgramFolder);
    // The ids the directories list, read from the bytes as they stand.
    std::vector<std::pair<uint32_t, uint32_t>> wanted;
    for (int32_t d = 0; d < PICTURE_SYMBOL_KINDS && 60 + 12 * size_t(d) + 12 <= size; ++d) {
        const uint8_t* dir = data + 60 + 12 * d;
        const uint32_t count = GetLe32(dir + 4), offset = GetLe32(dir + 8);
        for (uint32_t i = 0; i < count && i < 24; ++i) {
            const uint64_t at = uint64_t(offset) + 16 * uint64_t(i);
            if (at + 4 > size) break;
            wanted.push_back({uint32_t(PICTURE_SYMBOL_FILE_KINDS[d]), GetLe32(data + at)});
        }
    }
    for (uint32_t kind = 0; kind < 7; ++kind) {
        PictureSymbolRowCount(kind);
        wanted.push_back({kind, 0});
        wanted.push_back({kind, 0xFFFFFFFFu});
    }
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [kind, id] : wanted) {
            int16_t w = 0, h = 0;
            LoadPictureSymbol(kind, id, &w, &h);
            DrawPictureSymbol(int32_t(kind), W / 2, H / 2, id, 2);
        }
    ClosePictureSymbolFile();
    return 0;
}
