// The name-search worker through the real start-up on the sample card, the name screen stood in
// by the probe's test screen at 615: keys typed into the search field start the search as the
// name screen does, and the screen fetches on every progress event and fills the district texts
// at the end. Hits stream through codes 12, 13 and 14 into the result table, a newer keyword
// supersedes an older one, the codes reach only the search screens, keys typed with the typing
// delay end with the oracle's table, and a shut-down during a search ends at once.
#include "port/win_text.h"
#include "port/win_time.h"
#include "tests/build_paths.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/paramkit/sample_params.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>

namespace test_name_search_e2e {

struct Poi {
    uint32_t kind;
    std::string key; // alternatives TAB-separated
    uint32_t page, index;
};

std::vector<Poi> ReadPois() {
    std::vector<Poi> out;
    std::ifstream in(SampleCardTemplate() + ".pois.tsv");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        if (c.size() < 9) continue;
        std::replace(c[5].begin(), c[5].end(), '|', '\t');
        out.push_back({uint32_t(std::stoul(c[0])), c[5], uint32_t(std::stoul(c[6])),
                       uint32_t(std::stoul(c[7]))});
    }
    return out;
}

// The POIs whose letter key holds the letters, in the index's order.
std::vector<const Poi*> Matching(const std::vector<Poi>& pois, const std::string& letters) {
    std::vector<const Poi*> out;
    for (const Poi& p : pois)
        if (p.key.find(letters) != std::string::npos) out.push_back(&p);
    return out;
}

// Letters of the keys that find exactly n POIs (with a toilet among them or none, as asked).
std::string LettersFinding(const std::vector<Poi>& pois, size_t n, bool toilet) {
    std::set<std::string> tried;
    for (const Poi& p : pois)
        for (size_t at = 0; at < p.key.size(); ++at)
            for (size_t len = 2; len <= 5 && at + len <= p.key.size(); ++len) {
                const std::string s = p.key.substr(at, len);
                if (s.find('\t') != std::string::npos || !tried.insert(s).second) continue;
                const auto m = Matching(pois, s);
                const bool hasToilet =
                    std::any_of(m.begin(), m.end(), [](const Poi* q) { return q->kind == 2407; });
                if ((n == 0 ? m.size() >= 2 && m.size() < 40 : m.size() == n) &&
                    hasToilet == toilet)
                    return s;
            }
    return "";
}

using Probe = NaviNameSearchProbe;

class NameSearchEndToEnd : public HarnessCardTest {
public:
    // The sample card with the sample user's settings (their search district is the card's
    // province); searchOptions other than the kit's when given.
    bool Start(int32_t searchOptions = 0) {
        LayStartableCardOnTheMap(card_);
        if (searchOptions != 0) {
            auto config = std::make_unique<ConfigWriter>();
            ConfigWriterSample800x480(config.get());
            ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
            ConfigSetNumber(config.get(), "SearchOptions", searchOptions);
            if (ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()) !=
                CFGKIT_OK)
                return false;
        }
        if (!paramkit::WriteSampleNaviParams(card_, 0, 0)) return false;
        if (!StartThroughStartUp()) return false;
        probe_ = LoadedEntry<int32_t (*)(Probe*)>(NaviProbedLibraryPath(), "NaviProbeNameSearch");
        return probe_ != nullptr && Run(NAVI_NAME_INSTALL);
    }
    bool Run(int32_t command, int32_t value = 0, int32_t screen = 0) {
        p_->command = command;
        p_->value = value;
        p_->screen = screen;
        // The reads need not wait for the main thread, which may be in a timed pause.
        if (command == NAVI_NAME_READ || command == NAVI_NAME_SNAPSHOT)
            return probe_(p_.get()) == 1;
        intptr_t ok = 0;
        return HarnessOnMain([&] { return intptr_t(probe_(p_.get())); }, &ok) && ok == 1;
    }
    void Type(const std::vector<std::u16string>& steps, int32_t intervalMs) {
        std::u16string script;
        for (size_t i = 0; i < steps.size(); ++i)
            script += (i == 0 ? u"" : u"\n") + steps[i];
        ASSERT_LT(script.size(), std::size(p_->script));
        std::fill(std::begin(p_->script), std::end(p_->script), 0);
        script.copy(p_->script, script.size());
        p_->intervalMs = intervalMs;
        ASSERT_TRUE(Run(NAVI_NAME_TYPE));
    }
    // Moves the clock until the script is typed and `ends` more codes 14 arrived (at most
    // limitMs); the events since `from`.
    std::vector<Probe::Event> Until(size_t from, int32_t ends, int32_t limitMs = 20000) {
        for (int32_t t = 0; t <= limitMs; t += 100) {
            EXPECT_TRUE(Run(NAVI_NAME_READ));
            int32_t done = 0;
            for (int32_t i = int32_t(from); i < p_->eventCount; ++i)
                done += p_->events[i].screen == 615 && p_->events[i].key == 1;
            if (p_->scriptLeft == 0 && done >= ends) break;
            HarnessAdvance(100);
        }
        return std::vector<Probe::Event>(p_->events + from, p_->events + p_->eventCount);
    }
    static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
    std::vector<std::pair<uint32_t, uint32_t>> Places() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (int32_t i = 0; i < p_->rowCount; ++i)
            out.push_back({p_->rows[i].page, p_->rows[i].index});
        return out;
    }
    static std::vector<std::pair<uint32_t, uint32_t>> Places(const std::vector<const Poi*>& m) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const Poi* q : m)
            if (q->kind != 2407) out.push_back({q->page, q->index});
        return out;
    }
    int32_t (*probe_)(Probe*) = nullptr;
    std::unique_ptr<Probe> p_ = std::make_unique<Probe>();
};

struct Seen {
    int32_t code, value;
    bool operator==(const Seen& o) const { return code == o.code && value == o.value; }
};
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << s.code << "(" << s.value << ")";
}
std::vector<Seen> Codes(const std::vector<Probe::Event>& events) {
    std::vector<Seen> out;
    for (const auto& e : events)
        out.push_back({e.key == 1 ? 14 : 12, e.value});
    return out;
}

TEST_F(NameSearchEndToEnd, HitsStreamThroughTheCodesIntoTheTable) {
    const std::vector<Poi> pois = ReadPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    const std::string seven = LettersFinding(pois, 7, false);
    const std::string three = LettersFinding(pois, 3, false);
    const std::string toilets = LettersFinding(pois, 0, true);
    ASSERT_FALSE(seven.empty());
    ASSERT_FALSE(three.empty());
    ASSERT_TRUE(Matching(pois, "QXQX").empty());
    ASSERT_TRUE(Start());
    ASSERT_EQ(p_->workerRuns, 1) << "the card's SearchOptions start the worker";
    EXPECT_EQ(p_->searchOptions, 111u);

    struct Case {
        std::string letters;
        std::vector<Seen> codes;
    } cases[] = {
        {seven, {{12, 4}, {12, 7}, {14, 7}}},
        {three, {{12, 3}, {14, 3}}},
        {"QXQX", {{12, -1}, {14, -1}}},
    };
    size_t from = 0;
    for (const Case& c : cases) {
        Type({Wide(c.letters)}, 100);
        const auto events = Until(from, 1);
        from += events.size();
        EXPECT_EQ(Codes(events), c.codes) << c.letters;
        EXPECT_EQ(Places(), Places(Matching(pois, c.letters))) << c.letters;
        for (const auto& e : events)
            EXPECT_EQ(e.screen, 615);
        for (int32_t i = 0; i < p_->rowCount; ++i)
            EXPECT_NE(p_->rows[i].text[0], 0) << c.letters << " row " << i << " has its district";
    }
    if (!toilets.empty()) {
        Type({Wide(toilets)}, 100);
        const auto events = Until(from, 1);
        from += events.size();
        const auto m = Matching(pois, toilets);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().value, int32_t(m.size())) << "the engine's count";
        EXPECT_EQ(Places(), Places(m)) << "no toilet in the table";
        for (int32_t i = 0; i < p_->rowCount; ++i)
            EXPECT_NE(p_->rows[i].kind, 2407u);
    }

    // A count re-announced: 205 a finished search of 4, 201 of none, -2 nothing.
    Type({Wide(seven)}, 100);
    from += Until(from, 1).size();
    struct Post {
        int32_t value;
        std::vector<Seen> codes;
    } posts[] = {
        {205, {{12, 4}, {14, 4}}}, {201, {{12, -1}, {14, -1}}}, {-2, {}}, {150, {{12, 150}}}};
    for (const Post& c : posts) {
        ASSERT_TRUE(Run(NAVI_NAME_POST, c.value));
        HarnessAdvance(100);
        const auto events = Until(from, 0, 0);
        from += events.size();
        EXPECT_EQ(Codes(events), c.codes) << c.value;
    }

    // The codes reach the four search screens and no other.
    for (const int32_t screen : {664, 629, 630, 614, 615}) {
        ASSERT_TRUE(Run(NAVI_NAME_SCREEN, 0, screen));
        ASSERT_TRUE(Run(NAVI_NAME_POST, 205));
        HarnessAdvance(100);
        const auto events = Until(from, 0, 0);
        from += events.size();
        EXPECT_EQ(events.size(), screen == 614 ? 0u : 2u) << screen;
        for (const auto& e : events)
            EXPECT_EQ(e.screen, screen);
    }

    // Two requests queued at once: only the second runs.
    Type({Wide(seven) + u"\t" + Wide(three)}, 100);
    const auto events = Until(from, 1);
    from += events.size();
    int32_t ends = 0;
    for (const auto& e : events)
        ends += e.key == 1;
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(events.back().value, 3);
    EXPECT_EQ(Places(), Places(Matching(pois, three)));
    ASSERT_TRUE(Run(NAVI_NAME_REMOVE));
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
}

// Letters of many POIs: a scan that takes a while at a pause between groups.
std::string CommonLetters(const std::vector<Poi>& pois, size_t atLeast) {
    std::map<std::string, size_t> counts;
    for (const Poi& p : pois)
        for (size_t at = 0; at + 2 <= p.key.size(); ++at)
            if (p.key[at] != '\t' && p.key[at + 1] != '\t') ++counts[p.key.substr(at, 2)];
    for (const auto& [letters, n] : counts)
        if (n >= atLeast && Matching(pois, letters).size() >= atLeast) return letters;
    return "";
}

TEST_F(NameSearchEndToEnd, ANewKeywordDuringASlowedSearchSupersedesIt) {
    const std::vector<Poi> pois = ReadPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    const std::string slow = CommonLetters(pois, 12);
    const std::string three = LettersFinding(pois, 3, false);
    ASSERT_FALSE(slow.empty());
    // 100 ms between groups.
    ASSERT_TRUE(Start(100111));
    Type({Wide(slow)}, 100);
    // Past the typing delay, into the scan.
    for (int32_t t = 0; t < 1000; t += 100)
        HarnessAdvance(100);
    ASSERT_TRUE(Run(NAVI_NAME_READ));
    EXPECT_EQ(p_->workerState >= 0 && p_->workerState <= 1, true) << "the first still runs";
    const size_t before = size_t(p_->eventCount);
    for (size_t i = 0; i < before; ++i)
        EXPECT_NE(p_->events[i].key, 1) << "the first has not ended";
    Type({Wide(three)}, 100);
    const auto events = Until(before, 1, 120000);
    int32_t ends = 0;
    for (const auto& e : events)
        ends += e.key == 1;
    EXPECT_EQ(ends, 1) << "the first posts no end";
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().value, 3);
    EXPECT_EQ(Places(), Places(Matching(pois, three)));
    // Nothing more comes.
    for (int32_t t = 0; t < 3000; t += 100)
        HarnessAdvance(100);
    ASSERT_TRUE(Run(NAVI_NAME_READ));
    EXPECT_EQ(size_t(p_->eventCount), before + events.size());
}

TEST_F(NameSearchEndToEnd, AShutDownDuringASearchEndsAtOnce) {
    const std::vector<Poi> pois = ReadPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    const std::string slow = CommonLetters(pois, 12);
    ASSERT_TRUE(Start(900111)); // 900 ms between groups
    Type({Wide(slow)}, 100);
    for (int32_t t = 0; t < 1500; t += 100)
        HarnessAdvance(100);
    ASSERT_TRUE(Run(NAVI_NAME_READ));
    EXPECT_TRUE(p_->workerState == 0 || p_->workerState == 1) << "a search runs";
    // The clock moved as the harness's stop moves it, counted.
    const uint64_t start = port::ClockNow();
    HostShellRequestClose();
    while (HarnessRunning() && port::ClockNow() - start < 30000) {
        port::ClockAdvance(100);
        port::WaitIdle(200);
    }
    const uint64_t took = port::ClockNow() - start;
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
    EXPECT_LT(took, 5000u) << "virtual ms to end";
}

// The oracle's rows for each keyword (poioracle.py --table): page and index pairs.
std::vector<std::vector<std::pair<uint32_t, uint32_t>>>
OracleRows(const std::string& card, const std::vector<std::string>& keywords) {
    const std::string base = std::filesystem::temp_directory_path().string() + "/navi_door_" +
                             std::to_string(::getpid());
    {
        std::ofstream q(base + ".txt");
        for (const auto& k : keywords)
            q << k << "\n";
    }
    const std::string command = OracleCommand("tools/cardcheck/poioracle.py") + " '" + card +
                                "' --table '" + base + ".txt' > '" + base + ".out'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> out;
    std::ifstream in(base + ".out");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::pair<uint32_t, uint32_t>> rows;
        std::stringstream cells(line);
        for (std::string cell; cells >> cell;) {
            uint32_t page = 0, index = 0;
            int32_t score = 0;
            if (std::sscanf(cell.c_str(), "%u:%u:%d", &page, &index, &score) == 3)
                rows.push_back({page, index});
        }
        out.push_back(rows);
    }
    std::filesystem::remove(base + ".txt");
    std::filesystem::remove(base + ".out");
    return out;
}

TEST_F(NameSearchEndToEnd, AHundredNamesTypedKeyByKeyEndWithTheOraclesTable) {
    const std::vector<Poi> pois = ReadPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    ASSERT_TRUE(Start());
    // The initials of 100 seeded names typed key by key, 300 ms apart, the field cleared before
    // each: every other name with a pause after each key, so that its prefixes are searched too;
    // the others' prefixes come within the typing delay. After the last key the clock moves
    // until that name's search has ended (a search takes no fixed time on the test clock: the
    // worker's reads yield, and the clock moves while it yields).
    std::mt19937 rng(68);
    std::vector<std::string> words;
    std::map<std::u16string, std::vector<std::pair<uint32_t, uint32_t>>> last;
    while (words.size() < 100) {
        const Poi& p = pois[rng() % pois.size()];
        const std::string key = p.key.substr(0, std::min<size_t>(p.key.find('\t'), 6));
        if (key.size() < 2) continue;
        const bool pauses = words.size() % 2 == 1;
        words.push_back(key);
        std::vector<std::u16string> steps = {u""};
        for (size_t n = 1; n <= key.size(); ++n) {
            steps.push_back(Wide(key.substr(0, n)));
            if (pauses) steps.insert(steps.end(), {u".", u"."});
        }
        Type(steps, 300);
        const int32_t before = p_->snapshotCount;
        bool ended = false;
        for (int32_t t = 0; t < 30000 && !ended; t += 100) {
            HarnessAdvance(100);
            ASSERT_TRUE(Run(NAVI_NAME_READ));
            if (p_->scriptLeft != 0 || p_->snapshotCount == before) continue;
            ASSERT_TRUE(Run(NAVI_NAME_SNAPSHOT, p_->snapshotCount - 1));
            ended = std::u16string(p_->keyword) == Wide(key);
        }
        EXPECT_TRUE(ended) << key << ": its search ended";
        if (ended) last[Wide(key)] = Places();
        for (int32_t r = 0; r < p_->rowCount; ++r)
            EXPECT_NE(p_->rows[r].kind, 2407u);
    }
    const auto oracle = OracleRows(SampleCardTemplate(), words);
    ASSERT_EQ(oracle.size(), words.size());
    int32_t compared = 0, differing = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const auto found = last.find(Wide(words[i]));
        if (found == last.end()) continue;
        ++compared;
        if (found->second != oracle[i]) {
            ++differing;
            ADD_FAILURE() << words[i] << ": " << found->second.size() << " rows, the oracle "
                          << oracle[i].size();
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(compared, 100) << "every name's search ended";
    ASSERT_TRUE(Run(NAVI_NAME_REMOVE));
}

} // namespace test_name_search_e2e
