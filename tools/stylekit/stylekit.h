// Card kit: the map's two style files, the symbol file and the render file, written field by
// field (little-endian) from one table of styles. The writer checks the rules the map view
// relies on before it writes; tests also get damaged variants of the two files.
#pragma once

#include "render/view/style_tables.h"

#include <cstdint>
#include <string>
#include <vector>

struct StyleSpec {
    std::vector<uint32_t> dayPalette; // 0x00BBGGRR
    std::vector<uint32_t> nightPalette;
    std::vector<LineStyle> lineStyles;
    std::vector<AreaStyle> areaStyles;
    std::vector<TextStyle> textStyles;
    std::vector<ShieldGlyph> shieldGlyphs; // one block of 40, or none
    std::vector<ShieldBox> shieldBoxes;
    std::vector<int32_t> scaleBands2d;
    std::vector<int32_t> scaleBands3d;
    std::vector<SymbolStyle> symbolStyles;
    std::vector<ScaleStyle> scaleStyles;
    std::vector<AreaStyleLink> areaStyleLinks;
    std::vector<TextStyleLink> textStyleLinks;
    std::vector<ClassLink> classLinks;
};

// Width in pixels of the sample style's traffic bands (styles 10011-10014).
constexpr int16_t TRAFFIC_BAND_WIDTH = 5;

// The sample card's look, on the card's feature ids.
StyleSpec SampleStyle();
// The style with a background picture for the inset panel (style 10018: an area style whose
// picture is the kind-5 picture pictureId, drawn under the inset's roads), a test style.
StyleSpec WithInsetPanelPicture(StyleSpec style, uint32_t pictureId);

// "" when the spec keeps the rules, else what is wrong: class links ascending; no map feature
// of a class the map view keeps for its own styles; every 2D band with a road text style that
// names a text style; no more 3D than 2D bands; tables within their capacities; every index
// inside its table.
std::string CheckStyleSpec(const StyleSpec& spec);

std::vector<uint8_t> BuildSymbolFile(const StyleSpec& spec);
std::vector<uint8_t> BuildRenderFile(const StyleSpec& spec);

// Damaged variants for tests.
enum StyleDamage {
    DAMAGE_WRONG_MAGIC,
    DAMAGE_SHORT_DIRECTORY,   // the file ends inside its directory
    DAMAGE_MORE_3D_BANDS,     // render file: one more 3D than 2D band in the directory
    DAMAGE_PALETTE_COUNT_600, // symbol file: a palette of 600 entries (300 day, 300 night)
    DAMAGE_TRUNCATED_TABLES,  // the file ends half-way through its last table
    DAMAGE_WILD_INDICES,      // entries point outside every table
};
std::vector<uint8_t> DamageStyleFile(std::vector<uint8_t> file, bool renderFile,
                                     StyleDamage damage);

// The two files in a card folder under the maker's names; "" on success, else the error.
std::string WriteStyleFiles(const std::string& cardFolder, const StyleSpec& spec);
