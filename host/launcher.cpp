// navi_launcher: stands in for the head unit's host shell. It starts the navigation library on
// a card folder, shows it in a window (or headless), logs what the program tells the host and
// returns when the program ends.
#include "host/host_shell.h"

#include "port/win.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <pthread.h>
#include <signal.h>

namespace {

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
        "                           (headless default 5000; 0 = never)\n"
        "  --screenshot FILE        save the last frame as a BMP on the way out\n"
        "  --library FILE           libnavi.so to load\n"
        "  --card-device NAME       the card's device name (DSK1: or DSK2:, default DSK1:)\n"
        "  --locate-log             positioning lists each published position in the card\n"
        "                           folder's zeb_locate.log\n"
        "F9 in the window, or SIGUSR1 / SIGUSR2 to the launcher, pulls the card out / puts\n"
        "it back.\n");
}

bool ParseSize(const char* text, int* w, int* h) {
    return std::sscanf(text, "%dx%d", w, h) == 2 && *w > 0 && *h > 0 && *w <= 4096 && *h <= 4096;
}

} // namespace

int main(int argc, char** argv) {
    HostShellOptions options;
    bool backendGiven = false;
    long quitAfter = -1;
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        bool takes = a == "--card" || a == "--backend" || a == "--size" || a == "--dump" ||
                     a == "--log" || a == "--quit-after" || a == "--screenshot" ||
                     a == "--library" || a == "--card-device";
        if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        }
        if (a == "--locate-log") {
            options.locateLog = true;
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
        else if (a == "--quit-after")
            quitAfter = std::strtol(v, nullptr, 10);
        else if (a == "--screenshot")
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

    std::atomic<bool> done{false};
    std::thread closer;
    if (quitAfter > 0) {
        closer = std::thread([&done, quitAfter] {
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(quitAfter);
            while (!done && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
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

    int32_t entryResult = 0;
    r = HostShellRunNavi(&entryResult);
    done = true;
    if (closer.joinable()) closer.join();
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
