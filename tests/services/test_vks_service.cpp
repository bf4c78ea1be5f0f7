/*
 * Runs the message parsers and the guide-reply reader on tables of samples, then the whole service
 * over a fake network library. The fakes take their answers from file-level variables and record
 * in others what the service asked of them. The fixture points the service's global records at its
 * own members, and each test fills these before it calls VksInit. From there a test hands in SMS
 * messages through OnNetSmsReceived, or runs a download thread to its end and then calls
 * VksOnDownloadDone. The outcome is read from the fixture's records and the fakes' counters. Waits
 * are measured on a virtual clock.
 */
#include "services/onekey/vks_service.h"

#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/messages.h"
#include "core/navcontext.h"
#include "platform/cusdll.h"
#include "platform/qcode.h"
#include "port/win_thread.h"
#include "port/win_time.h"
#include "services/net_library.h"
#include "services/onekey/request_token.h"
#include "services/services_slots.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace test_vks_service {

using Bytes = std::vector<uint8_t>;

// Widens byte by byte, one char16_t for each char, so it suits ASCII text only; a UTF-8 sequence
// would come out as several wrong characters.
std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// ---- parsers ----

TEST(VksParse, DestinationMessagesAsTheServiceWritesThem) {
    // Codes have at most nine characters. A destination that is empty or longer rejects the whole
    // message, whereas an overlong via such as "1234567890" is merely given back empty. Text ahead
    // of the "(TNC," is skipped, as the "xx(" row shows.
    const struct {
        const char* text;
        int32_t result;
        const char *destination, *name, *via, *avoid;
        int32_t option;
    } cases[] = {
        {"(TNC,002,3,88998j12g,HOME,78866a5b3,7885aa123,A,H)", 1, "88998j12g", "HOME", "78866a5b3",
         "7885aa123", 3},
        {"xx(TNC,002,2,88998j12g,,,,A,H)", 1, "88998j12g", "", "", "", 2}, // empty name
        {"(TNC,002,1,88998j12g,P,78866a5b3,,A,H)", 1, "88998j12g", "P", "78866a5b3", "", 1},
        {"(TNC,002,1,88998j12g,P,,7885aa123,A,H)", 1, "88998j12g", "P", "", "7885aa123", 1},
        {"(TNC,002,1,8,P,,,A,H)", 1, "8", "P", "", "", 1},
        {"(TNC,002,1,88998j12g0,P,,,A,H)", 0, "", "", "", "", 1},         // a code of 10
        {"(TNC,002,1,,P,,,A,H)", 0, "", "", "", "", 1},                   // no destination
        {"(TNC,002,1,88998j12g,P,,,A,H", 0, "88998j12g", "P", "", "", 1}, // no ")"
        {"(TNC,002,1,88998j12g,P,,", 0, "", "", "", "", 1},               // a comma missing
        {"(TNC,002,1 88998j12g,P,,,A,H)", 0, "", "", "", "", 1},          // no comma after option
        {"(TNC,002,4,88998j12g,P,1234567890,,A,H)", 1, "88998j12g", "P", "", "", 4}, // long via
        {"(TNC,001,1,88998j12g,P,,,A,H)", 0, "", "", "", "", 0},
        {"", 0, "", "", "", "", 0},
    };
    for (const auto& c : cases) {
        std::u16string text = Wide(c.text);
        // Nine characters of a code and the terminator.
        char d[10], v[10], a[10];
        // The name comes back through a pointer, with no buffer passed for it, so keep text alive
        // until the comparisons are done; a null pointer counts as an empty name.
        const char16_t* name = nullptr;
        int32_t option = -1;
        const int32_t r = VksParseTncMessage(text.data(), d, v, a, &name, &option);
        EXPECT_EQ(r, c.result) << c.text;
        // Outputs count for accepted messages alone. The fields listed in rows with result 0 are
        // not compared, so "88998j12g" in the row without a ")" does not say what the parser
        // leaves behind.
        if (r != 1) continue;
        EXPECT_STREQ(d, c.destination) << c.text;
        EXPECT_STREQ(v, c.via) << c.text;
        EXPECT_STREQ(a, c.avoid) << c.text;
        EXPECT_EQ(name == nullptr ? std::u16string() : std::u16string(name), Wide(c.name))
            << c.text;
        EXPECT_EQ(option, c.option) << c.text;
    }
}

TEST(VksParse, EnrolmentRepliesGiveTheUserNumberOrTheError) {
    // Three kinds of result: 1 with the user number for codes 8 and 9, the negated number for code
    // 0 (VKS12 gives -12, an empty number 0), and -2 for text that is no usable enrolment reply,
    // including an unknown code such as 3.
    const struct {
        const char* text;
        int32_t result;
        const char* user;
    } cases[] = {
        {"(REG,8,VKS13900000001)", 1, "13900000001"},
        {"(REG,9,VKS42)", 1, "42"},
        {"note (REG,8,VKS77,extra", 1, "77"}, // no ")": cut at the first ','
        {"(REG,0,VKS12)", -12, ""},
        {"(REG,0,VKS)", 0, ""},
        {"(REG,8,13900000001)", -2, ""}, // no ",VKS"
        {"(REG,3,VKS5)", -2, ""},
        {"(TNC,002,1,a,b,c,d,A,H)", -2, ""},
        {"(REG,8,VKS1234567890123456789012345)", 1, "1234567890123456789"}, // 19 kept
    };
    for (const auto& c : cases) {
        std::u16string text = Wide(c.text);
        char user[VKS_NUMBER_UNITS] = {};
        EXPECT_EQ(VksParseEnrolmentReply(text.data(), user), c.result) << c.text;
        if (c.result == 1) {
            EXPECT_STREQ(user, c.user) << c.text;
        }
    }
}

// ---- guide replies ----

Bytes Record(const char* code, uint8_t kind, uint8_t option, const std::string& name) {
    // Layout: code in bytes 0 to 9, kind at 10, option at 11, name from 12 to 49. The zero fill
    // ends shorter texts; a name of 38 bytes fills its field and has no terminator. Both copies
    // are capped so that a long argument cannot run into the next field.
    Bytes r(VKS_GUIDE_RECORD_BYTES, 0);
    std::memcpy(r.data(), code, std::min<size_t>(std::strlen(code), 10));
    r[10] = kind;
    r[11] = option;
    std::memcpy(r.data() + 12, name.data(), std::min<size_t>(name.size(), 38));
    return r;
}

// Builds a reply whose checksum fits its contents. A count of -1 means the real number of records;
// another value puts a false count in the head, and as the checksum still matches, the count alone
// is what the check can object to.
Bytes Reply(const std::vector<Bytes>& records, int32_t count = -1) {
    Bytes b(VKS_GUIDE_HEAD_BYTES, 0);
    const uint16_t n = uint16_t(count < 0 ? int32_t(records.size()) : count);
    // The count is little-endian: 65535 is stored as FF FF, 2 as 02 00.
    b[10] = uint8_t(n);
    b[11] = uint8_t(n >> 8);
    for (const Bytes& r : records)
        b.insert(b.end(), r.begin(), r.end());
    // Computed last, since it covers everything after its own four bytes: the rest of the head
    // with the count, and the records. It is stored low byte first.
    const uint32_t crc = uint32_t(crc32(0, b.data() + 4, uInt(b.size() - 4)));
    for (int i = 0; i < 4; ++i)
        b[size_t(i)] = uint8_t(crc >> (8 * i));
    return b;
}

TEST(VksGuideReply, SizesCodesAndChecksumsAreCheckedBeforeAnyRecordIsRead) {
    const Bytes good = Reply({Record("88998j12g", 0, 2, "A")});
    Bytes wrongCrc = good;
    // One copy has its stored checksum altered and the other a byte the checksum covers, so a
    // mismatch is tried from both sides.
    wrongCrc[0] ^= 1;
    Bytes flipped = good;
    flipped[60] ^= 0x40;
    // A reply of exactly four digits is an error number, given back negated: "0012" becomes -12.
    // "0000" would become 0, which means success, and so has to count as a bad reply.
    const struct {
        const char* what;
        Bytes reply;
        int32_t result;
        uint32_t count;
    } cases[] = {
        {"one record", good, 0, 1},
        {"no records", Reply({}), 0, 0},
        {"error code", Bytes{'0', '0', '1', '2'}, -12, 0},
        {"0000", Bytes{'0', '0', '0', '0'}, VKS_BAD_REPLY, 0},
        {"4 bytes not digits", Bytes{'0', 'x', '1', '2'}, VKS_BAD_REPLY, 0},
        {"1 byte", Bytes{'0'}, VKS_BAD_REPLY, 0},
        {"39 bytes", Bytes(39, 0), VKS_BAD_REPLY, 0},
        {"wrong CRC", wrongCrc, VKS_BAD_REPLY, 0},
        {"a changed byte", flipped, VKS_BAD_REPLY, 0},
        {"a count past the reply", Reply({Record("88998j12g", 0, 2, "A")}, 2), VKS_BAD_REPLY, 0},
        {"a count of 65535", Reply({}, 65535), VKS_BAD_REPLY, 0},
        {"truncated", Bytes(good.begin(), good.end() - 1), VKS_BAD_REPLY, 0},
    };
    for (const auto& c : cases) {
        // Starts at a value no row expects, which shows that the count is written on failure too,
        // as 0.
        uint32_t count = 99;
        EXPECT_EQ(VksCheckGuideReply(c.reply.data(), uint32_t(c.reply.size()), &count), c.result)
            << c.what;
        EXPECT_EQ(count, c.count) << c.what;
    }
}

TEST(VksGuideReply, ARecordsCodeAndNameAreReadWithinTheirFields) {
    // With no zero byte in the record, a read past a field would show as a longer string. The ten
    // code bytes must give nine characters and the name exactly its 38.
    Bytes r(VKS_GUIDE_RECORD_BYTES, 'Z'); // nothing terminated anywhere
    r[10] = 1;
    r[11] = 4;
    VksGuideRecord out;
    VksReadGuideRecord(r.data(), &out);
    EXPECT_EQ(std::string(out.code), "ZZZZZZZZZ");
    EXPECT_EQ(std::string(out.name), std::string(38, 'Z'));
    EXPECT_EQ(out.kind, 1);
    EXPECT_EQ(out.option, 4);
}

// ---- the service over a fake library ----

Bytes g_Reply;
// What FakeDownload returns: nonzero for an answer, 0 for none.
int32_t g_Result = 1;
// Atomic because the download thread counts here while the test's thread may read.
std::atomic<int32_t> g_Downloads{0};
std::string g_LastUrl;
std::vector<std::u16string> g_SentTo;
std::u16string g_SmsText;
std::u16string g_AnswerSender, g_AnswerText; // answers each SMS sent when not empty
std::u16string g_Dialled;
int32_t g_Holds;

// Called on the service's download thread, so a test sets g_Reply and g_Result before it starts
// one and reads g_LastUrl after it has ended.
int32_t FakeDownload(const char* url, int32_t, uint8_t* buffer, uint32_t* size) {
    ++g_Downloads;
    g_LastUrl = url;
    // On entry *size is the room in the buffer, on return the bytes delivered; a longer g_Reply is
    // cut to fit.
    const uint32_t n = uint32_t(std::min<size_t>(*size, g_Reply.size()));
    if (n > 0) std::memcpy(buffer, g_Reply.data(), n);
    *size = g_Result != 0 ? n : 0;
    return g_Result;
}
// Nothing to interrupt, as FakeDownload returns without waiting.
void FakeStop() {}
// Delivers the prepared answer from inside the send, by the entry a received SMS takes, so it has
// arrived before the sender starts to wait. An enrolment sends three messages and thus gets the
// answer three times.
int32_t FakeSend(const char16_t* number, const char16_t* text, int32_t length) {
    g_SentTo.push_back(number);
    g_SmsText.assign(text, size_t(length));
    if (!g_AnswerText.empty()) OnNetSmsReceived(0, g_AnswerText.c_str(), g_AnswerSender.c_str());
    return 1;
}
int32_t FakeCall(const char16_t* number) {
    g_Dialled = number;
    return 1;
}
int32_t FakeHold() {
    ++g_Holds;
    return 1;
}
// Stands for the customer entry. Tests set the pointer to null to see enrolment and the SMS
// fall-back switched off.
int32_t Reserve2(int32_t) {
    return 0;
}

struct Planned {
    int32_t count = 0;
    int32_t prepared = 0;
};
Planned g_Planned;
void FakePrepare(int32_t* screen, int32_t* param) {
    ++g_Planned.prepared;
    *screen = 568;
    *param = 0;
}
// The count is how tests tell whether a route was planned, and that it was planned once.
void FakePlan(int32_t, int32_t) {
    ++g_Planned.count;
}
// Supplies the name for points that come without one. The copy includes the terminator, ten units
// in all.
void FakeDescribe(int32_t, int32_t, char16_t* text) {
    const char16_t here[] = u"DESCRIBED";
    std::memcpy(text, here, sizeof here);
}
int32_t g_Saves;
int32_t CountSave(uint32_t mask) {
    // Adds 1 when the mask is exactly 16 and 0 for another mask.
    g_Saves += mask == 16;
    return 0;
}

class VksServiceTest : public ::testing::Test {
protected:
    // Leaves VksInit to the tests, because several fill record_ first to see what the service
    // makes of saved data.
    void SetUp() override {
        saved_ = {g_VksSettings, g_MainSettings, g_EngineParams, g_CusDll.CusDLL_HMIReserve2};
        savedConfig_ = g_NaviConfig;
        savedSlots_ = g_VksSlots;
        savedServices_ = g_ServicesSlots;
        std::memset(&record_, 0, sizeof record_);
        g_VksSettings = &record_;
        g_MainSettings = &main_;
        g_EngineParams = &engine_;
        g_CusDll.CusDLL_HMIReserve2 = Reserve2;
        // The first number is the service number that is called; the other three receive the
        // enrolment SMS.
        std::snprintf(g_NaviConfig.VksServiceNumbers, sizeof g_NaviConfig.VksServiceNumbers, "%s",
                      "95500100,95500201,95500202,95500203");
        // Two hosts, of which the service is expected to pick the second.
        std::snprintf(g_NaviConfig.ServiceHostList, sizeof g_NaviConfig.ServiceHostList, "%s",
                      "traffic.kit,vks.kit");
        std::snprintf(g_NaviConfig.RequestTokenText, sizeof g_NaviConfig.RequestTokenText, "%s",
                      "unit-text");
        g_NaviConfig.RequestTokenFill = 0x33;
        // Has to come before the lock and the event are made, as it would wipe them afterwards.
        std::memset(static_cast<void*>(&lib_), 0, sizeof lib_);
        win::InitializeCriticalSection(&lib_.lock);
        lib_.smsEvent = win::CreateEventW(nullptr, 0, 0, nullptr);
        // The openings of the two message kinds, each followed by '#'; sizeof takes the terminator
        // along.
        std::memcpy(lib_.keywords, u"(REG,#(TNC,#", sizeof u"(REG,#(TNC,#");
        lib_.ops.HttpDownload = FakeDownload;
        lib_.ops.StopDownload = FakeStop;
        lib_.ops.SendSMS = FakeSend;
        lib_.ops.CallPhone = FakeCall;
        lib_.ops.HoldPhone = FakeHold;
        g_NetLibrary = &lib_;
        g_VksSlots = {FakePrepare, FakePlan, FakeDescribe, nullptr};
        g_ServicesSlots.SaveParams = CountSave;
        // The fakes' records outlive a test, so counters and answers start afresh here. g_Reply,
        // g_LastUrl, g_SmsText and g_Dialled keep their old contents: set them, or make the call
        // that does, before relying on them.
        g_Planned = {};
        g_Saves = g_Holds = 0;
        g_SentTo.clear();
        g_AnswerText.clear();
        g_AnswerSender.clear();
        g_Result = 1;
        g_Downloads = 0;
        SetCurrentScreen(568);
    }
    void TearDown() override {
        // Goes first, while the library, the records and the slots the service uses are still in
        // place.
        VksShutdown();
        g_NetLibrary = nullptr;
        win::CloseHandle(lib_.smsEvent);
        win::DeleteCriticalSection(&lib_.lock);
        g_VksSettings = saved_.vks;
        g_MainSettings = saved_.main;
        g_EngineParams = saved_.engine;
        g_CusDll.CusDLL_HMIReserve2 = saved_.reserve2;
        g_NaviConfig = savedConfig_;
        g_VksSlots = savedSlots_;
        g_ServicesSlots = savedServices_;
        SetCurrentScreen(0);
    }
    // A download run to its end and handed to the main thread's handler; gives how long it
    // waited on the clock.
    uint64_t Download(const Bytes& reply, int32_t result = 1) {
        g_Reply = reply;
        g_Result = result;
        // An ASSERT that fails in here leaves just this lambda, so the handler is not run on an
        // unfinished download. The handler is inside the measured call because its fall-back may
        // wait for an SMS.
        return Waited([] {
            ASSERT_EQ(VksStartGuideDownload(1, "13900000001"), 1);
            ASSERT_EQ(win::WaitForSingleObject(g_VksContext->thread, 90000), win::WAIT_OBJECT_0);
            VksOnDownloadDone();
        });
    }
    // Runs call on a thread of its own on the virtual clock, moved on whenever every thread
    // waits, and gives the milliseconds it took on that clock: the service's waits keep their
    // lengths, and the test checks them without sitting them out.
    static uint64_t Waited(const std::function<void()>& call) {
        struct Job {
            const std::function<void()>* call;
            uint64_t began, ended;
        } job{&call, 0, 0};
        // Captures nothing, as it must convert to a plain thread function; what it needs comes
        // through param.
        auto run = [](void* param) -> win::DWORD {
            Job* j = static_cast<Job*>(param);
            j->began = port::ClockNow();
            (*j->call)();
            // Read by the thread itself when the call returns, so that a 10 ms wait counts as 10
            // and not as the 1000 of a clock step.
            j->ended = port::ClockNow();
            return 0;
        };
        // Switched before the thread exists, so that both of its readings come from the same
        // clock.
        port::ClockUseVirtual(0);
        win::HANDLE thread = win::CreateThread(nullptr, 0, run, &job, 0, nullptr);
        EXPECT_NE(thread, nullptr);
        // Two minutes of the clock at most: longer than any wait of the service.
        for (int i = 0; i < 120 && thread != nullptr &&
                        win::WaitForSingleObject(thread, 0) != win::WAIT_OBJECT_0;
             ++i)
            port::ClockAdvance(1000);
        const bool ended =
            thread != nullptr && win::WaitForSingleObject(thread, 0) == win::WAIT_OBJECT_0;
        EXPECT_TRUE(ended) << "still waiting after two minutes of the clock";
        // The thread writes to job, which lives in this stack frame, so the function may not
        // return before the thread has ended.
        if (thread != nullptr && !ended) win::WaitForSingleObject(thread, win::INFINITE);
        if (thread != nullptr) win::CloseHandle(thread);
        port::ClockUseReal();
        return job.ended - job.began;
    }
    // Gives the value up to the next '&' or the end of the URL, and an empty string when the field
    // is missing. The first match of the text counts, so "uid" would be found inside "kuid=".
    std::string Field(const std::string& name) const {
        const size_t at = g_LastUrl.find(name + "=");
        if (at == std::string::npos) return {};
        const size_t from = at + name.size() + 1;
        return g_LastUrl.substr(from, g_LastUrl.find('&', from) - from);
    }

    // SetUp fills this by position; keep the order of the members and of its list the same.
    struct Saved {
        void* vks;
        MainSettings* main;
        EngineParams* engine;
        int32_t (*reserve2)(int32_t);
    } saved_{};
    NaviConfig savedConfig_{};
    VksSlots savedSlots_{};
    ServicesSlots savedServices_{};
    VksSettings record_{};
    MainSettings main_{};
    EngineParams engine_{};
    NetLibrary lib_;
};

TEST_F(VksServiceTest, InitKeepsTheSavedEnrolmentAndNumbersAndTrustsOnlyTheServicesNumbers) {
    record_.registered = 1;
    std::memcpy(record_.userNumber, "13900000001", 11);
    // Eight characters of two bytes; the terminator is the record's zero fill.
    std::memcpy(record_.serviceNumber, u"95500999", 16);
    VksInit();
    EXPECT_EQ(VksIsRegistered(), 1);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(VksGetNumber(0))), u"95500999");
    EXPECT_EQ(std::u16string(record_.smsNumbers[2]), u"95500203");
    EXPECT_STREQ(g_VksContext->host, "vks.kit");
    // Forged messages from any other number never reach the service.
    const struct {
        const char16_t* sender;
        int32_t kept;
    } cases[] = {{u"95500999", 1},    {u"95500201", 1}, {u"+86 95500203", 1},
                 {u"95500100", 0}, // the configured number, replaced by the user's
                 {u"13800138000", 0}, {u"", 0},         {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(OnNetSmsReceived(0, u"(TNC,002,1,88998j12g,,,,A,H)", c.sender), c.kept);
    // A number the user sets replaces the old one on the list.
    VksSetNumber(u"95500777", 0);
    // Both texts are well formed, so the sender alone decides. The old number is refused as soon
    // as the new one is set.
    EXPECT_EQ(OnNetSmsReceived(0, u"(REG,8,VKS1)", u"95500999"), 0);
    EXPECT_EQ(OnNetSmsReceived(0, u"(REG,8,VKS1)", u"95500777"), 1);
}

TEST_F(VksServiceTest, ARecordMarkedRegisteredWithoutAUserNumberIsNotRegistered) {
    record_.registered = 1;
    VksInit();
    EXPECT_EQ(VksIsRegistered(), 0);
    // VksInit corrects the record itself, not just the answer it gives.
    EXPECT_EQ(record_.registered, 0u);
    // The configured service number when the record holds none.
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(VksGetNumber(0))), u"95500100");
}

TEST_F(VksServiceTest, NumberFieldsMayBeFullAndAreHandedOutTerminated) {
    VksInit();
    // 23 characters for a field that keeps 20.
    const std::u16string full = u"12345678901234567890123";
    ASSERT_EQ(VksSetNumber(full.c_str(), 0), 1);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(VksGetNumber(0))), full.substr(0, 20));
    // Fills the field to its last byte with no terminator, so the getter has to add one.
    std::memset(record_.userNumber, '7', sizeof record_.userNumber);
    EXPECT_EQ(std::string(static_cast<const char*>(VksGetNumber(2))), std::string(20, '7'));
    EXPECT_EQ(VksGetNumber(3), nullptr);
    VksCallService();
    EXPECT_EQ(g_Dialled, full.substr(0, 20));
}

TEST_F(VksServiceTest, EnrolmentSendsToTheThreeNumbersAndTakesOnlyATrustedReply) {
    VksInit();
    std::snprintf(g_ProgramVersionText, sizeof g_ProgramVersionText, "%s", "V2.1");
    const struct {
        const char16_t* sender;
        const char16_t* text;
        int32_t result, registered;
        const char* user;
        uint64_t waited; // on the clock: 10 ms clearing a stale message, then for the reply
    } cases[] = {
        {u"95500201", u"(REG,8,VKS13900000001)", 1, 1, "13900000001", 10},
        // Forged: never read, so the enrolment waits out its 30 s for a reply.
        {u"13800138000", u"(REG,8,VKS66)", 0, 0, "", 10 + 30000},
        {u"95500202", u"(REG,0,VKS12)", -12, 0, "", 10},
        {u"95500203", u"(REG,8,13900000001)", -2, 0, "", 10},
    };
    for (const auto& c : cases) {
        // Clears what the case before left, so that a failed reply cannot pass on an earlier
        // success.
        record_.registered = 0;
        std::memset(record_.userNumber, 0, sizeof record_.userNumber);
        g_SentTo.clear();
        g_AnswerSender = c.sender;
        g_AnswerText = c.text;
        int32_t result = 99;
        EXPECT_EQ(Waited([&result] { result = VksRegister(1, nullptr); }), c.waited) << c.user;
        EXPECT_EQ(result, c.result) << c.user;
        EXPECT_EQ(VksIsRegistered(), c.registered);
        EXPECT_STREQ(record_.userNumber, c.user);
        ASSERT_EQ(g_SentTo.size(), 3u);
        EXPECT_EQ(g_SentTo[0], u"95500201");
        EXPECT_EQ(g_SentTo[2], u"95500203");
        // Twelve characters: the opening, the 1 and the program version set above with its dash.
        EXPECT_EQ(g_SmsText.substr(0, 12), u"(REG,1,V2.1-");
        EXPECT_EQ(g_SmsText.substr(g_SmsText.size() - 5), u",H,A)");
    }
    // The last case left record_.userNumber empty, yet kind 1 still gives the first case's number:
    // it is held apart from that field, and the failed replies did not overwrite it.
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(VksGetNumber(1))), u"13900000001");
    // Only kind 1 with no number enrols; without the customer entry nothing is sent.
    g_SentTo.clear();
    EXPECT_EQ(VksRegister(2, nullptr), 0);
    EXPECT_EQ(VksRegister(1, u"1"), 0);
    g_CusDll.CusDLL_HMIReserve2 = nullptr;
    EXPECT_EQ(VksRegister(1, nullptr), 0);
    EXPECT_TRUE(g_SentTo.empty());
}

TEST_F(VksServiceTest, TheGuideRequestCarriesTheUserNumberTheMinuteAndAValidToken) {
    VksInit();
    Download(Reply({}));
    EXPECT_EQ(
        g_LastUrl.rfind("http://vks.kit/vks/get_guide_instruction.wsv?kuid=VKS13900000001&", 0), 0u)
        << g_LastUrl;
    // Taken from the URL and not from the clock, so a minute that changes during the test does no
    // harm.
    const std::string stamp = Field("timestamp");
    ASSERT_EQ(stamp.size(), 12u);
    // The token is made from the bare number, without the "VKS" that kuid carries, and with the
    // text and fill from SetUp.
    EXPECT_EQ(Field("otp"), MakeRequestOtpWith("13900000001", stamp.c_str(), "unit-text", 0x33));
}

TEST_F(VksServiceTest, GuideRecordsBecomeTheDestinationViaAndAvoidPointsWithinTheLimits) {
    VksInit();
    // The first record of kind 0 becomes the destination and later ones via points, while kind 1
    // gives avoid points. Of the options 3, 2 and 4 on the kind 0 records the last one holds; the
    // 0 on the avoid records after it changes nothing.
    std::vector<Bytes> records = {Record("88998j12g", 0, 3, "终点"), Record("88999j12g", 0, 2, ""),
                                  Record("88997j12g", 1, 0, "AVOID"),
                                  Record("bad", 0, 4, std::string(38, 'n'))};
    // With "AVOID" this makes 13 avoid records, three more than are kept.
    for (int i = 0; i < 12; ++i)
        records.push_back(Record("88998j12g", 1, 0, "A"));
    Download(Reply(records));
    EXPECT_EQ(g_VksContext->status, 0);
    ASSERT_EQ(g_Planned.count, 1);
    int32_t x = 0, y = 0;
    QCodeToCoord("88998j12g", &x, &y);
    EXPECT_EQ(main_.Destination.valid, 1u);
    EXPECT_EQ(main_.Destination.x, x);
    EXPECT_EQ(main_.Destination.y, y);
    EXPECT_EQ(std::u16string(main_.Destination.name), u"终点");
    EXPECT_EQ(main_.ViaPointCount, 2);
    EXPECT_EQ(std::u16string(main_.ViaPoints[0].name), u"DESCRIBED"); // empty name
    // A code that does not parse gives 0, 0; a name of 38 bytes keeps 19 characters.
    EXPECT_EQ(main_.ViaPoints[1].x, 0);
    EXPECT_EQ(std::u16string(main_.ViaPoints[1].name), std::u16string(19, u'n'));
    EXPECT_EQ(main_.AvoidPointCount, 10); // later avoid records dropped
    EXPECT_EQ(std::u16string(main_.AvoidPoints[0].name), u"AVOID");
    // The last destination-kind record's option: 4 is the least toll.
    EXPECT_EQ(engine_.routeRequest.criterion, 16u);
    EXPECT_EQ(engine_.routeRequest.tollFlag, 1u);
}

TEST_F(VksServiceTest, AnUnusableReplyFallsBackToADestinationSmsFromTheServiceOnly) {
    VksInit();
    const struct {
        const char* what;
        Bytes reply;
        int32_t status;
    } cases[] = {
        {"error code", Bytes{'0', '0', '0', '7'}, -7},
        {"0000", Bytes{'0', '0', '0', '0'}, VKS_BAD_REPLY},
        {"bad CRC", Bytes(200, 1), VKS_BAD_REPLY},
        {"a count past the reply", Reply({Record("88998j12g", 0, 2, "A")}, 3), VKS_BAD_REPLY},
    };
    for (const auto& c : cases) {
        g_Planned = {};
        main_ = MainSettings{};
        // Sent anew in each round, as the fall-back uses the message up. Its option 2 becomes
        // criterion 2 and its one via code the single via point.
        OnNetSmsReceived(0, u"(TNC,002,2,88998j12g,,78866a5b3,,A,H)", u"95500100");
        EXPECT_EQ(Download(c.reply), 0u) << c.what; // the message is there already
        EXPECT_EQ(g_VksContext->status, c.status) << c.what;
        EXPECT_EQ(g_Planned.count, 1) << c.what;
        EXPECT_EQ(std::u16string(main_.Destination.name), u"DESCRIBED") << c.what;
        EXPECT_EQ(main_.ViaPointCount, 1);
        EXPECT_EQ(main_.AvoidPointCount, 0);
        EXPECT_EQ(engine_.routeRequest.criterion, 2u);
    }
    // From another number the message never arrives: nothing is planned, once the read has
    // waited its 10 s.
    g_Planned = {};
    // Waiting the full time also shows that no message from the loop above was left over.
    OnNetSmsReceived(0, u"(TNC,002,2,88998j12g,,78866a5b3,,A,H)", u"13800138000");
    EXPECT_EQ(Download(Bytes{'0', '0', '0', '7'}), 10000u);
    EXPECT_EQ(g_Planned.count, 0);
    // Without the customer entry there is no fall-back at all.
    g_CusDll.CusDLL_HMIReserve2 = nullptr;
    // The sender is an accepted one here, so the absent entry alone keeps the message from being
    // used.
    OnNetSmsReceived(0, u"(TNC,002,2,88998j12g,,78866a5b3,,A,H)", u"95500100");
    EXPECT_EQ(Download(Bytes{'0', '0', '0', '7'}), 0u);
    EXPECT_EQ(g_Planned.count, 0);
}

// No answer at all: twenty tries 3 s apart on the clock, then the SMS.
TEST_F(VksServiceTest, WithoutAnAnswerTheThreadTriesForAMinuteThenTheSmsIsRead) {
    port::ClockUseVirtual(0);
    VksInit();
    OnNetSmsReceived(0, u"(TNC,002,1,88998j12g,X,,,A,H)", u"95500201");
    g_Result = 0;
    g_Reply.clear();
    ASSERT_EQ(VksStartGuideDownload(1, "13900000001"), 1);
    // Up to 200 s of the clock in half-second steps, well beyond the minute the tries take.
    for (int i = 0;
         i < 400 && win::WaitForSingleObject(g_VksContext->thread, 0) != win::WAIT_OBJECT_0; ++i)
        port::ClockAdvance(500);
    ASSERT_EQ(win::WaitForSingleObject(g_VksContext->thread, 0), win::WAIT_OBJECT_0);
    EXPECT_EQ(g_Downloads.load(), 20);
    // Runs on the test's own thread, where nobody moves the clock on. That works because the SMS
    // is already there and needs no wait.
    VksOnDownloadDone();
    EXPECT_EQ(g_VksContext->status, VKS_NO_ANSWER);
    EXPECT_EQ(g_Planned.count, 1);
    EXPECT_EQ(std::u16string(main_.Destination.name), u"X");
    port::ClockUseReal();
}

TEST_F(VksServiceTest, APopUpThatMayNotBeInterruptedDelaysThePlanning) {
    VksInit();
    // Screen 613 is the pop-up: the download completes, but its result is held back until
    // VksRetryGuide is called on another screen, with no second download.
    SetCurrentScreen(613);
    Download(Reply({Record("88998j12g", 0, 1, "D")}));
    EXPECT_EQ(g_Planned.count, 0);
    SetCurrentScreen(568);
    VksRetryGuide(2);
    EXPECT_EQ(g_Planned.count, 1);
    EXPECT_EQ(VksRetryGuide(5), -1);
}

TEST_F(VksServiceTest, CallStatesAndHangUp) {
    VksInit();
    EXPECT_EQ(VksCallService(), 1);
    EXPECT_EQ(g_Dialled, u"95500100");
    EXPECT_EQ(VksIsCallPlaced(), 1);
    VksOnPhoneState(18);
    EXPECT_EQ(VksGetPhoneState(), 18);
    // State 20 ends the call, as hanging up does below; hanging up goes through the library's
    // HoldPhone.
    VksOnPhoneState(20);
    EXPECT_EQ(VksIsCallPlaced(), 0);
    VksCallService();
    EXPECT_EQ(VksHangUp(), 1);
    EXPECT_EQ(g_Holds, 1);
    EXPECT_EQ(VksIsCallPlaced(), 0);
    // Logging out saves the settings once, and a download started afterwards is refused.
    VksLogout();
    EXPECT_EQ(g_Saves, 1);
    EXPECT_EQ(VksStartGuideDownload(2, "1"), VKS_NOT_SET_UP);
}

} // namespace test_vks_service
