// navi_launcher: stands in for the head unit's host shell. It starts the navigation library on
// a card folder, shows it in a window (or headless), logs what the program tells the host and
// returns when the program ends.
#include "host/host_shell.h"

#include "port/win.h"
#include "port/win_debug.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <signal.h>

namespace {

// Keys by name for scripted input: the sample card's bound keys, Backspace and Space.
struct NamedKey {
    const char* name;
    unsigned vk;
};
constexpr NamedKey kKeys[] = {
    {"Enter", 13}, {"Esc", 27},    {"Up", 38},       {"Down", 40},  {"Left", 37}, {"Right", 39},
    {"Plus", 107}, {"Minus", 109}, {"Backspace", 8}, {"Space", 32}, {"F1", 112},  {"F2", 113},
    {"F3", 114},   {"F4", 115},    {"F5", 116},      {"F6", 117},   {"F7", 118},  {"F8", 119},
    {"F9", 120},   {"F10", 121},   {"F11", 122},     {"F12", 123},
};

void Usage() {
    std::fprintf(
        stderr,
        "usage: navi_launcher --card DIR [options]\n"
        "  --backend sdl|headless   window or no window (default: sdl when a display "
        "exists)\n"
        "  --size WxH               screen size, e.g. 800x480 or 480x800\n"
        "  --dump DIR               write every presented frame as a BMP\n"
        "  --log DIR                host messages, message boxes and sound clips\n"
        "  --quit-after MS          close the program after MS milliseconds\n"
        "                           (headless default 5000; 0 = never), and not\n"
        "                           before a second after the last --tap or --key\n"
        "  --virtual-clock          headless only: the program's clock moves on as soon as\n"
        "                           the program waits, so a scripted run takes the time its\n"
        "                           work takes, not the time it spans (the start-up's pauses,\n"
        "                           timers); --tap, --key and --quit-after count on that clock\n"
        "  --screenshot FILE        save the last frame as a BMP on the way out\n"
        "  --library FILE           libnavi.so to load\n"
        "  --card-device NAME       the card's device name (DSK1: or DSK2:, default DSK1:)\n"
        "  --locate-log             positioning lists each published position in the card\n"
        "                           folder's zeb_locate.log\n"
        "  --simulate               once the start-up's questions are answered, drive a\n"
        "                           simulated car along the planned route, guided aloud\n"
        "                           (the route simulation screen; its stop button ends it)\n"
        "  --tap X,Y@MS             touch the screen at X,Y, MS milliseconds after the start\n"
        "  --key NAME@MS            press and release a key then (a name below, a letter, a\n"
        "                           digit or a virtual-key code)\n"
        "  --input FILE             taps, strokes and keys from a file, one a line: \"tap "
        "X,Y@MS\",\n"
        "                           \"stroke X,Y X,Y ...@MS\" (the pen down at the first point,\n"
        "                           moved through the others, up at the last) or\n"
        "                           \"key NAME@MS\" (# starts a comment)\n"
        "  --help                   this text\n"
        "Taps and keys go through the screen's pen and key path, as the window's do; one\n"
        "due before the program's start-up is through waits for it.\n"
        "The sample card's keys (its configuration binds the unit's keys to these).\n"
        "On the main map:\n"
        "  Enter        the first press puts the focus on a map button, the next presses it\n"
        "  Esc          takes the focus away\n"
        "  arrows       open the point map (with a button in focus: move the focus)\n"
        "  Plus, Minus  zoom in, out (keypad or main keys)\n"
        "  F2 tools menu               F4 next view: north-up, heading-up, 3D\n"
        "  F5 mute the voice           F6, F7 volume up, down (a tenth each)\n"
        "  F8 leave the program        F10 clear the route\n"
        "  F11 night colours on, off   F12 name search\n"
        "  F1 settings\n"
        "On the other screens the same, and:\n"
        "  F3           back to the map\n"
        "  Enter, Esc, arrows  confirm, cancel, move the focus (where the screen has one)\n"
        "  Backspace, digits, letters  bound, do nothing: text is typed on the screen's\n"
        "               keyboard (or written on its panel)\n"
        "  F13          bound, does nothing\n"
        "F9 in the window, or SIGUSR1 / SIGUSR2 to the launcher, pulls the card out / puts\n"
        "it back.\n");
}

bool ParseSize(const char* text, int* w, int* h) {
    return std::sscanf(text, "%dx%d", w, h) == 2 && *w > 0 && *h > 0 && *w <= 4096 && *h <= 4096;
}

// A whole non-negative decimal number of at most nine digits; nothing else.
bool ParseCount(const std::string& text, long* out) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    *out = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

struct ScriptedInput {
    long atMs;
    bool tap; // else a key
    int x, y;
    unsigned vk;
    std::vector<std::pair<int, int>> stroke; // a pen stroke: down, moves, up (x, y unused)
};

bool ParseKeyName(const std::string& name, unsigned* vk) {
    for (const NamedKey& k : kKeys) {
        if (name.size() != std::strlen(k.name)) continue;
        bool same = true;
        for (size_t i = 0; i < name.size(); ++i)
            same = same && std::tolower(static_cast<unsigned char>(name[i])) ==
                               std::tolower(static_cast<unsigned char>(k.name[i]));
        if (same) {
            *vk = k.vk;
            return true;
        }
    }
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        *vk = unsigned(std::toupper(static_cast<unsigned char>(name[0])));
        return true;
    }
    long code = 0;
    if (name.size() > 1 && ParseCount(name, &code) && code > 0 && code < 256) {
        *vk = unsigned(code);
        return true;
    }
    return false;
}

// "X,Y@MS" (tap) or "NAME@MS" (key).
bool ParseScripted(const std::string& text, bool tap, ScriptedInput* out) {
    size_t at = text.rfind('@');
    if (at == std::string::npos || !ParseCount(text.substr(at + 1), &out->atMs)) return false;
    std::string what = text.substr(0, at);
    out->tap = tap;
    if (!tap) return ParseKeyName(what, &out->vk);
    size_t comma = what.find(',');
    long x = 0, y = 0;
    if (comma == std::string::npos || !ParseCount(what.substr(0, comma), &x) ||
        !ParseCount(what.substr(comma + 1), &y) || x > 4095 || y > 4095)
        return false;
    out->x = int(x);
    out->y = int(y);
    return true;
}

// "X,Y X,Y ...@MS": a pen stroke through the points, at least two.
bool ParseStroke(const std::string& text, ScriptedInput* out) {
    size_t at = text.rfind('@');
    if (at == std::string::npos || !ParseCount(text.substr(at + 1), &out->atMs)) return false;
    std::istringstream points(text.substr(0, at));
    out->tap = true;
    out->stroke.clear();
    for (std::string point; points >> point;) {
        ScriptedInput p{};
        if (!ParseScripted(point + "@0", true, &p)) return false;
        out->stroke.emplace_back(p.x, p.y);
    }
    return out->stroke.size() >= 2;
}

// The lines of an input file; false with the line that could not be read in *error.
bool ReadInputFile(const char* path, std::vector<ScriptedInput>* inputs, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = std::string("cannot read '") + path + "'";
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        size_t from = line.find_first_not_of(" \t\r");
        if (from == std::string::npos) continue;
        size_t to = line.find_last_not_of(" \t\r");
        std::string text = line.substr(from, to - from + 1);
        ScriptedInput input{};
        bool ok = false;
        if (text.rfind("tap ", 0) == 0)
            ok = ParseScripted(text.substr(4), true, &input);
        else if (text.rfind("key ", 0) == 0)
            ok = ParseScripted(text.substr(4), false, &input);
        else if (text.rfind("stroke ", 0) == 0)
            ok = ParseStroke(text.substr(7), &input);
        if (!ok) {
            *error = std::string(path) + " line " + std::to_string(number) + ": '" + text +
                     "' (want \"tap X,Y@MS\", \"stroke X,Y X,Y ...@MS\" or \"key NAME@MS\")";
            return false;
        }
        inputs->push_back(input);
    }
    return true;
}

// Input reaches the program only once its start-up is through (the start-up drops the taps
// it finds when it ends): waits up to 60 s for the window under (x, y) to run its message loop.
bool WaitForInputLoop(const std::atomic<bool>& done, int x, int y) {
    for (int i = 0; i < 3000 && !done; ++i) {
        if (port::WindowAtPointTakesInput(x, y)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// How a scripted input's steps wait: on the real clock or on the program's.
struct InputPacing {
    bool (*waitForLoop)(const void* ctx, int x, int y);
    void (*pause)(const void* ctx, unsigned ms);
    const void* ctx;
};

// One input through the screen's pen and key path; false when no window took it.
bool PostInput(const ScriptedInput& input, const InputPacing& pacing) {
    bool posted;
    if (!input.stroke.empty()) {
        // The pen down at the first point, a move every 10 ms, up at the last.
        const auto& first = input.stroke.front();
        posted = pacing.waitForLoop(pacing.ctx, first.first, first.second) &&
                 port::InjectPen(port::kPenDown, first.first, first.second);
        for (size_t i = 1; posted && i < input.stroke.size(); ++i) {
            pacing.pause(pacing.ctx, 10);
            posted = port::InjectPen(port::kPenMove, input.stroke[i].first, input.stroke[i].second);
        }
        const auto& last = input.stroke.back();
        return port::InjectPen(port::kPenUp, last.first, last.second) && posted;
    }
    if (input.tap) {
        posted = pacing.waitForLoop(pacing.ctx, input.x, input.y) &&
                 port::InjectPen(port::kPenDown, input.x, input.y);
        pacing.pause(pacing.ctx, 60);
        return posted && port::InjectPen(port::kPenUp, input.x, input.y);
    }
    if (input.vk == win::VK_F1 + 8) {
        HostShellCardToggle(); // F9: the unit's card slot, as in the window
        return true;
    }
    posted = pacing.waitForLoop(pacing.ctx, 0, 0) && port::InjectKey(input.vk, true);
    pacing.pause(pacing.ctx, 30);
    return posted && port::InjectKey(input.vk, false);
}

void PlayInputs(std::vector<ScriptedInput> inputs, const std::atomic<bool>& done) {
    const InputPacing pacing = {[](const void* ctx, int x, int y) {
                                    return WaitForInputLoop(
                                        *static_cast<const std::atomic<bool>*>(ctx), x, y);
                                },
                                [](const void*, unsigned ms) {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                                },
                                &done};
    std::stable_sort(
        inputs.begin(), inputs.end(),
        [](const ScriptedInput& a, const ScriptedInput& b) { return a.atMs < b.atMs; });
    const auto start = std::chrono::steady_clock::now();
    for (const ScriptedInput& input : inputs) {
        const auto when = start + std::chrono::milliseconds(input.atMs);
        while (!done && std::chrono::steady_clock::now() < when)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done) return;
        const bool posted = PostInput(input, pacing);
        if (!posted && !done)
            std::fprintf(stderr, "navi_launcher: the %s at %ld ms found no window\n",
                         input.tap ? "tap" : "key", input.atMs);
    }
}

// The program's clock moved on from here whenever the program waits (--virtual-clock): the
// program runs on a thread of the port's, so that the clock never moves while it works.
struct VirtualRun {
    win::HANDLE thread = nullptr;
    std::atomic<bool> ended{false};
    int result = 0;
    int32_t entryResult = 0;
};

win::DWORD VirtualProgramThread(void* param) {
    auto* run = static_cast<VirtualRun*>(param);
    run->result = HostShellRunNavi(&run->entryResult);
    run->ended = true;
    return 0;
}

// Moves the clock to ms after the start (not back); false once the program has ended.
bool VirtualAdvanceTo(const VirtualRun& run, uint64_t ms) {
    // A step the program does not settle in leaves the clock where it was: it moves on at the
    // next try, once the program waits again.
    while (!run.ended && port::ClockNow() < ms)
        port::ClockAdvance(std::min<uint64_t>(ms - port::ClockNow(), 100));
    return !run.ended;
}

// Waits (on the program's clock, up to 60 s) until the window under (x, y) runs its message loop.
bool VirtualWaitForInputLoop(const VirtualRun& run, int x, int y) {
    const uint64_t until = port::ClockNow() + 60000;
    while (!port::WindowAtPointTakesInput(x, y)) {
        if (port::ClockNow() >= until || !VirtualAdvanceTo(run, port::ClockNow() + 100))
            return false;
    }
    return true;
}

// The scripted input at its times on the program's clock, then the close as --quit-after says;
// the program's result, as HostShellRunNavi gives it.
int RunOnVirtualClock(std::vector<ScriptedInput> inputs, long quitAfter, int32_t* entryResult) {
    VirtualRun run;
    run.thread = win::CreateThread(nullptr, 0, VirtualProgramThread, &run, 0, nullptr);
    if (run.thread == nullptr) return kHostWindowFailed;
    port::WaitIdle(2000);
    const InputPacing pacing = {
        [](const void* ctx, int x, int y) {
            return VirtualWaitForInputLoop(*static_cast<const VirtualRun*>(ctx), x, y);
        },
        [](const void* ctx, unsigned ms) {
            VirtualAdvanceTo(*static_cast<const VirtualRun*>(ctx), port::ClockNow() + ms);
        },
        &run};
    std::stable_sort(
        inputs.begin(), inputs.end(),
        [](const ScriptedInput& a, const ScriptedInput& b) { return a.atMs < b.atMs; });
    uint64_t lastInput = 0;
    for (const ScriptedInput& input : inputs) {
        if (!VirtualAdvanceTo(run, uint64_t(input.atMs))) break;
        const bool posted = PostInput(input, pacing);
        port::WaitIdle(2000);
        lastInput = port::ClockNow();
        if (!posted && !run.ended)
            std::fprintf(stderr, "navi_launcher: the %s at %ld ms found no window\n",
                         input.tap ? "tap" : "key", input.atMs);
    }
    VirtualAdvanceTo(run, std::max<uint64_t>(uint64_t(quitAfter), lastInput + 1000));
    if (!run.ended) {
        HostShellRequestClose();
        // A program that does not leave after being asked is a failure, not a hang.
        const uint64_t grace = port::ClockNow() + 15000;
        VirtualAdvanceTo(run, grace);
        if (!run.ended) {
            std::fprintf(stderr, "navi_launcher: the program did not end when asked\n");
            std::_Exit(3);
        }
    }
    win::WaitForSingleObject(run.thread, win::INFINITE);
    win::CloseHandle(run.thread);
    *entryResult = run.entryResult;
    return run.result;
}

// The scripted input on the real clock, as a user's taps, and the close as --quit-after says;
// the program's result, as HostShellRunNavi gives it.
int RunOnRealClock(const std::vector<ScriptedInput>& inputs, long quitAfter, int32_t* entryResult) {
    std::atomic<bool> done{false};
    std::atomic<bool> played{inputs.empty()};
    std::thread closer;
    if (quitAfter > 0) {
        closer = std::thread([&done, &played, quitAfter] {
            // Not before the scripted input has gone in and had a second to take effect: a
            // slow start-up (a loaded machine, the sanitizers) delays the input, which waits
            // for the message loop, and must not cut it off.
            using Clock = std::chrono::steady_clock;
            auto until = Clock::now() + std::chrono::milliseconds(quitAfter);
            auto playedAt = Clock::time_point::max();
            while (!done) {
                auto now = Clock::now();
                if (played && playedAt == Clock::time_point::max()) playedAt = now;
                if (now >= until && playedAt != Clock::time_point::max() &&
                    now >= playedAt + std::chrono::seconds(1))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (done) return;
            HostShellRequestClose();
            // A program that does not leave after being asked is a failure, not a hang.
            auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            while (!done && std::chrono::steady_clock::now() < grace)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!done) {
                std::fprintf(stderr, "navi_launcher: the program did not end when asked\n");
                std::_Exit(3);
            }
        });
    }

    std::thread player;
    if (!inputs.empty())
        player = std::thread([&done, &played, inputs] {
            PlayInputs(inputs, done);
            played = true;
        });

    const int r = HostShellRunNavi(entryResult);
    done = true;
    if (closer.joinable()) closer.join();
    if (player.joinable()) player.join();
    return r;
}

} // namespace

int main(int argc, char** argv) {
    // The debug lines go to the log file (--log) or nowhere: nothing here reads them back, so
    // none is kept in memory, where a long run's lines would pile up.
    port::DebugOutputKeep(0);
    HostShellOptions options;
    bool backendGiven = false;
    long quitAfter = -1;
    std::string screenshot;
    std::vector<ScriptedInput> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        bool takes = a == "--card" || a == "--backend" || a == "--size" || a == "--dump" ||
                     a == "--log" || a == "--quit-after" || a == "--screenshot" ||
                     a == "--library" || a == "--card-device" || a == "--tap" || a == "--key" ||
                     a == "--input";
        if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        }
        if (a == "--locate-log") {
            options.locateLog = true;
            continue;
        }
        if (a == "--simulate") {
            options.simulate = true;
            continue;
        }
        if (a == "--virtual-clock") {
            options.virtualClock = true;
            continue;
        }
        if (!takes || !v) {
            std::fprintf(stderr, "navi_launcher: bad argument '%s'\n", a.c_str());
            Usage();
            return 2;
        }
        ++i;
        if (a == "--card")
            options.card = v;
        else if (a == "--backend") {
            options.backend = v;
            backendGiven = true;
        } else if (a == "--size") {
            if (!ParseSize(v, &options.width, &options.height)) {
                std::fprintf(stderr, "navi_launcher: bad size '%s' (want WxH)\n", v);
                return 2;
            }
        } else if (a == "--dump")
            options.dumpFolder = v;
        else if (a == "--log")
            options.logFolder = v;
        else if (a == "--quit-after") {
            if (!ParseCount(v, &quitAfter)) {
                std::fprintf(stderr, "navi_launcher: bad --quit-after '%s' (want milliseconds)\n",
                             v);
                return 2;
            }
        } else if (a == "--tap" || a == "--key") {
            ScriptedInput input{};
            if (!ParseScripted(v, a == "--tap", &input)) {
                std::fprintf(stderr, "navi_launcher: bad %s '%s' (want %s)\n", a.c_str(), v,
                             a == "--tap" ? "X,Y@MS" : "NAME@MS");
                return 2;
            }
            inputs.push_back(input);
        } else if (a == "--input") {
            std::string error;
            if (!ReadInputFile(v, &inputs, &error)) {
                std::fprintf(stderr, "navi_launcher: bad --input: %s\n", error.c_str());
                return 2;
            }
        } else if (a == "--screenshot")
            screenshot = v;
        else if (a == "--library")
            options.library = v;
        else if (a == "--card-device") {
            if (std::string(v) != "DSK1:" && std::string(v) != "DSK2:") {
                std::fprintf(stderr, "navi_launcher: bad card device '%s' (DSK1: or DSK2:)\n", v);
                return 2;
            }
            options.cardDevice = v;
        }
    }
    if (options.card.empty()) {
        std::fprintf(stderr, "navi_launcher: --card is required\n");
        Usage();
        return 2;
    }
    if (!backendGiven)
        options.backend =
            (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) ? "sdl" : "headless";
    if (options.backend != "sdl" && options.backend != "headless") {
        std::fprintf(stderr, "navi_launcher: unknown backend '%s'\n", options.backend.c_str());
        return 2;
    }
    if (options.virtualClock && (options.backend != "headless" || quitAfter == 0)) {
        std::fprintf(stderr, "navi_launcher: --virtual-clock runs headless and closes the program "
                             "(--backend headless, --quit-after not 0)\n");
        return 2;
    }

    // The card signals go to one thread that waits for them (blocked in every other thread,
    // which inherit the mask from here).
    sigset_t cardSignals;
    sigemptyset(&cardSignals);
    sigaddset(&cardSignals, SIGUSR1);
    sigaddset(&cardSignals, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &cardSignals, nullptr);

    int r = HostShellSetUp(options);
    if (r == kHostDisplayFailed && options.backend == "sdl") {
        std::fprintf(stderr, "navi_launcher: no window could be opened, running headless\n");
        options.backend = "headless";
        r = HostShellSetUp(options);
    }
    if (r != kHostOk) {
        std::fprintf(stderr, "navi_launcher: %s (%s)\n", HostShellResultText(r),
                     options.card.c_str());
        return 1;
    }
    if (quitAfter < 0) quitAfter = options.backend == "headless" ? 5000 : 0;
    port::DisplaySetHostKey(win::VK_F1 + 8, HostShellCardToggle); // F9
    std::thread cardSlot([cardSignals] {
        for (;;) {
            int sig = 0;
            if (sigwait(&cardSignals, &sig) != 0) return;
            if (sig == SIGUSR1)
                HostShellCardRemove();
            else
                HostShellCardInsert();
        }
    });
    cardSlot.detach();

    int32_t entryResult = 0;
    r = options.virtualClock ? RunOnVirtualClock(inputs, quitAfter, &entryResult)
                             : RunOnRealClock(inputs, quitAfter, &entryResult);
    if (!screenshot.empty()) port::DisplaySaveBmp(screenshot.c_str());
    size_t hostMessages = HostShellMessages().size();
    HostShellTearDown();
    if (r != kHostOk) {
        std::fprintf(stderr, "navi_launcher: %s\n", HostShellResultText(r));
        return 1;
    }
    std::printf("navi_launcher: the program ended with %d (%zu messages to the host)\n",
                entryResult, hostMessages);
    return entryResult == 0 ? 0 : 1;
}
