// Stand-in of the head unit's network and phone library for Linux.
//
// HTTP is a libcurl GET into the caller's buffer; only a complete reply with status 200 that
// fits the buffer is success, anything else (refusal, time-out, another status, overflow, a stop)
// gives 0 and size 0. Hosts come from the host map of the settings file NETSTANDIN.TXT in the
// host folder that stands for the card, one line a setting:
//   net.host.NAME=PORT          the name connects to 127.0.0.1:PORT (curl's connect-to)
//   net.loopback_only=1         (the default) a host not in the map is refused before any name
//                               look-up, and a socket to an address off the loopback is refused
//   net.connect_timeout_ms=N    (2000) and net.timeout_ms=N (8000): real time, as the device's
//   net.ignore_stop=1           StopDownload is ignored (a library that does not stop)
//   net.call_script=S@MS,...    phone states after CallPhone (default 1@200,0@1500)
//   net.sms_reply=NUMBER|TEXT|MS  an SMS that answers every SendSMS after MS milliseconds
// Only http, no redirects, no proxies from the environment. StopDownload ends a running transfer
// within a tenth of a second, a silent one too.
//
// The phone plays its call script on the port's clock; HoldPhone ends the call. Incoming SMS come
// from the scripted answer or from tests (NetStandin_ReceiveSms). The program's callbacks run on a
// port thread of the stand-in. Every request, call and message goes to the unit's debug output as
// a "netstandin:" line (a one-time password, the user's number in a URL and every phone number
// show as ***).
#include "port/win_debug.h"
#include "port/win_file.h"
#include "port/win_thread.h"
#include "port/win_time.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#define NET_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using PhoneStateFn = void (*)(uint32_t);
using SmsFn = int32_t (*)(uint32_t, const char16_t*, const char16_t*);
using NotifyFn = void (*)();

constexpr char kSettingsFile[] = "NETSTANDIN.TXT";
constexpr long kPollMs = 100; // how soon a stop is seen

struct Settings {
    std::map<std::string, int> hosts;
    bool loopbackOnly = true;
    long connectTimeoutMs = 2000;
    long timeoutMs = 8000;
    bool ignoreStop = false;
    std::string callScript = "1@200,0@1500";
    std::string smsReply;
};

// An event the callback thread delivers at its time on the port clock.
struct Event {
    uint64_t due;
    int kind; // 0 phone state, 1 SMS
    uint32_t state;
    std::u16string sender, text;
    uint32_t call; // the call it belongs to (phone states)
};

std::mutex s_Lock;
PhoneStateFn s_PhoneState;
SmsFn s_Sms;
NotifyFn s_Notify;
std::deque<Event> s_Events;
uint32_t s_Call; // the current call's number; 0 none
win::HANDLE s_Wake;
win::HANDLE s_Thread;
bool s_Quit;
std::vector<CURLM*> s_Running;    // transfers a stop ends
std::atomic<uint32_t> s_Stops{0}; // a stop between a transfer's entry and its start ends it too
std::atomic<int32_t> s_Downloads{0};
std::atomic<int32_t> s_SentSms{0};
std::vector<std::u16string> s_SmsTargets; // the numbers SMS went to, for tests (never logged)

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

bool Number(const std::string& text, long low, long high, long* out) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long v = std::stol(text);
    if (v < low || v > high) return false;
    *out = v;
    return true;
}

Settings ReadSettings() {
    Settings s;
    const std::string card = port::CardHostFolder();
    if (card.empty()) return s;
    std::ifstream in(card + "/" + kSettingsFile);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || line[0] == '#') continue;
        const std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        long n = 0;
        if (key.rfind("net.host.", 0) == 0 && key.size() > 9 && Number(value, 1, 65535, &n))
            s.hosts[key.substr(9)] = int(n);
        else if (key == "net.loopback_only")
            s.loopbackOnly = value != "0";
        else if (key == "net.connect_timeout_ms" && Number(value, 1, 600000, &n))
            s.connectTimeoutMs = n;
        else if (key == "net.timeout_ms" && Number(value, 1, 3600000, &n))
            s.timeoutMs = n;
        else if (key == "net.ignore_stop")
            s.ignoreStop = value == "1";
        else if (key == "net.call_script")
            s.callScript = value;
        else if (key == "net.sms_reply")
            s.smsReply = value;
    }
    return s;
}

void Log(const std::string& line) {
    std::u16string wide;
    for (unsigned char c : "netstandin: " + line)
        wide += char16_t(c < 0x80 ? c : '?');
    win::OutputDebugStringW(wide.c_str());
}

std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0 && out.size() < 256; ++text)
        out += *text < 0x80 ? char(*text) : '?';
    return out;
}

// A URL as the log shows it: the values of a one-time password and of the user's number hidden.
std::string Shown(const std::string& url) {
    std::string out = url;
    for (const std::string field : {"otp=", "kuid="}) {
        for (size_t at = 0; (at = out.find(field, at)) != std::string::npos;) {
            if (at > 0 && out[at - 1] != '?' && out[at - 1] != '&') {
                at += field.size();
                continue;
            }
            const size_t from = at + field.size();
            const size_t end = out.find('&', from);
            out.replace(from, (end == std::string::npos ? out.size() : end) - from, "***");
            at = from + 3;
        }
    }
    return out;
}

// A phone number as the log shows it: never its digits (the user's and the service's numbers).
std::string ShownNumber(const char16_t* number) {
    return number != nullptr && number[0] != 0 ? "***" : "(none)";
}

bool LoopbackAddress(const sockaddr* a) {
    if (a->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(a);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (a->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
        return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

curl_socket_t OpenSocket(void* loopbackOnly, curlsocktype, curl_sockaddr* address) {
    if (*static_cast<bool*>(loopbackOnly) && !LoopbackAddress(&address->addr)) {
        Log("socket refused: not a loopback address");
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype, address->protocol);
}

struct Sink {
    uint8_t* buffer;
    uint32_t capacity;
    uint32_t size = 0;
    bool overflow = false;
};

size_t Receive(char* data, size_t, size_t n, void* param) {
    auto* sink = static_cast<Sink*>(param);
    if (n > sink->capacity - sink->size) {
        sink->overflow = true;
        return 0; // ends the transfer
    }
    std::memcpy(sink->buffer + sink->size, data, n);
    sink->size += uint32_t(n);
    return n;
}

bool LiteralLoopback(const std::string& host) {
    in_addr v4{};
    in6_addr v6{};
    std::string bare = host;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    if (inet_pton(AF_INET, bare.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return inet_pton(AF_INET6, bare.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// The URL's scheme and host, through curl's own parser (what it would connect to).
bool ParseUrl(const char* url, std::string* scheme, std::string* host) {
    CURLU* u = curl_url();
    bool ok = u != nullptr && curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK;
    char* part = nullptr;
    if (ok && curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
        *scheme = part;
        curl_free(part);
    } else {
        ok = false;
    }
    if (ok && curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        *host = part;
        curl_free(part);
    } else {
        ok = false;
    }
    if (u != nullptr) curl_url_cleanup(u);
    return ok;
}

// Queues an event and wakes the callback thread.
void Schedule(Event e) {
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        auto at = s_Events.begin();
        while (at != s_Events.end() && at->due <= e.due)
            ++at;
        s_Events.insert(at, std::move(e));
    }
    if (s_Wake != nullptr) win::SetEvent(s_Wake);
}

std::u16string Widen(const std::string& text) {
    std::u16string out;
    for (unsigned char c : text)
        out += char16_t(c);
    return out;
}

// Delivers the events on the port's clock until UnInit.
win::DWORD CallbackThread(void*) {
    for (;;) {
        Event due{};
        bool have = false;
        uint64_t wait = win::INFINITE;
        {
            std::lock_guard<std::mutex> guard(s_Lock);
            if (s_Quit) return 0;
            const uint64_t now = port::ClockNow();
            if (!s_Events.empty() && s_Events.front().due <= now) {
                due = std::move(s_Events.front());
                s_Events.pop_front();
                have = true;
                // A state of a call that ended is dropped.
                if (due.kind == 0 && due.call != s_Call) have = false;
            } else if (!s_Events.empty()) {
                wait = s_Events.front().due - now;
            }
        }
        if (!have) {
            if (wait != win::INFINITE && wait > 0x7FFFFFFF) wait = 0x7FFFFFFF;
            win::WaitForSingleObject(s_Wake, win::DWORD(wait));
            continue;
        }
        if (due.kind == 0) {
            Log("phone state " + std::to_string(due.state));
            if (s_PhoneState != nullptr) s_PhoneState(due.state);
        } else {
            const int32_t kept =
                s_Sms != nullptr ? s_Sms(0, due.text.c_str(), due.sender.c_str()) : 0;
            Log("SMS received, " + std::to_string(due.text.size()) + " characters, " +
                (kept != 0 ? "kept" : "not kept"));
        }
    }
}

} // namespace

NET_EXPORT int32_t QMB_Customers_Net_Init(PhoneStateFn phone, SmsFn sms, NotifyFn notify) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 0;
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        s_PhoneState = phone;
        s_Sms = sms;
        s_Notify = notify;
        s_Quit = false;
        s_Events.clear();
        s_Call = 0;
    }
    if (s_Thread == nullptr) {
        s_Wake = win::CreateEventW(nullptr, 0, 0, nullptr);
        s_Thread = win::CreateThread(nullptr, 0, CallbackThread, nullptr, 0, nullptr);
    }
    Log("initialised");
    return s_Thread != nullptr ? 1 : 0;
}

NET_EXPORT void QMB_Customers_Net_UnInit() {
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        s_Quit = true;
        s_PhoneState = nullptr;
        s_Sms = nullptr;
        s_Notify = nullptr;
    }
    if (s_Thread != nullptr) {
        win::SetEvent(s_Wake);
        win::WaitForSingleObject(s_Thread, win::INFINITE);
        win::CloseHandle(s_Thread);
        win::CloseHandle(s_Wake);
        s_Thread = nullptr;
        s_Wake = nullptr;
    }
    curl_global_cleanup();
    Log("uninitialised");
}

NET_EXPORT int32_t QMB_Customers_Net_HttpDownload(const char* url, int32_t, uint8_t* buffer,
                                                  uint32_t* size) {
    if (url == nullptr || buffer == nullptr || size == nullptr) return 0;
    const uint32_t capacity = *size;
    *size = 0;
    ++s_Downloads;
    const uint32_t stopsBefore = s_Stops.load();
    const Settings settings = ReadSettings();
    const std::string text(url, strnlen(url, 4096));
    std::string scheme, host;
    if (!ParseUrl(text.c_str(), &scheme, &host) || scheme != "http") {
        Log("GET " + Shown(text) + " -> refused (not an http URL)");
        return 0;
    }
    const auto mapped = settings.hosts.find(host);
    if (mapped == settings.hosts.end() && settings.loopbackOnly && !LiteralLoopback(host)) {
        Log("GET " + Shown(text) + " -> refused (host " + host + " is not on the loopback map)");
        return 0;
    }
    CURL* e = curl_easy_init();
    CURLM* m = curl_multi_init();
    if (e == nullptr || m == nullptr) {
        if (e != nullptr) curl_easy_cleanup(e);
        if (m != nullptr) curl_multi_cleanup(m);
        return 0;
    }
    Sink sink{buffer, capacity};
    bool loopbackOnly = settings.loopbackOnly;
    curl_slist* connectTo = nullptr;
    if (mapped != settings.hosts.end())
        connectTo = curl_slist_append(
            nullptr, (host + "::127.0.0.1:" + std::to_string(mapped->second)).c_str());
    curl_easy_setopt(e, CURLOPT_URL, text.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_PROXY, ""); // no proxy from the environment
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, settings.timeoutMs);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Receive);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &loopbackOnly);
    if (connectTo != nullptr) curl_easy_setopt(e, CURLOPT_CONNECT_TO, connectTo);
    curl_multi_add_handle(m, e);
    bool stopped = false;
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        if (s_Stops.load() != stopsBefore)
            stopped = true;
        else
            s_Running.push_back(m);
    }
    int running = stopped ? 0 : 1;
    CURLcode done = CURLE_OK;
    while (running > 0) {
        if (curl_multi_perform(m, &running) != CURLM_OK) break;
        if (running == 0) break;
        if (curl_multi_poll(m, nullptr, 0, int(kPollMs), nullptr) != CURLM_OK) break;
        std::lock_guard<std::mutex> guard(s_Lock);
        // StopDownload took the transfer off the list.
        bool listed = false;
        for (CURLM* r : s_Running)
            listed |= r == m;
        if (!listed) {
            stopped = true;
            break;
        }
    }
    int left = 0;
    for (CURLMsg* msg; (msg = curl_multi_info_read(m, &left)) != nullptr;)
        if (msg->msg == CURLMSG_DONE) done = msg->data.result;
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        for (size_t i = 0; i < s_Running.size(); ++i)
            if (s_Running[i] == m) s_Running.erase(s_Running.begin() + long(i));
    }
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(m, e);
    curl_easy_cleanup(e);
    curl_multi_cleanup(m);
    curl_slist_free_all(connectTo);
    std::string outcome;
    if (stopped)
        outcome = "stopped";
    else if (sink.overflow)
        outcome = "refused: more than " + std::to_string(capacity) + " bytes";
    else if (running > 0)
        outcome = "failed";
    else if (done != CURLE_OK)
        outcome = std::string("failed: ") + curl_easy_strerror(done);
    else if (status != 200)
        outcome = "status " + std::to_string(status);
    const bool good = outcome.empty();
    Log("GET " + Shown(text) + " -> " +
        (good ? "200, " + std::to_string(sink.size) + " bytes" : outcome));
    if (!good) return 0;
    *size = sink.size;
    return 1;
}

NET_EXPORT void QMB_Customers_Net_StopDownload() {
    if (ReadSettings().ignoreStop) {
        Log("stop ignored");
        return;
    }
    std::lock_guard<std::mutex> guard(s_Lock);
    ++s_Stops;
    for (CURLM* m : s_Running)
        curl_multi_wakeup(m);
    if (!s_Running.empty()) Log("stop");
    s_Running.clear();
}

NET_EXPORT int32_t QMB_Customers_Net_CallPhone(const char16_t* number) {
    if (number == nullptr || number[0] == 0) return 0;
    const Settings settings = ReadSettings();
    uint32_t call;
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        call = ++s_Call;
    }
    Log("call " + ShownNumber(number));
    const uint64_t now = port::ClockNow();
    // The script: state@milliseconds after the call, comma-separated.
    const std::string& script = settings.callScript;
    for (size_t at = 0; at < script.size();) {
        size_t end = script.find(',', at);
        if (end == std::string::npos) end = script.size();
        const std::string step = script.substr(at, end - at);
        const size_t mark = step.find('@');
        long state = 0, delay = 0;
        if (mark != std::string::npos && Number(Trim(step.substr(0, mark)), 0, 2, &state) &&
            Number(Trim(step.substr(mark + 1)), 0, 86400000, &delay))
            Schedule(Event{now + uint64_t(delay), 0, uint32_t(state), {}, {}, call});
        at = end + 1;
    }
    return 1;
}

NET_EXPORT int32_t QMB_Customers_Net_HoldPhone() {
    uint32_t call;
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        if (s_Call == 0) return 0;
        call = ++s_Call; // later states of the old call are dropped
    }
    Log("hold");
    Schedule(Event{port::ClockNow(), 0, 2, {}, {}, call});
    return 1;
}

NET_EXPORT int32_t QMB_Customers_Net_SendSMS(const char16_t* number, const char16_t* text,
                                             int32_t length) {
    if (number == nullptr || text == nullptr || length < 1) return 0;
    ++s_SentSms;
    size_t n = 0;
    while (n < size_t(length) && text[n] != 0)
        ++n;
    const std::u16string sent(text, text + n);
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        s_SmsTargets.emplace_back(number);
    }
    Log("SMS to " + ShownNumber(number) + ", " + std::to_string(length) +
        " characters: " + Narrow(sent.c_str()));
    const std::string reply = ReadSettings().smsReply;
    const size_t a = reply.find('|'), b = reply.rfind('|');
    long delay = 0;
    if (a != std::string::npos && b > a && Number(Trim(reply.substr(b + 1)), 0, 86400000, &delay))
        Schedule(Event{port::ClockNow() + uint64_t(delay), 1, 0, Widen(reply.substr(0, a)),
                       Widen(reply.substr(a + 1, b - a - 1)), 0});
    return 1;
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

// For tests: the SMS sent since the library was loaded.
NET_EXPORT int32_t NetStandin_SentSmsCount() {
    return s_SentSms.load();
}

// For tests: the number the index-th SMS since the library was loaded went to, into out (room
// characters, terminated); 0 when there is no such SMS.
NET_EXPORT int32_t NetStandin_SmsTarget(int32_t index, char16_t* out, int32_t room) {
    std::lock_guard<std::mutex> guard(s_Lock);
    if (index < 0 || size_t(index) >= s_SmsTargets.size() || out == nullptr || room < 1) return 0;
    const std::u16string& number = s_SmsTargets[size_t(index)];
    const size_t n = std::min(number.size(), size_t(room - 1));
    std::copy(number.begin(), number.begin() + long(n), out);
    out[n] = 0;
    return 1;
}

// For tests: an incoming SMS, delivered on the callback thread.
NET_EXPORT void NetStandin_ReceiveSms(const char16_t* sender, const char16_t* text) {
    Schedule(Event{port::ClockNow(), 1, 0, sender != nullptr ? sender : u"",
                   text != nullptr ? text : u"", 0});
}

// For tests: the library notifies the program (its notification callback, on the callback
// thread's caller).
NET_EXPORT void NetStandin_Notify() {
    NotifyFn notify;
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        notify = s_Notify;
    }
    if (notify != nullptr) notify();
}
