// Map matching in the running program, checked from outside: the program is started on the
// sample card through the harness, and the card checks (tools/cardcheck/matchcheck.py and
// pathcheck.py, networkx over the moved extract) send their requests through a pipe; each is
// answered on the program's main thread by its twin library's NaviProbeMatch, on the map the
// program opened. matchcheck: LinksConnected for every pair of links sharing an end,
// IsForkAtNode at every node of three to ten links, and rounds at 1,000 seeded points on public
// roads (the best result on the true way in the true sense every time; the share at 10 m of
// noise is printed). pathcheck: the continuity paths from seeded links against the graph's
// walks, without a box and within boxes that clip them, and the search's own cuts.
#include "tests/build_paths.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_match_probe_e2e {

class MatchProbeEndToEnd : public HarnessCardTest {
protected:
    // Runs the check SCRIPT (in tools/cardcheck) on the sample card's extract with the running
    // program as its probe; its exit code, its report in *report.
    int RunCheck(const char* script, std::string* report) {
        auto match = LoadedEntry<int32_t (*)(const char*, char*, int32_t)>(NaviProbedLibraryPath(),
                                                                           "NaviProbeMatch");
        EXPECT_NE(match, nullptr);
        if (match == nullptr) return -1;
        int requests[2], answers[2];
        EXPECT_EQ(::pipe(requests), 0);
        EXPECT_EQ(::pipe(answers), 0);
        const std::string out = card_ + "-" + script + ".txt";
        const std::string path = NaviSourceDir() + "/tools/cardcheck/" + script;
        const std::string probe =
            "fd:" + std::to_string(answers[0]) + ":" + std::to_string(requests[1]);
        pid_t child = ::fork();
        if (child == 0) {
            ::close(requests[0]);
            ::close(answers[1]);
            int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(file, 1);
            ::dup2(file, 2);
            ::execl("/usr/bin/python3", "python3", path.c_str(), SampleCardTemplate().c_str(),
                    probe.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(requests[1]);
        ::close(answers[0]);
        FILE* in = ::fdopen(requests[0], "r");
        FILE* back = ::fdopen(answers[1], "w");
        std::vector<char> answer(1 << 20);
        char line[256];
        int32_t served = 0;
        while (std::fgets(line, sizeof line, in) != nullptr) {
            intptr_t ok = 0;
            if (!HarnessOnMain(
                    [&] { return intptr_t(match(line, answer.data(), int32_t(answer.size()))); },
                    &ok) ||
                ok != 1)
                break;
            std::fputs(answer.data(), back);
            std::fflush(back);
            ++served;
        }
        std::fclose(back);
        std::fclose(in);
        int status = 0;
        ::waitpid(child, &status, 0);
        std::ifstream text(out);
        report->assign(std::istreambuf_iterator<char>(text), {});
        std::remove(out.c_str());
        std::printf("%s: %d requests answered by the running program\n%s", script, served,
                    report->c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(MatchProbeEndToEnd, TheRunningProgramMatchesAsTheExtractsGraphSays) {
#if defined(__SANITIZE_THREAD__)
    // Some 22,000 calls on the main thread, one after the other: nothing here runs alongside.
    GTEST_SKIP() << "the requests run on the main thread alone";
#endif
    if (!std::ifstream(SampleCardTemplate() + ".moved.osm.pbf").good())
        GTEST_SKIP() << "the sample card has no map (scripts/fetch_osm_extract.sh)";
    if (!PythonHas("networkx")) GTEST_SKIP() << "no python3-networkx";
    LayStartableCardOnTheMap(card_);
    ASSERT_TRUE(StartThroughStartUp());
    std::string report;
    EXPECT_EQ(RunCheck("matchcheck.py", &report), 0) << report;
    EXPECT_NE(report.find("rounds 1000 wrong 0"), std::string::npos);
    EXPECT_EQ(RunCheck("pathcheck.py", &report), 0) << report;
    ASSERT_TRUE(HarnessRunning());
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
}

} // namespace test_match_probe_e2e
