/*
 * Finds the dictionary file and turns its lines into word entries. Each line runs through layout,
 * length and character checks in turn, and a line that fails one is skipped without ending the
 * read.
 */
#include "tools/cedictkit/cedict.h"

#include "port/win_text.h"

#include <cstdlib>
#include <fstream>

std::string CedictPath() {
    // A variable that is set wins even when its text is empty, since only null is tested.
    if (const char* file = std::getenv("NAVI_CEDICT_FILE")) return file;
    if (const char* cache = std::getenv("NAVI_CEDICT_CACHE"))
        return std::string(cache) + "/cedict_ts.u8";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/root") + "/.cache/navi-cedict/cedict_ts.u8";
}

bool ReadCedictWords(const std::string& path, size_t maxUnits, std::vector<CedictWord>* out,
                     std::string* error) {
    out->clear();
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path + " (scripts/fetch_cedict.sh fetches it)";
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        // "TRAD SIMP [pin1 yin1] /gloss/"
        if (line.empty() || line[0] == '#') continue;
        // Offsets count UTF-8 bytes: "重慶 重庆 [Chong2 qing4] /.../" gives a = 6, b = 13, open = 14
        // and close = 27. A failed find yields npos, which the test below catches before substr
        // uses it.
        const size_t a = line.find(' '), b = line.find(' ', a + 1);
        const size_t open = line.find('[', b), close = line.find(']', open);
        if (a == std::string::npos || b == std::string::npos || open != b + 1 ||
            close == std::string::npos)
            continue;
        std::u16string word = port::Utf8ToUtf16(line.substr(a + 1, b - a - 1));
        // Lengths are UTF-16 units, so this must follow the conversion: "重庆" is six bytes but two
        // units.
        if (word.size() < 2 || word.size() > maxUnits) continue;
        // A character beyond the basic plane is a surrogate pair, outside the range: no word.
        bool chinese = true;
        for (char16_t c : word)
            chinese = chinese && c >= 0x3400 && c <= 0x9FFF;
        if (!chinese) continue;
        std::string pinyin = line.substr(open + 1, close - open - 1);
        const bool name = !pinyin.empty() && pinyin[0] >= 'A' && pinyin[0] <= 'Z';
        out->push_back(CedictWord{std::move(word), std::move(pinyin), name});
    }
    if (out->empty()) {
        *error = path + " holds no words";
        return false;
    }
    return true;
}
