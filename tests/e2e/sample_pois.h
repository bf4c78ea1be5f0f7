// The sample card's POIs as the kit lists them beside the card (CARD.pois.tsv: kind, x, y, name
// and the search keys), and a POI that the name search finds alone by its first four initials.
#pragma once

#include "port/win_text.h"
#include "tests/harness/startable_card.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sample_pois {

struct Poi {
    uint32_t kind;
    int32_t x, y;
    std::u16string name;
    std::vector<std::string> keys;
};

inline std::vector<Poi> ReadPois() {
    std::vector<Poi> out;
    std::ifstream in(SampleCardTemplate() + ".pois.tsv");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        if (c.size() < 9) continue;
        Poi p{uint32_t(std::stoul(c[0])),
              std::stoi(c[1]),
              std::stoi(c[2]),
              port::Utf8ToUtf16(c[4]),
              {}};
        std::stringstream keys(c[5]);
        for (std::string k; std::getline(keys, k, '|');)
            p.keys.push_back(k);
        out.push_back(p);
    }
    return out;
}

// The POIs the name search lists for `letters` (kind 2407 is never listed).
inline size_t CountFinding(const std::vector<Poi>& pois, const std::string& letters) {
    size_t n = 0;
    for (const Poi& p : pois) {
        bool hit = false;
        for (const std::string& k : p.keys)
            hit = hit || k.find(letters) != std::string::npos;
        n += hit && p.kind != 2407 ? 1 : 0;
    }
    return n;
}

// A POI whose first four initials find it alone.
inline const Poi* AloneByInitials(const std::vector<Poi>& pois, std::string* letters) {
    for (const Poi& p : pois) {
        if (p.kind == 2407 || p.keys.empty() || p.keys[0].size() < 4) continue;
        const std::string four = p.keys[0].substr(0, 4);
        if (CountFinding(pois, four) == 1 && p.name.size() <= 31) {
            *letters = four;
            return &p;
        }
    }
    return nullptr;
}

} // namespace sample_pois
