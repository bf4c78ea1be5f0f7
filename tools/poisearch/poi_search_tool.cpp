// poisearch CARD KEYWORD [--district C]... [--kind K]... [--region R] [--max N] [--mode M]
//           [--ranked] [--scan] [--stdin] [--memory MB]
// poisearch CARD --batch [--memory MB]
// Opens the POI index of the region (by default the first province of the card's district
// file) as the search screens do and runs one keyword search: a keyword of ASCII letters is
// matched against the letter keys (pinyin initials, upper case), any other against the names.
// Without district or kind the character index answers Chinese keywords (--scan: the page
// scan; the map memory, 48 MiB unless given, holds the character sets of a large province, and
// where it cannot the open falls back to the scan, said on standard error). Prints "N hits" (or
// the engine's code), then one line per hit in the engine's order:
// kind, x, y, district, page, index and the name. With --stdin every line of standard input is
// one more keyword searched in the same open index (typing key by key).
// With --batch every line of standard input is one question, KEYWORD and its options separated
// by tabs, asked of an index opened afresh for it on the map opened once (an oracle's hundreds of
// questions without a program start each): its answer as above, a line "character index off"
// first where the open fell back to the scan, and a line "end" last; a line that is no question
// is answered "bad question" and "end", a question the index does not open for "error open N".
#include "core/navcontext.h"
#include "mapdb/map_instance.h"
#include "search/district_directory.h"
#include "search/index/poi_index.h"
#include "search/index/poi_search.h"
#include "port/win_text.h"
#include "tools/probekit/probe_card.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// A question's line is at most this long and holds at most this many fields: far more than the
// engine takes (128 districts and 64 kinds, each an option and its value).
constexpr size_t kBatchLineBytes = 4096;
constexpr size_t kBatchFields = 400;

struct Question {
    std::string keyword;
    std::vector<uint32_t> districts, kinds;
    int64_t region = -1, max = 200, mode = 0;
    bool ranked = false, scan = false;
};

struct Start {
    int64_t memory = 48;
    bool lines = false, batch = false;
};

bool Number(const std::string& text, int64_t* out) {
    char* end = nullptr;
    errno = 0;
    *out = std::strtoll(text.c_str(), &end, 10);
    return end != text.c_str() && *end == 0 && errno == 0;
}

// The options of ARGS from FROM into the question, and those of the start where START is given
// (the command line); "" or what is wrong.
std::string ReadOptions(const std::vector<std::string>& args, size_t from, Question* q,
                        Start* start) {
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        int64_t v = 0;
        const bool valued = a == "--district" || a == "--kind" || a == "--region" || a == "--max" ||
                            a == "--mode" || a == "--memory";
        if (valued && (i + 1 >= args.size() || !Number(args[i + 1], &v)))
            return a + " takes a number";
        if (a == "--district" || a == "--kind") {
            if (v < 0 || v > int64_t(UINT32_MAX)) return a + " takes a district or kind code";
            (a == "--district" ? q->districts : q->kinds).push_back(uint32_t(v)), ++i;
        } else if (a == "--region") {
            q->region = v, ++i;
        } else if (a == "--max") {
            q->max = v, ++i;
        } else if (a == "--mode") {
            q->mode = v, ++i;
        } else if (a == "--ranked") {
            q->ranked = true;
        } else if (a == "--scan") {
            q->scan = true;
        } else if (start != nullptr && a == "--memory") {
            if (v < 4 || v > 1024) return "--memory takes 4 to 1024 (MiB)";
            start->memory = v, ++i;
        } else if (start != nullptr && a == "--stdin") {
            start->lines = true;
        } else {
            return "unknown option " + a;
        }
    }
    if (q->region > int64_t(UINT32_MAX) || q->max < 0 || q->max > int64_t(UINT32_MAX))
        return "--region and --max take a district code and a count";
    if (q->mode < 0 || q->mode > 2) return "--mode takes 0, 1 or 2";
    return std::string();
}

// A batch line: the keyword and its options, separated by tabs.
std::string ReadQuestionLine(const std::string& line, Question* q) {
    if (line.size() > kBatchLineBytes) return "a line over " + std::to_string(kBatchLineBytes);
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
        const size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
        if (fields.size() > kBatchFields) return "over " + std::to_string(kBatchFields) + " fields";
        if (tab == std::string::npos) break;
        at = tab + 1;
    }
    if (fields[0].empty()) return "no keyword";
    q->keyword = fields[0];
    return ReadOptions(fields, 1, q, nullptr);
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

// The first province of the card's district file, looked up once and only for a question
// without a region (the lookup lays out map memory); -1 without a district file.
int64_t DefaultRegion() {
    static int64_t region = -2;
    if (region == -2) {
        region = -1;
        SearchListItem province{};
        int32_t one = 1;
        if (ListChildDistrictsInFile(-1, nullptr, 2, 0, &one, &province) != 205 && one == 1)
            region = province.code;
    }
    return region;
}

// Opens the question's index: the engine's code; *charIndexOff when it fell back to the scan.
int32_t OpenFor(const Question& q, bool* charIndexOff) {
    SearchRequest request{};
    request.regionDistrict = uint32_t(q.region);
    request.maxResults = uint32_t(q.max);
    request.options[0] = request.options[1] = request.options[2] = 1;
    request.options[REQUEST_MATCH_MODE] = uint8_t(q.mode);
    request.options[REQUEST_USE_CHAR_INDEX] = q.scan ? 0 : 1;
    request.options[REQUEST_RANK_BY_SCORE] = q.ranked ? 1 : 0;
    request.options[REQUEST_DIRECT_WANTED] = 0xFF;
    const int32_t rc = OpenPoiIndex(&request);
    *charIndexOff = rc == 0 && !q.scan && request.options[REQUEST_USE_CHAR_INDEX] == 0;
    return rc;
}

// Every question of standard input; 1 when one was not answered.
int AnswerBatch() {
    int failed = 0;
    for (std::string line; std::getline(std::cin, line);) {
        Question q;
        const std::string fault = ReadQuestionLine(line, &q);
        if (!fault.empty()) {
            std::fprintf(stderr, "poisearch: %s\n", fault.c_str());
            std::printf("bad question\nend\n");
            std::fflush(stdout);
            failed = 1;
            continue;
        }
        if (q.region < 0) q.region = DefaultRegion();
        bool off = false;
        const int32_t rc = q.region < 0 ? -1 : OpenFor(q, &off);
        if (rc != 0) {
            std::printf("error open %d\nend\n", rc);
            std::fflush(stdout);
            failed = 1;
            continue;
        }
        if (off) std::printf("character index off\n");
        failed |= Search(q.keyword, q.districts, q.kinds);
        ClosePoiSearch();
        std::printf("end\n");
        std::fflush(stdout);
    }
    return failed;
}

} // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: %s CARD KEYWORD [--district C]... [--kind K]... [--region R] "
                        "[--max N] [--mode 0|1|2] [--ranked] [--scan] [--stdin] [--memory MB]\n"
                        "       %s CARD --batch [--memory MB]\n";
    if (argc < 3) {
        std::fprintf(stderr, usage, argv[0], argv[0]);
        return 2;
    }
    const std::vector<std::string> args(argv, argv + argc);
    Question question;
    Start start;
    start.batch = args[2] == "--batch";
    question.keyword = start.batch ? std::string() : args[2];
    const std::string fault = ReadOptions(args, 3, &question, &start);
    if (!fault.empty() ||
        (start.batch && (start.lines || question.region >= 0 || !question.districts.empty() ||
                         !question.kinds.empty() || question.ranked || question.scan))) {
        if (!fault.empty()) std::fprintf(stderr, "poisearch: %s\n", fault.c_str());
        std::fprintf(stderr, usage, argv[0], argv[0]);
        return 2;
    }
    probekit::ProbeCard probe;
    if (!probekit::MountProbeCard(&probe, "poisearch", argv[1])) return 1;
    probe.memory.assign((size_t(start.memory) << 20) + 16, 0);
    probe.nav.mapInstance = probekit::Aligned16<MapInstance>(probe.memory);
    probe.nav.mapInstanceSize = uint32_t(start.memory) << 20;
    g_NavContext = &probe.nav;
    if (!probekit::ProbeMapOpened(&probe, "poisearch", argv[1], InitMapDatabase(&probe.nav) == 0))
        return 1;
    if (start.batch) return AnswerBatch();
    if (question.region < 0) question.region = DefaultRegion();
    if (question.region < 0) {
        std::fprintf(stderr, "poisearch: %s has no district file: give --region\n", argv[1]);
        return 1;
    }
    bool off = false;
    const int32_t rc = OpenFor(question, &off);
    if (off)
        std::fprintf(stderr, "poisearch: the character index is off (patch tables, or no room)\n");
    if (rc != 0) {
        std::fprintf(stderr, "poisearch: no POI index for region %lld on %s (%d)\n",
                     static_cast<long long>(question.region), argv[1], rc);
        return 1;
    }
    int failed = Search(question.keyword, question.districts, question.kinds);
    for (std::string line; start.lines && std::getline(std::cin, line);)
        failed |= Search(line, question.districts, question.kinds);
    ClosePoiSearch();
    return failed;
}
