// Pen and key scripts: the program's window procedure runs on a program thread of its own
// over a test screen table, on the virtual clock; the test posts pen and key messages as the
// touch screen and keys would, lets time pass, and checks the current screen, control states,
// calls and frames. The skin is the sample card's, in the orientation asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hmi/screen_manager.h"
#include "port/wintypes.h"
#include "skin_fixture.h"

class ScriptFixture : public SkinFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // Builds the sample skin and loads it for a w x h screen.
    void UseSampleSkin(int32_t w, int32_t h);
    // Puts the kit's fonts (made once per test program) on the card and loads them, so that
    // frames show text as the sample card does.
    void UseSampleFonts();
    // Starts the program thread on these rows with `current` as the current screen (its
    // Create runs first on the program thread).
    void Start(const ScreenRecord* rows, int32_t count, int32_t current);
    void Down(int x, int y);
    void Move(int x, int y);
    void Up(int x, int y);
    void Tap(int x, int y);
    // Down at (x0, y0), `steps` moves to (x1, y1) `paceMs` apart, up there.
    void Drag(int x0, int y0, int x1, int y1, int steps, uint32_t paceMs);
    void Key(unsigned vk);
    void Wait(uint32_t ms);
    // Runs fn on the program thread and waits for it.
    void OnProgramThread(void (*fn)());
    // Pixels of the presented frame in a rectangle, row by row.
    std::vector<uint16_t> FrameRegion(int x, int y, int w, int h);
    // Compares a rectangle of the presented frame with a golden file in tests/hmi/golden
    // (written, and the test failed, only when NAVI_UPDATE_GOLDEN=1).
    void ExpectFrameMatches(const char* name, int x, int y, int w, int h);
    win::HWND window = nullptr;

private:
    void Post(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    win::HANDLE thread_ = nullptr;
    bool fontsLoaded_ = false;
};
