// Pulling the storage card out of a running unit, through the real start-up on the sample
// card. The exit ends the process, so each case runs the program in a child process on the
// virtual clock (this test program again, started afresh: a forked copy of a process with
// threads must not start threads of its own); the child writes down when the card went and when the
// process ended, and the host's, message-box and debug logs stay in the card's log folder for the
// parent to read.
#include "port/win_device.h"
#include "port/win_display.h"
#include "port/win_time.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace test_card_e2e {

// What the child does after the start-up, in virtual milliseconds from the removal.
struct CardCase {
    const char* what;
    int32_t unitType;
    const char* device = "DSK1:";
    bool removeDuringStartup = false;
    int32_t insertAfterMs = -1; // -1: the card stays out
    int boxAnswer = 0;          // 0: the default (OK)
};

// Child exit codes besides the program's own end (0).
constexpr int kStillRunning = 99; // the program neither ended nor answered
constexpr int kWentOn = 42;       // the program went on and closed normally when asked
constexpr int kNoStart = 98;

std::string s_TracePath;

void TraceLine(const std::string& line) {
    FILE* f = std::fopen(s_TracePath.c_str(), "a");
    if (f == nullptr) return;
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
}

void NoteEnd(unsigned code) {
    TraceLine("ended " + std::to_string(port::ClockNow()) + " " + std::to_string(code));
}

[[noreturn]] void RunChild(const std::string& card, const std::string& logs, const CardCase& c) {
    s_TracePath = logs + "/trace.txt";
    port::SetProcessEndHook(NoteEnd);
    if (c.boxAnswer != 0) port::MessageBoxScript({c.boxAnswer});
    HarnessOptions options;
    options.card = card;
    options.logFolder = logs;
    options.cardDevice = c.device;
    if (HarnessStart(options) != kHostOk) ::_exit(kNoStart);
    if (!c.removeDuringStartup) {
        for (int i = 0; i < 80; ++i)
            HarnessAdvance(100);
    }
    const uint64_t removed = port::ClockNow();
    TraceLine("removed " + std::to_string(removed));
    // Not HarnessCardRemove: its settle would hold the clock while the exit may sleep on it.
    HostShellCardRemove();
    for (int ms = 0; ms < 12000; ms += 100) {
        if (c.insertAfterMs >= 0 && ms == c.insertAfterMs) {
            TraceLine("inserted " + std::to_string(port::ClockNow()));
            HostShellCardInsert();
        }
        HarnessAdvance(100);
    }
    // Still here: the program did not end. Does it answer again?
    int32_t result = -1;
    ::_exit(HarnessRunning() && HarnessStop(&result) && result == 0 ? kWentOn : kStillRunning);
}

constexpr char kChildVariable[] = "NAVI_CARD_CHILD";

// The case travels to the fresh child in one variable: card, logs, then the case's numbers.
std::string ChildCase(const std::string& card, const std::string& logs, const CardCase& c) {
    return card + "\n" + logs + "\n" + c.device + "\n" + std::to_string(c.unitType) + " " +
           std::to_string(c.removeDuringStartup ? 1 : 0) + " " + std::to_string(c.insertAfterMs) +
           " " + std::to_string(c.boxAnswer);
}

// Runs only in the child that Run starts, with the case in kChildVariable.
TEST(CardRemovalChild, DISABLED_RunsTheCaseItIsGiven) {
    const char* text = std::getenv(kChildVariable);
    if (text == nullptr) GTEST_SKIP();
    std::istringstream in(text);
    std::string card, logs, device;
    std::getline(in, card);
    std::getline(in, logs);
    std::getline(in, device);
    CardCase c{"child", 0};
    c.device = device.c_str();
    int removeDuringStartup = 0;
    in >> c.unitType >> removeDuringStartup >> c.insertAfterMs >> c.boxAnswer;
    c.removeDuringStartup = removeDuringStartup != 0;
    RunChild(card, logs, c);
}

struct CardRun {
    int exitCode = -1;
    int64_t removedAt = -1;
    int64_t endedAt = -1;
    std::string hostLog, boxLog;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CardRemoval : public HarnessCardTest {
protected:
    void LayCard(int32_t unitType) {
        LayStartableCard(card_);
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
        ConfigSetNumber(config.get(), "UnitType", unitType);
        ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
                  CFGKIT_OK);
    }
    CardRun Run(const CardCase& c) {
        const std::string logs = card_ + ".logs";
        std::filesystem::remove_all(logs);
        std::filesystem::create_directories(logs);
        CardRun run;
        // Everything the child needs is made before the fork: between fork and exec only
        // async-signal-safe calls.
        std::string childCase = std::string(kChildVariable) + "=" + ChildCase(card_, logs, c);
        std::vector<char*> env;
        // Not the sharding of a sharded run: the child runs its one case whichever shard has it.
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "GTEST_SHARD_INDEX=", 18) != 0 &&
                std::strncmp(*e, "GTEST_TOTAL_SHARDS=", 19) != 0)
                env.push_back(*e);
        env.push_back(childCase.data());
        env.push_back(nullptr);
        char self[] = "/proc/self/exe";
        char filter[] = "--gtest_filter=CardRemovalChild.DISABLED_RunsTheCaseItIsGiven";
        char disabled[] = "--gtest_also_run_disabled_tests";
        char* argv[] = {self, filter, disabled, nullptr};
        pid_t pid = ::fork();
        if (pid == 0) {
            ::execve(self, argv, env.data());
            ::_exit(kNoStart);
        }
        EXPECT_GT(pid, 0);
        if (pid <= 0) return run;
        int status = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(100);
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                ADD_FAILURE() << c.what << ": the child did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        std::istringstream trace(ReadAll(logs + "/trace.txt"));
        std::string word;
        int64_t t = 0;
        while (trace >> word >> t) {
            if (word == "removed") run.removedAt = t;
            if (word == "ended") run.endedAt = t;
            std::string rest;
            std::getline(trace, rest);
        }
        run.hostLog = ReadAll(logs + "/host_messages.log");
        run.boxLog = ReadAll(logs + "/message_boxes.log");
        std::filesystem::remove_all(logs);
        return run;
    }
};

constexpr char kCnBox[] = "存储卡被弹出,导航系统将关闭。";
constexpr char kExitMessage[] = "CAR_NAVI_REQ_SHELL_EXIT_SUCCESS";

struct Expected {
    int exitCode;
    int64_t minMs, maxMs; // from the removal to the end (ended cases)
    const char* box;      // text the box showed, "" for none
    const char* hostLine; // a host message the shell saw, "" for none
};

struct CardRow {
    CardCase c;
    Expected e;
};

class CardRemovalRows : public CardRemoval {
protected:
    void RunRows(const std::vector<CardRow>& rows) {
        for (const CardRow& row : rows) {
            SCOPED_TRACE(row.c.what);
            LayCard(row.c.unitType);
            const CardRun run = Run(row.c);
            EXPECT_EQ(run.exitCode, row.e.exitCode);
            if (row.e.exitCode == 0) {
                ASSERT_GE(run.removedAt, 0);
                ASSERT_GE(run.endedAt, 0);
                EXPECT_GE(run.endedAt - run.removedAt, row.e.minMs);
                EXPECT_LE(run.endedAt - run.removedAt, row.e.maxMs);
            }
            if (*row.e.box != 0)
                EXPECT_NE(run.boxLog.find(row.e.box), std::string::npos) << run.boxLog;
            else
                EXPECT_EQ(run.boxLog.find("存储卡"), std::string::npos) << run.boxLog;
            if (*row.e.hostLine != 0)
                EXPECT_NE(run.hostLog.find(row.e.hostLine), std::string::npos) << run.hostLog;
            else
                EXPECT_EQ(run.hostLog.find(kExitMessage), std::string::npos) << run.hostLog;
            std::filesystem::remove_all(card_);
            std::filesystem::create_directories(card_);
        }
    }
};

TEST_F(CardRemovalRows, TheBoxWhateverItsAnswer) {
    RunRows({
        {{"2,001: Chinese box, OK, no wait", 2001}, {0, 0, 200, kCnBox, ""}},
        {{"2,001: a box answered otherwise still ends", 2001, "DSK1:", false, -1, win::IDCANCEL},
         {0, 0, 200, kCnBox, ""}},
    });
}

TEST_F(CardRemovalRows, TheWaitForTheCard) {
    RunRows({
        {{"2,031: the card stays out", 2031}, {0, 4000, 4200, kCnBox, ""}},
        {{"2,031: back within 4 s, the program goes on", 2031, "DSK1:", false, 2000},
         {kWentOn, 0, 0, "", ""}},
        {{"122,031: group 12 never rechecks", 122031, "DSK1:", false, 1000},
         {0, 4000, 4200, kCnBox, ""}},
    });
}

TEST_F(CardRemovalRows, ShellMessagesAndDetectionMethods) {
    RunRows({
        {{"182,002: no box, the registered message after 2 s", 182002},
         {0, 2000, 2200, "", kExitMessage}},
        {{"262,002: group 26 posts 2128", 262002},
         {0, 6000, 6200, "", "host message 2128 wParam 2"}},
        {{"2,001 during the start-up: at once, no box", 2001, "DSK1:", true}, {0, 0, 200, "", ""}},
        {{"method 0 (WM_DEVICECHANGE), no box", 2}, {0, 0, 200, "", ""}},
        {{"method 1 (a read of the notifications) on DSK2:", 1002, "DSK2:"}, {0, 0, 1500, "", ""}},
    });
}

TEST_F(CardRemoval, TheRegisteredMessageCarriesWParamOneAndTheCardStartsAgain) {
    LayCard(182002);
    const CardRun run = Run({"182,002", 182002});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NE(run.hostLog.find(std::string("wParam 1 lParam 0 ") + kExitMessage), std::string::npos)
        << run.hostLog;
    // The ended process holds the single-instance section no more: a new start on the card
    // runs (a second instance would end at once with 0).
    HarnessOptions options;
    options.card = card_;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    for (int i = 0; i < 80; ++i)
        HarnessAdvance(100);
    EXPECT_TRUE(HarnessRunning());
    int32_t result = -1;
    EXPECT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
}

} // namespace test_card_e2e
