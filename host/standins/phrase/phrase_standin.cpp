// Stand-in of the head unit's phrase library for Linux: given a character, the characters that
// most often follow it in words. Its table is PHRASE2.TBL in the host folder that stands for the
// card, read at the first call (and again when another card is mounted): one line a character,
// "C<TAB>followers" in UTF-8, most frequent first (the card kit writes it from a public
// word-frequency list). No table: no candidates. The fuzz target has the table read again
// through PhraseStandin_ReadAgain.
#include "port/win_file.h"
#include "port/win_text.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#define PHRASE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex s_Lock;
std::string s_ReadFrom;
std::map<char16_t, std::u16string> s_Table;

// Under s_Lock. Read again for another card (tests mount one after another).
void ReadTable() {
    const std::string card = port::CardHostFolder();
    if (card == s_ReadFrom) return;
    s_ReadFrom = card;
    std::map<char16_t, std::u16string>& table = s_Table;
    table.clear();
    if (card.empty()) return;
    std::ifstream in(card + "/PHRASE2.TBL");
    for (std::string line; std::getline(in, line);) {
        const std::u16string wide = port::Utf8ToUtf16(line);
        if (wide.size() >= 2 && wide[1] == u'\t') table[wide[0]] = wide.substr(2);
    }
}

} // namespace

// Ordinal 1: writes at most `max` followers of `ch` to `out` (no terminator) and returns their
// number; `mode` 1 asks for single characters, the only kind this table has.
PHRASE_EXPORT int32_t PORT_ORDINAL_1(uint16_t ch, int32_t max, uint16_t* out, int32_t mode) {
    if (out == nullptr || max <= 0 || mode != 1) return 0;
    std::lock_guard<std::mutex> lock(s_Lock);
    ReadTable();
    const auto it = s_Table.find(char16_t(ch));
    if (it == s_Table.end()) return 0;
    int32_t n = 0;
    for (; n < max && size_t(n) < it->second.size(); ++n)
        out[n] = uint16_t(it->second[size_t(n)]);
    return n;
}

// The test hook: the next call reads the table again, on the same card (a fuzz target writes a
// new one for every input).
PHRASE_EXPORT void PhraseStandin_ReadAgain() {
    std::lock_guard<std::mutex> lock(s_Lock);
    s_ReadFrom.clear();
}
