// The category map file as the kit writes it, and every way a card's copy can be damaged.
#include "search/category_map.h"
#include "tools/searchkit/category_map_writer.h"

#include "port/win_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace test_category_map {

class CategoryMap : public ::testing::Test {
protected:
    void SetUp() override {
        card_ = std::filesystem::temp_directory_path() /
                ("navi_category_map_" + std::to_string(::getpid()));
        std::filesystem::remove_all(card_);
        std::filesystem::create_directories(card_);
        ASSERT_EQ(port::MountCard(card_.string()), 1);
    }
    void TearDown() override {
        FreeCategoryMap();
        port::UnmountAll();
        std::filesystem::remove_all(card_);
    }
    void Write(const std::vector<uint8_t>& bytes) {
        std::ofstream(card_ / "NAVICS.DLL", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::filesystem::path card_;
};

TEST_F(CategoryMap, TheKitsMapIsReadAtStartUp) {
    Write(BuildCategoryMapFile({{1922, 1923}, {1923, 0}, {1922, 1701}}));
    LoadCategoryMapFile();
    ASSERT_EQ(g_CategoryMapCount, 3);
    EXPECT_EQ(IsInCategoryMap(1922), 1);
    EXPECT_EQ(IsInCategoryMap(1923), 1);
    EXPECT_EQ(IsInCategoryMap(1925), 0);
    // The first entry with a mapped kind answers; an id mapped to nothing answers 0.
    EXPECT_EQ(LookupCategoryMap(1922), 1923u);
    EXPECT_EQ(LookupCategoryMap(1923), 0u);
    EXPECT_EQ(LookupCategoryMap(1101), 0u);
}

// A damaged copy is ignored whole: no map, no read past what the file holds.
TEST_F(CategoryMap, DamagedFilesLeaveNoMap) {
    const std::vector<uint8_t> good = BuildCategoryMapFile({{1922, 1923}, {1923, 0}, {1101, 0}});
    auto withCount = [&](uint32_t count) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i)
            b[16 + size_t(i)] = uint8_t(count >> (8 * i));
        return b;
    };
    auto magic = good;
    magic[3] = 'X';
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"27 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 27)},
        {"count 3 in 60 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
        {"wrong magic", magic},
        {"count 0", withCount(0)},
        {"count one more than the entries", withCount(4)},
        {"count that overflows the size", withCount(0xFFFFFFFFu)},
        {"count a quarter of the word range", withCount(0x40000000u)},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        Write(c.bytes);
        LoadCategoryMapFile();
        EXPECT_EQ(g_CategoryMapCount, 0) << c.what;
        EXPECT_EQ(g_CategoryMapEntries, nullptr) << c.what;
        EXPECT_EQ(IsInCategoryMap(1922), 0) << c.what;
    }
    std::filesystem::remove(card_ / "NAVICS.DLL");
    LoadCategoryMapFile();
    EXPECT_EQ(g_CategoryMapCount, 0) << "missing file";
}

// After shut-down the count goes with the entries, so a late lookup reads nothing freed.
TEST_F(CategoryMap, FreeingLeavesNoEntriesBehind) {
    Write(BuildCategoryMapFile(SampleCategoryMap()));
    LoadCategoryMapFile();
    ASSERT_EQ(g_CategoryMapCount, 2);
    FreeCategoryMap();
    EXPECT_EQ(g_CategoryMapCount, 0);
    EXPECT_EQ(IsInCategoryMap(1922), 0);
    EXPECT_EQ(LookupCategoryMap(1922), 0u);
    // A second load replaces the first without keeping its entries.
    Write(BuildCategoryMapFile({{1101, 0}}));
    LoadCategoryMapFile();
    LoadCategoryMapFile();
    EXPECT_EQ(g_CategoryMapCount, 1);
    EXPECT_EQ(IsInCategoryMap(1101), 1);
}

} // namespace test_category_map
