// Stand-in of the head unit's network and phone library for Linux. HTTP is served from files:
// "http://HOST/PATH?QUERY" answers with the file WEB/HOST/PATH?QUERY in the host folder that
// stands for the card, or, when there is none, the one named by the longest leading part of
// the query's fields that has a file (WEB/HOST/PATH?a=1&b=2 answers every request whose query
// begins a=1&b=2), or WEB/HOST/PATH. No file, a host or path that would leave WEB/, or a file
// larger than the caller's buffer: the download fails. The library never reaches the network.
// There is no modem: calls and messages are not placed.
#include "port/win_file.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define NET_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using PhoneStateFn = void (*)(uint32_t);
using SmsFn = int32_t (*)(uint32_t, const char16_t*);
using NotifyFn = void (*)();

std::atomic<NotifyFn> s_Notify{nullptr};
std::atomic<int32_t> s_Downloads{0};

bool SafePart(const std::string& part, bool path) {
    if (part.empty() && !path) return false;
    if (part.find("..") != std::string::npos) return false;
    for (char c : part) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u > 0x7E || c == '\\') return false;
        if (!path && c == '/') return false;
    }
    return true;
}

bool ReadReply(const std::string& file, uint8_t* buffer, uint32_t* size) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return false;
    const uintmax_t bytes = std::filesystem::file_size(file, error);
    if (error || bytes > *size) return false;
    std::ifstream in(file, std::ios::binary);
    if (bytes > 0 && !in.read(reinterpret_cast<char*>(buffer), std::streamsize(bytes)))
        return false;
    *size = uint32_t(bytes);
    return true;
}

} // namespace

NET_EXPORT int32_t QMB_Customers_Net_Init(PhoneStateFn, SmsFn, NotifyFn notify) {
    s_Notify = notify;
    return 1;
}

NET_EXPORT void QMB_Customers_Net_UnInit() {
    s_Notify = nullptr;
}

NET_EXPORT int32_t QMB_Customers_Net_HttpDownload(const char* url, int32_t, uint8_t* buffer,
                                                  uint32_t* size) {
    if (url == nullptr || buffer == nullptr || size == nullptr) return 0;
    const uint32_t capacity = *size;
    *size = 0;
    ++s_Downloads;
    const std::string text(url, strnlen(url, 4096));
    const std::string scheme = "http://";
    if (text.compare(0, scheme.size(), scheme) != 0) return 0;
    const size_t slash = text.find('/', scheme.size());
    const std::string host = text.substr(scheme.size(), slash - scheme.size());
    std::string rest = slash == std::string::npos ? "/" : text.substr(slash);
    const size_t mark = rest.find('?');
    const std::string path = rest.substr(0, mark);
    const std::string query = mark == std::string::npos ? "" : rest.substr(mark + 1);
    const std::string card = port::CardHostFolder();
    if (card.empty() || !SafePart(host, false) || !SafePart(path, true) ||
        query.find('/') != std::string::npos || query.find("..") != std::string::npos)
        return 0;
    const std::string base = card + "/WEB/" + host + path;
    std::vector<std::string> tries;
    for (size_t end = query.size(); !query.empty();) {
        tries.push_back(base + "?" + query.substr(0, end));
        const size_t amp = query.rfind('&', end - 1);
        if (amp == std::string::npos || amp == 0) break;
        end = amp;
    }
    tries.push_back(base);
    for (const std::string& file : tries) {
        uint32_t got = capacity;
        if (ReadReply(file, buffer, &got)) {
            *size = got;
            return 1;
        }
    }
    return 0;
}

// Transfers are file reads that end by themselves.
NET_EXPORT void QMB_Customers_Net_StopDownload() {}

NET_EXPORT int32_t QMB_Customers_Net_CallPhone(const char16_t*) {
    return 0;
}

NET_EXPORT int32_t QMB_Customers_Net_HoldPhone() {
    return 0;
}

NET_EXPORT int32_t QMB_Customers_Net_SendSMS(const char16_t*, const char16_t*, int32_t) {
    return 0;
}

NET_EXPORT int32_t QMB_Customers_Net_GetVersion() {
    return 1;
}

NET_EXPORT int32_t QMB_Customers_Net_Reserve(uint32_t) {
    return 0;
}

// For tests: the downloads asked for since the library was loaded.
NET_EXPORT int32_t NetStandin_DownloadCount() {
    return s_Downloads.load();
}
