// The connected services' server (tools/svcserver/svcserver.py) for a test: started on a free
// loopback port with a replies folder, switched between scenarios, its request log read back; the
// network library's stand-in of a card pointed at it (NETSTANDIN.TXT). Stopped by its process id
// when the test ends; it also ends by itself when the test program is gone.
#pragma once

#include "tests/build_paths.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class SvcServer {
public:
    SvcServer() = default;
    SvcServer(const SvcServer&) = delete;
    SvcServer& operator=(const SvcServer&) = delete;
    ~SvcServer() { Stop(); }

    // Starts the server on the replies folder; false when it did not come up within 10 s.
    bool Start(const std::string& replies) {
        char dir[] = "/tmp/navi-svc-XXXXXX";
        if (mkdtemp(dir) == nullptr) return false;
        dir_ = dir;
        const std::string script = NaviSourceDir() + "/tools/svcserver/svcserver.py";
        const std::string portFile = dir_ + "/port", log = dir_ + "/requests.log";
        const std::string parent = std::to_string(getpid());
        pid_ = fork();
        if (pid_ == 0) {
            const int out =
                open((dir_ + "/server.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || dup2(out, 1) < 0) _exit(126);
            // Debian's, which the set-up fills: a python3 earlier on PATH may be a version
            // manager's shim that takes seconds to start.
            execl("/usr/bin/python3", "python3", script.c_str(), "--root", replies.c_str(),
                  "--port-file", portFile.c_str(), "--log", log.c_str(), "--parent", parent.c_str(),
                  "--lifetime", "1800", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0) return false;
        for (int i = 0; i < 200 && port_ == 0; ++i) {
            std::ifstream in(portFile);
            int port = 0;
            if (in >> port)
                port_ = port;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return port_ != 0;
    }

    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
            pid_ = -1;
        }
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
            dir_.clear();
        }
        port_ = 0;
    }

    int Port() const { return port_; }

    // Switches the scenario: name and its arguments ("code=0003", "ms=1500", "bytes=5").
    bool Scenario(const std::string& name, const std::string& arguments = "") {
        return Get("/__svc/scenario?name=" + name + (arguments.empty() ? "" : "&" + arguments)) ==
               "ok\n";
    }

    // The one-key service's shared token key, and the guide it answers: records of
    // "KIND,OPTION,X,Y,NAME" (map coordinates; the server makes their location codes).
    bool VksKey(const std::string& text, int fill) {
        return Get("/__svc/vks-key?text=" + text + "&fill=" + std::to_string(fill)) == "ok\n";
    }
    bool VksGuide(const std::vector<std::string>& records) {
        std::string query;
        for (const std::string& r : records) {
            query += query.empty() ? "?" : "&";
            query += "rec=";
            static const char kHex[] = "0123456789ABCDEF";
            for (unsigned char c : r) {
                if (std::isalnum(c) || c == ',' || c == '-') {
                    query += char(c);
                } else {
                    query += '%';
                    query += kHex[c >> 4];
                    query += kHex[c & 15];
                }
            }
        }
        return Get("/__svc/vks-guide" + query) == "ok\n";
    }

    // The requests so far as they arrived, one line each: "HOST GET TARGET [SCENARIO]".
    std::vector<std::string> Log() {
        std::vector<std::string> lines;
        std::istringstream in(Get("/__svc/log"));
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != ' ') lines.push_back(line);
        return lines;
    }

    // The whole log, the server's verdict lines included.
    std::string FullLog() { return Get("/__svc/log"); }

    // Points the card's network library at this server for the hosts, loopback only, with the
    // time-outs in real milliseconds, and any further settings ("net.ignore_stop=1").
    void PointCardAt(const std::string& card, const std::vector<std::string>& hosts,
                     int connectTimeoutMs = 1000, int timeoutMs = 3000,
                     const std::vector<std::string>& more = {}) const {
        std::ofstream out(card + "/NETSTANDIN.TXT", std::ios::trunc);
        out << "net.loopback_only=1\n";
        for (const std::string& host : hosts)
            out << "net.host." << host << "=" << port_ << "\n";
        out << "net.connect_timeout_ms=" << connectTimeoutMs << "\n";
        out << "net.timeout_ms=" << timeoutMs << "\n";
        for (const std::string& line : more)
            out << line << "\n";
    }

private:
    // A control request straight to the server (loopback).
    std::string Get(const std::string& target) const {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0) return {};
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string reply;
        if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            const std::string request =
                "GET " + target + " HTTP/1.1\r\nHost: control\r\nConnection: close\r\n\r\n";
            if (send(s, request.data(), request.size(), 0) == ssize_t(request.size())) {
                char buffer[4096];
                for (ssize_t n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;)
                    reply.append(buffer, size_t(n));
            }
        }
        close(s);
        const size_t body = reply.find("\r\n\r\n");
        return body == std::string::npos ? std::string() : reply.substr(body + 4);
    }

    pid_t pid_ = -1;
    int port_ = 0;
    std::string dir_;
};
