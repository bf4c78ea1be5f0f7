// Card kit: the writer of the picture-symbol file "peltrinopicsymbol.dll" and the sample
// card's symbols of every kind (drawn here), with the damaged forms the tests read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/skinkit/skinkit.h"

struct KitSymbol {
    uint32_t kind = 0; // 0..5
    uint32_t id = 0;
    int16_t width = 0, height = 0;
    std::vector<uint8_t> pixels; // inflated: BitmapPixels (kinds 0..3) or RGB565 (4, 5)
    // For damaged files: the stored bytes in place of the packed pixels, and the row's fields.
    bool rawStream = false;
    std::vector<uint8_t> stream;
    int64_t packedSizeField = -1; // -1: the stream's size
    int64_t offsetField = -1;     // -1: where the stream lies
};

struct KitSymbolFileOptions {
    uint32_t magic = 0x0BFB2C55;
    int64_t rowCountField[6] = {-1, -1, -1, -1, -1, -1}; // by kind; -1: the kind's rows
    int64_t rowOffsetField[6] = {-1, -1, -1, -1, -1, -1};
};

// The file image: the 132-byte header, each kind's rows sorted by id, then the streams.
std::vector<uint8_t> BuildPictureSymbolFile(const std::vector<KitSymbol>& symbols,
                                            const KitSymbolFileOptions& options = {});

// Symbol kinds' pixel forms from a drawn bitmap. Kinds 4 and 5: a pixel at least half covered
// takes its colour, the rest the key 0xFF00FF (a colour that would read as the key is nudged).
KitSymbol SymbolFromBitmap(uint32_t kind, uint32_t id, const KitBitmap& bitmap);

// The inset panel's background picture (kind 5, the panel of a landscape unit: 400 x 480): a
// pale chart paper with a grid every 40 pixels and a frame. The sample style does not name it; a
// test style does (WithInsetPanelPicture, tools/stylekit).
constexpr uint32_t KIT_INSET_PANEL_PICTURE = 501;
constexpr int16_t KIT_INSET_PANEL_W = 400, KIT_INSET_PANEL_H = 480;
constexpr uint32_t KIT_INSET_PAPER = 0xEAF1F4, KIT_INSET_GRID = 0xD6DEE3,
                   KIT_INSET_FRAME = 0xB4BEC8;
KitSymbol InsetPanelPicture();

// The sample card's symbols: map symbols and the inset panel's picture (kind 5), road-number
// shields (4), signs (3), place
// icons (0), route markers (1) and a compass rose (2), one of them too large for the cache; and
// a POI symbol per POI kind code in each symbol size class (kinds 0..2).
std::vector<KitSymbol> SampleSymbols();
// The POI kind codes the sample card has symbols for (the map's POI kinds and 1925, the
// category map's), and a code's badge in a size class (0..2: 16, 20, 24 pixels).
const std::vector<uint32_t>& PoiSymbolCodes();
KitBitmap PoiSymbolBitmap(uint32_t code, uint32_t sizeClass);
// Writes CARD/peltrinopicsymbol.dll with the sample symbols; a SkinKitResult.
int WriteSampleSymbolFile(const std::string& card);
