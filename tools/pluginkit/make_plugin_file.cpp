// make_plugin_file CARD: the sample card's partner network, NAVIPLUGIN.PXD: its car dealers (kind
// 1922, from CARD.pois.tsv beside the card), keyed by their province (the level-1 ancestor of
// their district in CARD.districts.tsv), display names their names, match names the brand word
// the name holds (else the whole name). A card with fewer than ten dealers gets dealers of the
// missing brands beside other POIs of the card. CARD.plugin.tsv beside it lists what was written.
#include "tools/pluginkit/plugin_writer.h"
#include "tests/build_paths.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kDealerKind = 1922;
constexpr size_t kLeastDealers = 10;
constexpr int32_t kBesideUnits = 180; // an added dealer's offset from the POI it stands beside

std::u16string FromUtf8(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = c;
        size_t n = 1;
        if (c >= 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            n = 2;
        }
        for (size_t k = 1; k < n && i + k < s.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(char16_t(cp));
        i += n;
    }
    return out;
}

std::string ToUtf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::vector<std::vector<std::string>> ReadTsv(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

struct Poi {
    uint32_t kind;
    int32_t x, y;
    std::u16string name;
    int32_t district;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CARD\n", argv[0]);
        return 2;
    }
    std::string card = argv[1];
    while (card.size() > 1 && card.back() == '/')
        card.pop_back();
    std::map<int32_t, int32_t> parent;
    for (const auto& r : ReadTsv(card + ".districts.tsv"))
        if (r.size() >= 2) parent[std::stoi(r[0])] = std::stoi(r[1]);
    std::vector<Poi> pois;
    for (const auto& r : ReadTsv(card + ".pois.tsv"))
        if (r.size() >= 9)
            pois.push_back({uint32_t(std::stoul(r[0])), std::stoi(r[1]), std::stoi(r[2]),
                            FromUtf8(r[4]), std::stoi(r.back())});
    std::vector<std::u16string> brands;
    for (const auto& r : ReadTsv(KitBrandsPath()))
        if (r.size() >= 2 && r[0] == "shop=car") brands.push_back(FromUtf8(r[1]));
    if (pois.empty() || brands.empty()) {
        std::fprintf(stderr, "%s: no POIs or no brands beside %s\n", argv[0], card.c_str());
        return 1;
    }
    // The province: the ancestor whose parent is 0.
    auto province = [&parent](int32_t code) {
        for (int steps = 0; steps < 8; ++steps) {
            auto it = parent.find(code);
            if (it == parent.end() || it->second == 0) return code;
            code = it->second;
        }
        return code;
    };
    auto brandOf = [&brands](const std::u16string& name) {
        for (const std::u16string& b : brands)
            if (name.find(b) != std::u16string::npos) return b;
        return name.substr(0, 19);
    };
    std::map<int32_t, KitPluginDistrict> byProvince;
    size_t dealers = 0;
    for (const Poi& p : pois) {
        if (p.kind != kDealerKind) continue;
        KitPluginDistrict& d = byProvince[province(p.district)];
        d.points.push_back({p.x, p.y, kDealerKind, brandOf(p.name), p.name.substr(0, 19)});
        ++dealers;
    }
    // Dealers of the brands not yet there, beside the card's other POIs, until there are ten.
    size_t brand = 0, step = pois.size() / (kLeastDealers + 1) + 1;
    for (size_t i = 0; dealers < kLeastDealers && i < pois.size(); i += step) {
        const Poi& p = pois[i];
        if (p.kind == kDealerKind) continue;
        const std::u16string& b = brands[brand++ % brands.size()];
        const std::u16string name = b + u"授权店";
        byProvince[province(p.district)].points.push_back(
            {p.x + kBesideUnits, p.y + kBesideUnits, kDealerKind, b, name});
        ++dealers;
    }
    KitPluginFile file;
    std::string listing;
    for (auto& [code, d] : byProvince) {
        d.code = code;
        for (const KitPluginPoint& p : d.points)
            listing += std::to_string(code) + "\t" + std::to_string(p.x) + "\t" +
                       std::to_string(p.y) + "\t" + ToUtf8(p.match) + "\t" + ToUtf8(p.display) +
                       "\n";
        file.districts.push_back(d);
    }
    if (!WritePluginFile(card + "/NAVIPLUGIN.PXD", file)) {
        std::fprintf(stderr, "%s: cannot write %s/NAVIPLUGIN.PXD\n", argv[0], card.c_str());
        return 1;
    }
    std::ofstream(card + ".plugin.tsv") << listing;
    return 0;
}
