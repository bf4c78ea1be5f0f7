/*
 * Loads the library at run time, resolves its entries by name into one heap record, and forwards
 * calls through that record. Calls go out on the caller's thread; the library's callbacks pass
 * their news on by posting messages. An incoming SMS must pass a sender check and a keyword check;
 * it is then stored in a single slot, and an event wakes NetReadSms. The record's lock covers that
 * slot and the sender list, and the transfers counter decides whether unloading may free anything.
 * LoadNetLibrary has to come before NetSetTrustedSmsSenders, because the list lives in the record.
 */
#include "services/net_library.h"

#include "core/frame_state.h"
#include "platform/debuglog.h"
#include "platform/fileio.h"
#include "port/win_library.h"
#include "port/win_window.h"

#include <cstring>

NetLibrary* g_NetLibrary;

namespace {

// These two words let through just the messages whose openings the one-key parsers look for,
// "(REG," and "(TNC,".
constexpr char16_t kKeywords[] = u"(REG,#(TNC,#";

// PostMessageW queues the code and returns without waiting for the main thread, so
// OnNetSmsReceived can call this while it holds the lock.
void Post(uint32_t code) {
    win::PostMessageW(GetMainWindow(), g_AppMessageId, code, 0);
}

// GetProcAddress gives null for a missing entry, and that null in the slot is what the wrappers
// below test before calling.
template <class Fn>
void Resolve(win::HMODULE module, const char* name, Fn* slot) {
    *slot = reinterpret_cast<Fn>(win::GetProcAddress(module, name));
}

// The limit is tested before the character is read, so a full buffer without a terminator is not
// read past its end.
size_t WideLength(const char16_t* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != 0)
        ++n;
    return n;
}

// The test for at[k] != 0 keeps a partial match at the end of the text from running over the
// terminator. An empty word matches any text.
bool Contains(const char16_t* text, const char16_t* word, size_t wordLength) {
    if (wordLength == 0) return true;
    for (const char16_t* at = text; *at != 0; ++at) {
        size_t k = 0;
        while (k < wordLength && at[k] != 0 && at[k] == word[k])
            ++k;
        if (k == wordLength) return true;
    }
    return false;
}

} // namespace

int32_t LoadNetLibrary(const char16_t* path) {
    win::HMODULE module = path != nullptr && path[0] != 0 ? win::LoadLibraryW(path) : nullptr;
    if (module == nullptr && g_NetLibrary == nullptr) return 0;
    if (g_NetLibrary != nullptr) {
        // The module is held once; a second load's reference goes back.
        if (module != nullptr) win::FreeLibrary(module);
        return g_NetLibrary->initResult;
    }
    auto* lib = static_cast<NetLibrary*>(MemAlloc(sizeof(NetLibrary)));
    if (lib == nullptr) {
        win::FreeLibrary(module);
        return 0;
    }
    // Zeroing gives the starting state the rest relies on: no transfers, null entries and an empty
    // sender list, so every SMS is dropped until the list is set.
    std::memset(static_cast<void*>(lib), 0, sizeof *lib);
    lib->module = module;
    win::InitializeCriticalSection(&lib->lock);
    // Auto-reset and initially unsignalled: one successful wait uses up the signal, so a kept SMS
    // is handed to one reader.
    lib->smsEvent = win::CreateEventW(nullptr, 0, 0, nullptr);
    std::memcpy(lib->keywords, kKeywords, sizeof kKeywords);
    NetLibraryOps& ops = lib->ops;
    Resolve(module, "QMB_Customers_Net_Init", &ops.Init);
    Resolve(module, "QMB_Customers_Net_UnInit", &ops.UnInit);
    Resolve(module, "QMB_Customers_Net_HttpDownload", &ops.HttpDownload);
    Resolve(module, "QMB_Customers_Net_StopDownload", &ops.StopDownload);
    Resolve(module, "QMB_Customers_Net_CallPhone", &ops.CallPhone);
    Resolve(module, "QMB_Customers_Net_HoldPhone", &ops.HoldPhone);
    Resolve(module, "QMB_Customers_Net_SendSMS", &ops.SendSMS);
    Resolve(module, "QMB_Customers_Net_Reserve", &ops.Reserve);
    // The record is published before Init runs, because the phone and SMS callbacks do nothing
    // while this pointer is null and Init has just been given them.
    g_NetLibrary = lib;
    // The record stays in place without an Init entry, so the other entries that were found can
    // still be called.
    if (ops.Init == nullptr) return 0;
    lib->initResult = ops.Init(OnNetPhoneState, OnNetSmsReceived, OnNetNotify);
    return lib->initResult;
}

void UnloadNetLibrary() {
    NetLibrary* lib = g_NetLibrary;
    if (lib == nullptr) return;
    // Cleared before anything is torn down, so wrappers and callbacks that start from here on see
    // no binding and return early.
    g_NetLibrary = nullptr;
    // Adding 0 reads the counter atomically.
    if (win::InterlockedExchangeAdd(&lib->transfers, 0) != 0) {
        // A transfer that ignored the stop still runs inside the library: unloading it would
        // pull its code and this record from under that thread.
        RunLog("net: a transfer still runs at shut-down; the network library stays loaded");
        return;
    }
    if (lib->smsEvent != nullptr) win::CloseHandle(lib->smsEvent);
    win::DeleteCriticalSection(&lib->lock);
    // UnInit is code inside the module, so it has to run before FreeLibrary releases that module.
    if (lib->ops.UnInit != nullptr) lib->ops.UnInit();
    if (lib->module != nullptr) win::FreeLibrary(lib->module);
    std::memset(static_cast<void*>(lib), 0, sizeof *lib);
    MemFree(lib);
}

int32_t NetHttpDownload(const char* url, int32_t mode, uint8_t* buffer, uint32_t* size) {
    NetLibrary* lib = g_NetLibrary;
    if (lib == nullptr || lib->ops.HttpDownload == nullptr || size == nullptr) return 0;
    // The call overwrites *size with the received length, so the capacity must be saved first for
    // the check afterwards.
    const uint32_t capacity = *size;
    win::InterlockedIncrement(&lib->transfers);
    const int32_t result = lib->ops.HttpDownload(url, mode, buffer, size);
    win::InterlockedDecrement(&lib->transfers);
    if (*size > capacity) {
        // The library wrote or claims past the buffer: nothing of it is trusted.
        DebugPrintTmc("net: a transfer of %u bytes into %u refused\r\n", *size, capacity);
        *size = 0;
        return 0;
    }
    return result;
}

void NetStopDownload() {
    NetLibrary* lib = g_NetLibrary;
    if (lib != nullptr && lib->ops.StopDownload != nullptr) lib->ops.StopDownload();
    DebugPrint("-----Custom_Net_StopDownload-----\r\n");
}

// As in the wrappers that follow, a 0 may mean no library, no such entry, or the library's own
// answer.
int32_t NetCallPhone(const char16_t* number) {
    NetLibrary* lib = g_NetLibrary;
    return lib != nullptr && lib->ops.CallPhone != nullptr ? lib->ops.CallPhone(number) : 0;
}

int32_t NetHoldPhone() {
    NetLibrary* lib = g_NetLibrary;
    return lib != nullptr && lib->ops.HoldPhone != nullptr ? lib->ops.HoldPhone() : 0;
}

int32_t NetSendSms(const char16_t* number, const char16_t* text, int32_t length) {
    NetLibrary* lib = g_NetLibrary;
    return lib != nullptr && lib->ops.SendSMS != nullptr ? lib->ops.SendSMS(number, text, length)
                                                         : 0;
}

int32_t NetReserve(uint32_t value) {
    NetLibrary* lib = g_NetLibrary;
    return lib != nullptr && lib->ops.Reserve != nullptr ? lib->ops.Reserve(value) : 0;
}

int32_t NetReadSms(char16_t* buffer, uint32_t* length, uint32_t timeoutMs) {
    NetLibrary* lib = g_NetLibrary;
    if (lib == nullptr || lib->smsEvent == nullptr) return 0;
    if (win::WaitForSingleObject(lib->smsEvent, timeoutMs) != win::WAIT_OBJECT_0) return 0;
    // With a null buffer or length the wait above has still used up the signal. Callers use
    // NetReadSms(nullptr, nullptr, 10) in this way to discard an old message before expecting a
    // new one.
    const bool hand = buffer != nullptr && length != nullptr;
    win::EnterCriticalSection(&lib->lock);
    if (hand) {
        // Room for the terminator: at most length - 1 characters.
        const uint32_t room = *length > 0 ? *length - 1 : 0;
        // Example: with *length 70, room is 69, so a stored text of 70 characters loses its last
        // one and the terminator goes to buffer[69]. The second bound keeps the scan inside
        // smsText when the caller's buffer is larger.
        const size_t n = WideLength(
            lib->smsText, room < uint32_t(NET_TEXT_CHARS) ? room : uint32_t(NET_TEXT_CHARS));
        std::memcpy(buffer, lib->smsText, n * sizeof(char16_t));
        if (*length > 0) buffer[n] = 0;
        *length = uint32_t(n);
    }
    win::LeaveCriticalSection(&lib->lock);
    return hand ? 1 : 0;
}

int32_t SmsMatchesKeywords(const char16_t* keywords, const char16_t* text) {
    if (keywords == nullptr || text == nullptr) return 0;
    char16_t list[NET_TEXT_CHARS] = {};
    const size_t n = WideLength(keywords, NET_TEXT_CHARS - 1);
    std::memcpy(list, keywords, n * sizeof(char16_t));
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        // For "(REG,#(TNC,#" the marks are at 5 and 11, giving the words at 0 and 6, each five
        // characters long. A last word without its '#' is never tested, and an empty word between
        // two marks matches everything.
        if (list[i] != u'#') continue;
        if (Contains(text, list + start, i - start)) return 1;
        start = i + 1;
    }
    return 0;
}

void OnNetPhoneState(uint32_t state) {
    // States 0, 1 and 2 become 18, 19 and 20. A state of 3 would give 21, the code of a kept SMS,
    // so higher ones are dropped.
    if (g_NetLibrary == nullptr || state > 2) return;
    Post(18 + state);
}

int32_t NormalizePhoneNumber(const char16_t* number, char* out) {
    if (out != nullptr) out[0] = 0;
    if (number == nullptr || out == nullptr) return 0;
    // Room for the longest number, a four-digit 0086 prefix and the terminator.
    char digits[NET_NUMBER_DIGITS + 5];
    int32_t n = 0;
    bool plus = false;
    for (const char16_t* c = number; *c != 0; ++c) {
        // A plus counts only before the first digit. Other characters such as spaces and hyphens
        // are skipped.
        if (*c == u'+' && n == 0) plus = true;
        if (*c < u'0' || *c > u'9') continue;
        if (n == int32_t(sizeof digits) - 1) return 0;
        digits[n++] = char(*c);
    }
    digits[n] = 0;
    int32_t from = 0;
    // "+86 10-0" and "008610-0" both give "100" and return 3, while "86100" without the plus keeps
    // all five digits. A bare "+86" leaves nothing and returns 0 with out empty.
    if (plus && n >= 2 && digits[0] == '8' && digits[1] == '6')
        from = 2;
    else if (!plus && n >= 4 && std::memcmp(digits, "0086", 4) == 0)
        from = 4;
    if (n - from < 1 || n - from > NET_NUMBER_DIGITS) return 0;
    std::memcpy(out, digits + from, size_t(n - from) + 1);
    return n - from;
}

int32_t NetSetTrustedSmsSenders(const char* numbers) {
    NetLibrary* lib = g_NetLibrary;
    if (lib == nullptr) return 0;
    // Incoming messages are checked under the same lock on a library thread, so they see the old
    // list or the new one and never a half-built one.
    win::EnterCriticalSection(&lib->lock);
    lib->trustedCount = 0;
    for (const char* at = numbers;
         at != nullptr && *at != 0 && lib->trustedCount < NET_TRUSTED_SENDERS;) {
        const char* end = std::strchr(at, ',');
        const size_t length = end != nullptr ? size_t(end - at) : std::strlen(at);
        char16_t wide[NET_NUMBER_DIGITS * 2 + 8] = {};
        // An entry of 56 or more characters is skipped, which keeps wide terminated.
        if (length < sizeof wide / sizeof wide[0]) {
            for (size_t i = 0; i < length; ++i)
                wide[i] = char16_t(uint8_t(at[i]));
            // The count moves only for a usable number, so a rejected entry takes no place and the
            // next one reuses its slot.
            if (NormalizePhoneNumber(wide, lib->trusted[lib->trustedCount]) > 0)
                ++lib->trustedCount;
        }
        at = end != nullptr ? end + 1 : at + length;
    }
    const int32_t count = lib->trustedCount;
    win::LeaveCriticalSection(&lib->lock);
    return count;
}

int32_t OnNetSmsReceived(uint32_t, const char16_t* text, const char16_t* sender) {
    NetLibrary* lib = g_NetLibrary;
    if (lib == nullptr || lib->smsEvent == nullptr) return 0;
    int32_t stored = 0;
    char from[NET_NUMBER_DIGITS + 1];
    // A null sender or one without digits leaves this false, the list is not searched, and the
    // message is dropped.
    const bool numbered = NormalizePhoneNumber(sender, from) > 0;
    win::EnterCriticalSection(&lib->lock);
    bool trusted = false;
    for (int32_t i = 0; numbered && i < lib->trustedCount && !trusted; ++i)
        trusted = std::strcmp(lib->trusted[i], from) == 0;
    if (!trusted) {
        // Neither the number nor the text goes into the log: both are the user's.
        RunLog("net: an SMS from a sender not on the trusted list dropped");
    } else if (SmsMatchesKeywords(lib->keywords, text) != 0) {
        // At most 70 characters go into a buffer of 71 that was just cleared, so the text stays
        // terminated. A message nobody has read yet is overwritten.
        const size_t n = WideLength(text, NET_TEXT_CHARS);
        std::memset(lib->smsText, 0, sizeof lib->smsText);
        std::memcpy(lib->smsText, text, n * sizeof(char16_t));
        // Set while the lock is held: a reader woken here waits at the lock until the new text is
        // complete.
        win::SetEvent(lib->smsEvent);
        Post(21);
        stored = 1;
    }
    win::LeaveCriticalSection(&lib->lock);
    return stored;
}

void OnNetNotify() {
    Post(23);
}
