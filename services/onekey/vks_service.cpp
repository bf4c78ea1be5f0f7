/*
 * Runs the one-key service: enrolment by SMS, the phone call, and a downloaded guide that becomes
 * a route. VksStartGuideDownload builds the request URL and starts a worker thread, which posts
 * message 17 at its end. VksOnDownloadDone checks the reply and passes it to VksProcessGuide, or
 * falls back to a destination SMS in VksOnPhoneMessage. Both fill the route points in
 * g_MainSettings and start planning through the g_VksSlots hooks. VksInit must run first, since it
 * allocates the context that holds the worker's handle, its buffers and the idle flag that ends
 * its retries.
 */
#include "services/onekey/vks_service.h"

#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/messages.h"
#include "core/navcontext.h"
#include "guidance/voice/prompt_player.h"
#include "locate/gps/clock.h"
#include "platform/cusdll.h"
#include "platform/debuglog.h"
#include "platform/fileio.h"
#include "platform/qcode.h"
#include "platform/strutil.h"
#include "platform/textenc.h"
#include "services/net_library.h"
#include "services/onekey/request_token.h"
#include "services/services_slots.h"
#include "services/version_text.h"
#include "services/vks_interrupt.h"

#include "platform/osadapt.h"
#include "port/win_time.h"
#include "port/win_window.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

VksContext* g_VksContext;
VksSlots g_VksSlots;

namespace {

// Longer than kRetryMs, so waiting for a cancelled worker also covers its pause between two tries.
constexpr uint32_t kWaitMs = 10000;
constexpr uint32_t kEnrolmentWaitMs = 30000;
constexpr uint32_t kRetryMs = 3000;
constexpr uint32_t kTriesMs = 60000;
constexpr char16_t kEnrolmentStart[] = u"(REG,";
constexpr char16_t kUserMark[] = u",VKS";
constexpr char16_t kTncStart[] = u"(TNC,002,";

void Post(uint32_t code, int32_t argument) {
    win::PostMessageW(GetMainWindow(), g_AppMessageId, code, win::LPARAM(argument));
}

// Units of a number field, which may be full without a terminator.
int32_t FieldLength(const char16_t* field) {
    int32_t n = 0;
    while (n < VKS_NUMBER_UNITS && field[n] != 0)
        ++n;
    return n;
}

// The whole field is cleared first, so a shorter text leaves nothing of the old one. A text that
// fills the field has no terminator, which is why readers go through FieldLength or FieldCopy.
void CopyField(char16_t* field, const char16_t* text) {
    std::memset(field, 0, VKS_NUMBER_UNITS * sizeof(char16_t));
    for (int32_t i = 0; text != nullptr && i < VKS_NUMBER_UNITS && text[i] != 0; ++i)
        field[i] = text[i];
}

// A terminated copy of a field into out (VKS_NUMBER_UNITS + 1 units).
char16_t* FieldCopy(const char16_t* field, char16_t* out) {
    const int32_t n = FieldLength(field);
    std::memcpy(out, field, size_t(n) * sizeof(char16_t));
    out[n] = 0;
    return out;
}

const char16_t* Find(const char16_t* text, const char16_t* what) {
    const size_t n = std::char_traits<char16_t>::length(what);
    for (const char16_t* p = text; *p != 0; ++p)
        if (std::char_traits<char16_t>::compare(p, what, n) == 0) return p;
    return nullptr;
}

char16_t* FindChar(char16_t* text, char16_t c) {
    for (char16_t* p = text; *p != 0; ++p)
        if (*p == c) return p;
    return nullptr;
}

// A decimal number at text (an optional sign); *end after it. 0 without digits.
int32_t ReadDecimal(const char16_t* text, const char16_t** end) {
    const char16_t* p = text;
    bool negative = false;
    if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
    int64_t v = 0;
    while (*p >= u'0' && *p <= u'9') {
        // Digits stop counting once v reaches 100000000, so the value has at most nine digits and
        // fits int32_t. The remaining digits are still stepped over: 1234567890 gives 123456789
        // with *end after the 0.
        if (v < 100000000) v = v * 10 + (*p - u'0');
        ++p;
    }
    if (end != nullptr) *end = p;
    return int32_t(negative ? -v : v);
}

// The configured numbers "service,sms1,sms2,sms3": field i (0..3) into out, empty when absent.
void ConfiguredNumber(int32_t index, char16_t* out) {
    std::memset(out, 0, VKS_NUMBER_UNITS * sizeof(char16_t));
    const char* p = g_NaviConfig.VksServiceNumbers;
    // The array may be full without a terminator, so the end is found with a bound and the
    // searches below work on that range.
    const char* end = p + strnlen(p, sizeof g_NaviConfig.VksServiceNumbers);
    for (int32_t i = 0; i < index; ++i) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', size_t(end - p)));
        if (comma == nullptr) return;
        p = comma + 1;
    }
    // With "100,200,300,400" index 1 gives 200 and index 3 gives 400. With just "100,200" index 1
    // stays empty because no comma follows 200, while index 0 and index 3 may end the list.
    const char* comma = static_cast<const char*>(std::memchr(p, ',', size_t(end - p)));
    // The second and third SMS numbers count only when a comma follows them.
    if (comma == nullptr && index > 0 && index < 3) return;
    const char* stop = comma != nullptr ? comma : end;
    for (int32_t i = 0; p + i < stop && i < VKS_NUMBER_UNITS; ++i)
        out[i] = char16_t(static_cast<unsigned char>(p[i]));
}

// The trust list of the SMS glue: the service number in use and the three SMS numbers.
void TrustServiceNumbers() {
    VksSettings* s = VksRecord();
    if (s == nullptr) return;
    // Four full fields, a comma for each and the terminator fit. The zeroed array keeps the list
    // terminated as it grows.
    char list[4 * (VKS_NUMBER_UNITS + 1) + 1] = {};
    size_t n = 0;
    const char16_t* fields[4] = {s->serviceNumber, s->smsNumbers[0], s->smsNumbers[1],
                                 s->smsNumbers[2]};
    // Empty fields are left out. A character outside ASCII becomes '?', which NormalizePhoneNumber
    // later skips as no digit.
    for (const char16_t* field : fields) {
        const int32_t length = FieldLength(field);
        if (length == 0) continue;
        if (n > 0) list[n++] = ',';
        for (int32_t i = 0; i < length; ++i)
            list[n++] = field[i] < 0x80 ? char(field[i]) : '?';
    }
    // This has no effect until the network library is loaded, because the list is kept in its
    // record.
    NetSetTrustedSmsSenders(list);
}

bool ThreadRuns(win::HANDLE thread) {
    // The short wait lets a worker that has posted its message and is just returning count as
    // ended.
    return thread != nullptr && win::WaitForSingleObject(thread, 10) == win::WAIT_TIMEOUT;
}

void CloseThread(VksContext* ctx) {
    if (ctx->thread != nullptr) win::CloseHandle(ctx->thread);
    ctx->thread = nullptr;
}

// The text of the narrow configured host list after the traffic service's cut.
const char* ServiceHost() {
    char* list = g_NaviConfig.ServiceHostList;
    const size_t capacity = sizeof g_NaviConfig.ServiceHostList;
    list[capacity - 1] = 0;
    // "h1,h2" gives "h2". If the comma has already been replaced by a zero, the text behind that
    // zero is taken, again "h2". A single "h1" is returned whole. The result points into the
    // configuration and is not to be freed.
    if (const char* comma = std::strchr(list, ','); comma != nullptr) return comma + 1;
    const size_t n = std::strlen(list);
    if (n + 1 < capacity && list[n + 1] != 0) return list + n + 1;
    return list;
}

int32_t CurrentScreenAfterPlanning() {
    return GetCurrentScreen();
}

void PrepareStart(int32_t* screen, int32_t* param) {
    *screen = GetCurrentScreen();
    *param = 0;
    if (g_VksSlots.PrepareStart != nullptr) g_VksSlots.PrepareStart(screen, param);
}

void Plan(int32_t screen, int32_t param) {
    RoutePoint* dest = g_MainSettings != nullptr ? &g_MainSettings->Destination : nullptr;
    char16_t name[VKS_NUMBER_UNITS + 1] = {};
    // The announcement names the destination, so callers must have filled
    // g_MainSettings->Destination before they call this.
    if (dest != nullptr) CopyWideN(name, dest->name, VKS_NUMBER_UNITS - 1);
    VksSpeak(1, name);
    if (g_VksSlots.PlanFromGuide != nullptr) g_VksSlots.PlanFromGuide(screen, param);
}

void Describe(int32_t x, int32_t y, char16_t* name) {
    // Cleared first so that a missing hook yields an empty name. The last unit is zeroed after the
    // hook so the name ends inside the field whatever was written.
    std::memset(name, 0, VKS_NUMBER_UNITS * sizeof(char16_t));
    if (g_VksSlots.DescribePosition != nullptr) g_VksSlots.DescribePosition(x, y, name);
    name[VKS_NUMBER_UNITS - 1] = 0;
}

} // namespace

VksSettings* VksRecord() {
    return static_cast<VksSettings*>(g_VksSettings);
}

void VksInit() {
    VksSettings* s = VksRecord();
    if (s == nullptr) return;
    // The loaded record lasts: an enrolment and a chosen service number survive a restart.
    if (s->registered != 0 && s->userNumber[0] == 0) s->registered = 0;
    // Ends the loaded text inside its array.
    s->userNumber[VKS_NUMBER_UNITS - 1] = 0;
    for (int32_t i = 0; i < 3; ++i)
        ConfiguredNumber(i + 1, s->smsNumbers[i]);
    // An empty service number falls back to the configured one; a number that was chosen earlier
    // stays.
    if (FieldLength(s->serviceNumber) == 0) VksSetNumber(nullptr, 0);
    if (g_VksContext == nullptr) {
        g_VksContext = static_cast<VksContext*>(MemAlloc(sizeof(VksContext)));
        if (g_VksContext != nullptr) std::memset(g_VksContext, 0, sizeof(VksContext));
    }
    // Needed even when the service number was kept, since the three SMS numbers were just read
    // again from the configuration.
    TrustServiceNumbers();
    if (g_VksContext == nullptr) return;
    g_VksContext->host = ServiceHost();
    // Idle means no download is wanted, so VksCancelDownload returns at once until
    // VksStartGuideDownload clears the flag.
    g_VksContext->idle = 1;
}

void VksShutdown() {
    VksContext* ctx = g_VksContext;
    if (ctx == nullptr) return;
    NetStopDownload();
    // Sets the idle flag as well, without which a stopped transfer would be tried again after the
    // pause.
    VksCancelDownload();
    // A thread that does not end keeps its context: it is never freed under it.
    if (ctx->thread != nullptr &&
        win::WaitForSingleObject(ctx->thread, kWaitMs) != win::WAIT_OBJECT_0)
        return;
    CloseThread(ctx);
    g_VksContext = nullptr;
    MemFree(ctx);
}

int32_t VksIsRegistered() {
    const VksSettings* s = VksRecord();
    return s != nullptr && s->registered != 0 && s->userNumber[0] != 0 ? 1 : 0;
}

const void* VksGetNumber(int32_t which) {
    // Each kind has its own static buffer, overwritten by the next call for the same kind. Kinds 0
    // and 1 return UTF-16 text and kind 2 narrow text, so the caller must cast to match.
    static char16_t copies[2][VKS_NUMBER_UNITS + 1];
    static char user[VKS_NUMBER_UNITS + 1];
    const VksSettings* s = VksRecord();
    if (s == nullptr) return nullptr;
    if (which == 0) return FieldCopy(s->serviceNumber, copies[0]);
    if (which == 1) return FieldCopy(s->userNumberText, copies[1]);
    if (which == 2) {
        const size_t n = strnlen(s->userNumber, VKS_NUMBER_UNITS);
        std::memcpy(user, s->userNumber, n);
        user[n] = 0;
        return user;
    }
    return nullptr;
}

int32_t VksSetNumber(const char16_t* text, int32_t which) {
    VksSettings* s = VksRecord();
    if (s == nullptr) return 0;
    if (which == 0) {
        if (text != nullptr)
            CopyField(s->serviceNumber, text);
        else
            ConfiguredNumber(0, s->serviceNumber);
        // The service number is one of the trusted senders, so changing it means rebuilding the
        // list; otherwise SMS from the new number would be dropped.
        TrustServiceNumbers();
    } else if (which == 1) {
        CopyField(s->userNumberText, text);
    }
    return 1;
}

void VksPostRegister(uint16_t argument) {
    Post(15, argument);
}

// Works in place: the closing mark in text is overwritten by a terminator. For "(REG,8,VKS123)"
// the code is 8, userNumber becomes "123" and the result is 1. For "(REG,0,VKS3)" the result is -3
// and userNumber is not touched.
int32_t VksParseEnrolmentReply(char16_t* text, char* userNumber) {
    const char16_t* start = Find(text, kEnrolmentStart);
    if (start == nullptr) return VKS_BAD_ENROLMENT;
    const char16_t* after = nullptr;
    const int32_t code = ReadDecimal(start + 5, &after);
    char16_t* mark = const_cast<char16_t*>(Find(after, kUserMark));
    if (mark == nullptr) return VKS_BAD_ENROLMENT;
    // Steps over ",VKS", so the stored number lacks that prefix; the download URL puts it back.
    char16_t* number = mark + 4;
    // The number ends at the reply's ")", or without one at the next ','.
    char16_t* close = FindChar(number, u')');
    if (close == nullptr) close = FindChar(number, u',');
    if (close != nullptr) *close = 0;
    // Codes 8 and 9 both count as enrolled. The last byte of userNumber stays zero because the
    // copy stops one short of the cleared array.
    if (code == 8 || code == 9) {
        std::memset(userNumber, 0, VKS_NUMBER_UNITS);
        for (int32_t i = 0; i < VKS_NUMBER_UNITS - 1 && number[i] != 0; ++i)
            userNumber[i] = number[i] < 0x80 ? char(number[i]) : '?';
        return 1;
    }
    if (code == 0) return -ReadDecimal(number, nullptr);
    return VKS_BAD_ENROLMENT;
}

int32_t VksRegister(uint32_t kind, const char16_t* number) {
    VksSettings* s = VksRecord();
    if (kind != 1 || number != nullptr || s == nullptr) return 0;
    if (g_CusDll.CusDLL_HMIReserve2 == nullptr) {
        s->registered = 0;
        return 0;
    }
    // Uses up the signal of an earlier SMS, so the long wait below is not ended by an old message.
    NetReadSms(nullptr, nullptr, 10);
    char16_t version[256] = {};
    VersionText(version, 256);
    char narrowVersion[512] = {};
    UnicodeToGbk(version, narrowVersion);
    // One byte more than the source, so a version text that fills its array still ends with a
    // zero.
    char program[sizeof g_ProgramVersionText + 1] = {};
    std::memcpy(program, g_ProgramVersionText,
                strnlen(g_ProgramVersionText, sizeof g_ProgramVersionText));
    char text[VKS_SMS_UNITS * 2] = {};
    std::snprintf(text, sizeof text, "(REG,1,%s-%s,H,A)", program, narrowVersion);
    char16_t wide[VKS_SMS_UNITS * 2] = {};
    // Each GBK byte becomes one unit with the same value; nothing is decoded back into characters.
    // The unsigned cast keeps bytes from 0x80 up from turning into large values.
    for (size_t i = 0; text[i] != 0 && i + 1 < VKS_SMS_UNITS * 2; ++i)
        wide[i] = char16_t(static_cast<unsigned char>(text[i]));
    const int32_t length = int32_t(std::char_traits<char16_t>::length(wide));
    int32_t sent = 0;
    // The same text goes to all three SMS numbers, and the results are summed. A total of zero or
    // less ends the enrolment without waiting for a reply.
    for (int32_t i = 0; i < 3; ++i) {
        char16_t target[VKS_NUMBER_UNITS + 1];
        FieldCopy(s->smsNumbers[i], target);
        sent += NetSendSms(target, wide, length);
    }
    if (sent <= 0) {
        s->registered = 0;
        return sent;
    }
    char16_t reply[VKS_SMS_UNITS + 1] = {};
    uint32_t size = VKS_SMS_UNITS;
    // Blocks the calling thread for up to 30 seconds.
    if (NetReadSms(reply, &size, kEnrolmentWaitMs) == 0) {
        s->registered = 0;
        return 0;
    }
    char user[VKS_NUMBER_UNITS] = {};
    const int32_t result = VksParseEnrolmentReply(reply, user);
    if (result == 1) {
        // The stored number is replaced only on success, first in its narrow form and then,
        // through VksSetNumber, in the wide form that VksGetNumber(1) returns.
        std::memcpy(s->userNumber, user, VKS_NUMBER_UNITS);
        char16_t wideUser[VKS_NUMBER_UNITS] = {};
        for (int32_t i = 0; i < VKS_NUMBER_UNITS - 1 && user[i] != 0; ++i)
            wideUser[i] = char16_t(static_cast<unsigned char>(user[i]));
        VksSetNumber(wideUser, 1);
    }
    // A refused enrolment clears the flag but leaves an older number in place, which is why
    // VksIsRegistered tests both.
    s->registered = result > 0 ? 1 : 0;
    DebugPrint("one-key: enrolment %d\r\n", int(result));
    return result;
}

void VksShowProgress() {
    if (g_VksSlots.ShowProgress != nullptr) g_VksSlots.ShowProgress();
}

void VksLogout() {
    VksSettings* s = VksRecord();
    if (s == nullptr) return;
    // Clearing the flag is enough to log out; the user number itself stays in the record.
    s->registered = 0;
    if (g_ServicesSlots.SaveParams != nullptr) g_ServicesSlots.SaveParams(16);
}

int32_t VksCallService() {
    VksSettings* s = VksRecord();
    VksContext* ctx = g_VksContext;
    if (s == nullptr || ctx == nullptr) return 0;
    // Discards a message from before the call, so a later wait does not take it for the one this
    // call brings.
    NetReadSms(nullptr, nullptr, 10);
    char16_t number[VKS_NUMBER_UNITS + 1];
    const int32_t answer = NetCallPhone(FieldCopy(s->serviceNumber, number));
    // The flag is set only for an answer of 1 or more. VksHangUp clears it, and so does phone
    // state 20.
    if (answer >= 1) ctx->callPlaced = 1;
    return answer;
}

int32_t VksHangUp() {
    if (VksRecord() == nullptr || g_VksContext == nullptr) return 0;
    g_VksContext->callPlaced = 0;
    return NetHoldPhone();
}

int32_t VksIsCallPlaced() {
    return g_VksContext != nullptr ? int32_t(g_VksContext->callPlaced) : 0;
}

int32_t VksGetPhoneState() {
    const VksSettings* s = VksRecord();
    return s != nullptr ? int32_t(s->lastPhoneState) : 0;
}

void VksOnPhoneState(int32_t code) {
    VksSettings* s = VksRecord();
    if (s == nullptr) return;
    // Keeps the message code 18 to 20, not the library's own state 0 to 2.
    s->lastPhoneState = uint32_t(code);
    if (code == 19) VksSpeak(0, nullptr);
    if (code == 20 && g_VksContext != nullptr) g_VksContext->callPlaced = 0;
}

win::DWORD VksDownloadThread(void* context) {
    auto* ctx = static_cast<VksContext*>(context);
    uint32_t elapsed = 0;
    // The time limit and the idle flag are looked at only between tries, so a transfer that blocks
    // can run past the minute unless NetStopDownload ends it.
    while (elapsed < kTriesMs && __atomic_load_n(&ctx->idle, __ATOMIC_ACQUIRE) == 0) {
        const uint32_t began = win::GetTickCount();
        // Reset for each try, because the previous one replaced the capacity with its received
        // length.
        ctx->replySize = VKS_REPLY_BYTES;
        ctx->result = NetHttpDownload(ctx->url, 1, ctx->reply, &ctx->replySize);
        if (ctx->result != 0) {
            elapsed += win::GetTickCount() - began;
            break;
        }
        win::Sleep(kRetryMs);
        // The pause is counted too, so tries that fail at once come to about 20 within 60000 ms.
        // The unsigned difference stays right when the tick counter wraps.
        elapsed += win::GetTickCount() - began;
    }
    // Posted on success, on running out of time and on cancelling alike, so the handler must judge
    // by result and not by the message alone.
    Post(17, 0);
    DebugPrint("---download status:%d,%u---\r\n", int(ctx->result), unsigned(elapsed));
    return 0;
}

int32_t VksStartGuideDownload(int32_t kind, const char* userNumber) {
    VksContext* ctx = g_VksContext;
    if (VksRecord() == nullptr || ctx == nullptr || kind != 1) return VKS_NOT_SET_UP;
    if (ctx->thread != nullptr) {
        // A download already under way counts as started: the call returns 1 and leaves its URL
        // and buffers alone.
        if (ThreadRuns(ctx->thread)) return 1;
        CloseThread(ctx);
    }
    uint16_t now[8] = {};
    int32_t fromGps = 0;
    CurrentDateTime(now, &fromGps);
    // Without GPS time the local clock is used. Index 2 is skipped because the array follows the
    // SYSTEMTIME order, where the day of the week comes third.
    if (fromGps == 0) {
        win::SYSTEMTIME local{};
        win::GetLocalTime(&local);
        now[0] = local.wYear;
        now[1] = local.wMonth;
        now[3] = local.wDay;
        now[4] = local.wHour;
        now[5] = local.wMinute;
    }
    // Twelve digits, zero-padded: month 3 and hour 7 appear as 03 and 07.
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d", now[0], now[1], now[3], now[4],
                  now[5]);
    char user[VKS_NUMBER_UNITS + 1] = {};
    if (userNumber != nullptr) std::memcpy(user, userNumber, strnlen(userNumber, VKS_NUMBER_UNITS));
    // The token covers the same user number and stamp that go into the URL. It points to a static
    // buffer, so it is used up in the next statement.
    const char* otp = MakeRequestOtp(user, stamp);
    std::snprintf(ctx->url, sizeof ctx->url,
                  "http://%s/vks/get_guide_instruction.wsv?kuid=VKS%s&otp=%s&timestamp=%s",
                  ctx->host != nullptr ? ctx->host : "", user, otp, stamp);
    ctx->replySize = VKS_REPLY_BYTES;
    // Must be cleared before the thread starts; a worker that finds idle set leaves its loop
    // without a single request.
    __atomic_store_n(&ctx->idle, 0u, __ATOMIC_RELEASE);
    ctx->result = 0;
    ctx->thread = win::CreateThread(nullptr, 0, VksDownloadThread, ctx, 0, nullptr);
    return 1;
}

void VksCancelDownload() {
    VksContext* ctx = g_VksContext;
    if (ctx == nullptr || ctx->thread == nullptr ||
        __atomic_load_n(&ctx->idle, __ATOMIC_ACQUIRE) != 0)
        return;
    // Set before the stop, so that when the interrupted transfer returns the worker finds the flag
    // and does not try again.
    __atomic_store_n(&ctx->idle, 1u, __ATOMIC_RELEASE);
    NetStopDownload();
    // Returns after 10 seconds at the latest, even if the worker still runs. The handle stays open
    // for the next start or for shutdown to close.
    win::WaitForSingleObject(ctx->thread, kWaitMs);
}

int32_t VksCheckGuideReply(const uint8_t* reply, uint32_t size, uint32_t* count) {
    *count = 0;
    // Four bytes are an error code in decimal digits: "0012" returns -12. Anything but digits is a
    // bad reply.
    if (size == 4) {
        int32_t code = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            if (reply[i] < '0' || reply[i] > '9') return VKS_BAD_REPLY;
            code = code * 10 + (reply[i] - '0');
        }
        // "0000" names no error: its checksum cannot match either.
        return code != 0 ? -code : VKS_BAD_REPLY;
    }
    if (size < VKS_GUIDE_HEAD_BYTES || size > VKS_REPLY_BYTES) return VKS_BAD_REPLY;
    const uint32_t stored = uint32_t(reply[0]) | uint32_t(reply[1]) << 8 |
                            uint32_t(reply[2]) << 16 | uint32_t(reply[3]) << 24;
    // The first four bytes hold the CRC-32 of everything after them, lowest byte first. It is
    // checked before the count is read.
    if (uint32_t(crc32(0, reply + 4, size - 4)) != stored) return VKS_BAD_REPLY;
    const uint32_t n = uint32_t(reply[10]) | uint32_t(reply[11]) << 8;
    // The header and all counted records must fit in the received size, so a reader may step
    // through count records without further checks. Extra bytes at the end are allowed.
    if (VKS_GUIDE_HEAD_BYTES + uint64_t(n) * VKS_GUIDE_RECORD_BYTES > size) return VKS_BAD_REPLY;
    *count = n;
    return 0;
}

void VksReadGuideRecord(const uint8_t* record, VksGuideRecord* out) {
    // The nine code bytes and the 38 name bytes may fill their places in the record, so each copy
    // gets a terminator of its own. Byte 9 is not used.
    std::memcpy(out->code, record, 9);
    out->code[9] = 0;
    out->code[strnlen(out->code, 9)] = 0;
    out->kind = record[10];
    out->option = record[11];
    std::memcpy(out->name, record + 12, 38);
    out->name[38] = 0;
}

int32_t VksOnDownloadDone() {
    VksContext* ctx = g_VksContext;
    if (VksRecord() == nullptr || ctx == nullptr) return GetCurrentScreen();
    // The thread has posted its last word; the reply is taken as it left it.
    if (ctx->thread != nullptr) win::WaitForSingleObject(ctx->thread, kWaitMs);
    // The pointers set below go into this copy, so a later download that reuses ctx->reply does
    // not change a guide still waiting for VksRetryGuide.
    std::memcpy(ctx->replyCopy, ctx->reply, VKS_REPLY_BYTES);
    // A size beyond the buffer becomes 0, which VksCheckGuideReply then rejects as too short.
    ctx->replyCopySize = ctx->replySize <= VKS_REPLY_BYTES ? ctx->replySize : 0;
    ctx->guideRecords = nullptr;
    ctx->replyHeader = nullptr;
    ctx->status = 0;
    uint32_t count = 0;
    if (ctx->result == 0)
        ctx->status = VKS_NO_ANSWER;
    else
        ctx->status = VksCheckGuideReply(ctx->replyCopy, ctx->replyCopySize, &count);
    int32_t screen;
    if (ctx->status == 0) {
        ctx->replyHeader = ctx->replyCopy;
        ctx->guideRecords = ctx->replyCopy + VKS_GUIDE_HEAD_BYTES;
        screen = VksProcessGuide();
    } else {
        // The user sees no route: the log says why (-9000 no answer, -2002 a damaged reply,
        // else the service's error code).
        RunLog("one-key: the guide could not be fetched (%d); the destination SMS is tried",
               int(ctx->status));
        screen = VksOnPhoneMessage();
    }
    SetCurrentScreen(screen);
    return screen;
}

int32_t VksRetryGuide(uint32_t step) {
    int32_t screen;
    // Steps 2 and 3 are the arguments that VksProcessGuide and VksOnPhoneMessage post with message
    // 16 when they may not interrupt. Any other step returns -1 and leaves the screen as it is.
    if (step == 2)
        screen = VksProcessGuide();
    else if (step == 3)
        screen = VksOnPhoneMessage();
    else
        return -1;
    SetCurrentScreen(screen);
    return screen;
}

int32_t VksProcessGuide() {
    VksContext* ctx = g_VksContext;
    MainSettings* m = g_MainSettings;
    if (ctx == nullptr || ctx->replyHeader == nullptr || ctx->guideRecords == nullptr ||
        m == nullptr)
        return GetCurrentScreen();
    // Tested before any route point is changed, so a postponed guide leaves the current route
    // alone and can be run again from replyCopy.
    if (VksMayInterrupt() == 0) {
        Post(16, 2);
        return GetCurrentScreen();
    }
    uint32_t count = 0;
    // Checked again here because a retry enters directly, and because this is where the record
    // count comes from.
    if (VksCheckGuideReply(ctx->replyCopy, ctx->replyCopySize, &count) != 0)
        return GetCurrentScreen();
    int32_t screen = 0, param = 0;
    PrepareStart(&screen, &param);
    // The cleared flag marks the destination as still to be found; the loop below relies on it.
    m->Destination.valid = 0;
    int32_t vias = 0, avoids = 0, dropped = 0;
    for (uint32_t i = 0; i < count; ++i) {
        VksGuideRecord record;
        VksReadGuideRecord(ctx->guideRecords + size_t(i) * VKS_GUIDE_RECORD_BYTES, &record);
        int32_t x = 0, y = 0;
        // A failed conversion drops whatever it may have written.
        if (QCodeToCoord(record.code, &x, &y) != 0) x = y = 0;
        // Kind 1 is a point to avoid. It goes past the route option below, so only destination and
        // via records set that option.
        if (record.kind == 1) {
            if (avoids >= VKS_GUIDE_POINT_LIMIT) {
                ++dropped;
                continue;
            }
            SetRoutePointFromGuide(x, y, record.name, &m->AvoidPoints[avoids++]);
            m->AvoidPointCount = int16_t(avoids);
            continue;
        }
        // SetRoutePointFromGuide sets valid to 1, so the first record of another kind becomes the
        // destination and the later ones via points in their order. Records A, avoid B, C give
        // destination A, avoid point B and via point C.
        if (m->Destination.valid == 1) {
            if (vias >= VKS_GUIDE_POINT_LIMIT) {
                ++dropped;
                continue;
            }
            SetRoutePointFromGuide(x, y, record.name, &m->ViaPoints[vias++]);
            m->ViaPointCount = int16_t(vias);
        } else {
            SetRoutePointFromGuide(x, y, record.name, &m->Destination);
        }
        // Called for each such record that is kept, so the last one decides the criterion.
        VksSetRouteOption(record.option);
    }
    if (dropped > 0)
        DebugPrint("one-key: %d guide records past the limits dropped\r\n", int(dropped));
    Plan(screen, param);
    return CurrentScreenAfterPlanning();
}

// Cuts text in place and returns name as a pointer into it, so text must outlive name.
// "(TNC,002,3,AAA,Home,BBB,,A,H)" gives option 3, destination "AAA", name "Home", via "BBB", no
// avoid point and the result 1.
int32_t VksParseTncMessage(char16_t* text, char* destination, char* via, char* avoid,
                           const char16_t** name, int32_t* option) {
    destination[0] = via[0] = avoid[0] = 0;
    *name = nullptr;
    *option = 0;
    const char16_t* start = Find(text, kTncStart);
    if (start == nullptr) return 0;
    const char16_t* after = nullptr;
    *option = ReadDecimal(start + 9, &after);
    if (*after != u',') return 0;
    char16_t* field = const_cast<char16_t*>(after) + 1;
    char16_t* fields[4];
    // Each comma becomes a terminator, and all four must be there. An empty field is still a field
    // and keeps the later ones in place.
    for (char16_t*& f : fields) {
        char16_t* comma = FindChar(field, u',');
        if (comma == nullptr) return 0;
        *comma = 0;
        f = field;
        field = comma + 1;
    }
    // Takes codes of one to nine units, which fit the callers' ten-byte buffers with the
    // terminator.
    auto narrow = [](const char16_t* code, char* out) {
        const size_t n = std::char_traits<char16_t>::length(code);
        if (n < 1 || n > 9) return false;
        for (size_t i = 0; i < n; ++i)
            out[i] = code[i] < 0x80 ? char(code[i]) : '?';
        out[n] = 0;
        return true;
    };
    // Only the destination is required; a via or avoid code of the wrong length is treated as
    // absent.
    if (!narrow(fields[0], destination)) return 0;
    if (fields[1][0] != 0) *name = fields[1];
    if (!narrow(fields[2], via)) via[0] = 0;
    if (!narrow(fields[3], avoid)) avoid[0] = 0;
    // The closing mark must follow the fourth comma directly, so a message cut off before it is
    // refused although the outputs are already filled.
    return Find(field, u"A,H)") == field ? 1 : 0;
}

int32_t VksOnPhoneMessage() {
    MainSettings* m = g_MainSettings;
    if (g_CusDll.CusDLL_HMIReserve2 == nullptr || m == nullptr) return GetCurrentScreen();
    // Asked before the SMS is read: reading uses up its signal, and the retry would then wait in
    // vain.
    if (VksMayInterrupt() == 0) {
        Post(16, 3);
        return GetCurrentScreen();
    }
    char16_t text[VKS_SMS_UNITS + 1] = {};
    uint32_t size = VKS_SMS_UNITS;
    // Returns at once for a message that has already arrived, otherwise blocks the caller for up
    // to 10 seconds.
    if (NetReadSms(text, &size, kWaitMs) == 0) {
        RunLog("one-key: no destination SMS came either; no route");
        return GetCurrentScreen();
    }
    char destination[10], via[10], avoid[10];
    const char16_t* name = nullptr;
    int32_t option = 0;
    if (VksParseTncMessage(text, destination, via, avoid, &name, &option) == 0) {
        RunLog("one-key: the SMS that came is no destination message; no route");
        return GetCurrentScreen();
    }
    int32_t screen = 0, param = 0;
    PrepareStart(&screen, &param);
    VksSetRouteOption(option);
    // The name still lies inside the local text buffer, and this call copies it into the route
    // point.
    SetRoutePointFromCode(destination, name, &m->Destination);
    if (via[0] != 0) {
        SetRoutePointFromCode(via, nullptr, &m->ViaPoints[0]);
        m->ViaPointCount = 1;
    }
    if (avoid[0] != 0) {
        SetRoutePointFromCode(avoid, nullptr, &m->AvoidPoints[0]);
        m->AvoidPointCount = 1;
    }
    Plan(screen, param);
    return CurrentScreenAfterPlanning();
}

void VksSetRouteOption(int32_t option) {
    if (g_EngineParams == nullptr) return;
    RouteRequest& r = g_EngineParams->routeRequest;
    // Options 2, 3 and 4 give the criteria 2, 8 and 16, and any other value gives 1. The toll flag
    // is set for 16 alone and cleared otherwise, so an earlier choice does not linger.
    r.criterion = option == 2 ? 2 : option == 3 ? 8 : option == 4 ? 16 : 1;
    r.tollFlag = r.criterion == 16 ? 1 : 0;
}

void SetRoutePointFromGuide(int32_t x, int32_t y, const char* utf8Name, RoutePoint* point) {
    point->x = x;
    point->y = y;
    std::memset(point->name, 0, sizeof point->name);
    if (utf8Name != nullptr && utf8Name[0] != 0) {
        // One byte more than the 38 that are copied, so a name that uses all of them still ends
        // with a zero.
        char bytes[39] = {};
        std::memcpy(bytes, utf8Name, strnlen(utf8Name, 38));
        char16_t wide[40] = {};
        OsUtf8ToWide(bytes, 40, wide);
        CopyWideN(point->name, wide, VKS_NUMBER_UNITS - 1);
        point->name[VKS_NUMBER_UNITS - 1] = 0;
    } else {
        // A record without a name gets one from its position through the hook, or stays unnamed
        // when there is none.
        Describe(x, y, point->name);
    }
    // Set last; VksProcessGuide reads it to tell whether the destination has been found.
    point->valid = 1;
}

void SetRoutePointFromCode(const char* code, const char16_t* name, RoutePoint* point) {
    int32_t x = 0, y = 0;
    if (QCodeToCoord(code, &x, &y) != 0) x = y = 0;
    point->x = x;
    point->y = y;
    // Clearing first keeps the name terminated, since the copy below stops one unit short of the
    // field.
    std::memset(point->name, 0, sizeof point->name);
    if (name != nullptr && name[0] != 0) {
        for (int32_t i = 0; i < VKS_NUMBER_UNITS - 1 && name[i] != 0; ++i)
            point->name[i] = name[i];
    } else {
        Describe(x, y, point->name);
    }
    point->valid = 1;
}

void VksSpeak(int32_t kind, const char16_t* name) {
    char16_t text[96] = {};
    // Kind 0 is the fixed dialling prompt and ignores the name; any other kind builds the planning
    // announcement.
    if (kind == 0) {
        SpeakPromptText(u"正在拨号,请稍候");
        return;
    }
    const char16_t* head = u"收到一键呼叫服务指令,";
    const char16_t* tail = u"开始规划路径";
    size_t n = 0;
    auto append = [&](const char16_t* part) {
        // Stops one unit before the end of the zeroed buffer, so the text stays terminated. A very
        // long name would cost the closing words, not overrun the buffer.
        for (; part != nullptr && *part != 0 && n + 1 < 96; ++part)
            text[n++] = *part;
    };
    append(head);
    // Without a name the destination phrase is left out, and the sentence goes straight from the
    // opening to the start of planning.
    if (name != nullptr && name[0] != 0) {
        append(u"目的地是");
        append(name);
        append(u",");
    }
    append(tail);
    SpeakPromptText(text);
}
