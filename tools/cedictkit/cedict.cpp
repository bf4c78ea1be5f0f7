#include "tools/cedictkit/cedict.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace {

// Characters beyond the basic plane become '?', which no word holds.
std::u16string FromUtf8(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t v = c;
        size_t n = 1;
        if (c >= 0xF0 && i + 3 < s.size()) {
            v = (c & 0x07u) << 18 | (s[i + 1] & 0x3Fu) << 12 | (s[i + 2] & 0x3Fu) << 6 |
                (s[i + 3] & 0x3Fu);
            n = 4;
        } else if (c >= 0xE0 && i + 2 < s.size()) {
            v = (c & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu);
            n = 3;
        } else if (c >= 0xC0 && i + 1 < s.size()) {
            v = (c & 0x1Fu) << 6 | (s[i + 1] & 0x3Fu);
            n = 2;
        }
        out.push_back(v > 0xFFFF ? u'?' : char16_t(v));
        i += n;
    }
    return out;
}

} // namespace

std::string CedictPath() {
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
        const size_t a = line.find(' '), b = line.find(' ', a + 1);
        const size_t open = line.find('[', b), close = line.find(']', open);
        if (a == std::string::npos || b == std::string::npos || open != b + 1 ||
            close == std::string::npos)
            continue;
        std::u16string word = FromUtf8(line.substr(a + 1, b - a - 1));
        if (word.size() < 2 || word.size() > maxUnits) continue;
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
