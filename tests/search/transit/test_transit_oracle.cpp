// The sample card's public-transport search against the oracle: transitcheck.py decides with
// networkx and brute force over the network as the kit drew it (CARD.transit.json) and asks
// transitquery, the review command, for the search's answers through the card's ptdata.pxd.
#include "tests/build_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace test_transit_oracle {

TEST(TransitOracle, TheCardsNetworkAnswersAsTheOracleDecides) {
    const char* card = std::getenv("NAVI_SAMPLE_CARD");
    if (card == nullptr || !std::filesystem::exists(std::string(card) + ".transit.json"))
        GTEST_SKIP() << "the sample card has no map, so no network";
    ASSERT_TRUE(std::filesystem::exists(std::string(card) + "/ptdata.pxd"));
    const std::string report = std::filesystem::temp_directory_path().string() +
                               "/navi_transitcheck_" + std::to_string(::getpid()) + ".txt";
    const std::string command = OracleCommand("tools/cardcheck/transitcheck.py") + " '" + card +
                                "' '" + NaviBinaryDir() + "/tools/transitkit/transitquery' > '" +
                                report + "' 2>&1";
    const int rc = std::system(command.c_str());
    std::ifstream in(report);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(report);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("; 0 failures"), std::string::npos) << text;
}

// Runs transitquery on CARD with ARGS, INPUT as its standard input: its standard output.
std::string TransitQuery(const std::string& card, const std::string& args,
                         const std::string& input = "") {
    const std::string base = std::filesystem::temp_directory_path().string() +
                             "/navi_transit_batch_" + std::to_string(::getpid());
    std::ofstream(base + ".in", std::ios::binary) << input;
    const std::string command = "'" + NaviBinaryDir() + "/tools/transitkit/transitquery' '" + card +
                                "' " + args + " < '" + base + ".in' > '" + base +
                                ".out' 2>/dev/null";
    std::system(command.c_str());
    std::ifstream in(base + ".out", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(base + ".in");
    std::filesystem::remove(base + ".out");
    return text;
}

// The batch the oracle asks through: each line's answer ends with its code, a line that is no
// command (the reader's size checks) or asks too much is answered as such and the next is still
// asked, as a start of its own asks it.
TEST(TransitQueryBatch, ABadLineIsAnsweredAsOneAndTheNextIsAskedAsAStartOfItsOwnAsksIt) {
    const char* card = std::getenv("NAVI_SAMPLE_CARD");
    if (card == nullptr || !std::filesystem::exists(std::string(card) + "/ptdata.pxd"))
        GTEST_SKIP() << "the sample card has no map, so no network";
    const struct {
        const char* line;
        const char* end;
    } lines[] = {
        {"lines", "end 0"},
        {"", "end 3"},
        {"shape 0 0 1 2 3 4 5 6 7", "end 3"}, // nine fields
        {"fly 1 2", "end 2"},
        {"plan-all 0 1000001 7", "end 1"}, // more seeded pairs than any network asks
        {"station-lines no-such-station", "end 1"},
        {"lines", "end 0"},
    };
    std::string input;
    for (const auto& l : lines)
        input += std::string(l.line) + "\n";
    input += std::string(1025, '7') + "\n";
    std::vector<std::pair<std::string, std::string>> answers(1);
    std::istringstream out(TransitQuery(card, "--batch", input));
    for (std::string line; std::getline(out, line);)
        if (line.rfind("end ", 0) == 0)
            answers.back().second = line, answers.emplace_back();
        else
            answers.back().first += line + "\n";
    ASSERT_EQ(answers.size(), std::size(lines) + 2);
    for (size_t i = 0; i < std::size(lines); ++i)
        EXPECT_EQ(answers[i].second, lines[i].end) << "line " << i << ": " << lines[i].line;
    EXPECT_EQ(answers[std::size(lines)].second, "end 3") << "a line over 1,024 bytes";
    const std::string alone = TransitQuery(card, "lines");
    EXPECT_GT(std::count(alone.begin(), alone.end(), '\n'), 2) << "the network has lines";
    EXPECT_EQ(answers[0].first, alone);
    EXPECT_EQ(answers[std::size(lines) - 1].first, alone) << "the line after the bad ones";
}

} // namespace test_transit_oracle
