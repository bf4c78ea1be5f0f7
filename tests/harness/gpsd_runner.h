// gpsd from Debian on a loopback port it cannot lose. The test binds the listening socket
// itself (port 0: the kernel picks a free one) and hands it to gpsd by socket activation, with a
// control socket of its own; no other process can take the port between its choice and gpsd's
// start, and a connection made before gpsd runs waits in the socket's queue.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gpsdrun {

struct Gpsd {
    pid_t pid = -1;
    int port = 0;
    std::string folder; // holds the control socket
};
inline void StopGpsd(Gpsd* g);

// Stops gpsd when the test leaves its scope, also through a failed assertion.
struct GpsdScope {
    Gpsd* gpsd;
    ~GpsdScope() { StopGpsd(gpsd); }
};

// Writes value's decimal digits after text (fork-safe: no allocation).
inline void PutNumber(char* text, long value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    size_t at = std::strlen(text);
    while (n > 0)
        text[at++] = digits[--n];
    text[at] = 0;
}

// Starts gpsd reading `device`; pid -1 when the sockets or the process cannot be had.
inline Gpsd StartGpsd(const std::string& device) {
    Gpsd g;
    char folder[] = "/tmp/navi-gpsd-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return g;
    g.folder = folder;
    const std::string control = g.folder + "/control.sock";
    int unixSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    std::snprintf(local.sun_path, sizeof local.sun_path, "%s", control.c_str());
    int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (unixSocket < 0 || tcp < 0 ||
        ::bind(unixSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(unixSocket, 4) != 0 ||
        ::bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(tcp, 8) != 0 ||
        ::getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (unixSocket >= 0) ::close(unixSocket);
        if (tcp >= 0) ::close(tcp);
        return g;
    }
    g.port = ntohs(address.sin_port);
    // The child's environment is laid out before the fork; only its pid is written after.
    static char listenPid[32];
    std::strcpy(listenPid, "LISTEN_PID=");
    char listenFds[] = "LISTEN_FDS=2";
    char* environment[] = {listenPid, listenFds, nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        PutNumber(listenPid, long(::getpid()));
        // Activated sockets start at descriptor 3: the control socket, then the listener.
        int control3 = ::dup(unixSocket), tcp4 = ::dup(tcp);
        ::dup2(control3, 3);
        ::dup2(tcp4, 4);
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 2);
        // Foreground, no wait for a client, read-only towards the device.
        ::execle("/usr/sbin/gpsd", "gpsd", "-N", "-n", "-b", device.c_str(),
                 static_cast<char*>(nullptr), environment);
        ::_exit(127);
    }
    ::close(unixSocket);
    ::close(tcp);
    g.pid = pid;
    return g;
}

inline void StopGpsd(Gpsd* g) {
    if (g->pid > 0) {
        ::kill(g->pid, SIGTERM);
        ::waitpid(g->pid, nullptr, 0);
    }
    g->pid = -1;
    if (!g->folder.empty()) {
        ::unlink((g->folder + "/control.sock").c_str());
        ::rmdir(g->folder.c_str());
    }
}

} // namespace gpsdrun
