// Between the display's GDI (win_display.cpp) and its backends (display_sdl.cpp,
// display_headless.cpp). Not for use outside the stand-in.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace port::display {

// The one frame. Lock order: the port lock may be held when taking this one, never the
// other way round.
struct Frame {
    std::mutex mutex;
    std::vector<uint16_t> pixels;
    int width = 0;
    int height = 0;
    int depth = 16;
    uint32_t presents = 0;
    std::string dumpFolder;
};
Frame& GetFrame();

int WriteBmp(const char* path, const uint16_t* pixels, int width, int height);
// After a present, with the frame lock held: writes the numbered dump file when asked.
void DumpPresent(Frame& f);

// True when the key is the host's own (DisplaySetHostKey); a press then runs its handler.
bool TakeHostKey(unsigned vk, bool down);

// The program keeps the unit awake (SystemIdleTimerReset): the desktop's screen saver stays
// off while that comes at least once a minute (steady-clock milliseconds of the last call).
void NoteKeepAwake();
bool KeepAwakeRecently(int64_t nowMs);
int64_t SteadyMs();

// SDL window thread (a stub returning kDisplayNoSdl when built without SDL2).
int SdlStart(int width, int height, const char* title);
void SdlStop();
bool SdlActive();
void SdlFrameChanged();
// Asks the window to go to the desktop's task bar.
void SdlMinimise();
// Shows a modal box; false when SDL cannot show one.
bool SdlMessageBox(const std::string& caption, const std::string& text, unsigned type, int* answer);

} // namespace port::display
