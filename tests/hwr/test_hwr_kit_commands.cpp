// The kit's recogniser commands as a user runs them: a held-out writing of 北 written to a pen
// file and its candidates printed, 北 first; a user-sample store file written, learned into and
// dumped again, the learned writing kept as a record of the file; a blob's projection written
// back for the templates.
#include "hwr/hwr_model.h"
#include "platform/le_bytes.h"
#include "tests/build_paths.h"
#include "tools/hwrkit/pen_simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// The projection a blob holds, written back in the trained tables' form that make_hwr_model
// finish reads (retrain_hwr_model.sh --keep-projection): the built-in blob's bias, codebook
// (the product table's first row) and byte codes, field by field; a file that is no blob is
// refused.
TEST_F(HwrKitCommands, TheBlobsProjectionIsWrittenBackForTheTemplates) {
    const std::string trained = (dir_ / "trained.bin").string();
    int status = 0;
    RunCommand(Tool("make_hwr_model") + " projection " + NaviSourceDir() +
                   "/hwr/model/hwr_model.bin " + trained + " > /dev/null",
               &status);
    ASSERT_EQ(status, 0);
    std::ifstream f(trained, std::ios::binary);
    const std::vector<uint8_t> t((std::istreambuf_iterator<char>(f)), {});
    const HwrModel* m = HwrBuiltinModel();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(t.size(), 8 + 96 * 4 + 256 * 2 + size_t(HWR_RAW_FEATURES) * HWR_FEATURES);
    EXPECT_EQ(std::string(t.begin(), t.begin() + 8), "HWRPROJ1");
    for (int32_t j = 0; j < HWR_FEATURES; ++j)
        ASSERT_EQ(GetLeI32(t.data() + 8 + 4 * j), m->bias[j]) << j;
    for (int32_t c = 0; c < 256; ++c)
        ASSERT_EQ(GetLeI16(t.data() + 8 + 96 * 4 + 2 * c), m->product[0][c]) << c;
    const uint8_t* codes = t.data() + 8 + 96 * 4 + 256 * 2;
    const size_t low = size_t(HWR_PROJECTION_LOW_ROWS) * HWR_FEATURES;
    EXPECT_TRUE(std::equal(codes, codes + low, m->projectionLow));
    EXPECT_TRUE(std::equal(codes + low, t.data() + t.size(), m->projectionHigh));

    RunCommand(Tool("make_hwr_model") + " projection " + trained + " " +
                   (dir_ / "again.bin").string() + " 2> /dev/null",
               &status);
    EXPECT_NE(status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "again.bin"));
}

} // namespace test_hwr_kit_commands
