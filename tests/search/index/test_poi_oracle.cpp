// The sample card's and the large card's POI index against the oracle (poioracle.py: the
// keyword search's rules in Python over CARD.pois.tsv, and SQLite's instr()), and typing on the
// sample card key by key: every call equals a fresh search, also with a POI patch table.
#include "tests/search/index/large_poi_card.h"
#include "tests/search/index/poi_index_fixture.h"

#include "tests/build_paths.h"
#include "port/win_text.h"
#include "tools/searchkit/poi_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace test_poi_oracle {

using namespace poi_index_fixture;

// Holds POI search against three references: a Python oracle run over whole cards, single runs of
// the poisearch tool set against its batch mode, and, within this process, a freshly opened index
// set against one that has already answered earlier keystrokes. The first two go through the shell
// with temporary files named by process id; the typing tests copy a card's index to the fixture's
// card and take their keywords from the card's .pois.tsv. SampleCard gives an empty string unless
// NAVI_SAMPLE_CARD is set and that list can be opened, and the tests that need the card then skip.
std::string SampleCard() {
    const char* card = std::getenv("NAVI_SAMPLE_CARD");
    if (card == nullptr) return std::string();
    std::ifstream list(std::string(card) + ".pois.tsv");
    return list ? std::string(card) : std::string();
}

// Runs the oracle on a card: its report, passed when it found no disagreement.
std::string Oracle(const std::string& card, int32_t queries, int32_t seed, bool* passed) {
    const std::string report = std::filesystem::temp_directory_path().string() +
                               "/navi_poioracle_" + std::to_string(::getpid()) + ".txt";
    // The paths stand in single quotes for the shell, so they may hold spaces but no single quote.
    // Standard error joins the report, so a script that fails to start explains itself in the
    // test's message.
    const std::string command = OracleCommand("tools/cardcheck/poioracle.py") + " '" + card +
                                "' '" + NaviBinaryDir() + "/tools/poisearch/poisearch' --queries " +
                                std::to_string(queries) + " --seed " + std::to_string(seed) +
                                " > '" + report + "' 2>&1";
    // Passing takes both a zero exit status and the text ", 0 failures". The comma and space
    // before the 0 keep "10 failures" from matching.
    const bool ran = std::system(command.c_str()) == 0;
    std::ifstream in(report);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    *passed = ran && text.find(", 0 failures") != std::string::npos;
    std::filesystem::remove(report);
    return text;
}

// A file that can't be opened reads as empty, so callers have to check the size themselves.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

TEST(PoiOracle, TheSampleCardsIndexFollowsTheRules) {
    const std::string card = SampleCard();
    if (card.empty()) GTEST_SKIP() << "the sample card has no map";
    const Bytes index = ReadAll(card + "/POI_DATA/POI99.PXD");
    // Two missing files would both read as empty and compare equal below, so the size is checked
    // first.
    ASSERT_GT(index.size(), 112u);
    EXPECT_EQ(ReadAll(card + "/POI_DATA/POI-1.PXD"), index) << "region -1's copy";
    bool passed = false;
    const std::string text = Oracle(card, 200, 11, &passed);
    EXPECT_TRUE(passed) << text;
}

TEST(PoiOracle, TheLargeCardsIndexFollowsTheRules) {
    const std::string& card = LargePoiCard();
    // This card is made for the tests, so its absence is a failure and not a reason to skip.
    ASSERT_FALSE(card.empty()) << "make_poi_card failed";
    bool passed = false;
    const std::string text = Oracle(card, 60, 5, &passed);
    EXPECT_TRUE(passed) << text;
}

// Runs poisearch on CARD with ARGS, INPUT as its standard input: its standard output and exit
// status.
std::pair<std::string, int> PoiSearch(const std::string& card, const std::string& args,
                                      const std::string& input = "") {
    // Input and output share one base name per process, so calls must follow one another and not
    // overlap.
    const std::string base = std::filesystem::temp_directory_path().string() + "/navi_batch_" +
                             std::to_string(::getpid());
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before the shell reads it.
    std::ofstream(base + ".in", std::ios::binary) << input;
    const std::string command = "'" + NaviBinaryDir() + "/tools/poisearch/poisearch' '" + card +
                                "' " + args + " < '" + base + ".in' > '" + base +
                                ".out' 2>/dev/null";
    // std::system returns a wait status and not the exit code, so it is decoded below; -1 stands
    // for a command that did not exit normally.
    const int status = std::system(command.c_str());
    std::ifstream in(base + ".out", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(base + ".in");
    std::filesystem::remove(base + ".out");
    return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The batch the oracle asks its questions through: a line that is no question (the reader's
// size and number checks) is answered as one and the next is still asked; a question is answered
// as a start of its own answers it.
TEST(PoiSearchBatch, ABadLineIsAnsweredAsOneAndTheNextIsAskedAsAStartOfItsOwnAsksIt) {
    const std::string card = std::filesystem::temp_directory_path().string() + "/navi_poi_batch_" +
                             std::to_string(::getpid());
    // An earlier run with the same process id may have left its card here.
    std::filesystem::remove_all(card);
    const std::string make = NaviBinaryDir() + "/tools/searchkit/make_poi_card '" + card +
                             "' --synthetic-pois 300 --seed 3 >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // BJ and 400 options make 401 fields in 2 + 400 * 7 = 2802 bytes. The line stays below the
    // 4,096 byte limit and --scan is a valid option, so only the number of fields can make it bad.
    std::string fields = "BJ";
    for (int i = 0; i < 400; ++i)
        fields += "\t--scan";
    const struct {
        const char* what;
        std::string line;
    } bad[] = {
        {"an empty line", ""},
        {"no keyword", "\t--scan"},
        {"a line over 4,096 bytes", std::string(4097, 'B')},
        {"401 fields", fields},
        {"a count that is no number", "BJ\t--max\t20x"},
        {"an option without its value", "BJ\t--kind"},
        {"a region beyond 32 bits", "BJ\t--region\t4294967296"},
        {"a negative district", "BJ\t--district\t-5"},
        {"match mode 3", "BJ\t--mode\t3"},
        {"an option of the start", "BJ\t--memory\t64"},
        {"an unknown option", "BJ\t--fast"},
    };
    // Batch fields are parted by tabs; the single run below gives the same options as shell
    // arguments.
    const std::string question = "北\t--region\t990000\t--max\t10\t--mode\t1\t--ranked\t--scan";
    std::string input = question + "\n";
    for (const auto& b : bad)
        input += b.line + "\n";
    // Asking the same question again shows that none of the bad lines changed the options or the
    // state of the next one.
    input += question + "\n";
    const auto [batch, status] = PoiSearch(card, "--batch", input);
    EXPECT_EQ(status, 1) << "a bad line fails the batch";
    // Each "end" line closes one answer and starts the next, so the list always finishes with one
    // entry that no "end" has closed.
    std::vector<std::string> answers(1);
    std::istringstream lines(batch);
    for (std::string line; std::getline(lines, line);)
        if (line == "end")
            answers.emplace_back();
        else
            answers.back() += line + "\n";
    // Two questions and 11 bad lines give 13 answers, and the unclosed entry makes 14. Answer 0 is
    // the first question, 1 to 11 are the bad lines and 12 is the repeated question.
    ASSERT_EQ(answers.size(), std::size(bad) + 3) << batch;
    EXPECT_EQ(answers.back(), "") << "nothing after the last end";
    const auto alone = PoiSearch(card, "北 --region 990000 --max 10 --mode 1 --ranked --scan");
    EXPECT_EQ(alone.second, 0);
    EXPECT_EQ(answers[0], alone.first);
    // Two empty outputs would also be equal, so the answer must be seen to hold hits.
    EXPECT_NE(answers[0].find("10 hits\n"), std::string::npos) << answers[0];
    EXPECT_EQ(answers[std::size(bad) + 1], alone.first) << "the question after the bad lines";
    for (size_t i = 0; i < std::size(bad); ++i)
        EXPECT_EQ(answers[i + 1], "bad question\n") << bad[i].what;
    std::filesystem::remove_all(card);
    // These lists lie beside the card's directory, not in it, so remove_all does not reach them.
    for (const char* beside : {".pois.tsv", ".districts.tsv"})
        std::filesystem::remove(card + beside);
}

struct Listed {
    std::u16string name;
    std::string key;
    uint32_t kind, district;
    int32_t page;
};

// Gives an empty list when the file is missing, so callers assert that it holds something before
// they index into it.
std::vector<Listed> ReadList(const std::string& card) {
    std::vector<Listed> out;
    std::ifstream in(card + ".pois.tsv");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        // Columns up to the ninth are used. An empty last cell is not returned by getline, so a
        // row without its district has too few cells and is skipped too. A number cell that holds
        // no number makes std::stoul throw.
        if (c.size() < 9) continue;
        // The list parts a key's alternatives with bars, while the index keys part them with tabs.
        std::string key = c[5];
        std::replace(key.begin(), key.end(), '|', '\t');
        out.push_back({port::Utf8ToUtf16(c[4]), key, uint32_t(std::stoul(c[0])),
                       uint32_t(std::stoul(c[8])), std::stoi(c[6])});
    }
    return out;
}

// Sets searches that can build on the one before against searches that start from nothing. Both
// must agree in count, names and order.
class PoiTyping : public PoiIndexCard {
public:
    // A result that can't be fetched is entered as "?", so it shows up as a difference instead of
    // being dropped. A negative count, which is a search's error code, gives an empty list.
    static std::vector<std::u16string> Results(int32_t n) {
        std::vector<std::u16string> names;
        for (int32_t i = 0; i < n; ++i) {
            SearchResultRecord r{};
            names.push_back(GetPoiResult(i, &r) == 0 ? std::u16string(r.name) : u"?");
        }
        return names;
    }
    // Types each keyword key by key in one open index, then searches every prefix afresh: the
    // same hits in the same order.
    void TypeAndCompare(const std::vector<std::pair<std::u16string, std::string>>& words,
                        const SearchRequest& request, const std::vector<uint32_t>& districts) {
        struct Call {
            bool wide;
            std::u16string wideKey;
            std::string narrowKey;
            int32_t count;
            std::vector<std::u16string> names;
        };
        std::vector<Call> calls;
        SearchRequest r = request;
        ASSERT_EQ(OpenPoiIndex(&r), 0);
        // Both passes go through this one function, so a keystroke is repeated with the same kind
        // of key and the same districts.
        const auto search = [&](const Call& c) {
            return c.wide ? Wide(c.wideKey.c_str(), districts)
                          : Narrow(c.narrowKey.c_str(), districts);
        };
        for (const auto& [name, key] : words) {
            for (size_t n = 1; n <= name.size(); ++n) {
                Call c{true, name.substr(0, n), "", 0, {}};
                c.count = search(c);
                // The names are taken at once, because the next search replaces the hits that
                // GetPoiResult reads.
                c.names = Results(c.count);
                calls.push_back(c);
            }
            // Only the first alternative is typed. For a key without a tab, find gives npos and
            // substr keeps the whole key.
            const std::string first = key.substr(0, key.find('\t'));
            for (size_t n = 1; n <= first.size() && n <= 6; ++n) {
                Call c{false, u"", first.substr(0, n), 0, {}};
                c.count = search(c);
                c.names = Results(c.count);
                calls.push_back(c);
            }
        }
        ClosePoiSearch();
        int32_t differing = 0;
        for (const Call& c : calls) {
            // OpenPoiIndex can write to the request, as when a patch table clears the character
            // index option, so every open starts from an unchanged copy.
            r = request;
            ASSERT_EQ(OpenPoiIndex(&r), 0);
            const int32_t fresh = search(c);
            if (fresh != c.count || Results(fresh) != c.names) ++differing;
            ClosePoiSearch();
        }
        EXPECT_EQ(differing, 0) << "of " << calls.size() << " calls";
        // Guards against a short word list, with which the comparison would pass having tried next
        // to nothing.
        EXPECT_GT(calls.size(), 200u);
    }
};

// Words are drawn with replacement, so some can repeat. The list must not be empty, since its size
// is the divisor. The standard fixes mt19937's sequence, so one seed and one list give the same
// words everywhere.
std::vector<std::pair<std::u16string, std::string>> SeededWords(const std::vector<Listed>& list,
                                                                int32_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::pair<std::u16string, std::string>> words;
    for (int32_t i = 0; i < count; ++i) {
        const Listed& l = list[rng() % list.size()];
        words.push_back({l.name, l.key});
    }
    return words;
}

TEST_F(PoiTyping, KeyByKeyEqualsAFreshSearch) {
    const std::string card = SampleCard();
    if (card.empty()) GTEST_SKIP() << "the sample card has no map";
    const std::vector<Listed> list = ReadList(card);
    ASSERT_FALSE(list.empty());
    CopyCardIndex(card);
    Open(16u << 20);
    const auto words = SeededWords(list, 200, 17);
    // A small list makes searches stop full and resume.
    TypeAndCompare(words, Request(990000, 7), {});
    // The second round filters by one district and has room for 200 hits, so it covers the filter
    // and longer lists than the 7 above.
    TypeAndCompare(std::vector(words.begin(), words.begin() + 60), Request(990000, 200),
                   {list.front().district});
}

TEST_F(PoiTyping, KeyByKeyEqualsAFreshSearchWithAPatchTable) {
    const std::string card = SampleCard();
    if (card.empty()) GTEST_SKIP() << "the sample card has no map";
    const std::vector<Listed> list = ReadList(card);
    ASSERT_FALSE(list.empty());
    CopyCardIndex(card);
    // The first group's page replaced by two of its POIs renamed, and a group added.
    const Listed& first = list.front();
    // Having the district and kind of the first listed POI makes this page stand for that group;
    // kind 1999 below makes a group of its own.
    KitPoiPatchPage replaced{first.district, first.kind, 0, {}};
    for (const char16_t* name : {u"补丁新店", u"补丁二店"})
        replaced.pois.push_back(Poi(first.kind, first.district, name, KitLetterKey(name)));
    KitPoiPatchPage added{
        first.district, 1999, 0, {Poi(1999, first.district, u"补丁加油站", "BDJYZ")}};
    // The table is written before Open, so that the map database finds it when it loads.
    ASSERT_TRUE(WriteKitPoiPatchTable(KitPatchPathFor('B', 1), {replaced, added}));
    Open(16u << 20);
    SearchRequest r = Request(990000, 7);
    ASSERT_EQ(OpenPoiIndex(&r), 0);
    // Two renamed POIs and the one in the added group share these first two characters, which
    // makes three and shows that the table is in use.
    ASSERT_EQ(Wide(u"补丁"), 3);
    // The replaced group's own records are searched no more: only the table's stand for it.
    for (const Listed& l : list) {
        // Other groups may hold POIs of the same name, so hits as such are allowed. What must not
        // appear is a hit of this kind and district whose two low flag bits are both clear, as
        // they are for a record from the index file.
        if (l.kind != first.kind || l.district != first.district) continue;
        const int32_t n = Wide(l.name.c_str());
        for (int32_t i = 0; i < n; ++i) {
            SearchResultRecord result{};
            ASSERT_EQ(GetPoiResult(i, &result), 0);
            const PoiResultFields f = ReadResultFields(result);
            EXPECT_FALSE(f.kind == first.kind && f.district == first.district && (f.flags & 3) == 0)
                << "a record of the replaced group";
        }
    }
    // TypeAndCompare opens the index itself and would be refused while this one is open.
    ClosePoiSearch();
    auto words = SeededWords(list, 120, 23);
    // The seeded words come from the card's own list, which knows nothing of the table, so one of
    // the table's names is added by hand.
    words.push_back({u"补丁新店", KitLetterKey(u"补丁新店")});
    TypeAndCompare(words, Request(990000, 7), {});
}

} // namespace test_poi_oracle
