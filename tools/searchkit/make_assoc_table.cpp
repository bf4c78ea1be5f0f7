// make_assoc_table CARD [JIEBA-DICT]: the card's association table CARD/tatotblx.pak and the
// phrase library stand-in's table CARD/PHRASE2.TBL, both from jieba's dictionary (Debian's copy
// by default) and the card's own names (CARD.pois.tsv and CARD.districts.tsv beside the card,
// when the map was compiled).
//   tatotblx.pak: words of three or more GB 2312 characters; the card's names weigh most, then
//     jieba's place (ns) and organisation (nt) names, then the rest by frequency. One sub-table
//     shared by the whole country (10000) and every district code of the card.
//   PHRASE2.TBL: one line a character, "C<TAB>next characters", the characters that follow C
//     in the dictionary's words of GB 2312 characters, most frequent first, at most 60.
// Beside the card, CARD.assoc_words.tsv: the word list the table was built from (word, weight),
// for the checks that count candidates on their own.
#include "tools/searchkit/assoc_table_writer.h"
#include "tools/searchkit/poi_names.h"

#include "port/win_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

constexpr uint64_t kCardTier = uint64_t(1) << 42;
constexpr uint64_t kPlaceTier = uint64_t(1) << 40;
constexpr size_t kPhraseLimit = 60;

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream s(line);
    for (std::string f; std::getline(s, f, '\t');)
        out.push_back(f);
    return out;
}

bool WriteAll(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_assoc_table CARD [JIEBA-DICT]\n");
        return 2;
    }
    const std::string card = argv[1];
    std::string beside = card;
    while (beside.size() > 1 && beside.back() == '/')
        beside.pop_back();
    const std::string dictPath =
        argc > 2 ? argv[2] : "/usr/lib/python3/dist-packages/jieba/dict.txt";
    std::ifstream dict(dictPath);
    if (!dict) {
        std::fprintf(stderr, "make_assoc_table: cannot read jieba's dictionary %s\n",
                     dictPath.c_str());
        return 1;
    }
    std::map<std::u16string, uint64_t> words;
    std::map<char16_t, std::map<char16_t, uint64_t>> follows;
    for (std::string line; std::getline(dict, line);) {
        std::istringstream fields(line);
        std::string word, type;
        uint64_t count = 0;
        fields >> word >> count >> type;
        const std::u16string w = port::Utf8ToUtf16(word);
        if (w.size() < 2 || !KitIsGb2312(w)) continue;
        for (size_t i = 0; i + 1 < w.size(); ++i)
            follows[w[i]][w[i + 1]] += count;
        if (w.size() >= 3) words[w] += count + (type == "ns" || type == "nt" ? kPlaceTier : 0);
    }
    // The card's own names: what its user will look for.
    std::set<int32_t> districts{10000};
    std::ifstream pois(beside + ".pois.tsv"), dists(beside + ".districts.tsv");
    for (std::string line; std::getline(pois, line);) {
        const std::vector<std::string> f = Fields(line);
        if (f.size() < 9) continue;
        const std::u16string name = port::Utf8ToUtf16(f[4]);
        if (name.size() >= 3 && KitIsGb2312(name)) words[name] += kCardTier;
        districts.insert(std::atoi(f[8].c_str()));
    }
    for (std::string line; std::getline(dists, line);) {
        const std::vector<std::string> f = Fields(line);
        if (f.size() < 4) continue;
        districts.insert(std::atoi(f[0].c_str()));
        const std::u16string name = port::Utf8ToUtf16(f[3]);
        if (name.size() >= 3 && KitIsGb2312(name)) words[name] += kCardTier;
    }
    std::vector<AssocWord> list;
    std::string listTsv;
    for (const auto& [text, weight] : words) {
        list.push_back({text, weight});
        listTsv += port::Utf16ToUtf8(text) + "\t" + std::to_string(weight) + "\n";
    }
    std::vector<std::vector<uint8_t>> tables{AssocSubTableBytes(BuildAssocBlocks(list))};
    std::vector<AssocRegion> regions;
    for (int32_t code : districts) {
        if (code <= 0 && code != 10000) continue;
        AssocRegion r{code, {}, 0};
        std::snprintf(reinterpret_cast<char*>(r.regionData), sizeof r.regionData, "%d", code);
        regions.push_back(r);
    }
    std::vector<uint8_t> file;
    std::string error;
    if (!AssocFileBytes(regions, tables, &file, &error)) {
        std::fprintf(stderr, "make_assoc_table: %s\n", error.c_str());
        return 1;
    }
    std::string phrases;
    for (const auto& [ch, next] : follows) {
        std::vector<std::pair<uint64_t, char16_t>> ranked;
        for (const auto& [c, weight] : next)
            ranked.push_back({weight, c});
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::u16string line{ch, u'\t'};
        for (size_t i = 0; i < ranked.size() && i < kPhraseLimit; ++i)
            line += ranked[i].second;
        phrases += port::Utf16ToUtf8(line) + "\n";
    }
    if (!WriteAll(card + "/tatotblx.pak", file.data(), file.size()) ||
        !WriteAll(card + "/PHRASE2.TBL", phrases.data(), phrases.size()) ||
        !WriteAll(beside + ".assoc_words.tsv", listTsv.data(), listTsv.size())) {
        std::fprintf(stderr, "make_assoc_table: cannot write in %s\n", card.c_str());
        return 1;
    }
    return 0;
}
