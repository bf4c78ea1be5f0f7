// Shared by the POI index tests: a kit card with a province of two cities (the district file)
// and the province's POI index in POI_DATA, written by the card kit, a map instance over it and
// the search's callbacks counted through a settings record.
#pragma once

#include "core/mainsettings.h"
#include "search/index/poi_char_index.h"
#include "search/index/poi_index.h"
#include "search/index/poi_search.h"
#include "search/search_result.h"
#include "tests/mapdb/map_card_fixture.h"
#include "tools/mapkit/district_writer.h"
#include "tools/mapkit/patch_builder.h"
#include "tools/searchkit/poi_index_writer.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace poi_index_fixture {

constexpr int32_t X = kVaduzX, Y = kVaduzY;

// The counts the search's callbacks saw.
inline std::atomic<int32_t> g_Steps{0}, g_Progress{0}, g_Done{0}, g_LastDone{-1},
    g_LastComplete{-1};
inline int32_t CountStep(int32_t step, int32_t) {
    ++g_Steps;
    return step;
}
inline int32_t CountProgress(int32_t hits, int32_t) {
    ++g_Progress;
    return hits;
}
inline int32_t CountDone(int32_t count, int32_t complete) {
    ++g_Done;
    g_LastDone = count;
    g_LastComplete = complete;
    return count;
}

inline KitIndexPoi Poi(uint32_t kind, uint32_t district, const std::u16string& name,
                       const std::string& key, int32_t dx = 0) {
    KitIndexPoi p;
    p.kind = kind;
    p.district = district;
    p.name = name;
    p.letterKey = key;
    p.point = {X + dx, Y + dx};
    return p;
}

inline std::vector<KitDistrict> Districts() {
    return {{990000, 0, u"深省", 1, {X, Y}, {}},      {990100, 990000, u"西市", 2, {X, Y}, {}},
            {990200, 990000, u"东市", 2, {X, Y}, {}}, {990101, 990100, u"一区", 3, {X, Y}, {}},
            {990102, 990100, u"二区", 3, {X, Y}, {}}, {990201, 990200, u"三区", 3, {X, Y}, {}}};
}

class PoiIndexCard : public MapCardTest {
public:
    void SetUp() override {
        MapCardTest::SetUp();
        settings_ = std::make_unique<MainSettings>();
        settings_->searchCallbacks[0] = CountProgress;
        settings_->searchCallbacks[1] = CountDone;
        settings_->searchCallbacks[2] = CountStep;
        g_MainSettings = settings_.get();
        ResetCounts();
    }
    void TearDown() override {
        ClosePoiSearch();
        g_MainSettings = nullptr;
        MapCardTest::TearDown();
    }
    static void ResetCounts() {
        g_Steps = 0;
        g_Progress = 0;
        g_Done = 0;
        g_LastDone = -1;
        g_LastComplete = -1;
    }
    // The card: map, district file and the files given (name -> bytes, under the card).
    void LayFiles(const std::vector<std::pair<std::string, Bytes>>& files,
                  const std::vector<KitDistrict>& districts = Districts()) {
        WriteCard(nullptr, [&](std::vector<KitMapFile>& f) {
            f.push_back({"NAVIDIST.PXD", 10, KitDistrictFile(districts), 0});
        });
        for (const auto& [name, bytes] : files) {
            std::filesystem::create_directories((dir_ / name).parent_path());
            ASSERT_EQ(WriteFileBytes(Host(name), bytes), 0);
        }
        Open(16u << 20);
    }
    // A built card's map, districts and province index (and the files named beside them) on
    // this test's card, not yet opened.
    void CopyCardIndex(const std::string& card, std::initializer_list<const char*> more = {}) {
        std::filesystem::create_directories(dir_ / "POI_DATA");
        std::vector<const char*> files = {"NAVIMAP.PXD", "NAVIDIST.PXD", "NAVIPOI.PXD",
                                          "POI_DATA/POI99.PXD"};
        files.insert(files.end(), more.begin(), more.end());
        for (const char* file : files)
            std::filesystem::copy_file(card + "/" + file, Host(file),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    KitPoiIndex Lay(const KitPoiIndexSpec& spec, const std::string& name = "POI_DATA/POI99.PXD") {
        KitPoiIndex index = BuildKitPoiIndex(spec);
        LayFiles({{name, index.file}});
        return index;
    }
    // The path of the card's patch table of a letter and number (by the card's edition text).
    std::string KitPatchPathFor(char letter, int32_t number = 0) const {
        std::string edition = KitMapSpec{}.edition;
        if (FILE* f = std::fopen(Host("NAVIMAP.PXD").c_str(), "rb")) {
            char text[33] = {};
            if (std::fseek(f, 192, SEEK_SET) == 0 && std::fread(text, 1, 32, f) == 32)
                edition = text;
            std::fclose(f);
        }
        return KitPatchPath(dir_.string(), edition, number, letter);
    }
    static SearchRequest Request(uint32_t region = 990000, int32_t maxResults = 200) {
        SearchRequest r{};
        r.regionDistrict = region;
        r.maxResults = uint32_t(maxResults);
        r.options[0] = r.options[1] = r.options[2] = 1;
        r.options[REQUEST_DIRECT_WANTED] = 0xFF; // -1, as the reset sets it
        return r;
    }
    // The names of hits 0..count-1 as GetPoiResult gives them.
    static std::vector<std::u16string> Names(int32_t count) {
        std::vector<std::u16string> names;
        for (int32_t i = 0; i < count; ++i) {
            SearchResultRecord r{};
            EXPECT_EQ(GetPoiResult(i, &r), 0) << i;
            names.emplace_back(r.name);
        }
        return names;
    }
    static int32_t Wide(const char16_t* keyword, std::vector<uint32_t> districts = {},
                        std::vector<uint32_t> kinds = {}) {
        return PoiKeywordSearch(keyword, 0, int32_t(districts.size()), districts.data(),
                                int32_t(kinds.size()), kinds.data());
    }
    static int32_t Narrow(const char* keyword, std::vector<uint32_t> districts = {},
                          std::vector<uint32_t> kinds = {}) {
        return PoiKeywordSearch(keyword, 1, int32_t(districts.size()), districts.data(),
                                int32_t(kinds.size()), kinds.data());
    }

    std::unique_ptr<MainSettings> settings_;
};

} // namespace poi_index_fixture
