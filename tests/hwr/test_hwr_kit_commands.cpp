// The kit's recogniser commands as a user runs them: a held-out writing of 北 written to a pen
// file and its candidates printed, 北 first; a user-sample store file written, learned into and
// dumped again, the learned writing kept as a record of the file.
#include "tests/build_paths.h"
#include "tools/hwrkit/pen_simulator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace test_hwr_kit_commands {

// Runs a command line; its standard output, and its exit status in `status`.
std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
        *status = -1;
        return out;
    }
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
        out.append(buffer, n);
    *status = ::pclose(p);
    return out;
}

std::string Tool(const char* name) {
    return NaviBinaryDir() + "/tools/hwrkit/" + name;
}

class HwrKitCommands : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("navi-hwr-commands-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(HwrKitCommands, APenFileOfBeiPrintsBeiFirst) {
    if (HanziDataDir().empty()) GTEST_SKIP() << "no stroke data";
    const std::string pen = (dir_ / "bei.pen").string();
    int status = 0;
    RunCommand(Tool("hwr_candidates") + " --write 北 writer 1 " + pen, &status);
    ASSERT_EQ(status, 0);
    const std::string out = RunCommand(Tool("hwr_candidates") + " " + pen, &status);
    ASSERT_EQ(status, 0);
    const std::string first = out.substr(0, out.find('\n'));
    EXPECT_NE(first.find("U+5317"), std::string::npos) << out;
    // A file that holds no pen input is refused.
    RunCommand(Tool("hwr_candidates") + " " + (dir_ / "missing.pen").string() + " 2>/dev/null",
               &status);
    EXPECT_NE(status, 0);
}

TEST_F(HwrKitCommands, AStoreFileRoundTripsThroughLearning) {
    if (HanziDataDir().empty()) GTEST_SKIP() << "no stroke data";
    const std::string store = (dir_ / "store.bin").string(), pen = (dir_ / "jing.pen").string();
    int status = 0;
    RunCommand(Tool("hwr_user_store") + " write " + store, &status);
    ASSERT_EQ(status, 0);
    const std::string before = RunCommand(Tool("hwr_user_store") + " dump " + store, &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(before.find("magic AI90GB"), std::string::npos) << before;
    EXPECT_NE(before.find("file 63610"), std::string::npos) << before;
    RunCommand(Tool("hwr_candidates") + " --write 京 careless 0 " + pen, &status);
    ASSERT_EQ(status, 0);
    RunCommand(Tool("hwr_user_store") + " learn " + store + " 京 " + pen, &status);
    ASSERT_EQ(status, 0);
    const std::string after = RunCommand(Tool("hwr_user_store") + " dump " + store, &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(after.find("U+4EAC"), std::string::npos) << "the learned sample is in the file\n"
                                                       << after;
    // Recognised with the store attached (checked and compacted again), it still reads.
    const std::string read =
        RunCommand(Tool("hwr_user_store") + " recognise " + store + " " + pen, &status);
    ASSERT_EQ(status, 0);
    const std::string first = read.substr(0, read.find('\n'));
    EXPECT_NE(first.find("U+4EAC"), std::string::npos) << read;
}

} // namespace test_hwr_kit_commands
