// The head unit's network and phone library: the system's only HTTP transport and its phone and
// SMS modem. One binding record (g_NetLibrary, null while the library is absent), the operations
// the traffic and one-key services forward to it, and its three callbacks, which reach the main
// thread as application messages (18..20 phone state, 21 a kept SMS, 23 the library notified).
#pragma once

#include "port/win_thread.h"
#include "port/wintypes.h"

#include <cstdint>

constexpr int32_t NET_TEXT_CHARS = 70;
constexpr int32_t NET_TRUSTED_SENDERS = 8;
constexpr int32_t NET_NUMBER_DIGITS = 24;
// The library's reply buffers are never larger than this; a size above the capacity given is a
// broken transfer.
constexpr uint32_t NET_DOWNLOAD_LIMIT = 16u << 20;

using NetPhoneStateFn = void (*)(uint32_t state);
// The library passes the sender behind the text (a number, null when it has none).
using NetSmsReceivedFn = int32_t (*)(uint32_t unused, const char16_t* text, const char16_t* sender);
using NetNotifyFn = void (*)();

// The library's entries, in this order, each null when the library lacks it.
struct NetLibraryOps {
    int32_t (*Init)(NetPhoneStateFn, NetSmsReceivedFn, NetNotifyFn);
    void (*UnInit)();
    // (URL, the value 1, reply buffer, size: the capacity in, the bytes received out); non-zero
    // on success; blocks until the transfer ends or StopDownload is called.
    int32_t (*HttpDownload)(const char* url, int32_t mode, uint8_t* buffer, uint32_t* size);
    void (*StopDownload)();
    int32_t (*CallPhone)(const char16_t* number);
    int32_t (*HoldPhone)();
    int32_t (*SendSMS)(const char16_t* number, const char16_t* text, int32_t length);
    int32_t (*Reserve)(uint32_t value);
};

struct NetLibrary {
    win::HMODULE module;
    int32_t initResult; // above 0: usable
    char16_t keywords[NET_TEXT_CHARS];
    char16_t smsText[NET_TEXT_CHARS + 1]; // always terminated
    win::HANDLE smsEvent;                 // auto-reset, set when smsText is replaced
    win::CRITICAL_SECTION lock;           // guards smsText and the trusted senders
    NetLibraryOps ops;
    // Transfers inside HttpDownload: while one runs the library stays loaded and the record
    // allocated, whatever shut-down asks.
    volatile win::LONG transfers;
    char trusted[NET_TRUSTED_SENDERS][NET_NUMBER_DIGITS + 1]; // digits, as NormalizePhoneNumber
    int32_t trustedCount;
};
extern NetLibrary* g_NetLibrary;

// Binds the library file at path (the customer-library set-up names it): the stored Init result;
// 0 when it cannot be loaded or has no Init entry. A second call returns the first one's result.
int32_t LoadNetLibrary(const char16_t* path);
void UnloadNetLibrary();

// 0 without a binding or entry. A transfer that claims more bytes than the capacity given is
// taken as failed: 0 with the size 0.
int32_t NetHttpDownload(const char* url, int32_t mode, uint8_t* buffer, uint32_t* size);
void NetStopDownload();
int32_t NetCallPhone(const char16_t* number);
int32_t NetHoldPhone();
int32_t NetSendSms(const char16_t* number, const char16_t* text, int32_t length);
int32_t NetReserve(uint32_t value);
// Waits up to timeoutMs for a kept SMS; with buffer and length given copies at most *length - 1
// characters of it, terminates them and sets *length to the copied length: 1 then, else 0.
int32_t NetReadSms(char16_t* buffer, uint32_t* length, uint32_t timeoutMs);
// 1 when text contains one of the keywords, each ended by '#'.
int32_t SmsMatchesKeywords(const char16_t* keywords, const char16_t* text);

// The senders whose SMS are kept: a comma-separated list of phone numbers (the one-key
// service's numbers). Numbers compare by their digits, a leading +86 or 0086 dropped. An empty
// or null list drops every SMS. The number of senders kept (at most NET_TRUSTED_SENDERS); 0
// without a binding.
int32_t NetSetTrustedSmsSenders(const char* numbers);
// A number's digits as the trust list compares them into out (NET_NUMBER_DIGITS + 1 bytes):
// their count, 0 for no number or one longer than NET_NUMBER_DIGITS.
int32_t NormalizePhoneNumber(const char16_t* number, char* out);

// The callbacks handed to Init; they run on the library's threads.
void OnNetPhoneState(uint32_t state);
// Keeps the text when its sender is trusted and it holds a keyword: 1, else 0.
int32_t OnNetSmsReceived(uint32_t unused, const char16_t* text, const char16_t* sender);
void OnNetNotify();
