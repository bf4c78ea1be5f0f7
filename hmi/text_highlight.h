// Keyword highlighting in result lines and the label bubble of map points: the typed keyword
// drawn in a second colour inside a name, and a text in a speech-bubble shape whose tail points
// at a spot on the map.
#pragma once

#include <cstdint>

constexpr int32_t HIGHLIGHT_POSITION_LIMIT = 16;
constexpr int32_t HIGHLIGHT_PIECE_CHARS = 128;

// Character indices of the keyword in the text: the whole keyword where it occurs as it is;
// else, for a keyword not all ASCII, its characters one by one in order. *count holds the
// capacity on entry and the positions found on return; nothing happens with a null count.
void FindKeywordPositions(const char16_t* text, const char16_t* keyword, int32_t* positions,
                          int32_t* count);
// The text aligned by the style's metrics, the characters at the (ascending) positions in the
// highlight colour.
void DrawTextWithHighlights(uint32_t align, int32_t left, int32_t top, int32_t right,
                            int32_t bottom, const char16_t* text, const int32_t* positions,
                            int32_t count, uint32_t highlightColour, uint32_t textColour,
                            uint32_t background, int32_t style, int16_t surface);
void DrawTextHighlightKeyword(uint32_t align, int32_t left, int32_t top, int32_t right,
                              int32_t bottom, const char16_t* text, const char16_t* keyword,
                              uint32_t highlightColour, uint32_t textColour, uint32_t background,
                              int32_t style, int16_t surface);
// Index of the keyword in the text ignoring letter case, -1 when absent; each side counts on
// its first 256 characters.
int32_t FindTextCaseless(const char16_t* text, const char16_t* keyword);
// One line cut to the box, the first occurrence of the keyword (any letter case) in the keyword
// colour; returns the rest of the text as DrawTextInBox does.
const char16_t* DrawKeywordLine(uint32_t align, int32_t left, int32_t top, int32_t right,
                                int32_t bottom, const char16_t* text, const char16_t* keyword,
                                uint32_t textColour, uint32_t background, uint32_t keywordColour,
                                int32_t sizeCode, int16_t surface);

// The outline of a label bubble for a text of w x h pixels at pixel size p: eight points
// {x, y} pointing at (x, y); mode 0 has its tail in the middle, any other at the left edge.
// The text box goes to box[4] = {left, top, right, bottom}.
void LabelBubbleShape(int32_t mode, int32_t x, int32_t y, int32_t w, int32_t h, int32_t p,
                      int32_t penWidth, int32_t points[16], int32_t box[4]);
void DrawLabelBubble(int32_t mode, int32_t x, int32_t y, const char16_t* text, uint32_t textColour,
                     uint32_t background, int32_t sizeCode, uint32_t lineColour,
                     uint32_t fillColour, int16_t penWidth, int16_t surface);
