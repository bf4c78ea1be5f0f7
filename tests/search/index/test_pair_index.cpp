// The initials pair index: which letters can follow typed initials, on kit cards and against a
// brute force over CARD.pois.tsv on the sample card and on a large card; the edge cases (one
// letter, a digit, no file, no flag) and damaged headers and groups.
#include "search/index/pair_index.h"

#include "platform/le_bytes.h"
#include "port/win_text.h"
#include "tests/build_paths.h"
#include "tests/search/index/large_poi_card.h"
#include "tests/search/index/poi_index_fixture.h"
#include "search/index/poi_search.h"
#include "tools/searchkit/pair_index_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include <unistd.h>

namespace test_pair_index {

using namespace poi_index_fixture;

// The POI index and the pair index of the same POIs.
std::vector<std::pair<std::string, Bytes>> Files(const KitPoiIndexSpec& spec) {
    const KitPoiIndex index = BuildKitPoiIndex(spec);
    std::vector<KitPairPoi> pairs;
    // The pair index names a POI by the page and index the POI index builder gave it, so it must
    // come from this same build. p.poi leads back to the POI in the spec, whose order may differ
    // from the placed order.
    for (const KitPlacedPoi& p : index.order) {
        const KitIndexPoi& poi = spec.pois[p.poi];
        pairs.push_back({poi.district, poi.kind, p.page, p.index, poi.letterKey});
    }
    // The tests rely on this order: the POI index is element 0 and the pair index element 1, the
    // last one, which pop_back() removes.
    return {{"POI_DATA/POI99.PXD", index.file},
            {"POI_DATA/POIFPALL.PXD", BuildKitPairIndex(pairs).file}};
}

// Five POIs in two cities, 990100 and 990200, chosen so that BJ occurs in both cities and under
// two kinds. 北站停车场 has two alternatives, split by a tab, which differ in the third letter.
KitPoiIndexSpec Town() {
    KitPoiIndexSpec spec;
    spec.pageRecords = 2;
    spec.pois = {Poi(1920, 990101, u"北京加油站", "BJJYZ"),
                 Poi(1920, 990102, u"西站加油站", "XZJYZ"),
                 Poi(1921, 990102, u"北站停车场", "BZTCC\tBZZCC"),
                 Poi(1101, 990201, u"北京烤鸭", "BJKY"), Poi(1101, 990201, u"加州餐厅", "JZCT")};
    return spec;
}

// Reads the state the last SetInitialsPrefix left, so that call has to come first. The letters
// come out in alphabetical order, which lets the tests compare them as plain strings.
std::string Allowed() {
    std::string letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        if (InitialKeyAllowed(c) != 0) letters += c;
    return letters;
}

// What Allowed() gives when nothing narrows the keys: a prefix of one letter, or a negative result
// from SetInitialsPrefix.
constexpr const char* kEvery = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

class PairIndex : public PoiIndexCard {
public:
    // Lays the files before the index is opened, and hides the fixture's own Open, which
    // PairOracle therefore calls by its qualified name. A failed ASSERT here leaves only this
    // helper, not the test that called it.
    void Open(const std::vector<std::pair<std::string, Bytes>>& files, bool flag = true) {
        LayFiles(files);
        SearchRequest r = Request();
        r.options[REQUEST_USE_PAIR_INDEX] = flag ? 1 : 0;
        ASSERT_EQ(OpenPoiIndex(&r), 0);
    }
};

// Typed letters match anywhere in a key, not only at its start. JY is found in BJJYZ and in XZJYZ,
// which gives count 2 and the letter Z; ZJYZ is found only at the end of XZJYZ, so it counts 1 and
// no letter can follow. With the city 990100, BJ loses BJKY of 990201 and only J is left.
TEST_F(PairIndex, LettersThatCanFollow) {
    Open(Files(Town()));
    const uint32_t county[] = {990102}, city[] = {990100}, fuel[] = {1920};
    struct Case {
        const char* typed;
        int32_t districts;
        const uint32_t* codes;
        int32_t kinds;
        const uint32_t* kindCodes;
        int32_t count;
        const char* allowed;
    } cases[] = {
        {"BJ", 0, nullptr, 0, nullptr, 2, "JK"},
        {"JY", 0, nullptr, 0, nullptr, 2, "Z"},
        {"JZ", 0, nullptr, 0, nullptr, 1, "C"},
        {"BZ", 0, nullptr, 0, nullptr, 2, "TZ"}, // both alternatives of 北站停车场
        {"BZZ", 0, nullptr, 0, nullptr, 1, "C"},
        {"ZJ", 0, nullptr, 0, nullptr, 1, "Y"},
        {"ZJYZ", 0, nullptr, 0, nullptr, 1, ""},
        {"BJ", 1, city, 0, nullptr, 1, "J"},
        {"BJ", 0, nullptr, 1, fuel, 1, "J"},
        {"JY", 1, county, 0, nullptr, 1, "Z"},
        {"QQ", 0, nullptr, 0, nullptr, 0, ""},
        {"bj", 0, nullptr, 0, nullptr, 2, "JK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(SetInitialsPrefix(c.typed, c.districts, c.codes, c.kinds, c.kindCodes), c.count);
        EXPECT_EQ(Allowed(), c.allowed);
    }
    // One letter: every key stays; a digit or a mark is allowed whatever the prefix.
    EXPECT_EQ(SetInitialsPrefix("B", 0, nullptr, 0, nullptr), PAIR_PREFIX_SHORT);
    EXPECT_EQ(Allowed(), kEvery);
    EXPECT_EQ(SetInitialsPrefix("", 0, nullptr, 0, nullptr), PAIR_PREFIX_SHORT);
    // QQ occurs in no key, so after it no letter is allowed. The digit and the mark below are thus
    // tested where the prefix refuses the most, and the small q shows that letters are refused in
    // either case.
    EXPECT_EQ(SetInitialsPrefix("QQ", 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(InitialKeyAllowed('7'), 1);
    EXPECT_EQ(InitialKeyAllowed('.'), 1);
    EXPECT_EQ(InitialKeyAllowed('q'), 0);
}

TEST_F(PairIndex, WithoutThePairIndexEveryLetterStays) {
    struct Case {
        const char* what;
        bool file, flag;
    } cases[] = {{"no file", false, true}, {"no flag", true, false}};
    // The round without the file comes first, before the other round has laid a pair index on the
    // card.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClosePoiSearch();
        auto files = Files(Town());
        if (!c.file) files.pop_back();
        Open(files, c.flag);
        // The POI index is open in both rounds, so -6 tells of the pair index alone; with nothing
        // open the result is -4, as checked after the loop.
        EXPECT_EQ(SetInitialsPrefix("BJ", 0, nullptr, 0, nullptr), -6);
        EXPECT_EQ(Allowed(), kEvery);
    }
    ClosePoiSearch();
    EXPECT_EQ(SetInitialsPrefix("BJ", 0, nullptr, 0, nullptr), -4) << "no POI index";
    EXPECT_EQ(Allowed(), kEvery);
}

// Strides and sizes come from the file: a header that does not fit its tables is no pair index;
// a group outside the file or that does not inflate is skipped.
TEST_F(PairIndex, DamagedFilesAreNoIndexOrSkipGroups) {
    const auto sound = Files(Town());
    const Bytes& pairs = sound[1].second;
    // The directory's offset is read from the sound file. No case below alters that header field,
    // so the offset holds for each damaged copy too.
    const uint32_t directory = GetLe32(pairs.data() + 28);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        int32_t count; // of "BJ"
    } cases[] = {
        {"sound", [](Bytes&) {}, 2},
        {"25 letters per row", [](Bytes& f) { PutLe16(f.data() + 4, 25); }, -6},
        {"entries of 4 bytes", [](Bytes& f) { f[9] = 4; }, -6},
        {"a directory beyond the file", [](Bytes& f) { PutLe32(f.data() + 32, 0x00FFFFFF); }, -6},
        {"no groups in a set", [](Bytes& f) { PutLe32(f.data() + 36, 0); }, -6},
        {"negative postings", [](Bytes& f) { PutLe32(f.data() + 40, uint32_t(-5)); }, -6},
        {"a set bigger than the file could hold",
         [](Bytes& f) { PutLe32(f.data() + 40, 0x01000000); }, -6},
        {"every group outside the file",
         [&](Bytes& f) {
             // Entries are 12 bytes long and the first four bytes of each are overwritten. The
             // loop stops after 64 entries or at the last whole entry inside the file, so the
             // damage never writes past the buffer.
             for (uint32_t at = directory; at + 12 <= f.size() && at < directory + 12 * 64;
                  at += 12)
                 PutLe32(f.data() + at, 0x7FFF0000);
         },
         0},
        {"every group's bytes spoilt",
         [&](Bytes& f) {
             // The groups' bytes start after the directory, whose number of entries stands at
             // offset 32. Header and directory stay intact, so the file still counts as a pair
             // index, and the result is 0 rather than -6.
             for (size_t at = directory + 12 * size_t(GetLeI32(f.data() + 32)); at < f.size(); ++at)
                 f[at] ^= 0x5A;
         },
         0},
        {"a cell's references beyond the table",
         [](Bytes& f) {
             // The table starts at offset 48 and has a cell of 8 bytes for each pair, 26 to a row.
             // BJ is row 1, column 9: cell 35, at 48 + 8 * 35 = 328.
             PutLe32(f.data() + 48 + 8 * (('B' - 'A') * 26 + ('J' - 'A')), 0x7FFFFFFF);
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Closes the index of the round before, so that the next Open reads the newly laid files.
        ClosePoiSearch();
        // Each case damages its own copy; pairs refers to the sound bytes and must stay unchanged
        // for the cases that follow.
        Bytes file = pairs;
        c.damage(file);
        // Open asserts that OpenPoiIndex returns 0, so a damaged pair index must not keep the POI
        // index from opening.
        Open({sound[0], {"POI_DATA/POIFPALL.PXD", file}});
        EXPECT_EQ(SetInitialsPrefix("BJ", 0, nullptr, 0, nullptr), c.count);
        // A header that is refused leaves every letter allowed, whereas skipped groups leave none:
        // the prefix then counts as one that occurs nowhere.
        EXPECT_EQ(Allowed(), c.count > 0 ? "JK" : c.count == 0 ? "" : kEvery);
    }
}

// --- against CARD.pois.tsv

struct Listed {
    // One row of the list: the kind from column 0, the alternatives from column 5 and the district
    // from column 8, counted from 0.
    std::vector<std::string> alternatives;
    uint32_t kind, district;
};

std::vector<Listed> ReadList(const std::string& card) {
    std::vector<Listed> out;
    std::ifstream in(card + ".pois.tsv");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        // Column 8 is the last one read, so a shorter row is passed over before its cells are
        // used.
        if (c.size() < 9) continue;
        Listed l{{}, uint32_t(std::stoul(c[0])), uint32_t(std::stoul(c[8]))};
        std::stringstream keys(c[5]);
        // The list parts alternatives with a bar, not with the tab used in the index's keys,
        // because a tab already parts its columns.
        for (std::string k; std::getline(keys, k, '|');)
            l.alternatives.push_back(k);
        out.push_back(l);
    }
    return out;
}

bool InDistrict(uint32_t code, uint32_t d) {
    // A code ending in 0000, such as 990000, takes in every POI without a look at its own code. A
    // code ending in 00 is a city: 990100 takes 990102, since both give 9901, but not 990201.
    if (d % 10000 == 0) return true;
    if (d % 100 == 0) return code / 100 == d / 100;
    return code == d;
}

// Every letter after the typed ones in a key of a POI of the district and kinds, and the number
// of places the typed letters occur.
std::pair<std::string, int32_t> Truth(const std::vector<Listed>& list, const std::string& typed,
                                      uint32_t district, const std::vector<uint32_t>& kinds) {
    bool allowed[26] = {};
    int32_t count = 0;
    for (const Listed& l : list) {
        if (!InDistrict(l.district, district)) continue;
        // An empty list of kinds means all kinds.
        if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), l.kind) == kinds.end())
            continue;
        // The search goes on one letter after each match, so overlapping places count separately:
        // ZZ occurs twice in ZZZ. A match at the end of a key adds to the count but gives no
        // letter.
        for (const std::string& a : l.alternatives)
            for (size_t at = a.find(typed); at != std::string::npos; at = a.find(typed, at + 1)) {
                ++count;
                const size_t next = at + typed.size();
                if (next < a.size() && a[next] >= 'A' && a[next] <= 'Z') allowed[a[next] - 'A'] = 1;
            }
    }
    std::string letters;
    for (int i = 0; i < 26; ++i)
        if (allowed[i]) letters += char('A' + i);
    return {letters, count};
}

// Compares the engine with answers worked out from the card's list, without any index. The random
// draws have fixed seeds, so a failure comes back with the same queries.
class PairOracle : public PairIndex {
public:
    void Copy(const std::string& card) {
        CopyCardIndex(card, {"POI_DATA/POIFPALL.PXD"});
        MapCardTest::Open(32u << 20);
    }
    // Initials typed key by key, in the province and in counties (region -1, every region's
    // index as the region search opens it: in no district): the scan that reads only the pages
    // the pair index marks gives the hits of the scan that reads them all, in order.
    void CompareScans(const std::string& card, int32_t keywords, uint32_t region = 990000) {
        const std::vector<Listed> list = ReadList(card);
        ASSERT_FALSE(list.empty());
        std::mt19937 rng(11);
        struct Typed {
            std::string keyword;
            uint32_t district;
        };
        std::vector<Typed> typed;
        for (int32_t k = 0; k < keywords; ++k) {
            const Listed& l = list[rng() % list.size()];
            const std::string& a = l.alternatives[rng() % l.alternatives.size()];
            const size_t n = std::min<size_t>(a.size(), 1 + rng() % 5);
            // Any run of n letters inside the key can be drawn: for BJJYZ and n = 3 the start is
            // 0, 1 or 2.
            const std::string word = a.substr(rng() % (a.size() - n + 1), n);
            // A drawn word JJY is searched as J, JJ and JJY, as it grows under the driver's
            // fingers. Every second word is kept to its POI's county, except in another region,
            // where no district is given.
            for (size_t i = 1; i <= word.size(); ++i)
                typed.push_back(
                    {word.substr(0, i), k % 2 == 0 || region != 990000 ? 0u : l.district});
        }
        std::vector<std::vector<std::pair<std::u16string, uint32_t>>> runs[2];
        for (int32_t pairs = 0; pairs < 2; ++pairs) {
            // The flag goes in with the request that opens the index, so each run opens and closes
            // it anew. Run 0 is the full scan, run 1 the scan with the pair index.
            SearchRequest r = Request(region, 200);
            r.options[REQUEST_USE_PAIR_INDEX] = uint8_t(pairs);
            ASSERT_EQ(OpenPoiIndex(&r), 0);
            for (const Typed& t : typed) {
                const int32_t n = PoiKeywordSearch(t.keyword.c_str(), 1, t.district != 0 ? 1 : 0,
                                                   &t.district, 0, nullptr);
                std::vector<std::pair<std::u16string, uint32_t>> hits;
                for (int32_t i = 0; i < n; ++i) {
                    SearchResultRecord rec{};
                    EXPECT_EQ(GetPoiResult(i, &rec), 0);
                    hits.push_back({rec.name, ReadResultFields(rec).sourceId});
                }
                // A keystroke without hits still adds an empty row, which keeps the two runs in
                // step for the comparison by position.
                runs[pairs].push_back(hits);
            }
            ClosePoiSearch();
        }
        int32_t differing = 0;
        // Only the first five differences are spelled out; the rest are still counted for the
        // check below.
        for (size_t i = 0; i < typed.size(); ++i)
            if (runs[0][i] != runs[1][i] && ++differing <= 5)
                ADD_FAILURE() << typed[i].keyword << " in " << typed[i].district << ": "
                              << runs[1][i].size() << " hits, a full scan " << runs[0][i].size();
        EXPECT_EQ(differing, 0) << "of " << typed.size() << " keystrokes";
    }
    // Leaves the POI index open, so callers close it before CompareScans opens it again. It also
    // copies the card's files, which CompareScans needs in place.
    void Check(const std::string& card, int32_t queries) {
        Copy(card);
        SearchRequest r = Request();
        r.options[REQUEST_USE_PAIR_INDEX] = 1;
        ASSERT_EQ(OpenPoiIndex(&r), 0);
        const std::vector<Listed> list = ReadList(card);
        ASSERT_FALSE(list.empty());
        std::vector<uint32_t> counties, cities;
        // Districts are kept once per POI, repeats included, so a district with many POIs is drawn
        // more often.
        for (const Listed& l : list) {
            counties.push_back(l.district);
            cities.push_back(l.district / 100 * 100);
        }
        std::mt19937 rng(7);
        int32_t differing = 0, found = 0;
        for (int32_t q = 0; q < queries; ++q) {
            const Listed& l = list[rng() % list.size()];
            const std::string& a = l.alternatives[rng() % l.alternatives.size()];
            // Two to five letters, because a single letter gives PAIR_PREFIX_SHORT and no count to
            // compare.
            const size_t length = 2 + rng() % 4;
            std::string typed;
            // Every tenth query, and any whose key is too short, is made of random letters, to try
            // prefixes that may occur nowhere.
            if (q % 10 == 9 || a.size() < length) {
                for (size_t i = 0; i < length; ++i)
                    typed += char('A' + rng() % 26);
            } else {
                typed = a.substr(rng() % (a.size() - length + 1), length);
            }
            const uint32_t district = q % 3 == 0   ? 990000
                                      : q % 3 == 1 ? counties[rng() % counties.size()]
                                                   : cities[rng() % cities.size()];
            std::vector<uint32_t> kinds;
            // None, one or two kinds. Both draws may give the same kind; Truth still counts such a
            // POI once, and the engine has to agree.
            for (uint32_t k = 0, n = rng() % 3; k < n; ++k)
                kinds.push_back(list[rng() % list.size()].kind);
            // Half the queries that have kinds include the drawn POI's own, so that the filter
            // does not empty most results.
            if (q % 2 == 0 && !kinds.empty()) kinds[0] = l.kind;
            const auto [letters, count] = Truth(list, typed, district, kinds);
            const int32_t got =
                SetInitialsPrefix(typed.c_str(), 1, &district, int32_t(kinds.size()), kinds.data());
            const std::string allowed = Allowed();
            found += count > 0;
            if (got != count || allowed != letters) {
                if (++differing <= 5)
                    ADD_FAILURE() << typed << " in " << district << " (" << kinds.size()
                                  << " kinds): " << got << " " << allowed << ", expected " << count
                                  << " " << letters;
            }
        }
        EXPECT_EQ(differing, 0) << "of " << queries;
        // Without this the comparison could pass on empty answers alone: of 400 queries, more than
        // 100 must have a prefix that occurs.
        EXPECT_GT(found, queries / 4) << "many prefixes occur";
    }
};

TEST_F(PairOracle, TheSampleCardsLettersAreTheListsLetters) {
    const char* card = std::getenv("NAVI_SAMPLE_CARD");
    // The sample card comes from the environment and is optional, so the test is skipped without
    // it; a large card that could not be made fails its test instead.
    if (card == nullptr || !std::filesystem::exists(std::string(card) + "/POI_DATA/POIFPALL.PXD"))
        GTEST_SKIP() << "no sample card with a pair index";
    Check(card, 400);
    ClosePoiSearch();
    CompareScans(card, 200);
}

TEST_F(PairOracle, TheLargeCardsLettersAreTheListsLetters) {
    const std::string& card = LargePoiCard();
    ASSERT_FALSE(card.empty()) << "make_poi_card failed";
    Check(card, 400);
    ClosePoiSearch();
    CompareScans(card, 200);
    // The region search's index, POI-1.PXD, is the province's under another name.
    std::filesystem::copy_file(Host("POI_DATA/POI99.PXD"), Host("POI_DATA/POI-1.PXD"),
                               std::filesystem::copy_options::overwrite_existing);
    // The copy has the same pages as the province's index, so the page numbers in the pair index
    // fit it as well.
    CompareScans(card, 200, uint32_t(-1));
}

} // namespace test_pair_index
