#pragma once
// A pseudo-terminal standing in for a serial GPS receiver.

#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace harness {

struct Pty {
    int master = -1;
    std::string device; // the end a serial source opens
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        device = ::ptsname(master);
        // Raw from the start: what is written before the source opens the device stays as is.
        termios tio{};
        if (::tcgetattr(master, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(master, TCSANOW, &tio);
        }
    }
    ~Pty() {
        if (master >= 0) ::close(master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    bool Write(const std::string& text) {
        return ::write(master, text.data(), text.size()) == ssize_t(text.size());
    }
};

} // namespace harness
