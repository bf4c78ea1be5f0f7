// The frame in an SDL2 window. SDL video belongs to one thread: a thread of ours owns the
// window, shows the frame when it changes and turns mouse, touch and keys into the messages
// the screen would post. It never waits in the port, so it never counts for WaitIdle.
#include "port/display_backend.h"
#include "port/win_display.h"
#include "port/win_window.h"

#ifdef PORT_HAVE_SDL2

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace port::display {

namespace {

// The mutex guards the thread handle, `running`, `ready` and `result`, which starting and stopping
// share. The atomics are flags that other threads set or read without the lock and that the window
// thread looks at once per round.
struct Sdl {
    std::mutex mutex;
    std::condition_variable started;
    std::thread thread;
    bool running = false;
    bool ready = false;
    int result = kDisplayOk;
    std::atomic<bool> stop{false};
    std::atomic<bool> dirty{true};
    std::atomic<bool> active{false};
    std::atomic<bool> minimise{false};
};

Sdl& S() {
    // Deliberately not freed: destroying a std::thread that is still joinable at exit would
    // terminate the process.
    static auto* s = new Sdl;
    return *s;
}

// Maps an SDL key to a Windows virtual key, or to 0 for a key without a counterpart, which Handle
// drops. Letters map to upper-case codes, as virtual keys have no lower case.
unsigned VirtualKey(SDL_Keycode k) {
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<unsigned>('0' + (k - SDLK_0));
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<unsigned>('A' + (k - SDLK_a));
    if (k >= SDLK_F1 && k <= SDLK_F12) return win::VK_F1 + static_cast<unsigned>(k - SDLK_F1);
    switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return win::VK_RETURN;
    case SDLK_ESCAPE:
        return win::VK_ESCAPE;
    case SDLK_BACKSPACE:
        return win::VK_BACK;
    case SDLK_TAB:
        return win::VK_TAB;
    case SDLK_SPACE:
        return win::VK_SPACE;
    case SDLK_LEFT:
        return win::VK_LEFT;
    case SDLK_RIGHT:
        return win::VK_RIGHT;
    case SDLK_UP:
        return win::VK_UP;
    case SDLK_DOWN:
        return win::VK_DOWN;
    case SDLK_HOME:
        return win::VK_HOME;
    case SDLK_END:
        return win::VK_END;
    case SDLK_PAGEUP:
        return win::VK_PRIOR;
    case SDLK_PAGEDOWN:
        return win::VK_NEXT;
    case SDLK_INSERT:
        return win::VK_INSERT;
    case SDLK_DELETE:
        return win::VK_DELETE;
    case SDLK_PLUS:
    // SDL reports the unshifted key, so '+' on a US keyboard arrives as the equals key.
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
        return win::VK_ADD;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        return win::VK_SUBTRACT;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return win::VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return win::VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return win::VK_MENU;
    default:
        return 0;
    }
}

void Handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) InjectPen(kPenDown, e.button.x, e.button.y);
        break;
    case SDL_MOUSEMOTION:
        // Motion counts only while the left button is held, because a pen that is not touching
        // reports no moves.
        if ((e.motion.state & SDL_BUTTON_LMASK) != 0) InjectPen(kPenMove, e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) InjectPen(kPenUp, e.button.x, e.button.y);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // The host's own keys are offered first, on release as well as on press, and what
        // TakeHostKey accepts does not reach the program. Auto-repeat is not filtered, so a held
        // key arrives as repeated presses.
        if (unsigned vk = VirtualKey(e.key.keysym.sym);
            vk != 0 && !TakeHostKey(vk, e.type == SDL_KEYDOWN))
            InjectKey(vk, e.type == SDL_KEYDOWN);
        break;
    case SDL_QUIT:
        // Ctrl+C or a kill from the terminal, which SDL turns into this event: the program is
        // closed as by the window's close button, so it shuts down in order.
        if (win::HWND top = win::GetForegroundWindow()) {
            win::PostMessageW(top, win::WM_CLOSE, 0, 0);
        }
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            if (win::HWND top = win::GetForegroundWindow()) {
                win::PostMessageW(top, win::WM_CLOSE, 0, 0);
            }
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
            // The window's content may be lost while covered; marking the frame dirty redraws it
            // even though its pixels have not changed.
            S().dirty = true;
        }
        break;
    default:
        break;
    }
}

// Releases SdlStart, which sleeps until `ready` is set. Each way through Run's setup has to report
// exactly once, or the starter would wait for good.
void Report(int result) {
    Sdl& s = S();
    std::lock_guard<std::mutex> lk(s.mutex);
    s.result = result;
    s.ready = true;
    s.started.notify_all();
}

// Body of the window thread: sets SDL up, reports the outcome, then serves flags, events and
// frames until `stop`. The title is taken by value because the caller's string may be gone while
// the thread runs.
void Run(int width, int height, std::string title) {
    Sdl& s = S();
    // The window's close button asks once (above); SDL_QUIT then comes only from signals.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The screen saver stays allowed until the program keeps the unit awake.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Report(kDisplaySdlFailed);
        return;
    }
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_SHOWN);
    SDL_Surface* frame =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 16, SDL_PIXELFORMAT_RGB565);
    // Either creation may have failed alone, so each is released only if it exists.
    if (window == nullptr || frame == nullptr) {
        if (frame != nullptr) SDL_FreeSurface(frame);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        Report(kDisplaySdlFailed);
        return;
    }
    // Set before the report, so SdlActive is already true when a successful SdlStart returns.
    s.active = true;
    Report(kDisplayOk);
    bool awake = false;
    while (!s.stop) {
        // The desktop gives the window back; its frame is shown again when it is exposed.
        if (s.minimise.exchange(false)) SDL_MinimizeWindow(window);
        // SDL is called only when the wish changes, not on each round.
        if (bool want = KeepAwakeRecently(SteadyMs()); want != awake) {
            awake = want;
            if (awake)
                SDL_DisableScreenSaver();
            else
                SDL_EnableScreenSaver();
        }
        SDL_Event e;
        // The flags are not SDL events and cannot end this wait, so the 15 ms limit bounds how
        // long a stop or a new frame goes unnoticed. Further queued events are then drained before
        // drawing.
        if (SDL_WaitEventTimeout(&e, 15) != 0) {
            Handle(e);
            while (SDL_PollEvent(&e) != 0)
                Handle(e);
        }
        // The flag is cleared before the pixels are read: a change during the copy sets it again
        // and is shown next round.
        if (!s.dirty.exchange(false)) continue;
        {
            // The frame lock covers the copy alone, so drawing to the window does not hold up
            // whoever presents the next frame.
            Frame& f = GetFrame();
            std::lock_guard<std::mutex> lk(f.mutex);
            // The copy below uses the window's size for both sides, so a frame of another size is
            // skipped.
            if (f.width != width || f.height != height) continue;
            SDL_LockSurface(frame);
            for (int y = 0; y < height; ++y) {
                // Copied row by row, since the surface's pitch may be wider than width * 2 bytes.
                std::memcpy(static_cast<uint8_t*>(frame->pixels) + y * frame->pitch,
                            &f.pixels[static_cast<size_t>(y) * width], width * 2);
            }
            SDL_UnlockSurface(frame);
        }
        // Asked for anew each time, as SDL invalidates the window surface when the window changes
        // size.
        if (SDL_Surface* screen = SDL_GetWindowSurface(window)) {
            SDL_BlitSurface(frame, nullptr, screen, nullptr);
            SDL_UpdateWindowSurface(window);
        }
    }
    s.active = false;
    SDL_FreeSurface(frame);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Sound may still use SDL; the last user lets SDL free what it keeps for itself.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

} // namespace

int SdlStart(int width, int height, const char* title) {
    // Ends an earlier window first, and before the lock is taken, because SdlStop locks the same
    // mutex.
    SdlStop();
    Sdl& s = S();
    std::unique_lock<std::mutex> lk(s.mutex);
    s.ready = false;
    s.stop = false;
    s.dirty = true;
    s.thread = std::thread(Run, width, height, std::string(title));
    s.running = true;
    // The wait gives up the mutex, which lets Report in the new thread take it. The predicate
    // covers spurious wakeups.
    s.started.wait(lk, [&] { return s.ready; });
    int result = s.result;
    lk.unlock();
    // After a failure the thread has ended or is about to, but still has to be joined, and
    // `running` cleared. The lock is released above for this call.
    if (result != kDisplayOk) SdlStop();
    return result;
}

// A second call finds `running` false and returns at once. Must not be called on the window
// thread, which would then join itself.
void SdlStop() {
    Sdl& s = S();
    std::thread t;
    {
        std::lock_guard<std::mutex> lk(s.mutex);
        if (!s.running) return;
        s.running = false;
        s.stop = true;
        // The handle is moved out so that the join happens without the mutex; the window thread
        // may still need it in Report.
        t = std::move(s.thread);
    }
    t.join();
}

bool SdlActive() {
    return S().active;
}

void SdlFrameChanged() {
    S().dirty = true;
}

void SdlMinimise() {
    S().minimise = true;
}

bool SdlMessageBox(const std::string& caption, const std::string& text, unsigned type,
                   int* answer) {
    struct Button {
        int id;
        const char* label;
    };
    static const Button kOk[] = {{win::IDOK, "OK"}};
    static const Button kOkCancel[] = {{win::IDOK, "OK"}, {win::IDCANCEL, "Cancel"}};
    static const Button kAbort[] = {
        {win::IDABORT, "Abort"}, {win::IDRETRY, "Retry"}, {win::IDIGNORE, "Ignore"}};
    static const Button kYesNoCancel[] = {
        {win::IDYES, "Yes"}, {win::IDNO, "No"}, {win::IDCANCEL, "Cancel"}};
    static const Button kYesNo[] = {{win::IDYES, "Yes"}, {win::IDNO, "No"}};
    static const Button kRetry[] = {{win::IDRETRY, "Retry"}, {win::IDCANCEL, "Cancel"}};
    const Button* set = kOk;
    int count = 1;
    // The low four bits choose the button set; values not listed keep the single OK.
    switch (type & 0xF) {
    case win::MB_OKCANCEL:
        set = kOkCancel, count = 2;
        break;
    case win::MB_ABORTRETRYIGNORE:
        set = kAbort, count = 3;
        break;
    case win::MB_YESNOCANCEL:
        set = kYesNoCancel, count = 3;
        break;
    case win::MB_YESNO:
        set = kYesNo, count = 2;
        break;
    case win::MB_RETRYCANCEL:
        set = kRetry, count = 2;
        break;
    default:
        break;
    }
    SDL_MessageBoxButtonData buttons[3];
    for (int i = 0; i < count; ++i) {
        buttons[i].flags = i == 0 ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
        buttons[i].buttonid = set[i].id;
        buttons[i].text = set[i].label;
    }
    Uint32 flags = (type & 0xF0) == win::MB_ICONHAND      ? SDL_MESSAGEBOX_ERROR
                   : (type & 0xF0) == win::MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                                          : SDL_MESSAGEBOX_INFORMATION;
    SDL_MessageBoxData data{flags, nullptr, caption.c_str(), text.c_str(), count, buttons, nullptr};
    int pressed = -1;
    // On failure `answer` is left untouched, so the caller has to check the result first.
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return false;
    // Closing the box without a button answers like its last button (Cancel / No / OK).
    *answer = pressed >= 0 ? pressed : set[count - 1].id;
    return true;
}

} // namespace port::display

#else

namespace port::display {

// Without SDL2 the start reports that there is no window, and the calls below do nothing or answer
// false.
int SdlStart(int, int, const char*) {
    return kDisplayNoSdl;
}
void SdlStop() {}
bool SdlActive() {
    return false;
}
void SdlFrameChanged() {}
void SdlMinimise() {}
bool SdlMessageBox(const std::string&, const std::string&, unsigned, int*) {
    return false;
}

} // namespace port::display

#endif
