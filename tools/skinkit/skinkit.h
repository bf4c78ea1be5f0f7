// Card kit: writers of the skin resource files (the main resource file, NaviColor.dll,
// navicrood.dll, StartUpRes.dll) and the sample-skin builder.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

enum SkinKitResult : int {
    SKINKIT_OK = 0,
    SKINKIT_CANNOT_WRITE = 1,
    SKINKIT_BAD_DESCRIPTION = 2,
    SKINKIT_BAD_ARGUMENT = 3,
};

// The body colour of the sample skin's car icons (inside a white outline), 0xRRGGBB.
constexpr uint32_t SKIN_CAR_BODY_RGB = 0x1F6FB2;

// A picture as the system stores it: 3 bytes a pixel {alpha code, RGB565 little-endian}.
struct KitBitmap {
    int32_t w = 0;
    int32_t h = 0;
    std::vector<uint8_t> px;
};

// The main resource file being built: bitmaps are appended as they are added; the skin table
// and the layout blocks go behind them when the image is finished.
struct MainResourceImage {
    std::vector<uint8_t> bytes;
    uint32_t bitmapPacking = 1; // 1 zlib streams, 0 stored
    uint32_t sectionPacking = 0;
    uint32_t magic = 0x0BF69393;
};

struct KitSkinEntry {
    uint32_t variant;           // 1 landscape, 2 portrait
    uint32_t number;            // 0 = base entry with its 29,460-byte layout block
    std::vector<uint8_t> block; // the layout block, or the 8-byte tail of a numbered entry
};

void BeginMainResource(MainResourceImage* image);
// Appends a packed bitmap (packed as the image says); returns its picture reference.
uint32_t AddPackedBitmap(MainResourceImage* image, const uint8_t* pixels, uint32_t bytes);
uint32_t AddBitmap(MainResourceImage* image, const KitBitmap& bitmap);
// The two halves of AddBitmap, for a picture stored more than once: its bytes as the image
// packs them, and those bytes appended (the picture reference).
std::vector<uint8_t> PackBitmap(const MainResourceImage& image, const KitBitmap& bitmap);
uint32_t AppendPacked(MainResourceImage* image, const std::vector<uint8_t>& packed);
// PackBitmap for pictures that requests of their own may draw alike (the blank button of two
// screens): each distinct picture is packed once, a match confirmed by unpacking its bytes.
struct KitPackedPictures {
    std::unordered_map<uint64_t, std::vector<std::vector<uint8_t>>> byPixels; // by their hash
};
std::vector<uint8_t> PackBitmapOnce(KitPackedPictures* packed, const MainResourceImage& image,
                                    const KitBitmap& bitmap);
// Appends the data blocks and the skin table and fills in the header.
void FinishMainResource(MainResourceImage* image, const std::vector<KitSkinEntry>& entries);

struct KitColourScheme {
    int16_t id;
    uint32_t colours[88];
};
std::vector<uint8_t> BuildColourFile(const std::vector<KitColourScheme>& schemes,
                                     uint32_t magic = 0x0BF69393);

struct KitCoords {
    uint32_t width = 800, height = 480;
    std::vector<uint32_t> pointsA; // {i16 x, i16 y} packed as x | y << 16
    std::vector<uint32_t> pointsB;
    std::vector<std::vector<uint8_t>> itemsC;    // 16 bytes each
    std::vector<std::vector<uint8_t>> listAreas; // 28 bytes each
};
std::vector<uint8_t> BuildCoordFile(const KitCoords& coords);
std::vector<uint8_t> ListAreaItem(int16_t x, int16_t y, int16_t w, int16_t h, int16_t rowGap);

struct KitStartupPicture {
    uint32_t w = 0, h = 0;
    bool hasData = false;
    std::vector<uint16_t> px; // RGB565
};
std::vector<uint8_t> BuildStartupFile(const std::vector<KitStartupPicture>& pictures);

// The kit's one file writer (tools/mapkit/map_files.cpp): 0 (SKINKIT_OK) when the bytes are
// written. A second definition here made programs that take both kits fail to link.
int WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Paints one line of UTF-8 text in the kit's CJK font into the bitmap, its top-left at (x, y),
// `pixels` high, and answers its width in pixels (0 when the font cannot be read); with a null
// bitmap it only measures. make_skin sets it where FreeType is built; without it the start-up
// notice's text stays grey lines.
constexpr uint32_t KIT_NOTICE_TEXT_RGB = 0x2A3440; // the notice's text, 0xRRGGBB
using KitTextPainter = float (*)(KitBitmap* b, const char* utf8, float x, float y, float pixels,
                                 uint32_t rgb);
void SetKitTextPainter(KitTextPainter painter);
// The scale bar of a map level's button: the longest round distance (1, 2, 2.5 or 5 times a
// power of ten metres, at least a metre) whose bar at the 2D scale 1:`scale` keeps within
// `limitPixels`, and that bar's length in pixels; metres 0 for a scale of 0 or less.
struct KitScaleBar {
    int32_t metres = 0;
    int32_t pixels = 0;
};
constexpr int32_t KIT_SCALE_BAR_PIXELS = 40; // the longest bar the kit draws on a scale button
KitScaleBar KitScaleBarOf(int32_t scale, int32_t limitPixels);
// The distance as the bar is labelled: "50m", "1km", "2.5km".
std::string KitScaleBarText(int32_t metres);
// The colour word of a description's "colour NAME" line (UI_COLOR_...), -1 for an unknown name.
int32_t KitColourIndex(const std::string& name);

// Builds the skin of a readable description (see sample_skin.txt) into CARD/NaviResFile; the
// coordinate file is written for the given variant (1 landscape, 2 portrait).
int BuildSkinFromDescription(const std::string& descriptionText, const std::string& card,
                             uint32_t coordVariant);
// The same skin, painted once, into each card (only the coordinate file follows its variant).
struct KitSkinOutput {
    std::string card;
    uint32_t coordVariant; // 1 landscape, 2 portrait
};
int BuildSkinFromDescription(const std::string& descriptionText,
                             const std::vector<KitSkinOutput>& outputs);
