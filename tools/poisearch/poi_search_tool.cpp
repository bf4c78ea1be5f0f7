// poisearch CARD KEYWORD [--district C]... [--kind K]... [--region R] [--max N] [--mode M]
//           [--ranked] [--scan] [--stdin] [--memory MB]
// Opens the POI index of the region (by default the first province of the card's district
// file) as the search screens do and runs one keyword search: a keyword of ASCII letters is
// matched against the letter keys (pinyin initials, upper case), any other against the names.
// Without district or kind the character index answers Chinese keywords (--scan: the page
// scan; the map memory, 48 MiB unless given, holds the character sets of a large province, and
// where it cannot the open falls back to the scan, said on standard error). Prints "N hits" (or
// the engine's code), then one line per hit in the engine's order:
// kind, x, y, district, page, index and the name. With --stdin every line of standard input is
// one more keyword searched in the same open index (typing key by key).
#include "core/navcontext.h"
#include "mapdb/map_instance.h"
#include "search/district_directory.h"
#include "search/index/poi_index.h"
#include "search/index/poi_search.h"
#include "port/win_text.h"
#include "tools/probekit/probe_card.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

bool Number(const char* text, int64_t* out) {
    char* end = nullptr;
    *out = std::strtoll(text, &end, 10);
    return end != text && *end == 0;
}

int Search(const std::string& keyword, const std::vector<uint32_t>& districts,
           const std::vector<uint32_t>& kinds) {
    const std::u16string wide = port::Utf8ToUtf16(keyword);
    bool ascii = !keyword.empty();
    for (char16_t c : wide)
        ascii = ascii && c < 0x80;
    const int32_t n = ascii
                          ? PoiKeywordSearch(keyword.c_str(), 1, int32_t(districts.size()),
                                             districts.data(), int32_t(kinds.size()), kinds.data())
                          : PoiKeywordSearch(wide.c_str(), 0, int32_t(districts.size()),
                                             districts.data(), int32_t(kinds.size()), kinds.data());
    if (n < 0) {
        std::printf("error %d\n", n);
        return 1;
    }
    std::printf("%d hits\n", n);
    for (int32_t i = 0; i < n; ++i) {
        SearchResultRecord r{};
        const int32_t rc = GetPoiResult(i, &r);
        if (rc != 0) {
            std::printf("- %d\n", rc); // a hit whose record cannot be read
            continue;
        }
        const PoiResultFields f = ReadResultFields(r);
        std::printf("%u %d %d %u %u %u %s\n", f.kind, f.x, f.y, f.district, f.sourceId,
                    f.sourcePos >> 4, port::Utf16ToUtf8(r.name).c_str());
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: %s CARD KEYWORD [--district C]... [--kind K]... [--region R] "
                        "[--max N] [--mode 0|1|2] [--ranked] [--scan] [--stdin] [--memory MB]\n";
    if (argc < 3) {
        std::fprintf(stderr, usage, argv[0]);
        return 2;
    }
    std::vector<uint32_t> districts, kinds;
    int64_t region = -1, max = 200, mode = 0, memory = 48;
    bool ranked = false, scan = false, lines = false;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        int64_t v = 0;
        const bool valued =
            a == "--district" || a == "--kind" || a == "--region" || a == "--max" || a == "--mode";
        if (valued && (i + 1 >= argc || !Number(argv[i + 1], &v))) {
            std::fprintf(stderr, "poisearch: %s takes a number\n", a.c_str());
            return 2;
        }
        if (a == "--district") {
            districts.push_back(uint32_t(v)), ++i;
        } else if (a == "--kind") {
            kinds.push_back(uint32_t(v)), ++i;
        } else if (a == "--region") {
            region = v, ++i;
        } else if (a == "--max") {
            max = v, ++i;
        } else if (a == "--mode") {
            mode = v, ++i;
        } else if (a == "--memory" && v >= 4 && v <= 1024) {
            memory = v, ++i;
        } else if (a == "--ranked") {
            ranked = true;
        } else if (a == "--scan") {
            scan = true;
        } else if (a == "--stdin") {
            lines = true;
        } else {
            std::fprintf(stderr, usage, argv[0]);
            return 2;
        }
    }
    probekit::ProbeCard probe;
    if (!probekit::MountProbeCard(&probe, "poisearch", argv[1])) return 1;
    probe.memory.assign((size_t(memory) << 20) + 16, 0);
    probe.nav.mapInstance = probekit::Aligned16<MapInstance>(probe.memory);
    probe.nav.mapInstanceSize = uint32_t(memory) << 20;
    g_NavContext = &probe.nav;
    if (!probekit::ProbeMapOpened(&probe, "poisearch", argv[1], InitMapDatabase(&probe.nav) == 0))
        return 1;
    if (region < 0) {
        SearchListItem province{};
        int32_t one = 1;
        if (ListChildDistrictsInFile(-1, nullptr, 2, 0, &one, &province) != 205 && one == 1)
            region = province.code;
    }
    if (region < 0) {
        std::fprintf(stderr, "poisearch: %s has no district file: give --region\n", argv[1]);
        return 1;
    }
    SearchRequest request{};
    request.regionDistrict = uint32_t(region);
    request.maxResults = uint32_t(max);
    request.options[0] = request.options[1] = request.options[2] = 1;
    request.options[REQUEST_MATCH_MODE] = uint8_t(mode);
    request.options[REQUEST_USE_CHAR_INDEX] = scan ? 0 : 1;
    request.options[REQUEST_RANK_BY_SCORE] = ranked ? 1 : 0;
    request.options[REQUEST_DIRECT_WANTED] = 0xFF;
    const int32_t rc = OpenPoiIndex(&request);
    if (rc == 0 && !scan && request.options[REQUEST_USE_CHAR_INDEX] == 0)
        std::fprintf(stderr, "poisearch: the character index is off (patch tables, or no room)\n");
    if (rc != 0) {
        std::fprintf(stderr, "poisearch: no POI index for region %lld on %s (%d)\n",
                     static_cast<long long>(region), argv[1], rc);
        return 1;
    }
    int failed = Search(argv[2], districts, kinds);
    for (std::string line; lines && std::getline(std::cin, line);)
        failed |= Search(line, districts, kinds);
    ClosePoiSearch();
    return failed;
}
