/*
 * Tests the checks made on the card at start-up: that the required files are there, that the card
 * can be written, and that trace lines reach the debug file. Each test gets its own temporary
 * folder, mounted as the card and the Windows folder, and reads the outcome from the return value
 * and the log of message boxes. CheckRequiredFiles returns 1 for a good card, but
 * CheckStorageWritable returns 0 for one. The full-card test runs in a child process and reports
 * back through its exit code.
 */
#include "core/messages.h"
#include "core/navcontext.h"
#include "app/startup_checks.h"
#include "platform/card_notice.h"
#include "port/win_display.h"
#include "port/win_file.h"
#include "port/win_library.h"
#include "tests/harness/full_card.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace test_startup_checks {

// The order does not matter to these tests, but the count does: EachMissingItemIsNamed sizes its
// array and loop for exactly 14 names. POI_DATA is the one entry laid as a folder.
const char* const kRequired[] = {"NAVIMAP.PXD",   "POI_DATA",       "NAVIBG.PXD",   "NAVICODE.PXD",
                                 "NAVIDIST.PXD",  "NAVIPOI.PXD",    "NAVIROAD.PXD", "ZEBFNT24.PCH",
                                 "ZEBFNT28.PCH",  "ZEBFNT24.PRF",   "ZEBFNT28.PRF", "Phrase2.dll",
                                 "VOICEWAVE.VPK", "Resource4_8.irf"};

class StartupCard : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep parallel runs and neighbouring tests out of each
        // other's folders.
        root_ = std::filesystem::temp_directory_path() /
                ("navi_checks_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "card" / "NaviResFile");
        std::filesystem::create_directories(root_ / "windows");
        ASSERT_EQ(port::MountCard((root_ / "card").string()), 1);
        ASSERT_EQ(port::Mount("\\WINDOWS", (root_ / "windows").string()), 1);
        NavContext* nav = NavContextRecord();
        std::memset(nav, 0, sizeof *nav);
        std::strcpy(nav->programFolder, port::kDefaultProgramFolder);
        g_NavContext = nav;
        std::strcpy(g_PathSep, "\\");
        port::MessageBoxLogClear();
        // Makes the next trace line count as the first one again, which TraceLinesAppend relies on
        // when it looks for the "First:" prefix.
        ResetDebugTrace();
    }
    void TearDown() override {
        g_NavContext = nullptr;
        port::UnmountAll();
        std::filesystem::remove_all(root_);
    }
    // Lays one-byte files and an empty folder, which is enough because these checks look for the
    // items and not at their content. SetUp leaves the card without them, so a test that needs
    // them calls this first.
    void LayCard() {
        std::ofstream(root_ / "card" / "NaviResFile" / "PeltrinoNaviMain.dll") << "x";
        for (const char* name : kRequired) {
            if (std::string(name) == "POI_DATA")
                std::filesystem::create_directories(root_ / "card" / name);
            else
                std::ofstream(root_ / "card" / name) << "x";
        }
    }
    std::filesystem::path root_;
};

TEST_F(StartupCard, CompleteCardPasses) {
    LayCard();
    EXPECT_EQ(CheckRequiredFiles(), 1);
    EXPECT_TRUE(port::MessageBoxLog().empty());
}

// Each missing item in turn: its own message, and nothing after it is checked.
TEST_F(StartupCard, EachMissingItemIsNamed) {
    LayCard();
    std::filesystem::path items[15] = {root_ / "card" / "NaviResFile" / "PeltrinoNaviMain.dll"};
    for (int i = 0; i < 14; ++i)
        items[i + 1] = root_ / "card" / kRequired[i];
    for (const auto& item : items) {
        std::string name = item.filename().string();
        SCOPED_TRACE(name);
        std::filesystem::path aside = item.string() + ".aside";
        // Moved aside and put back at the end of each round, so exactly one item is missing at a
        // time and the single message must name it.
        std::filesystem::rename(item, aside);
        port::MessageBoxLogClear();
        EXPECT_EQ(CheckRequiredFiles(), 0);
        auto log = port::MessageBoxLog();
        ASSERT_EQ(log.size(), 1u);
        const char* tail = name == "POI_DATA" ? "文件夹不存在，系统不能正常运行。"
                                              : "文件不存在，系统不能正常运行。";
        EXPECT_EQ(log[0].text, name + tail);
        std::filesystem::rename(aside, item);
    }
}

TEST_F(StartupCard, FolderItemMayBeAFile) {
    LayCard();
    std::filesystem::remove(root_ / "card" / "POI_DATA");
    std::ofstream(root_ / "card" / "POI_DATA") << "x";
    EXPECT_EQ(CheckRequiredFiles(), 1);
}

TEST_F(StartupCard, WriteTestLeavesOneByte) {
    EXPECT_EQ(CheckStorageWritable(), 0);
    EXPECT_EQ(std::filesystem::file_size(root_ / "card" / "Temp.pxd"), 1u);
    EXPECT_TRUE(port::MessageBoxLog().empty());

    // Something that cannot be written in its place: one message, the start goes on.
    std::filesystem::remove(root_ / "card" / "Temp.pxd");
    // A folder under the test file's name cannot be opened for writing, which makes the check fail
    // without changing the rights of the card.
    std::filesystem::create_directories(root_ / "card" / "Temp.pxd");
    EXPECT_EQ(CheckStorageWritable(), 1);
    auto log = port::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "卡写保护,文件不能正常保存!");
}

TEST_F(StartupCard, ProgramFolderKeepsItsSeparator) {
    char folder[260];
    GetProgramFolderNarrow(folder);
    EXPECT_EQ(std::string(folder), std::string(port::kDefaultProgramFolder) + "\\");
}

TEST_F(StartupCard, TraceLinesAppend) {
    AppendDebugTrace("start");
    AppendDebugTrace("next");
    std::ifstream in(root_ / "windows" / "debug.txt");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Searching backwards from position 0 can match only there, so this asks whether the text
    // starts with the prefix.
    EXPECT_EQ(text.rfind("First:start", 0), 0u);
    EXPECT_NE(text.find("clock="), std::string::npos);
    // The last five characters are the separator and the second entry, so no line break follows
    // it.
    EXPECT_EQ(text.substr(text.size() - 5), ",next");
}

// A full card takes the test byte into the stream's buffer; the failure shows only when it is
// flushed. The user is told as for a write-protected card, and the session counts as told.
TEST_F(StartupCard, AFullCardIsToldAsNotWritable) {
    const std::string card = (root_ / "card").string();
    // Filling the card can mean limiting the file size of the whole process, so it is done in a
    // child and the test program itself is not affected.
    pid_t child = ::fork();
    if (child == 0) {
        const fullcard::How how = fullcard::MakeFull(card);
        if (how == fullcard::kNotFull) _exit(90);
        const int32_t result = CheckStorageWritable();
        auto log = port::MessageBoxLog();
        const bool told = log.size() == 1 && log[0].text == "卡写保护,文件不能正常保存!";
        // Told once: a failed save of the same session does not ask again.
        const bool once = ShowCardNotWritableNoticeOnce() == 0 && port::MessageBoxLog().size() == 1;
        // Packs two results into one exit code: a method numbered 2 with all checks passed gives
        // 21, which the parent splits into 21 / 10 = 2 and 21 % 10 = 1. _exit also skips the exit
        // handlers inherited from the parent.
        _exit(how * 10 + (result == 1 && told && once ? 1 : 0));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    ASSERT_NE(code, 90) << "the card could not be made full";
    std::printf("full card made by %s\n",
                code / 10 == fullcard::kTmpfs ? "a filled tmpfs" : "a file-size limit of 0");
    EXPECT_EQ(code % 10, 1) << "a full card passed the write test, or the user was not told once";
}

} // namespace test_startup_checks
