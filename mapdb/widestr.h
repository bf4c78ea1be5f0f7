// Ordering of UTF-16 strings, null pointers allowed.
#pragma once

// -1, 0 or 1; a null a sorts first, then a null b; a prefix sorts before the longer string.
int WideStrCompare(const char16_t* a, const char16_t* b);
