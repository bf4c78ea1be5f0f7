// Card kit: CC-CEDICT, the dictionary the kit takes word readings from (the speech resource's
// readings, the search data's letter keys). Fetched by scripts/fetch_cedict.sh into a cache
// outside the tree; a kit run without it builds its card without word readings.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct CedictWord {
    std::u16string simplified;
    std::string pinyin; // as the file writes it: "Chong2 qing4", "nu:3 er2"
    bool name;          // a proper name (the reading starts with an upper-case letter)
};

// CC-CEDICT's file: NAVI_CEDICT_FILE, else NAVI_CEDICT_CACHE/cedict_ts.u8, else the cache of
// scripts/fetch_cedict.sh.
std::string CedictPath();
// The entries of the file in its order whose simplified word is 2..maxUnits Chinese characters
// (U+3400..U+9FFF): false with a message when the file cannot be read or holds no such word.
bool ReadCedictWords(const std::string& path, size_t maxUnits, std::vector<CedictWord>* out,
                     std::string* error);
