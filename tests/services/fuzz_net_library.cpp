// libFuzzer target of the network library's glue, what comes back from the head unit's library:
// a transfer's reply and the size it claims (NetHttpDownload's check), handed on to the traffic
// and one-key services' reply checks; the trusted senders; incoming SMS with their senders as the
// library's callback hands them over (OnNetSmsReceived, NormalizePhoneNumber) and read back as
// the one-key service reads them (NetReadSms) into buffers of every length. The input's parts
// (tests/fuzz): a control block (u32 the size the library claims, u32 the buffer's capacity, u8
// its result), the reply, the trusted-sender list, then SMS of a sender and a text (UTF-16
// little-endian, a zero unit between them). Nothing may be read or written past a buffer; a
// reply larger than its buffer is never success; a read hands out a terminated prefix of the
// last kept SMS, whose text holds a keyword.
#include "services/net_library.h"
#include "services/onekey/vks_service.h"
#include "services/traffic_service.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/services/reply_fixture.h"
#include "platform/le_bytes.h"
#include "port/win_thread.h"
#include "port/win_window.h"

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_net_library {

constexpr size_t kParts = 8;
constexpr size_t kFirstSms = 3;
constexpr uint32_t kMaxCapacity = 2 * TRAFFIC_REPLY_CAPACITY;

// What the fake library's transfer hands over.
const uint8_t* s_Reply;
size_t s_ReplySize;
uint32_t s_Claimed;
int32_t s_Result;

int32_t Download(const char*, int32_t, uint8_t* buffer, uint32_t* size) {
    // A library writes at most the buffer it was given, whatever size it then claims.
    const size_t n = std::min<size_t>(*size, s_ReplySize);
    if (n > 0) std::memcpy(buffer, s_Reply, n);
    *size = s_Claimed;
    return s_Result;
}

NetLibrary* Binding() {
    static NetLibrary* lib = [] {
        static NetLibrary record;
        std::memset(static_cast<void*>(&record), 0, sizeof record);
        win::InitializeCriticalSection(&record.lock);
        record.smsEvent = win::CreateEventW(nullptr, 0, 0, nullptr);
        // The keywords LoadNetLibrary copies in.
        std::memcpy(record.keywords, u"(REG,#(TNC,#", sizeof u"(REG,#(TNC,#");
        record.ops.HttpDownload = Download;
        record.initResult = 1;
        return &record;
    }();
    return lib;
}

std::u16string Utf16(const uint8_t* data, size_t size) {
    std::u16string s;
    for (size_t i = 0; i + 1 < size; i += 2)
        s += char16_t(data[i] | data[i + 1] << 8);
    return s;
}

FuzzBytes Control(uint32_t claimed, uint32_t capacity, uint8_t result) {
    FuzzBytes b(9, 0);
    PutLe32(b.data(), claimed);
    PutLe32(b.data() + 4, capacity);
    b[8] = result;
    return b;
}

FuzzBytes Sms(const std::u16string& sender, const std::u16string& text) {
    FuzzBytes b = FuzzUtf16Bytes(sender);
    b.push_back(0);
    b.push_back(0);
    const FuzzBytes t = FuzzUtf16Bytes(text);
    b.insert(b.end(), t.begin(), t.end());
    return b;
}

FuzzBytes GuideReply(uint8_t records) {
    FuzzBytes b(VKS_GUIDE_HEAD_BYTES + size_t(records) * VKS_GUIDE_RECORD_BYTES, 0);
    b[10] = records;
    for (uint8_t i = 0; i < records; ++i) {
        uint8_t* r = b.data() + VKS_GUIDE_HEAD_BYTES + size_t(i) * VKS_GUIDE_RECORD_BYTES;
        std::memcpy(r, "88998j12g", 9);
        r[10] = i == 2 ? 1 : 0;
        r[11] = 3;
    }
    PutLe32(b.data(), uint32_t(crc32(0, b.data() + 4, uInt(b.size() - 4))));
    return b;
}

// One SMS through the callback, then read back as the one-key service reads it.
void Receive(NetLibrary* lib, const FuzzPart& part, uint32_t readLength) {
    const uint8_t* cut = nullptr;
    for (size_t i = 0; i + 1 < part.size && cut == nullptr; i += 2)
        if (part.data[i] == 0 && part.data[i + 1] == 0) cut = part.data + i;
    const size_t senderBytes = cut != nullptr ? size_t(cut - part.data) : part.size & ~size_t(1);
    const std::u16string sender = Utf16(part.data, senderBytes);
    const size_t from = std::min(part.size, senderBytes + 2);
    const std::u16string text = Utf16(part.data + from, part.size - from);
    // The number as the trust list compares it: into exactly its room.
    auto digits = std::make_unique<char[]>(NET_NUMBER_DIGITS + 1);
    const int32_t n = NormalizePhoneNumber(sender.c_str(), digits.get());
    if (n < 0 || n > NET_NUMBER_DIGITS || std::strlen(digits.get()) != size_t(n)) __builtin_trap();
    const int32_t kept =
        OnNetSmsReceived(0, text.c_str(), cut != nullptr ? sender.c_str() : nullptr);
    if (kept != 0 && SmsMatchesKeywords(lib->keywords, text.c_str()) == 0) __builtin_trap();
    if (kept == 0) {
        // Nothing new was signalled (every earlier one was read).
        if (NetReadSms(nullptr, nullptr, 0) != 0) __builtin_trap();
        return;
    }
    // A buffer of exactly the length given, read as the service reads it.
    std::unique_ptr<char16_t[]> buffer(new char16_t[readLength > 0 ? readLength : 1]);
    uint32_t length = readLength;
    if (NetReadSms(buffer.get(), &length, 0) != 1) __builtin_trap();
    if (readLength == 0) {
        if (length != 0) __builtin_trap();
        return;
    }
    const std::u16string stored =
        text.substr(0, std::min<size_t>(text.find(u'\0'), NET_TEXT_CHARS));
    if (length >= readLength || buffer[length] != 0 ||
        stored.compare(0, length, buffer.get(), length) != 0)
        __builtin_trap();
    // The signal is gone with the read.
    uint32_t again = readLength;
    if (NetReadSms(buffer.get(), &again, 0) != 0) __builtin_trap();
}

} // namespace fuzz_net_library

using namespace fuzz_net_library;

void FuzzWriteSeeds(const std::string& card) {
    const std::string trusted = "95500100,95500201,95500202,95500203";
    const FuzzBytes list(trusted.begin(), trusted.end());
    const FuzzBytes traffic = BuildTrafficReply(traffic_reply_fixture::Records(6), {"Stau"});
    const FuzzBytes guide = GuideReply(3);
    const std::vector<FuzzBytes> sms = {
        Sms(u"95500201", u"(REG,8,VKS13900000001)"),
        Sms(u"+8695500100", u"(TNC,002,3,88998j12g,终点,78866a5b3,,A,H)"),
        Sms(u"0086 9550 0202", u"(REG,0,VKS12)"),
        Sms(u"13800138000", u"(REG,8,VKS13900000009)"),
        Sms(u"95500203", u"REG,8 no parenthesis"),
        Sms(u"955002011234567890123456789", u"(TNC,002,2,88998j12g,,,,A,H)"),
    };
    FuzzSeed("traffic", FuzzJoin({Control(uint32_t(traffic.size()), TRAFFIC_REPLY_CAPACITY, 1),
                                  traffic, list, sms[0], sms[1]}));
    FuzzSeed("guide", FuzzJoin({Control(uint32_t(guide.size()), VKS_REPLY_BYTES, 1), guide, list,
                                sms[2], sms[3], sms[4], sms[5]}));
    // A library that claims more than the buffer holds, and one that fails after writing.
    FuzzSeed("claims_past",
             FuzzJoin({Control(TRAFFIC_REPLY_CAPACITY + 1, TRAFFIC_REPLY_CAPACITY, 1), traffic,
                       list, sms[0]}));
    FuzzSeed("failed", FuzzJoin({Control(0, 4, 0), FuzzBytes{'0', '0', '1', '2'}, FuzzBytes{},
                                 sms[0], sms[1]}));
    FuzzSeed("error_code", FuzzJoin({Control(4, VKS_REPLY_BYTES, 1), FuzzBytes{'0', '4', '0', '3'},
                                     FuzzBytes(trusted.begin(), trusted.begin() + 8), sms[0]}));
    // The kit's real replies beside the sample card (CARD.web, the services' server's).
    if (card.empty() || !std::filesystem::is_directory(card + ".web")) return;
    int32_t n = 0;
    for (const auto& f : std::filesystem::recursive_directory_iterator(card + ".web")) {
        if (!f.is_regular_file()) continue;
        const FuzzBytes reply = FuzzReadFile(f.path().string());
        FuzzSeed("card_reply" + std::to_string(n++),
                 FuzzJoin({Control(uint32_t(reply.size()), TRAFFIC_REPLY_CAPACITY, 1), reply, list,
                           sms[0]}));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NetLibrary* lib = Binding();
    g_NetLibrary = lib;
    const std::vector<FuzzPart> parts = FuzzSplit(data, size, kParts);
    const FuzzPart control = parts[0];
    s_Claimed = control.size >= 4 ? GetLe32(control.data) : 0;
    const uint32_t capacity =
        control.size >= 8 ? GetLe32(control.data + 4) % (kMaxCapacity + 1) : VKS_REPLY_BYTES;
    s_Result = control.size >= 9 ? control.data[8] : 1;
    s_Reply = parts.size() > 1 ? parts[1].data : nullptr;
    s_ReplySize = parts.size() > 1 ? parts[1].size : 0;
    // The transfer into a buffer of exactly its capacity.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity > 0 ? capacity : 1]);
    uint32_t got = capacity;
    const int32_t result = NetHttpDownload("http://traffic.kit/tmc/x", 1, buffer.get(), &got);
    if (result != 0 && got > capacity) __builtin_trap();
    if (s_Claimed > capacity && (result != 0 || got != 0)) __builtin_trap();
    if (result != 0) {
        TrafficCheckReplyHead(buffer.get(), got);
        uint32_t records = 0;
        VksCheckGuideReply(buffer.get(), got, &records);
    }
    // The trusted senders, then each SMS; the length a read is given comes from the control.
    std::string list;
    if (parts.size() > 2) list.assign(reinterpret_cast<const char*>(parts[2].data), parts[2].size);
    list = list.substr(0, list.find('\0'));
    const int32_t trusted = NetSetTrustedSmsSenders(list.c_str());
    if (trusted < 0 || trusted > NET_TRUSTED_SENDERS) __builtin_trap();
    static const uint32_t kLengths[] = {NET_TEXT_CHARS + 1, 0, 1, 2, 10, NET_TEXT_CHARS, 200};
    for (size_t i = kFirstSms; i < parts.size(); ++i)
        Receive(lib, parts[i], kLengths[(i + (control.size > 9 ? control.data[9] : 0)) % 7]);
    g_NetLibrary = nullptr;
    // A kept SMS is signalled to the main window, which is none here: the message waits in the
    // thread's queue, which the program's loop empties and which would grow from input to input.
    win::MSG message;
    while (win::PeekMessageW(&message, nullptr, 0, 0, win::PM_REMOVE)) {}
    return 0;
}
