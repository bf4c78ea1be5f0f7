// Pen and key scripts: the program's window procedure runs on a program thread of its own
// over a test screen table, on the virtual clock; the test posts pen and key messages as the
// touch screen and keys would, lets time pass, and checks the current screen, control states,
// calls and frames (tests/hmi/sample_skin_fixture.h gives the skin, fonts and frames).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hmi/screen_manager.h"
#include "port/wintypes.h"
#include "tests/hmi/sample_skin_fixture.h"

class ScriptFixture : public SampleSkinFixture {
protected:
    void SetUp() override;
    void TearDown() override;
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
    win::HWND window = nullptr;

private:
    void Post(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    win::HANDLE thread_ = nullptr;
};
