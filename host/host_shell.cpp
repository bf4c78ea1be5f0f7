/*
 * Runs the navigation library on a host machine in place of the unit's own shell. Setup opens
 * display and sound, mounts the card folder under the unit's paths and starts a thread with a
 * hidden window that records the messages sent to the host. Running then loads the library and
 * calls its entry on the caller's thread, while that window keeps receiving on its own. The calls
 * share one global shell object, so setup must come first and teardown last; the message list is
 * guarded by a lock because two threads use it.
 */
#include "host/host_shell.h"

#include "port/win.h"
#include "port/win_debug.h"
#include "port/win_device.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The parameter block of the library's entry: 16 machine words.
struct HostParamBlock {
    void* words[16];
};

constexpr size_t kPromptBufferBytes = 512 * 1024;
constexpr char16_t kHostClassName[] = u"NaviHostShell";

// Owned by g_Shell from setup to teardown. The window thread appends to the messages under the
// lock, and the window handle is atomic because that thread sets it while others read it.
struct HostShell {
    HostShellOptions options;
    std::mutex lock;
    std::vector<HostMessage> messages;
    FILE* messageLog = nullptr;
    win::HANDLE thread = nullptr;
    win::HANDLE ready = nullptr;
    std::atomic<win::HWND> window{nullptr};
    std::vector<uint8_t> promptA;
    std::vector<uint8_t> promptB;
};

HostShell* g_Shell = nullptr;

// Gives the name of the one registered message the host knows, and an empty string for others. The
// range test comes first so that ordinary messages skip the registration call.
std::string RegisteredName(win::UINT message) {
    // Registered ids come from 0xC000 on; the host knows the one name it waits for.
    if (message >= 0xC000 &&
        message == win::RegisterWindowMessageW(u"CAR_NAVI_REQ_SHELL_EXIT_SUCCESS"))
        return "CAR_NAVI_REQ_SHELL_EXIT_SUCCESS";
    return {};
}

win::LRESULT HostWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                         win::LPARAM lParam) {
    HostShell* shell = g_Shell;
    // Window housekeeping is left out of the record but still handled below.
    bool internal = message == win::WM_PAINT || message == win::WM_ERASEBKGND ||
                    message == win::WM_CREATE || message == win::WM_DESTROY ||
                    message == win::WM_TIMER || message == win::WM_DEVICECHANGE;
    // g_Shell is set before the window's thread starts, so messages arriving while the window is
    // being created can be recorded too.
    if (shell && !internal) {
        HostMessage m{message, wParam, lParam, RegisteredName(message)};
        std::lock_guard<std::mutex> guard(shell->lock);
        shell->messages.push_back(m);
        if (shell->messageLog) {
            std::fprintf(shell->messageLog, "host message %u wParam %llu lParam %lld %s\n", message,
                         static_cast<unsigned long long>(wParam), static_cast<long long>(lParam),
                         m.registeredName.c_str());
            // Flushed line by line, so the log is complete even when the process ends abruptly.
            std::fflush(shell->messageLog);
        }
        // The messages a unit's shell waits for when the program leaves after a card removal.
        if (!m.registeredName.empty() || message == 2128 || message == 1167 || message == 2026 ||
            message == 2161 || message == 2156)
            std::fprintf(stderr, "host shell: message %s%u wParam %llu lParam %lld\n",
                         m.registeredName.empty() ? "" : (m.registeredName + " ").c_str(), message,
                         static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
    }
    // Closing is a chain: WM_CLOSE destroys the window, WM_DESTROY posts the quit message, and
    // that ends the loop in HostThread.
    if (message == win::WM_CLOSE) {
        win::DestroyWindow(hwnd);
        return 0;
    }
    if (message == win::WM_DESTROY) {
        win::PostQuitMessage(0);
        return 0;
    }
    return win::DefWindowProcW(hwnd, message, wParam, lParam);
}

// The sound library reports every device it fails to open on stderr, many lines on a machine
// without a sound card; those lines are held back while it starts.
bool StartSoundQuietly() {
    // Flushed before the switch so that earlier output still reaches the real stderr, and again
    // before switching back so that the held-back lines do not.
    std::fflush(stderr);
    int saved = ::dup(STDERR_FILENO);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Redirected only when the old descriptor was saved, since it could not be restored otherwise.
    // If either call failed, the sound simply starts with its messages visible.
    if (saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    int started = port::SoundInit("sdl");
    std::fflush(stderr);
    if (saved >= 0) {
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
    if (null >= 0) ::close(null);
    return started != 0;
}

// The host shell's own thread: one hidden top-level window and its message loop, so that the
// program's broadcasts and posts to the host are seen while the program runs.
win::DWORD HostThread(void* param) {
    auto* shell = static_cast<HostShell*>(param);
    win::WNDCLASSW wc{};
    wc.lpfnWndProc = HostWndProc;
    wc.lpszClassName = kHostClassName;
    win::RegisterClassW(&wc);
    win::HWND hwnd = win::CreateWindowExW(0, kHostClassName, u"Host", 0, 0, 0, 1, 1, nullptr,
                                          nullptr, nullptr, nullptr);
    shell->window = hwnd;
    // Signalled even when the window could not be created, because HostShellSetUp waits without a
    // time limit and checks the handle afterwards.
    win::SetEvent(shell->ready);
    if (!hwnd) return 1;
    win::MSG msg;
    // GetMessageW returns 0 for the quit message and -1 for an error; both end the loop.
    while (win::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        win::TranslateMessage(&msg);
        win::DispatchMessageW(&msg);
    }
    return 0;
}

struct FoundWindow {
    win::HWND host;
    win::HWND found;
};

// Returning 1 continues the enumeration and 0 stops it, so the result is the first top-level
// window that is not the host's.
win::BOOL FindProgramWindow(win::HWND hwnd, win::LPARAM lParam) {
    auto* f = reinterpret_cast<FoundWindow*>(lParam);
    if (hwnd == f->host) return 1;
    f->found = hwnd;
    return 0;
}

// An empty folder gives an empty path rather than one starting at the root.
std::string JoinPath(const std::string& folder, const char* name) {
    return folder.empty() ? std::string() : folder + "/" + name;
}

} // namespace

// Hands coordinates back with only a fixed shift taken off; altitude and time play no part.
int32_t HostIdentityConverter(uint32_t phase, int32_t x, int32_t y, int32_t altitude,
                              uint32_t gpsWeek, uint32_t utcTime, uint32_t* outX, uint32_t* outY) {
    (void)altitude;
    (void)gpsWeek;
    (void)utcTime;
    // Phase 0 succeeds without touching the outputs, so they may be null in that phase only.
    if (phase == 0) return 0;
    if (!outX || !outY) return -1;
    // The program adds a fixed shift (333,700, 237,300 map units) to what comes back: take it
    // off here (in 1/1,024 arc second) so that map units stay WGS-84 within one unit.
    *outX = static_cast<uint32_t>(x - 341708);
    *outY = static_cast<uint32_t>(y - 242995);
    return 0;
}

int HostShellSetUp(const HostShellOptions& options) {
    struct stat st {};
    // Checked before anything is created, so a bad card folder leaves nothing to tear down.
    if (options.card.empty() || stat(options.card.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return kHostBadCard;
    auto* shell = new HostShell();
    shell->options = options;
    // Published before the later steps, because HostShellTearDown works through g_Shell when one
    // of them fails.
    g_Shell = shell;

    if (options.virtualClock) port::ClockUseVirtual(0);
    port::SetDebugSwitch("locate-log", options.locateLog);
    port::SetDebugSwitch("simulate", options.simulate);
    if (!options.logFolder.empty()) {
        std::filesystem::create_directories(options.logFolder);
        shell->messageLog =
            std::fopen(JoinPath(options.logFolder, "host_messages.log").c_str(), "w");
        port::MessageBoxLogFile(JoinPath(options.logFolder, "message_boxes.log").c_str());
        port::DebugOutputFile(JoinPath(options.logFolder, "debug_output.log").c_str());
    }
    port::DisplayOptions display;
    display.title = "Navi";
    if (!options.dumpFolder.empty()) {
        std::filesystem::create_directories(options.dumpFolder);
        display.dumpFolder = options.dumpFolder.c_str();
    }
    if (port::DisplayInit(options.backend.c_str(), options.width, options.height, &display) !=
        port::kDisplayOk) {
        HostShellTearDown();
        return kHostDisplayFailed;
    }
    // Only the "sdl" backend tries a real sound device, and it falls back to "headless" when that
    // fails; other backends go straight to "headless".
    if (options.backend == "sdl" && !StartSoundQuietly()) {
        port::SoundInit("headless");
        std::fprintf(stderr, "host shell: no sound device: sound goes to the WAV output%s\n",
                     options.logFolder.empty() ? " (kept with --log)" : "");
    } else if (options.backend != "sdl") {
        port::SoundInit("headless");
    }
    if (!options.logFolder.empty()) {
        std::string clips = JoinPath(options.logFolder, "sound");
        std::filesystem::create_directories(clips);
        port::SoundDumpFolder(clips.c_str());
    }
    // Made absolute so that the mounts do not depend on the working directory later on.
    std::string card = std::filesystem::absolute(options.card).lexically_normal().string();
    port::MountCard(card);
    // The system files of the unit ("\WINDOWS\SYSINFO.TXT") live in the card's WINDOWS folder.
    port::Mount("\\WINDOWS", card + "/WINDOWS");
    // The card's volume names: opening "\StorageCard\Vol:" succeeds while the card is in.
    port::Mount("\\StorageCard", card);
    port::Mount("\\SDMMC", card);
    port::CardSetDeviceName(port::Utf8ToUtf16(options.cardDevice).c_str());

    // Both buffers must exist before HostShellRunNavi, which passes their addresses to the
    // library.
    shell->promptA.assign(kPromptBufferBytes, 0);
    shell->promptB.assign(kPromptBufferBytes, 0);
    // A manual-reset event, not signalled at first: it stays set once the window thread has
    // reported.
    shell->ready = win::CreateEventW(nullptr, 1, 0, nullptr);
    shell->thread = win::CreateThread(nullptr, 0, HostThread, shell, 0, nullptr);
    // Until this returns the window handle may still be null merely because the thread has not got
    // that far.
    win::WaitForSingleObject(shell->ready, win::INFINITE);
    if (!shell->window) {
        HostShellTearDown();
        return kHostWindowFailed;
    }
    win::SetForegroundWindow(shell->window);
    return kHostOk;
}

// Blocks until the library's entry returns. kHostOk says only that the entry was called; the
// program's own result goes to *entryResult, which may be null.
int HostShellRunNavi(int32_t* entryResult) {
    HostShell* shell = g_Shell;
    // Without a successful setup there are no options or prompt buffers to work with.
    if (!shell) return kHostBadCard;
    std::string library = shell->options.library;
    if (library.empty()) library = HostShellDefaultLibrary();
    // The library's module name is that of the unit's program file, which it reports as its own.
    win::HMODULE module = port::LoadHostLibrary(library, "\\Storage Card\\Navi\\navi.dll");
    if (!module) {
        std::fprintf(stderr, "host shell: %s\n", port::LastLibraryError().c_str());
        return kHostLibraryMissing;
    }
    using EntryFn = int32_t (*)(HostParamBlock*);
    auto entry = reinterpret_cast<EntryFn>(win::GetProcAddressW(module, u"ZEB_DLL_MAIN"));
    if (!entry) {
        // The library is released on this path too, so each successful load is matched by one
        // FreeLibrary.
        win::FreeLibrary(module);
        return kHostEntryMissing;
    }
    // Zeroed first, so words not set below reach the library as null.
    HostParamBlock block{};
    block.words[0] = reinterpret_cast<void*>(&HostIdentityConverter);
    block.words[1] = module;
    block.words[3] = const_cast<char16_t*>(u"");
    block.words[4] = reinterpret_cast<void*>(uintptr_t(1)); // SW_SHOWNORMAL
    // The buffers stay owned by the shell, so teardown must wait until the entry has returned.
    block.words[14] = shell->promptA.data();
    block.words[15] = shell->promptB.data();
    int32_t r = entry(&block);
    if (entryResult) *entryResult = r;
    // Freed only after the entry has returned, as its code lies in this module.
    win::FreeLibrary(module);
    return kHostOk;
}

// Posts WM_CLOSE to the program's window and returns at once: true means the message was posted,
// not that the program has ended. False is also the answer when no window other than the host's
// exists.
bool HostShellRequestClose() {
    HostShell* shell = g_Shell;
    FoundWindow f{shell ? shell->window.load() : nullptr, nullptr};
    win::EnumWindows(FindProgramWindow, reinterpret_cast<win::LPARAM>(&f));
    if (!f.found) return false;
    return win::PostMessageW(f.found, win::WM_CLOSE, 0, 0) != 0;
}

void HostShellCardRemove() {
    std::fprintf(stderr, "host shell: the card is pulled out\n");
    port::CardRemove();
}

void HostShellCardInsert() {
    std::fprintf(stderr, "host shell: the card is put back\n");
    port::CardInsert();
}

void HostShellCardToggle() {
    if (port::CardPresent() != 0)
        HostShellCardRemove();
    else
        HostShellCardInsert();
}

// Returns a copy made under the lock, so the caller can go through it while the window thread
// keeps adding messages.
std::vector<HostMessage> HostShellMessages() {
    HostShell* shell = g_Shell;
    if (!shell) return {};
    std::lock_guard<std::mutex> guard(shell->lock);
    return shell->messages;
}

win::HWND HostShellWindow() {
    return g_Shell ? g_Shell->window.load() : nullptr;
}

// Undoes setup, including one that failed halfway: handles and log are tested before use, and
// without a shell the call does nothing, so it can be repeated.
void HostShellTearDown() {
    HostShell* shell = g_Shell;
    if (!shell) return;
    if (shell->thread) {
        // The window belongs to the other thread, so it is asked to close by a posted message,
        // which leads to that thread's end.
        if (shell->window) win::PostMessageW(shell->window, win::WM_CLOSE, 0, 0);
        // The wait, at most 5 seconds, comes before the log is closed and the shell deleted
        // because the window thread uses both.
        win::WaitForSingleObject(shell->thread, 5000);
        win::CloseHandle(shell->thread);
    }
    if (shell->ready) win::CloseHandle(shell->ready);
    // Null turns these outputs off, so later messages do not go to this run's log folder.
    port::MessageBoxLogFile(nullptr);
    port::DebugOutputFile(nullptr);
    port::DisplayDumpFolder(nullptr);
    port::SoundStop();
    port::SoundDumpFolder("");
    port::SoundShutdown();
    port::UnmountAll();
    if (shell->messageLog) std::fclose(shell->messageLog);
    // Cleared before the delete, so that HostShellWindow and HostShellMessages give null and an
    // empty list after teardown.
    g_Shell = nullptr;
    delete shell;
}

// The texts are string literals: the caller need not free them, and they stay valid after
// teardown.
const char* HostShellResultText(int result) {
    switch (result) {
    case kHostOk:
        return "ok";
    case kHostBadCard:
        return "the card folder does not exist";
    case kHostDisplayFailed:
        return "the display could not be opened";
    case kHostLibraryMissing:
        return "libnavi.so could not be loaded";
    case kHostEntryMissing:
        return "libnavi.so has no ZEB_DLL_MAIN";
    case kHostWindowFailed:
        return "the host window could not be created";
    default:
        return "unknown error";
    }
}
