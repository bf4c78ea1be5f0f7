// The map's look: palettes, line, area and text styles, shield glyphs and boxes, scale bands,
// symbol styles and the link tables, read once at start-up from the symbol file and the render
// file of the program folder into the map view. A missing or damaged file leaves the built-in
// defaults in the first entries, so every lookup still finds a style. Entries are read field by
// field (little-endian); every index that comes from a file is used only through the
// range-checked lookups below.
#pragma once

#include <cstdint>

struct NavContext;
struct MapDrawContext;
struct ViewTransform;

struct LineStyle {
    int16_t colourIndex;
    int16_t width;
    int16_t styleWord;
    int16_t reserved;
};
struct AreaStyle {
    int16_t fillIndex;
    int16_t lineIndex;
    int16_t width;
    uint16_t unused;
    uint32_t pictureIndex; // resource picture of the fill, background of the inset
};
struct TextStyle {
    int16_t fontCode; // low byte used
    int16_t colourIndex;
    uint16_t haloKind;
    int16_t haloValue;
};
struct ShieldGlyph {
    uint16_t width;
    uint16_t height;
    uint32_t symbolId;
};
// Entry order of the glyph block.
enum ShieldGlyphEntry {
    GLYPH_LEFT_CAP_S = 0,
    GLYPH_LEFT_CAP = 1,
    GLYPH_RIGHT_CAP_S = 2,
    GLYPH_RIGHT_CAP = 3,
    GLYPH_FIRST_S = 4,
    GLYPH_FIRST = 5,
    GLYPH_LETTER_E = 6, // then N, S, W
    GLYPH_DIGITS_S = 10,
    GLYPH_DIGITS = 20,
    GLYPH_DIGITS_LONG = 30,
    GLYPH_COUNT = 40,
};
struct ShieldBox {
    uint16_t a;
    uint16_t b;
    uint16_t heightMargin;
    uint16_t d;
    uint16_t maxWidth;
    uint16_t maxHeight;
    uint32_t symbolId;
};
struct SymbolStyle {
    uint32_t code;
    uint32_t symbol[3]; // small, medium, large
    uint16_t size[3];
    uint16_t reserved;
};
struct ScaleStyle {
    uint32_t styleId; // feature id, or a system id (10001.., 20001..)
    uint32_t bandId;  // upper scale limit of the band; 0 for the band-0 block
    int16_t lineIndex;
    int16_t outlineIndex;
    int16_t birdsEyeWidth;
    int16_t reserved;
};
struct AreaStyleLink {
    uint32_t featureId;
    int16_t areaStyleIndex;
    int16_t reserved;
};
struct TextStyleLink {
    uint32_t bandId;
    uint32_t styleId;
    int16_t index2d;
    int16_t index3d;
};
struct ClassLink {
    uint32_t code; // ascending
    int16_t lineStyleIndex;
    int16_t reserved;
};

constexpr int32_t STYLE_PALETTE_SIZE = 256;
constexpr int32_t STYLE_LINE_CAPACITY = 640;
constexpr int32_t STYLE_AREA_CAPACITY = 128;
constexpr int32_t STYLE_TEXT_CAPACITY = 128;
constexpr int32_t STYLE_SHIELD_BOX_CAPACITY = 128;
constexpr int32_t STYLE_BAND_CAPACITY = 64;
constexpr int32_t STYLE_SYMBOL_CAPACITY = 512;
constexpr int32_t STYLE_SCALE_CAPACITY = 1024;
constexpr int32_t STYLE_AREA_LINK_CAPACITY = 256;
constexpr int32_t STYLE_TEXT_LINK_CAPACITY = 256;
constexpr int32_t STYLE_CLASS_LINK_CAPACITY = 512;
constexpr uint32_t STYLE_FILE_MAGIC = 0x0BFB33FD;
constexpr uint32_t STYLE_HEADER_SIZE = 48;
constexpr uint32_t SYMBOL_DIRECTORY_SIZE = 84;
constexpr uint32_t RENDER_DIRECTORY_SIZE = 96;

// Sizes of the entries as stored in the files (and in memory).
constexpr uint32_t LINE_STYLE_BYTES = 8, AREA_STYLE_BYTES = 12, TEXT_STYLE_BYTES = 8,
                   SHIELD_GLYPH_BYTES = 8, SHIELD_BOX_BYTES = 16, SYMBOL_STYLE_BYTES = 24,
                   SCALE_STYLE_BYTES = 16, AREA_LINK_BYTES = 8, TEXT_LINK_BYTES = 12,
                   CLASS_LINK_BYTES = 8;
static_assert(sizeof(LineStyle) == LINE_STYLE_BYTES && sizeof(AreaStyle) == AREA_STYLE_BYTES &&
              sizeof(TextStyle) == TEXT_STYLE_BYTES && sizeof(ShieldGlyph) == SHIELD_GLYPH_BYTES &&
              sizeof(ShieldBox) == SHIELD_BOX_BYTES && sizeof(SymbolStyle) == SYMBOL_STYLE_BYTES &&
              sizeof(ScaleStyle) == SCALE_STYLE_BYTES && sizeof(AreaStyleLink) == AREA_LINK_BYTES &&
              sizeof(TextStyleLink) == TEXT_LINK_BYTES && sizeof(ClassLink) == CLASS_LINK_BYTES);

// The tables inside the map view; their counts live in MapDrawContext (and the band counts in
// MapDrawParams).
struct StyleTables {
    uint32_t dayPalette[STYLE_PALETTE_SIZE]; // 0x00BBGGRR
    uint32_t nightPalette[STYLE_PALETTE_SIZE];
    LineStyle lineStyles[STYLE_LINE_CAPACITY]; // style classes 1, 4 and 5
    AreaStyle areaStyles[STYLE_AREA_CAPACITY]; // class 2
    TextStyle textStyles[STYLE_TEXT_CAPACITY]; // class 3
    ShieldGlyph shieldGlyphs[GLYPH_COUNT];
    ShieldBox shieldBoxes[STYLE_SHIELD_BOX_CAPACITY];
    int32_t scaleBands2d[STYLE_BAND_CAPACITY];
    int32_t scaleBands3d[STYLE_BAND_CAPACITY];
    SymbolStyle symbolStyles[STYLE_SYMBOL_CAPACITY];
    ScaleStyle scaleStyles[STYLE_SCALE_CAPACITY];
    AreaStyleLink areaStyleLinks[STYLE_AREA_LINK_CAPACITY];
    TextStyleLink textStyleLinks[STYLE_TEXT_LINK_CAPACITY];
    ClassLink classLinks[STYLE_CLASS_LINK_CAPACITY];
};

// File names in the program folder, maker-named first.
extern const char* const SYMBOL_FILE_NAMES[2];
extern const char* const RENDER_FILE_NAMES[2];

// Loading (the NavContext's map view). LoadStyleFiles always answers 0: on any failure the
// defaults of both files are written over the tables.
int32_t LoadStyleFiles();
int32_t LoadStyleFilesFrom(const char* symbolPath, const char* renderPath);
// 0, or a STYLE_ code of render_result.h. A null path looks in the program folder.
int32_t LoadSymbolFile(const char* path);
int32_t LoadRenderFile(const char* path);
void InstallStyleDefaults(MapDrawContext* ctx);

// Lookups.
uint32_t GetPaletteColor(int32_t index);
const void* GetStyleRecord(NavContext* nav, uint32_t styleClass, int32_t index);
const ScaleStyle* GetStyleForScale(NavContext* nav, int32_t start, int32_t styleId, int32_t band,
                                   uint32_t styleClass);
const TextStyleLink* FindTextStyleLink(NavContext* nav, int32_t start, int32_t styleId,
                                       int32_t band, uint16_t anyBand);
const AreaStyle* FindAreaStyleByFeature(NavContext* nav, uint32_t featureId, int32_t unused);
const SymbolStyle* FindSymbolStyle(NavContext* nav, uint32_t code);
const ClassLink* FindClassLink(NavContext* nav, uint32_t code, int32_t unused);
int32_t ScaleBandLimit2d(NavContext* nav, int32_t band);

struct SymbolSize {
    uint16_t band;
    uint16_t sizeClass;
    uint16_t width;
    uint16_t height;
    int32_t symbolId;
};
int32_t ChooseSymbolSize(const SymbolStyle* style, const ViewTransform* view, uint16_t sizeMode,
                         const int32_t point[2], SymbolSize* out);
int32_t SelectSymbolVariant(NavContext* nav, const SymbolStyle* style, int32_t unused,
                            uint16_t* size);
const ShieldBox* FindShieldBox(NavContext* nav, int32_t kind, int32_t textWidth,
                               int32_t textHeight);
const ShieldGlyph* GetShieldGlyph(NavContext* nav, const char16_t* text, int32_t length,
                                  int32_t index);
int32_t FontPixelSize(uint32_t fontCode);
void SetSurfacePenFromAreaStyle(int16_t surface, const AreaStyle* style);
void SetPenFromLineStyle(int32_t unused, const LineStyle* style);
int32_t ComparePoiCategories(int32_t a, int32_t b);
int32_t HasPoiSymbol(uint32_t code);
