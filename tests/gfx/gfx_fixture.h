// A graphics context on a small screen, built and torn down around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "gfx/gfx_context.h"

class GfxFixture : public ::testing::Test {
protected:
    // Screen of w x h; surfaces 1..3 exist unless another layer code is given.
    void MakeContext(uint32_t w, uint32_t h, const char* layerCode = "2110");
    void SetUp() override { MakeContext(32, 24); }
    void TearDown() override;

    uint16_t Px(int32_t x, int32_t y, int16_t surface = 2) const;
    void Clear(uint16_t pixel, int16_t surface = 2);
    // Text picture of one row: '#' where the pixel equals `ink`, '.' elsewhere.
    std::string Row(int32_t y, uint16_t ink, int16_t surface = 2) const;
    int32_t Count(uint16_t pixel, int16_t surface = 2) const;
    // Guard rows above and below the visible rows still hold `pixel`.
    bool GuardsHold(uint16_t pixel, int16_t surface = 2) const;
    std::string Golden(const char* name, int16_t surface = 2) const;
};

// The program folder as the system sees it while a TempDir is mounted as the card.
constexpr const char* kCardFolder = "\\Storage Card\\Navi";

// A fresh temporary folder mounted as the storage card's program folder; removed (and
// unmounted) by the destructor.
struct TempDir {
    TempDir();
    ~TempDir();
    // Host path for the tests' own writing; File() is the system's path of the same file.
    std::string Host(const char* name) const { return path + "/" + name; }
    std::string File(const char* name) const { return std::string(kCardFolder) + "\\" + name; }
    std::string path;
};
