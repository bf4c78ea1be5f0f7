// The map's shown-category list rebuilt from the saved choice.
#include "params/shown_categories.h"
#include "render/view/map_view.h"
#include "search/category_map.h"
#include "tools/searchkit/category_map_writer.h"

#include "params_fixture.h"

#include <algorithm>
#include <fstream>

namespace test_shown_categories {

// The list and its count live in different places: the view's poiDisplayList points at
// g_NaviConfig.PoiDisplayList, while the count is poiOrderCount in the navigation context. Shown()
// joins the two.
class ShownCategories : public ParamsCard {
protected:
    void SetUp() override {
        ParamsCard::SetUp();
        view_ = std::make_unique<MapDrawContext>();
        std::memset(view_.get(), 0, sizeof(MapDrawContext));
        view_->drawParams.poiDisplayList = g_NaviConfig.PoiDisplayList;
        GetNavContext()->mapDraw = view_.get();
    }
    void TearDown() override {
        FreeCategoryMap();
        // The context must let go of the view before the fixture frees it.
        GetNavContext()->mapDraw = nullptr;
        ParamsCard::TearDown();
    }
    // There is no bounds check here, so the codes must fit in MapContentIds.
    void Choose(const std::vector<int32_t>& codes) {
        g_MainSettings->MapContentIdCount = int32_t(codes.size());
        std::copy(codes.begin(), codes.end(), g_MainSettings->MapContentIds);
    }
    void CategoryMap(const std::vector<KitCategoryMapping>& entries) {
        const std::vector<uint8_t> bytes = BuildCategoryMapFile(entries);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before it is loaded.
        std::ofstream(card_ / "NAVICS.DLL", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        LoadCategoryMapFile();
    }
    std::vector<uint32_t> Shown() const {
        const int32_t n = GetNavContext()->poiOrderCount;
        return std::vector<uint32_t>(g_NaviConfig.PoiDisplayList, g_NaviConfig.PoiDisplayList + n);
    }
    std::unique_ptr<MapDrawContext> view_;
};

// Code 1925 expands to the ids of the category map. Its pairs give 1923, 0, 1922, 1923, 0, 0;
// zeros are skipped and the repeated 1923 appears once, leaving 1922 and 1923.
TEST_F(ShownCategories, ChoiceBecomesAnAscendingListWithTheBrandCodeExpanded) {
    CategoryMap({{1923, 0}, {1922, 1923}, {0, 0}});
    const struct {
        const char* what;
        std::vector<int32_t> chosen;
        std::vector<uint32_t> shown;
    } cases[] = {
        {"nothing chosen", {}, {}},
        {"one kind", {1703}, {1703}},
        // The saved choice is ascending, but the list is sorted after the expansion.
        {"brand service among others", {1101, 1925, 2101}, {1101, 1922, 1923, 2101}},
        {"brand service alone, zero ids skipped", {1925}, {1922, 1923}},
    };
    for (const auto& c : cases) {
        Choose(c.chosen);
        RebuildShownCategoryList();
        EXPECT_EQ(Shown(), c.shown) << c.what;
    }
    // Without a category map the brand code stands for nothing.
    FreeCategoryMap();
    Choose({1925});
    RebuildShownCategoryList();
    EXPECT_TRUE(Shown().empty());
}

// A category map longer than the list's room fills it and stops there.
TEST_F(ShownCategories, ListStopsAtItsRoom) {
    std::vector<KitCategoryMapping> many;
    for (uint32_t i = 0; i < 700; ++i)
        many.push_back({5000 + i, 0});
    CategoryMap(many);
    Choose({1101, 1925});
    RebuildShownCategoryList();
    ASSERT_EQ(GetNavContext()->poiOrderCount, SHOWN_CATEGORY_CAPACITY);
    const std::vector<uint32_t> shown = Shown();
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(shown.front(), 1101u);
    // 1101 takes one place, so the expansion gets SHOWN_CATEGORY_CAPACITY - 1 ids, counted from
    // 5000. The last is therefore 5000 + SHOWN_CATEGORY_CAPACITY - 2.
    EXPECT_EQ(shown.back(), 5000u + SHOWN_CATEGORY_CAPACITY - 2);
    // A count beyond the saved array is cut to it.
    FreeCategoryMap();
    // Only the count is raised; the saved codes stay as they were.
    g_MainSettings->MapContentIdCount = 100000;
    RebuildShownCategoryList();
    EXPECT_LE(GetNavContext()->poiOrderCount, 200);
}

} // namespace test_shown_categories
