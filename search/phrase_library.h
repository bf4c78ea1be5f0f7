// The phrase library Phrase2.dll of the program folder: the next-character suggestions the text
// panels offer when the association table has none. Bound on the first call, once (a missing
// library or entry is not looked for again until ClosePhraseLibrary); main thread only.
#pragma once

#include <cstdint>

// Writes at most `max` characters that may follow `ch` to `out` (no terminator) and returns
// their number; 0 without the library. `mode` 1: single characters.
int32_t Phrase2Associate(char16_t ch, int32_t max, char16_t* out, int32_t mode);
// Lets the library go; the next call binds it again.
void ClosePhraseLibrary();
