#include "host/standins/customer/gps_source.h"

#include "port/win_file.h"
#include "port/win_thread.h"
#include "port/win_time.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr size_t CHUNK = 255;
constexpr int POLL_MS = 100;
// How long StopGpsSource waits for the thread before it kills it, and then for the kill.
constexpr win::DWORD STOP_WAIT_MS = 1000;
constexpr win::DWORD KILL_WAIT_MS = 1000;

struct Runner {
    GpsSource source;
    std::string programFolder;
    GpsFeedFn feed = nullptr;
    win::HANDLE thread = nullptr;
    win::HANDLE stopEvent = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<int32_t> sentences{0}; // handed on since the start
};

Runner s_Runner;

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

std::string ReadVirtualFile(const std::string& path) {
    std::string bytes;
    FILE* file = win::PortFopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    win::PortFclose(file);
    return bytes;
}

std::string ReplayPath(const std::string& path, const std::string& programFolder) {
    if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return path;
    return programFolder + "\\" + path;
}

// What the replay needs of one line, taken as its bytes pass: whether it is blank (spaces and
// line ends only), whether it is an RMC sentence (from its first bytes), and its sentence from
// the first '$' to the line end, cut to one chunk. A line of any length costs that much.
struct ReplayLine {
    bool blank = true;
    bool rmc = false;
    bool hasSentence = false;
    std::string chunk;
    char head[6] = {};
    size_t length = 0;
    size_t start = 0; // offset of the line in the stream
};

class LineScanner {
public:
    // Hands each complete line to `done`; the last one, without its line end, at Finish.
    template <class Done>
    void Put(const char* bytes, size_t n, Done done) {
        for (size_t i = 0; i < n; ++i) {
            const char c = bytes[i];
            if (line_.length < sizeof line_.head) line_.head[line_.length] = c;
            ++line_.length;
            if (c != ' ' && c != '\r' && c != '\n') line_.blank = false;
            if (c == '$' && !line_.hasSentence) line_.hasSentence = true;
            if (line_.hasSentence && line_.chunk.size() < CHUNK) line_.chunk.push_back(c);
            if (c == '\n') Emit(done);
        }
    }
    template <class Done>
    void Finish(Done done) {
        if (line_.length > 0) Emit(done);
    }

private:
    template <class Done>
    void Emit(Done done) {
        line_.rmc = line_.length >= 6 && line_.head[0] == '$' && line_.head[3] == 'R' &&
                    line_.head[4] == 'M' && line_.head[5] == 'C';
        done(line_);
        const size_t next = line_.start + line_.length;
        line_ = ReplayLine{};
        line_.start = next;
    }
    ReplayLine line_;
};

// A fix group starts at the first line and at each RMC sentence once the group has one;
// blank lines belong to none.
struct FixGrouper {
    bool started = false;
    bool groupHasRmc = false;
    // True when this line starts a group after the first.
    bool Take(const ReplayLine& line) {
        bool next = false;
        if (!started || (line.rmc && groupHasRmc)) {
            next = started;
            started = true;
            groupHasRmc = false;
        }
        groupHasRmc = groupHasRmc || line.rmc;
        return next;
    }
};

int32_t FeedLine(const ReplayLine& line, GpsFeedFn feed) {
    if (!line.hasSentence || feed == nullptr) return 0;
    feed(reinterpret_cast<const uint8_t*>(line.chunk.data()), int32_t(line.chunk.size()));
    return 1;
}

// Streamed from the file a block at a time, one fix a second on the port clock: an hour's log
// costs what a minute's does. A stop request ends the wait early.
void RunReplay(Runner* runner) {
    FILE* file =
        win::PortFopen(ReplayPath(runner->source.path, runner->programFolder).c_str(), "rb");
    if (file == nullptr) return;
    LineScanner scanner;
    FixGrouper grouper;
    bool stopped = false;
    int32_t fixes = 1; // the group being handed on
    const int32_t limit = runner->source.replayFixes;
    auto take = [&](const ReplayLine& line) {
        if (stopped || line.blank) return;
        if (grouper.Take(line)) {
            // Held after the last fix asked for: the program keeps that second until the stop.
            const win::DWORD wait = limit > 0 && fixes >= limit ? win::INFINITE : 1000;
            if (runner->stop ||
                win::WaitForSingleObject(runner->stopEvent, wait) == win::WAIT_OBJECT_0) {
                stopped = true;
                return;
            }
            ++fixes;
        }
        runner->sentences += FeedLine(line, runner->feed);
    };
    char buffer[4096];
    size_t got;
    while (!stopped && !runner->stop && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        scanner.Put(buffer, got, take);
    if (!stopped && !runner->stop) scanner.Finish(take);
    win::PortFclose(file);
}

speed_t BaudConstant(int32_t baud) {
    switch (baud) {
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B4800;
    }
}

int OpenSerial(const GpsSource& source) {
    int fd = ::open(source.path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, BaudConstant(source.baud));
        ::cfsetospeed(&tio, BaudConstant(source.baud));
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

int ConnectGpsd(const GpsSource& source) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(source.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    static const char watch[] = "?WATCH={\"enable\":true,\"nmea\":true};\n";
    bool connected;
    {
        port::ParkedScope parked;
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::send(fd, watch, sizeof watch - 1, MSG_NOSIGNAL) == ssize_t(sizeof watch - 1);
    }
    if (!connected) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads a device or socket until stopped. gpsd also sends JSON reports: only lines that are
// NMEA sentences go on.
void RunStream(Runner* runner) {
    bool gpsd = runner->source.kind == GPS_SOURCE_GPSD;
    int fd = gpsd ? ConnectGpsd(runner->source) : OpenSerial(runner->source);
    if (fd < 0) return;
    std::string pending;
    while (!runner->stop) {
        int ready;
        pollfd p[2] = {{fd, POLLIN, 0}, {-1, POLLIN, 0}};
        {
            // Only the device can move the thread on: idle for the harness's clock meanwhile,
            // until the stop wakes it.
            port::ParkedScope parked;
            p[1].fd = parked.WakeFd();
            ready = ::poll(p, 2, POLL_MS);
        }
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0 || (p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        uint8_t buffer[CHUNK];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EAGAIN) continue;
            break; // gpsd closed the connection, or the device went away
        }
        // Whole lines only: a sentence cut by the read waits for its end.
        pending.append(reinterpret_cast<char*>(buffer), size_t(got));
        size_t end;
        std::string sentences;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end + 1);
            pending.erase(0, end + 1);
            if (!gpsd || (!line.empty() && line[0] == '$')) sentences += line;
        }
        if (pending.size() > 4096) pending.clear(); // no line end in sight: not NMEA
        runner->sentences += FeedInChunks(sentences, runner->feed);
    }
    ::close(fd);
}

win::DWORD GpsThread(void* param) {
    Runner* runner = static_cast<Runner*>(param);
    if (runner->source.kind == GPS_SOURCE_REPLAY)
        RunReplay(runner);
    else
        RunStream(runner);
    return 0;
}

} // namespace

GpsSource ParseGpsSource(const std::string& text, int32_t baud) {
    GpsSource source;
    source.baud = baud > 0 ? baud : 4800;
    std::string wanted = Trim(text);
    if (StartsWith(wanted, "FILE:") && wanted.size() > 5) {
        source.kind = GPS_SOURCE_REPLAY;
        source.path = wanted.substr(5);
    } else if (StartsWith(wanted, "/dev/")) {
        source.kind = GPS_SOURCE_SERIAL;
        source.path = wanted;
    } else if (wanted == "GPSD" || StartsWith(wanted, "GPSD:")) {
        std::string rest = wanted.size() > 5 ? wanted.substr(5) : std::string();
        size_t colon = rest.rfind(':');
        std::string host = colon == std::string::npos ? std::string() : rest.substr(0, colon);
        std::string port = colon == std::string::npos ? rest : rest.substr(colon + 1);
        // Loopback only: the stand-in never reaches out of the machine.
        if (!host.empty() && host != "127.0.0.1" && host != "localhost") return GpsSource{};
        if (!port.empty()) {
            char* end = nullptr;
            long value = std::strtol(port.c_str(), &end, 10);
            if (*end != 0 || value <= 0 || value > 65535) return GpsSource{};
            source.port = int32_t(value);
        }
        source.kind = GPS_SOURCE_GPSD;
    }
    return source;
}

int32_t ChooseReplayFixes() {
    const char* setting = std::getenv("NAVI_GPS_REPLAY_FIXES");
    if (setting == nullptr || *setting == 0) return 0;
    char* end = nullptr;
    const long value = std::strtol(setting, &end, 10);
    return *end == 0 && value > 0 && value <= 1000000 ? int32_t(value) : 0;
}

std::string ChooseGpsSourceText(const std::string& programFolder, const std::string& portName,
                                int32_t* baud) {
    if (const char* setting = std::getenv("NAVI_GPS_SOURCE"); setting != nullptr && *setting)
        return setting;
    std::string text = ReadVirtualFile(programFolder + "\\GPSPORT.TXT");
    std::string port;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = Trim(line.substr(0, equals));
        std::string value = Trim(line.substr(equals + 1));
        if (key == "COMMPORT") port = value;
        if (key == "BAUDRATE") *baud = int32_t(std::strtol(value.c_str(), nullptr, 10));
    }
    return port.empty() ? portName : port;
}

std::vector<std::string> GroupReplayFixes(const std::string& text) {
    std::vector<std::string> fixes;
    LineScanner scanner;
    FixGrouper grouper;
    auto take = [&](const ReplayLine& line) {
        if (line.blank) return;
        if (grouper.Take(line) || fixes.empty()) fixes.emplace_back();
        fixes.back().append(text, line.start, line.length);
    };
    scanner.Put(text.data(), text.size(), take);
    scanner.Finish(take);
    return fixes;
}

int32_t FeedInChunks(const std::string& bytes, GpsFeedFn feed) {
    if (feed == nullptr) return 0;
    int32_t fed = 0;
    LineScanner scanner;
    auto take = [&](const ReplayLine& line) { fed += FeedLine(line, feed); };
    scanner.Put(bytes.data(), bytes.size(), take);
    scanner.Finish(take);
    return fed;
}

int32_t StartGpsSource(const GpsSource& source, const std::string& programFolder, GpsFeedFn feed) {
    if (source.kind == GPS_SOURCE_NONE || feed == nullptr || s_Runner.thread != nullptr) return 0;
    s_Runner.source = source;
    s_Runner.programFolder = programFolder;
    s_Runner.feed = feed;
    s_Runner.stop = false;
    s_Runner.sentences = 0;
    s_Runner.stopEvent = win::CreateEventW(nullptr, 1, 0, nullptr);
    s_Runner.thread = win::CreateThread(nullptr, 0, GpsThread, &s_Runner, 0, nullptr);
    if (s_Runner.thread == nullptr) {
        win::CloseHandle(s_Runner.stopEvent);
        s_Runner.stopEvent = nullptr;
        return 0;
    }
    return 1;
}

// The caller is usually the main thread, which does not pump while it waits here: a send the
// thread has queued to it (up to 3.5 s) is withdrawn, and the wait is bounded.
void StopGpsSource() {
    if (s_Runner.thread == nullptr) return;
    s_Runner.stop = true;
    win::SetEvent(s_Runner.stopEvent);
    port::WithdrawSends(s_Runner.thread);
    port::WakeParked(s_Runner.thread);
    if (win::WaitForSingleObject(s_Runner.thread, STOP_WAIT_MS) != win::WAIT_OBJECT_0) {
        win::TerminateThread(s_Runner.thread, 0);
        if (win::WaitForSingleObject(s_Runner.thread, KILL_WAIT_MS) != win::WAIT_OBJECT_0) {
            // Still inside a callback that never returns: leave the runner to it rather than
            // free what it uses; the source cannot be started again.
            std::fprintf(stderr, "GPS source thread did not stop\n");
            return;
        }
    }
    win::CloseHandle(s_Runner.thread);
    win::CloseHandle(s_Runner.stopEvent);
    s_Runner.thread = nullptr;
    s_Runner.stopEvent = nullptr;
}

bool GpsSourceRunning() {
    return s_Runner.thread != nullptr &&
           win::WaitForSingleObject(s_Runner.thread, 0) != win::WAIT_OBJECT_0;
}

int32_t GpsSourceSentences() {
    return s_Runner.sentences.load();
}
