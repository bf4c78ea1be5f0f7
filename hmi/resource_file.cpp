/*
 * Opens the main resource file, finds the layout for a screen orientation and skin number in it,
 * and unpacks its pictures for drawing. LoadResourceFiles sets the start order: buffers, colour
 * schemes, skin coordinates, the file, a skin (the other orientation if the first fails), then the
 * arrow and glyph tables. Picture reads share one scratch buffer, with packed bytes in its second
 * half and pixels in its first, so a later read overwrites an earlier result. PackedPixels also
 * keeps smaller decoded pictures in a cache with a byte budget.
 */
#include "hmi/resource_file.h"
#include "guidance/voice/prompt_table.h"
#include "guidance/voice/prompt_admission.h"
#include "platform/le_bytes.h"

#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "hmi/controls.h"
#include "core/messages.h"
#include "platform/card_lock.h"
#include "platform/osadapt.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "port/win_window.h"

uint8_t g_SkinLayout[SKIN_LAYOUT_BYTES];
uint8_t g_SkinLayoutTail[SKIN_LAYOUT_TAIL_BYTES];
uint32_t g_TurnArrowBitmaps[72];
uint32_t g_HeadingButtonBitmaps[36][3];
uint32_t g_ScaleButtonBitmaps[15][3];
uint32_t g_DirectionArrowBitmaps[180];
PanelGlyph g_PanelGlyphsA[10];
PanelGlyph g_PanelGlyphsB[10];
PanelGlyph g_PanelGlyphsC[10];

uint8_t* g_PicturePixels;

Stream* g_MainResourceFile;
// 1 when picture data is compressed, 0 when it is stored as plain pixels; LoadSkin refuses other
// values.
uint32_t g_BitmapPackingFlag;
uint32_t g_SectionPackingFlag;
uint32_t g_BitmapSectionSize;
uint32_t g_BitmapSectionOffset;
int16_t g_SkinNumber = 1;
uint32_t g_UiColors[UI_COLOR_WORDS];

namespace {

// Reads `n` bytes at `offset`; the count actually read.

int32_t ReadU32(Stream* f, uint32_t offset, uint32_t* value) {
    uint8_t b[4];
    // On a short read the caller's value stays as it was, so callers can preset one that suits a
    // failure.
    if (ReadBytesAt(f, offset, b, 4) != 4) return 0;
    *value = GetLe32(b);
    return 1;
}

void MainResourcePath(const char* root, char* path, size_t size) {
    std::snprintf(path, size, "%s%s%s%s%s", root, g_PathSep, "NaviResFile", g_PathSep,
                  g_MainResourceFileName);
}

// Decoded pictures by their place in the main file: they go when the file does (a card put
// back may hold another) and when a skin is loaded (its packing flag may differ).
struct KeptPicture {
    uint32_t picture; // 0: the slot is free
    uint32_t packed;  // the stored length, held against a caller's limit
    uint32_t bytes;
    // The value of s_DecodedUses when the picture was last asked for; the lowest is given up
    // first.
    uint32_t lastUse;
    uint8_t* pixels;
};
KeptPicture s_KeptPictures[DECODED_PICTURE_SLOTS];
// The sum of bytes over the occupied slots, changed together with them.
uint32_t s_DecodedBytes = 0;
uint32_t s_DecodedUses = 0;

// Frees the kept pixels, so pointers that PackedPixels returned into the cache end here.
void ForgetDecodedPictures() {
    for (KeptPicture& d : s_KeptPictures) {
        if (d.pixels != nullptr) PlainFree(d.pixels);
        d = {};
    }
    s_DecodedBytes = 0;
}

// A free slot with room for `bytes` more, the least recently drawn pictures given up for it.
KeptPicture* DecodedRoom(uint32_t bytes) {
    // Each turn either returns a free slot that fits the budget or gives up one picture and looks
    // again, so the loop ends at the latest with an empty cache. Null then means that the request
    // alone exceeds the budget.
    for (;;) {
        KeptPicture* free = nullptr;
        KeptPicture* oldest = nullptr;
        for (KeptPicture& d : s_KeptPictures) {
            if (d.picture == 0) {
                if (free == nullptr) free = &d;
            } else if (oldest == nullptr || d.lastUse < oldest->lastUse) {
                oldest = &d;
            }
        }
        if (free != nullptr && s_DecodedBytes + bytes <= DECODED_PICTURE_BYTES) return free;
        if (oldest == nullptr) return nullptr;
        s_DecodedBytes -= oldest->bytes;
        PlainFree(oldest->pixels);
        *oldest = {};
    }
}

// Without an open file this just empties the cache, so it can be called repeatedly.
void DropMainResourceFile() {
    if (g_MainResourceFile != nullptr) FileClose(g_MainResourceFile);
    g_MainResourceFile = nullptr;
    ForgetDecodedPictures();
}

uint32_t PictureOf(int32_t element, int32_t index) {
    SkinPicture p;
    GetSkinPicture(element, index, &p);
    return p.picture;
}

// Heading and scale faces are stored {normal, pressed, focused}; the tables keep the order
// {normal, focused, pressed} that the map screens index by state.
void FillSkinTables() {
    for (int i = 0; i < 36; ++i) {
        // Heading 2 has its faces at 6, 7 and 8: normal 6 goes to [2][0], focused 8 to [2][1] and
        // pressed 7 to [2][2].
        g_HeadingButtonBitmaps[i][0] = PictureOf(SKIN_HEADING_BUTTONS, i * 3);
        g_HeadingButtonBitmaps[i][1] = PictureOf(SKIN_HEADING_BUTTONS, i * 3 + 2);
        g_HeadingButtonBitmaps[i][2] = PictureOf(SKIN_HEADING_BUTTONS, i * 3 + 1);
    }
    for (int i = 0; i < 15; ++i) {
        g_ScaleButtonBitmaps[i][0] = PictureOf(SKIN_SCALE_BUTTONS, i * 3);
        g_ScaleButtonBitmaps[i][1] = PictureOf(SKIN_SCALE_BUTTONS, i * 3 + 2);
        g_ScaleButtonBitmaps[i][2] = PictureOf(SKIN_SCALE_BUTTONS, i * 3 + 1);
    }
    for (int i = 0; i < 72; ++i)
        g_TurnArrowBitmaps[i] = PictureOf(SKIN_TURN_ARROWS, i);
    g_ShapedButtonPicture = PictureOf(SKIN_SHAPED_BUTTON, 0);
}

void FillArrowAndGlyphTables() {
    for (int i = 0; i < 180; ++i)
        g_DirectionArrowBitmaps[i] = PictureOf(SKIN_DIRECTION_ARROWS, i);
    PanelGlyph* tables[3] = {g_PanelGlyphsA, g_PanelGlyphsB, g_PanelGlyphsC};
    for (int t = 0; t < 3; ++t) {
        for (int i = 0; i < 10; ++i) {
            SkinPicture p;
            // Adding t relies on the three glyph elements having consecutive numbers, in the order
            // of the tables above.
            GetSkinPicture(SKIN_PANEL_GLYPHS_A + t, i, &p);
            // A negative size becomes 0; cast directly to unsigned it would turn into a huge one.
            tables[t][i] = {p.picture, uint32_t(p.w > 0 ? p.w : 0), uint32_t(p.h > 0 ? p.h : 0)};
        }
    }
}

} // namespace

// The block allocated here. Freeing goes through this pointer because g_PicturePixels is visible
// to other modules and may point elsewhere by then.
static uint8_t* s_OwnedPicturePixels = nullptr;
// The strategies that made the two blocks: the configuration may change before they go back.
static int32_t s_ScratchStrategy = 0;
static int32_t s_PictureStrategy = 0;

void AllocBitmapBuffers() {
    g_ScratchHalfSize = SCRATCH_HALF_BYTES;
    if (g_ScratchBuffer == nullptr) {
        s_ScratchStrategy = MemAllocStrategy();
        g_ScratchBuffer = static_cast<uint8_t*>(MemAlloc(SCRATCH_BYTES));
    }
    // Stays null when the allocation failed, instead of an offset from null.
    g_ScratchHalfB = g_ScratchBuffer != nullptr ? g_ScratchBuffer + SCRATCH_HALF_BYTES : nullptr;
    // Junction pictures are decoded into a buffer of their own, never into a drawing surface
    // that the map draws on meanwhile.
    if (g_PicturePixels == nullptr) {
        s_PictureStrategy = MemAllocStrategy();
        g_PicturePixels = static_cast<uint8_t*>(MemAlloc(SCRATCH_HALF_BYTES));
        s_OwnedPicturePixels = g_PicturePixels;
    }
}

// The host shell outlives the program, so the buffers go back rather than with the process.
void FreeBitmapBuffers() {
    ForgetDecodedPictures();
    MemFreeBy(s_ScratchStrategy, g_ScratchBuffer);
    MemFreeBy(s_PictureStrategy, s_OwnedPicturePixels);
    // With the pointers cleared, a later AllocBitmapBuffers allocates again, and until then the
    // picture reads refuse to run.
    s_OwnedPicturePixels = nullptr;
    g_ScratchBuffer = nullptr;
    g_ScratchHalfB = nullptr;
    g_PicturePixels = nullptr;
}

int32_t OpenMainResourceFile() {
    if (g_MainResourceFile != nullptr) return 1;
    char path[512];
    MainResourcePath(GetProgramDir(), path, sizeof path);
    g_MainResourceFile = FileOpen(path, "rb");
    return g_MainResourceFile != nullptr ? 1 : 0;
}

void CloseMainResourceFile() {
    DropMainResourceFile();
}

void CloseResourceFiles() {
    DropMainResourceFile();
}

int32_t LoadSkin(const char* root, int16_t number, uint32_t variant) {
    if (g_MainResourceFile == nullptr) {
        char path[512];
        MainResourcePath(root, path, sizeof path);
        g_MainResourceFile = FileOpen(path, "rb");
        if (g_MainResourceFile == nullptr) return SKIN_NO_FILE;
        uint8_t head[48] = {};
        if (ReadBytesAt(g_MainResourceFile, 0, head, 48) != 48 ||
            GetLe32(head + 44) != MAIN_RESOURCE_MAGIC) {
            DropMainResourceFile();
            return SKIN_BAD_MAGIC;
        }
    }
    ForgetDecodedPictures();
    Stream* f = g_MainResourceFile;
    // If these reads fail, the count stays 0, the scan finds nothing and the load ends with
    // SKIN_NO_BASE_ENTRY.
    uint32_t count = 0, table = 0;
    ReadU32(f, 84, &count);
    ReadU32(f, 88, &table);
    // The count comes from the file: the scan stops at the first entry the file does not hold.
    bool haveBase = false, haveNumbered = false;
    uint32_t baseOffset = 0, numberedOffset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Computed in 64 bits so that a large count or table offset cannot wrap round to a
        // valid-looking position.
        uint64_t at = uint64_t(table) + uint64_t(i) * SKIN_ENTRY_BYTES;
        uint8_t e[SKIN_ENTRY_BYTES];
        if (at > 0x7FFFFFFFu ||
            ReadBytesAt(f, uint32_t(at), e, SKIN_ENTRY_BYTES) != SKIN_ENTRY_BYTES)
            break;
        if (GetLe32(e) != variant) continue;
        uint32_t skin = GetLe32(e + 4);
        // Two separate tests, so for skin number 0 one entry serves as both base and numbered. The
        // scan runs on after a match, and a later duplicate wins.
        if (skin == 0) {
            haveBase = true;
            baseOffset = GetLe32(e + 48);
        }
        // Going through uint16_t avoids sign extension: -1 is looked up as 65535, not as
        // 0xFFFFFFFF.
        if (skin == uint32_t(uint16_t(number))) {
            haveNumbered = true;
            numberedOffset = GetLe32(e + 48);
        }
    }
    if (!haveBase) {
        // With the file closed, the next LoadSkin, such as the fallback to the other orientation,
        // opens it again.
        DropMainResourceFile();
        return SKIN_NO_BASE_ENTRY;
    }
    if (!haveNumbered) {
        DropMainResourceFile();
        return SKIN_NO_NUMBERED_ENTRY;
    }
    SelectColourScheme(number);
    // The preset is itself above 1, so a failed read is refused like a bad flag.
    uint32_t flag = 0xFFFFFFFFu;
    ReadU32(f, 120, &flag);
    if (flag > 1) return SKIN_BAD_PACKING_FLAG;
    g_BitmapPackingFlag = flag;
    // Cleared first, so a short read leaves zeros and not remains of the previous skin.
    std::memset(g_SkinLayout, 0, sizeof g_SkinLayout);
    ReadBytesAt(f, baseOffset, g_SkinLayout, SKIN_LAYOUT_BYTES);
    std::memset(g_SkinLayoutTail, 0, sizeof g_SkinLayoutTail);
    ReadBytesAt(f, numberedOffset, g_SkinLayoutTail, SKIN_LAYOUT_TAIL_BYTES);
    flag = 0xFFFFFFFFu;
    ReadU32(f, 104, &flag);
    if (flag > 1) return SKIN_BAD_PACKING_FLAG;
    g_SectionPackingFlag = flag;
    ReadU32(f, 60, &g_BitmapSectionSize);
    ReadU32(f, 68, &g_BitmapSectionOffset);
    FillSkinTables();
    return SKIN_LOADED;
}

int32_t LoadPortraitSkin(int16_t number) {
    if (LoadSkin(GetProgramDir(), number, SKIN_VARIANT_PORTRAIT) != SKIN_LOADED) return 0;
    LoadAlertPromptChoices();
    return 1;
}

int32_t LoadLandscapeSkin(int16_t number) {
    if (LoadSkin(GetProgramDir(), number, SKIN_VARIANT_LANDSCAPE) != SKIN_LOADED) return 0;
    LoadAlertPromptChoices();
    return 1;
}

// An id without a scheme leaves the current colours as they are.
void SelectColourScheme(int16_t id) {
    for (int32_t i = 0; i < g_ColourSchemeCount && i < COLOUR_SCHEME_LIMIT; ++i) {
        if (g_ColourSchemes[i].id != id) continue;
        for (int32_t w = 0; w < UI_COLOR_WORDS; ++w)
            g_UiColors[w] = GetLe32(g_ColourSchemes[i].record + COLOUR_SET_OFFSET + w * 4);
    }
}

void LoadResourceFiles() {
    AllocBitmapBuffers();
    // Must come before the skin, because LoadSkin takes its colours from the schemes through
    // SelectColourScheme.
    LoadColourSchemes(GetProgramDir());
    LoadSkinCoordinates(GetProgramDir());
    OpenMainResourceFile();
    // A square screen counts as portrait.
    bool portrait =
        win::GetSystemMetrics(win::SM_CXSCREEN) <= win::GetSystemMetrics(win::SM_CYSCREEN);
    int32_t loaded = portrait ? LoadPortraitSkin(g_SkinNumber) : LoadLandscapeSkin(g_SkinNumber);
    if (loaded == 0)
        loaded = portrait ? LoadLandscapeSkin(g_SkinNumber) : LoadPortraitSkin(g_SkinNumber);
    if (loaded == 0) {
        char text[] = "System Initialization failed!";
        DebugPopup(text);
        return;
    }
    FillArrowAndGlyphTables();
}

namespace {

// A picture is stored as a 4-byte length followed by that many bytes. On success the pixels are at
// the start of g_ScratchBuffer, and packed holds the stored length.
int32_t ReadPackedPixels(uint32_t picture, uint64_t bytes, uint64_t lengthLimit, uint32_t* packed) {
    uint32_t& length = *packed;
    if (!ReadU32(g_MainResourceFile, picture, &length)) return BITMAP_SHORT_READ;
    // The pixels must fit the first half and the packed bytes the second.
    if (length == 0 || length > lengthLimit || length > SCRATCH_HALF_BYTES ||
        bytes > SCRATCH_HALF_BYTES)
        return BITMAP_BAD_LENGTH;
    if (uint64_t(picture) + 4 > 0xFFFFFFFFu ||
        ReadBytesAt(g_MainResourceFile, picture + 4, g_ScratchHalfB, length) != length)
        return BITMAP_SHORT_READ;
    if (g_BitmapPackingFlag == 1) {
        uint32_t out = SCRATCH_HALF_BYTES;
        // Going in, out is the room available; coming back, it is the size produced. That must
        // equal the expected size exactly, so a picture of other dimensions is refused.
        if (LockedUncompress(g_ScratchBuffer, &out, g_ScratchHalfB, length) != 0 || out != bytes)
            return BITMAP_BAD_PIXELS;
    } else {
        if (length != bytes) return BITMAP_BAD_PIXELS;
        std::memcpy(g_ScratchBuffer, g_ScratchHalfB, length);
    }
    return BITMAP_READ_OK;
}

// PackedPixels asks this before it looks in the cache, so while g_CardFreeze is above 0 even kept
// pictures are withheld.
bool PixelsReadable(uint32_t picture) {
    return g_CardFreeze <= 0 && picture != 0 && g_MainResourceFile != nullptr &&
           g_ScratchBuffer != nullptr;
}

} // namespace

int32_t LoadPackedPixels(uint32_t picture, uint64_t bytes, uint64_t lengthLimit) {
    CardFilesLock lock;
    if (!PixelsReadable(picture)) return BITMAP_NOT_READABLE;
    uint32_t packed = 0;
    return ReadPackedPixels(picture, bytes, lengthLimit, &packed);
}

// The result points either into the cache, where a later call may evict it, or into
// g_ScratchBuffer, where the next read overwrites it. Callers should use it at once and must not
// free it.
const uint8_t* PackedPixels(uint32_t picture, uint64_t bytes, uint64_t lengthLimit,
                            int32_t* result) {
    CardFilesLock lock;
    if (!PixelsReadable(picture)) {
        *result = BITMAP_NOT_READABLE;
        return nullptr;
    }
    ++s_DecodedUses;
    for (KeptPicture& d : s_KeptPictures) {
        // The limit is held against the stored length here too, so a stricter caller misses the
        // cache and gets its refusal from the read below.
        if (d.picture != picture || d.bytes != bytes || d.packed > lengthLimit) continue;
        d.lastUse = s_DecodedUses;
        *result = BITMAP_READ_OK;
        return d.pixels;
    }
    uint32_t packed = 0;
    *result = ReadPackedPixels(picture, bytes, lengthLimit, &packed);
    if (*result != BITMAP_READ_OK) return nullptr;
    // No single picture takes more than a quarter of the budget; larger ones are unpacked anew on
    // each request.
    if (bytes > DECODED_PICTURE_BYTES / 4) return g_ScratchBuffer;
    KeptPicture* d = DecodedRoom(uint32_t(bytes));
    uint8_t* kept = d != nullptr ? static_cast<uint8_t*>(PlainMalloc(uint32_t(bytes))) : nullptr;
    // A failed allocation costs just the caching: the pixels are still in the scratch buffer, and
    // the slot stays free.
    if (kept == nullptr) return g_ScratchBuffer;
    std::memcpy(kept, g_ScratchBuffer, size_t(bytes));
    *d = {picture, packed, uint32_t(bytes), s_DecodedUses, kept};
    s_DecodedBytes += uint32_t(bytes);
    return kept;
}

uint32_t DecodedPictureBytes() {
    return s_DecodedBytes;
}

// Unpacks to a chosen place in the first scratch half and returns the number of bytes written, 0
// on failure. Unlike ReadPackedPixels it has no expected size to check, so the caller must judge
// the count.
uint32_t ReadPackedBitmap(uint32_t picture, uint8_t* destination) {
    CardFilesLock lock;
    if (picture == 0 || g_MainResourceFile == nullptr || g_ScratchBuffer == nullptr) return 0;
    // The second half receives the packed bytes, so the destination must lie before it.
    if (destination < g_ScratchBuffer || destination >= g_ScratchHalfB) return 0;
    uint32_t length = 0;
    if (!ReadU32(g_MainResourceFile, picture, &length)) return 0;
    if (length == 0 || length > SCRATCH_HALF_BYTES) return 0;
    if (ReadBytesAt(g_MainResourceFile, picture + 4, g_ScratchHalfB, length) != length) return 0;
    // A destination 1000 bytes into the first half leaves SCRATCH_HALF_BYTES - 1000 for the
    // pixels, which keeps them from running into the packed bytes being read.
    uint32_t room = uint32_t(g_ScratchHalfB - destination);
    if (g_BitmapPackingFlag != 1) {
        if (length > room) return 0;
        std::memcpy(destination, g_ScratchHalfB, length);
        return length;
    }
    uint32_t out = room;
    if (LockedUncompress(destination, &out, g_ScratchHalfB, length) != 0) return 0;
    return out;
}
