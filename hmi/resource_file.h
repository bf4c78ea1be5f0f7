// The main resource file "PeltrinoNaviMain.dll": the skin table, the layout block of the chosen
// skin, the tables copied from it, the packed bitmaps and the scratch area they are decoded in.
#pragma once

#include "platform/scratch.h"

#include <cstdint>

#include "platform/fileio.h"

constexpr uint32_t MAIN_RESOURCE_MAGIC = 0x0BF69393;
constexpr uint32_t MAIN_RESOURCE_HEADER_BYTES = 124;
constexpr uint32_t SKIN_ENTRY_BYTES = 52;
constexpr uint32_t SKIN_LAYOUT_BYTES = 100000;
constexpr uint32_t SKIN_LAYOUT_TAIL_BYTES = 8;
constexpr uint32_t SKIN_VARIANT_LANDSCAPE = 1;
constexpr uint32_t SKIN_VARIANT_PORTRAIT = 2;
constexpr uint32_t SCRATCH_HALF_BYTES = 1152000; // 800 x 480 x 3
constexpr uint32_t SCRATCH_BYTES = 2 * SCRATCH_HALF_BYTES;
constexpr int32_t UI_COLOR_WORDS = 88;

// LoadSkin results.
enum SkinLoadResult : int32_t {
    SKIN_LOADED = 0,
    SKIN_NO_FILE = 1,
    SKIN_BAD_MAGIC = 2,
    SKIN_NO_NUMBERED_ENTRY = 3,
    SKIN_NO_BASE_ENTRY = 4,
    SKIN_BAD_PACKING_FLAG = 5,
};

struct PanelGlyph {
    uint32_t picture;
    uint32_t width;
    uint32_t height;
};

extern uint8_t g_SkinLayout[SKIN_LAYOUT_BYTES];
extern uint8_t g_SkinLayoutTail[SKIN_LAYOUT_TAIL_BYTES];
extern uint32_t g_TurnArrowBitmaps[72];
extern uint32_t g_HeadingButtonBitmaps[36][3]; // normal, focused, pressed
extern uint32_t g_ScaleButtonBitmaps[15][3];
extern uint32_t g_DirectionArrowBitmaps[180];
extern PanelGlyph g_PanelGlyphsA[10];
extern PanelGlyph g_PanelGlyphsB[10];
extern PanelGlyph g_PanelGlyphsC[10];

extern uint8_t* g_PicturePixels;

extern Stream* g_MainResourceFile;
extern uint32_t g_BitmapPackingFlag;
extern uint32_t g_SectionPackingFlag;
extern uint32_t g_BitmapSectionSize;
extern uint32_t g_BitmapSectionOffset;
extern int16_t g_SkinNumber;
extern uint32_t g_UiColors[UI_COLOR_WORDS];

void LoadResourceFiles();
void AllocBitmapBuffers();
void FreeBitmapBuffers();
int32_t OpenMainResourceFile();
void CloseMainResourceFile();
void CloseResourceFiles();
int32_t LoadSkin(const char* root, int16_t number, uint32_t variant);
int32_t LoadPortraitSkin(int16_t number);
int32_t LoadLandscapeSkin(int16_t number);
void SelectColourScheme(int16_t id);
// Bytes inflated into destination (which must lie in the scratch area's first half); 0 when the
// picture cannot be read or does not inflate.
uint32_t ReadPackedBitmap(uint32_t picture, uint8_t* destination);

// Reads the packed bitmap at `picture` into the first scratch half and checks that it yields
// exactly `bytes` bytes of pixels. A BitmapReadResult; the pixels are at g_ScratchBuffer.
int32_t LoadPackedPixels(uint32_t picture, uint64_t bytes, uint64_t lengthLimit);
// The same pixels, kept from an earlier draw where they were: a map frame draws the same
// buttons, faces and arrows at every fix, and inflating them again was a tenth of a drive's
// work. At most DECODED_PICTURE_BYTES are kept, the least recently drawn going first; a picture
// over a quarter of that is read into the scratch area each time. The pointer holds until the
// next call; nullptr with *result the BitmapReadResult when the picture is not drawable.
const uint8_t* PackedPixels(uint32_t picture, uint64_t bytes, uint64_t lengthLimit,
                            int32_t* result);
constexpr uint32_t DECODED_PICTURE_BYTES = 512 * 1024;
constexpr int32_t DECODED_PICTURE_SLOTS = 64;
// Bytes of decoded pixels kept now.
uint32_t DecodedPictureBytes();
enum BitmapReadResult : int32_t {
    BITMAP_READ_OK = 0,
    BITMAP_NOT_READABLE = 1, // card away, no picture, no file, no scratch area
    BITMAP_BAD_LENGTH = 2,   // packed length 0, above w x h x 3 or above the scratch half
    BITMAP_SHORT_READ = 3,
    BITMAP_BAD_PIXELS = 4, // inflation failed or gave another size than the picture needs
};
