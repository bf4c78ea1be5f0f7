// Text in boxes: half-width units, fitting, cutting, alignment, line breaking, and the
// simplified/traditional display option.
#pragma once

#include <cstdint>

// Alignment flags, applied in this order.
constexpr uint32_t kAlignCentreX = 1;
constexpr uint32_t kAlignCentreY = 2;
constexpr uint32_t kAlignRight = 4;
constexpr uint32_t kAlignBottom = 8;

constexpr int32_t kTextLineChars = 256;

// What layout reads from the skin and the map database. Null entries mean the start-up
// defaults: an 800 x 480 screen, UTF-16 map names in simplified characters.
struct TextLayoutLinks {
    const int16_t* screenWidth;
    const int16_t* screenHeight;
    int32_t (*isMapTextNarrow)();
    int32_t (*getMapTextScript)();
};
extern TextLayoutLinks g_TextLayoutLinks;

int32_t FontSizeToPixels(int32_t sizeCode);
// The size the renderer gets for a box's size code: on a large screen min(s x 10, 20), and with
// highCodes a code above 2048 gives s >> 10; elsewhere s itself.
int16_t TextRendererSize(int32_t sizeCode, int32_t highCodes);
// Where a w x h text goes in the box by the alignment flags (left + 2, top + 1 without any).
void AlignTextInBox(uint32_t align, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    int32_t w, int32_t h, int32_t* x, int32_t* y);
// The display-script option: 2 draws traditional characters.
uint16_t TextScriptOption();
int32_t TextUnits(const char16_t* text);
int16_t TextCharsThatFit(int32_t width, int16_t sizeCode);
int16_t TextCharsThatFitStyle(int32_t width, int16_t style);
int16_t TextLinesThatFit(int32_t height, int16_t sizeCode);
int32_t TextExtent(int16_t sizeCode, const char16_t* text, uint16_t* width, uint16_t* height);
int32_t TextExtentGbk(int16_t sizeCode, const char* text, uint16_t* width, uint16_t* height);

const char16_t* CopyTextThatFits(const char16_t* source, char16_t* target, int16_t units);
const char* CopyGbkThatFits(const char* source, char* target, int16_t bytes);
char16_t* EllipsizeToWidth(char16_t* text, uint32_t width, int32_t sizeCode);
const char16_t* TruncateTextToWidth(const char16_t* text, char16_t* target, int16_t style,
                                    int32_t width, int32_t mode);

const char16_t* DrawTextInBox(uint32_t align, int32_t left, int32_t top, int32_t right,
                              int32_t bottom, const char16_t* text, uint32_t textColor,
                              uint32_t background, int32_t sizeCode, int16_t surface);
const char16_t* DrawTextLine(uint32_t align, int32_t left, int32_t top, int32_t right,
                             int32_t bottom, const char16_t* text, uint32_t textColor,
                             uint32_t background, int32_t sizeCode, int16_t surface);
// Converts the caller's text in place when the display option asks for traditional characters.
void DrawTextAligned(uint32_t align, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     char16_t* text, uint32_t textColor, uint32_t background, int32_t style,
                     int16_t surface);
void DrawTextAlignedW(uint32_t align, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      char16_t* text, uint32_t textColor, uint32_t background, int32_t style,
                      int16_t surface);
void DrawTextGbkAligned(uint32_t align, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        const char* text, uint32_t textColor, uint32_t background, int32_t sizeCode,
                        int16_t surface);
const char* DrawTextFitGbk(uint32_t align, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           const char* text, uint32_t textColor, uint32_t background,
                           int32_t sizeCode, int16_t surface);
int32_t DrawTextLines(uint32_t align, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      const char16_t* text, uint32_t textColor, uint32_t background,
                      int32_t sizeCode, int16_t surface);
int32_t DrawTextParagraph(int16_t surface, const char16_t* text, int32_t sizeCode,
                          uint32_t textColor, uint32_t background, int32_t firstLine, int32_t left,
                          int32_t top, int32_t right, int32_t bottom, int32_t lineHeight);

void MapTextToUnicode(const void* mapText, char16_t* out);
char16_t* CopyWideSwapped(const char16_t* source, char16_t* target);
char16_t* ToTraditionalChinese(char16_t* text);
char16_t* ToSimplifiedChinese(char16_t* text);
// The debug log's status line: the GBK text centred in a white box from x 20 to width - 20,
// 60..80 pixels above the bottom of surface 2 (the back buffer).
void DrawStatusLineBox(const char* text);
