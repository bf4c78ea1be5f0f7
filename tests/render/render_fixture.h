// A map view of its own for each test: a zero-filled block of MapViewMemorySize as the memory
// planner makes it, in a NavContext whose program folder is a fresh directory mounted as the
// card.
#pragma once

#include "core/navcontext.h"
#include "port/win_file.h"
#include "render/view/map_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/navi-render-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        block_.assign(MapViewMemorySize(), 0);
        std::memset(&nav_, 0, sizeof nav_);
        ASSERT_EQ(port::MountCard(folder_), 1);
        std::snprintf(nav_.programFolder, sizeof nav_.programFolder, "%s",
                      port::kDefaultProgramFolder);
        nav_.mapDraw = reinterpret_cast<MapDrawContext*>(block_.data());
        savedNav_ = g_NavContext;
        g_NavContext = &nav_;
        ctx_ = nav_.mapDraw;
        ctx_->drawParams.screenWidth = 800;
        ctx_->drawParams.screenHeight = 480;
        ctx_->drawParams.dpiX = 180;
        ctx_->drawParams.dpiY = 180;
    }
    void TearDown() override {
        g_NavContext = savedNav_;
        port::Unmount(port::kDefaultProgramFolder);
        std::filesystem::remove_all(folder_);
    }
    // MapViewInit on the block (no style files unless the test wrote them).
    void Init() { ASSERT_EQ(MapViewInit(&nav_), 0); }

    std::string folder_;
    std::vector<uint8_t> block_;
    NavContext nav_{};
    NavContext* savedNav_ = nullptr;
    MapDrawContext* ctx_ = nullptr;
};
