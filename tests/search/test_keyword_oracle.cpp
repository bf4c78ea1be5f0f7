// The synchronous keyword search of the search screens against the oracle's rows on the sample
// card and on a large card: poioracle.py --table applies the door's rules (a province searched
// whole, 1201 searched with 1210, kind 2407 left out) to the index's rules over CARD.pois.tsv.
// Seeded keywords (Chinese pieces of names and initials of letter keys) in the province and in
// a county, with and without a kind; every row also gets its district text.
#include "core/config.h"
#include "search/keyword_search.h"
#include "search/result_table.h"
#include "search/search_request.h"
#include "tests/build_paths.h"
#include "tests/search/index/large_poi_card.h"
#include "tests/search/index/poi_index_fixture.h"

#include "port/win_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include <unistd.h>

namespace test_keyword_oracle {

using namespace poi_index_fixture;

// One POI of the card's list, cut down to what a query can be drawn from.
struct Listed {
    std::u16string name;
    std::string key;
    uint32_t kind, district;
};

// Reads the tab-separated list: column 0 is the kind, 4 the name, 5 the letter keys and 8 the
// district.
std::vector<Listed> ReadList(const std::string& card) {
    std::vector<Listed> out;
    std::ifstream in(card + ".pois.tsv");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        // A row with fewer columns is passed over, as column 8 would not be there to read.
        if (c.size() < 9) continue;
        // Several letter keys are joined by a bar and the first is kept, so "BJZ|BJC" gives "BJZ".
        // Without a bar find returns npos and the whole cell is taken.
        out.push_back({port::Utf8ToUtf16(c[4]), c[5].substr(0, c[5].find('|')),
                       uint32_t(std::stoul(c[0])), uint32_t(std::stoul(c[8]))});
    }
    return out;
}

// An empty list of kinds means any kind.
struct Query {
    std::u16string keyword;
    uint32_t district;
    std::vector<uint32_t> kinds;
};

using Rows = std::vector<std::pair<uint32_t, uint32_t>>;

// The oracle's rows of each query; "skip" (the character index, which it does not model) gives
// no entry.
std::vector<std::pair<bool, Rows>> OracleRows(const std::string& card,
                                              const std::vector<Query>& queries) {
    // The process number keeps test runs that go on side by side from writing over each other's
    // files.
    const std::string base = std::filesystem::temp_directory_path().string() + "/navi_door_" +
                             std::to_string(::getpid());
    {
        // The inner block closes the stream, and so writes it out in full, before the oracle is
        // started on the file.
        std::ofstream q(base + ".txt");
        for (const Query& query : queries) {
            // One line per query: keyword, district and the kinds parted by commas, for example
            // 北京, 990000 and 1201. The third cell stays empty when there are no kinds.
            q << port::Utf16ToUtf8(query.keyword) << "\t" << query.district << "\t";
            for (size_t i = 0; i < query.kinds.size(); ++i)
                q << (i ? "," : "") << query.kinds[i];
            q << "\n";
        }
    }
    const std::string command = OracleCommand("tools/cardcheck/poioracle.py") + " '" + card +
                                "' --table '" + base + ".txt' > '" + base + ".out'";
    // An ASSERT cannot stand in a function that returns a value. After a failure here the caller's
    // check of the number of rows ends the comparison.
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::vector<std::pair<bool, Rows>> out;
    std::ifstream in(base + ".out");
    // An empty line is a query without hits and still gets its entry. This keeps entry i of the
    // answer next to query i.
    for (std::string line; std::getline(in, line);) {
        Rows rows;
        std::stringstream cells(line);
        for (std::string cell; cells >> cell;) {
            uint32_t page = 0, index = 0;
            int32_t score = 0;
            // A cell reads page:index:score. The score has to be there for the cell to count but
            // is not compared.
            if (std::sscanf(cell.c_str(), "%u:%u:%d", &page, &index, &score) == 3)
                rows.push_back({page, index});
        }
        // A skipped query gets an element marked false with no rows, which the comparison then
        // passes over.
        out.push_back({line != "skip", rows});
    }
    std::filesystem::remove(base + ".txt");
    std::filesystem::remove(base + ".out");
    return out;
}

class KeywordOracle : public PoiIndexCard {
public:
    void SetUp() override {
        PoiIndexCard::SetUp();
        g_NaviConfig = NaviConfig{};
        g_NaviConfig.SearchOptions = 111;
        g_SearchRequestPrepared = 0;
        // The request lives in settings_, which has to exist by now, so this comes after the base
        // SetUp.
        ResetSearchRequest(&settings_->SearchRequest);
    }
    void TearDown() override {
        CloseSearchSources(-1);
        g_NaviConfig = NaviConfig{};
        PoiIndexCard::TearDown();
    }
    // The card's map directory, districts and POI index on this test's card.
    void CopyCard(const std::string& card) {
        std::filesystem::create_directories(dir_ / "POI_DATA");
        // A file that the card lacks is left out without an error, and one that the fixture has
        // already written is replaced.
        for (const char* file :
             {"NAVIMAP.PXD", "NAVIDIST.PXD", "NAVIPOI.PXD", "POI_DATA/POI99.PXD"})
            if (std::filesystem::exists(card + "/" + file))
                std::filesystem::copy_file(card + "/" + file, Host(file),
                                           std::filesystem::copy_options::overwrite_existing);
        Open(64u << 20);
    }
    // The draws use the generator with plain remainders and no library distribution, so a seed
    // gives the same queries with every standard library and a failure can be repeated.
    static std::vector<Query> Queries(const std::vector<Listed>& list, int32_t count,
                                      uint32_t seed) {
        std::mt19937 rng(seed);
        std::vector<Query> out;
        while (int32_t(out.size()) < count) {
            const Listed& p = list[rng() % list.size()];
            Query q;
            if (rng() % 2 == 0 && p.name.size() >= 2) {
                // A piece of one to three characters from anywhere in the name. For a name of five
                // and n = 3 the start is 0, 1 or 2, so the piece ends within the name.
                const size_t n = 1 + rng() % std::min<size_t>(3, p.name.size());
                q.keyword = p.name.substr(rng() % (p.name.size() - n + 1), n);
            } else if (p.key.size() >= 2) {
                // The first two to five letters of the key, never more than it has: for a key of
                // three the remainder is 0 or 1 and n is 2 or 3.
                const size_t n = 2 + rng() % std::min<size_t>(4, p.key.size() - 1);
                q.keyword = std::u16string(p.key.begin(), p.key.begin() + long(n));
            } else {
                continue;
            }
            // Half of the queries cover the whole province and the rest the county of the POI
            // drawn, where at least that POI can match.
            q.district = rng() % 2 == 0 ? 990000 : p.district;
            // About one query in six asks for the POI's own kind and one in six for 1201, which
            // the door widens to a second kind. The others name no kind.
            const uint32_t k = rng() % 6;
            if (k == 0) q.kinds = {p.kind};
            if (k == 1) q.kinds = {1201};
            out.push_back(q);
        }
        return out;
    }
    void Compare(const std::string& card, int32_t count, uint32_t seed) {
        const std::vector<Listed> list = ReadList(card);
        ASSERT_FALSE(list.empty());
        CopyCard(card);
        const std::vector<Query> queries = Queries(list, count, seed);
        const auto oracle = OracleRows(card, queries);
        ASSERT_EQ(oracle.size(), queries.size());
        int32_t compared = 0, differing = 0, rows = 0;
        for (size_t i = 0; i < queries.size(); ++i) {
            const Query& q = queries[i];
            // The search runs before the skip test, so queries that the oracle does not model
            // still go through the door.
            const int32_t n =
                KeywordSearch(q.keyword.c_str(), 1, &q.district, int32_t(q.kinds.size()),
                              q.kinds.empty() ? nullptr : q.kinds.data());
            if (!oracle[i].first) continue;
            ++compared;
            Rows found;
            for (int32_t r = 0; r < n; ++r) {
                const PoiResultFields f = ReadResultFields(*GetSearchResult(r));
                // A row is known by its page and its index on it. The index sits above the low
                // four bits of sourcePos, hence the shift.
                found.push_back({f.sourceId, f.sourcePos >> 4});
                EXPECT_NE(f.kind, 2407u);
                EXPECT_NE(GetSearchResultText(r)[0], 0) << "row " << r << " has its district";
            }
            rows += n;
            // The rows must agree in their order too. The counter rises only on a difference, so
            // every difference is counted but no more than ten are printed.
            if (found != oracle[i].second && ++differing <= 10)
                ADD_FAILURE() << port::Utf16ToUtf8(q.keyword) << " in " << q.district << ": "
                              << found.size() << " rows, the oracle " << oracle[i].second.size();
        }
        EXPECT_EQ(differing, 0);
        // Guards against a run that passes because nearly everything was skipped: of 300 queries
        // more than 100 have to be compared.
        EXPECT_GT(compared, count / 3) << "most queries are modelled";
        EXPECT_GT(rows, compared) << "the queries find something";
    }
};

TEST_F(KeywordOracle, TheSampleCardsRowsAreTheOracles) {
    const char* card = std::getenv("NAVI_SAMPLE_CARD");
    if (card == nullptr || !std::filesystem::exists(std::string(card) + ".pois.tsv"))
        GTEST_SKIP() << "the sample card has no map";
    // The seed is fixed, so each run asks the same 300 queries.
    Compare(card, 300, 68);
}

TEST_F(KeywordOracle, TheLargeCardsRowsAreTheOracles) {
    const std::string& card = LargePoiCard();
    // Here a missing card is a failure and not a skip, since the test makes the card itself.
    ASSERT_FALSE(card.empty()) << "make_poi_card failed";
    Compare(card, 150, 69);
}

} // namespace test_keyword_oracle
