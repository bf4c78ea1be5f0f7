// Filling the shared texts (core/messages.h) at start-up: from the main resource's packed text,
// widened from GBK, and the version texts.
#pragma once

#include "core/messages.h"

#include <cstddef>
#include <cstdint>

// 1, or 0 when the parameter-file version text cannot be unpacked.
int InitMessageTexts();
// Converts the GBK text held in the buffer's 160 bytes to UTF-16 in place (cut at 80 units).
void WidenMessageText(char16_t* buffer);
void WidenMessageTexts();
// Inflates the 54 bytes after the block's first byte and returns the text between the start
// and end markers in output (160 bytes, cleared first); 1 with the text, 0 otherwise.
// blockBytes is what the block holds; a block shorter than 55 bytes fails.
int UnpackResourceText(const uint8_t* block, size_t blockBytes, char* output);
// The program version text: 20 bytes, each XORed with key[i % 5] + i, ending at the first '*'.
void ReadVersionText(char* out, size_t capacity);
