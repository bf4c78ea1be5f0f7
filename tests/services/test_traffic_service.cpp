// The traffic service's reply check (the kit's replies and damaged ones), its error replies and
// request URL, the speed levels, the data's age, and the network library's forwarding and SMS
// keywords through a library of fake entries.
#include "core/engine_memory.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "core/messages.h"
#include "platform/le_bytes.h"
#include "services/net_library.h"
#include "services/services_slots.h"
#include "services/traffic_service.h"
#include "services/traffic_settings.h"
#include "services/traffic_snapshot.h"
#include "tests/services/reply_fixture.h"
#include "tools/tmckit/traffic_file.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace test_traffic_service {

// Both outputs of a check live in the fixture, so an assertion on snapshot_ or info_ speaks of the
// latest Check call, and a later call in the same test may overwrite them.
class TrafficReplyTest : public ::testing::Test {
protected:
    // Passes the reply's exact length and the snapshot's full capacity, so the service has the
    // true bounds of both buffers to keep to.
    int32_t Check(const Bytes& reply) {
        return TrafficCheckReply(reply.data(), uint32_t(reply.size()), snapshot_.data(),
                                 uint32_t(snapshot_.size()), &info_);
    }
    std::vector<uint8_t> snapshot_ = std::vector<uint8_t>(TRAFFIC_SNAPSHOT_BYTES);
    TrafficSnapshotInfo info_{};
};

TEST_F(TrafficReplyTest, TheKitsRepliesGiveTheirRecordsAndEvents) {
    const Bytes records = traffic_reply_fixture::Records(5);
    // Packed or plain, the same records and events have to land at the same places in the
    // snapshot, so the assertions below don't depend on the packing.
    for (bool packed : {true, false}) {
        SCOPED_TRACE(packed);
        const Bytes reply = BuildTrafficReply(records, {"Stau A", "Unfall B"}, packed);
        ASSERT_EQ(Check(reply), TRAFFIC_REPLY_SNAPSHOT);
        EXPECT_EQ(info_.recordCount, 5u);
        EXPECT_EQ(info_.eventCount, 2u);
        // The records start behind the 40 byte head and are compared as raw bytes.
        EXPECT_EQ(0, std::memcmp(snapshot_.data() + 40, records.data(), records.size()));
        // The text of the second event: 40 bytes of head, 5 * 28 of records, one whole event of
        // 156, then 12 into the next event. That is byte 348.
        EXPECT_STREQ(reinterpret_cast<const char*>(snapshot_.data()) + 52 + 5 * 28 + 156,
                     "Unfall B");
    }
}

TEST_F(TrafficReplyTest, DamagedRepliesAreRefusedWithoutReadingPastThem) {
    const Bytes good = BuildTrafficReply(traffic_reply_fixture::Records(4), {"x"});
    const Bytes plain = BuildTrafficReply(traffic_reply_fixture::Records(4), {"x"}, false);
    // Overwrites one little-endian field in a copy of the reply, then seals it again. Without the
    // new seal the checksum would refuse the reply first, and the field's own check would not be
    // reached.
    auto with = [](Bytes b, uint32_t at, uint32_t value, int width) {
        if (width == 2)
            PutLe16(b.data() + at, uint16_t(value));
        else
            PutLe32(b.data() + at, value);
        return traffic_reply_fixture::Resealed(b);
    };
    // Not sealed again, unlike the other altered replies: byte 45 lies behind the head, and its
    // change must show up as a checksum error.
    Bytes flipped = good;
    flipped[45] ^= 0x40;
    // Keeps the head and replaces the whole payload. The table seals it again, so the refusal has
    // to come from unpacking.
    Bytes garbage = good;
    for (size_t i = 40; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 13);
    // Fields patched below: record size at 8, record count at 10, event count at 14, payload
    // length at 24. A payload as long as the whole reply is too long because the head takes 40
    // bytes of it. A length of 2^32-1 plus those 40 would wrap to 39 in 32 bits, so a plain sum
    // would look small enough. In the plain reply 11 records need 308 bytes, but its 4 records and
    // one event fill 268.
    const struct {
        const char* name;
        Bytes reply;
        int32_t result;
    } cases[] = {
        {"four bytes are an error code", Bytes{'0', '0', '0', '3'}, TRAFFIC_REPLY_ERROR_CODE},
        {"empty", Bytes{}, TRAFFIC_REPLY_DAMAGED},
        {"three bytes", Bytes(good.begin(), good.begin() + 3), TRAFFIC_REPLY_DAMAGED},
        {"five bytes", Bytes(good.begin(), good.begin() + 5), TRAFFIC_REPLY_DAMAGED},
        {"shorter than the head", Bytes(good.begin(), good.begin() + 39), TRAFFIC_REPLY_DAMAGED},
        {"a changed byte", flipped, TRAFFIC_REPLY_BAD_CHECKSUM},
        {"a cut reply", Bytes(good.begin(), good.end() - 1), TRAFFIC_REPLY_BAD_CHECKSUM},
        {"payload length past the reply", with(good, 24, uint32_t(good.size()), 4),
         TRAFFIC_REPLY_DAMAGED},
        {"payload length 2^32-1", with(good, 24, 0xFFFFFFFFu, 4), TRAFFIC_REPLY_DAMAGED},
        {"records of 27 bytes", with(good, 8, 27, 2), TRAFFIC_REPLY_DAMAGED},
        {"records past the payload", with(good, 10, 5000, 2), TRAFFIC_REPLY_DAMAGED},
        {"plain records past the payload", with(plain, 10, 11, 2), TRAFFIC_REPLY_DAMAGED},
        {"no zlib stream", traffic_reply_fixture::Resealed(garbage), TRAFFIC_REPLY_DAMAGED},
        {"larger than the reply buffer",
         traffic_reply_fixture::Resealed(Bytes(TRAFFIC_REPLY_CAPACITY + 1, 0)),
         TRAFFIC_REPLY_DAMAGED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Check(c.reply), c.result);
        if (c.result != TRAFFIC_REPLY_SNAPSHOT) {
            // No check has succeeded before this loop, so zero shows that a refused reply does not
            // leave its claimed count behind, such as the 5000 above.
            EXPECT_EQ(info_.recordCount, 0u);
        }
    }
    // More events than the payload holds are a lie, packed or not; every event it holds counts.
    EXPECT_EQ(Check(with(plain, 14, 2, 2)), TRAFFIC_REPLY_DAMAGED);
    // The event count of a packed reply has to be held against the unpacked payload, which has
    // room for one event here.
    EXPECT_EQ(Check(with(good, 14, 60000, 2)), TRAFFIC_REPLY_DAMAGED);
    // With no records the events follow the head directly, and all three must still be counted.
    ASSERT_EQ(Check(BuildTrafficReply(traffic_reply_fixture::Records(0), {"a", "b", "c"}, false)),
              TRAFFIC_REPLY_SNAPSHOT);
    EXPECT_EQ(info_.eventCount, 3u);
    // Only the head's checks: they write nothing.
    std::vector<uint8_t> untouched(TRAFFIC_SNAPSHOT_BYTES, 0x5A);
    for (const auto& c : cases) {
        if (c.result == TRAFFIC_REPLY_ERROR_CODE) continue;
        const int32_t head = TrafficCheckReplyHead(c.reply.data(), uint32_t(c.reply.size()));
        // The expected result can't be c.result here: a broken zlib stream comes to light on
        // unpacking, which the head's check leaves out. What must hold is that no other length
        // passes for an error code.
        EXPECT_NE(head, TRAFFIC_REPLY_ERROR_CODE) << c.name;
    }
    EXPECT_EQ(TrafficCheckReplyHead(flipped.data(), uint32_t(flipped.size())),
              TRAFFIC_REPLY_BAD_CHECKSUM);
    EXPECT_EQ(TrafficCheckReplyHead(good.data(), uint32_t(good.size())), TRAFFIC_REPLY_SNAPSHOT);
}

// The redraw request is set back before each text, so each parse has to raise it itself, even
// "0000", whose value is 0. The global points at a local here and must be put back before the test
// returns.
TEST(TrafficErrorReply, FourDigitsGiveMinusTheirValueAndAskTheMapToRefresh) {
    MainSettings settings{};
    MainSettings* saved = g_MainSettings;
    g_MainSettings = &settings;
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"0003", -3}, {"1001", -1001}, {"0000", 0}, {"2001", -2001}};
    for (const auto& c : cases) {
        settings.MapRedrawRequest = 0;
        EXPECT_EQ(TrafficParseErrorReply(reinterpret_cast<const uint8_t*>(c.text)), c.value);
        EXPECT_EQ(settings.MapRedrawRequest, 1);
    }
    g_MainSettings = saved;
}

TEST(TrafficUrl, TheRequestNamesZoneProviderAndAQuotedVersion) {
    char url[TRAFFIC_URL_BYTES];
    ASSERT_EQ(BuildTrafficZoneUrl(url, sizeof url, "traffic.kit", 31, 2), 0);
    EXPECT_STREQ(url, "http://traffic.kit/tmc/get_zone_traffic_snapshoot.wsv?cdid=31&cpid=2");
    // The version text is a global shared with other tests, so the whole array is saved and copied
    // back at the end.
    char saved[sizeof g_ProgramVersionText];
    std::memcpy(saved, g_ProgramVersionText, sizeof saved);
    // A version whose characters a query would read as its own: they stay inside verid.
    std::snprintf(g_ProgramVersionText, sizeof g_ProgramVersionText, "V1.0&x=1");
    // verid is the four characters of the unit code, then the last four of the version. "V1.0&x=1"
    // ends in "&x=1", which is quoted as "%26x%3D1".
    ASSERT_EQ(BuildTrafficRequestUrl(url, sizeof url, "traffic.kit", 31, 2), 0);
    // Without a scheme the unit code is "0000"; without map data only its four characters are
    // missing.
    EXPECT_STREQ(url, "http://traffic.kit/tmc/get_zone_traffic_snapshoot.wsv?cdid=31&cpid=2"
                      "&verid=0000%26x%3D1&zlibcomp=1");
    // The unit code: the scheme's first four characters, padded with '0'.
    const ServicesSlots savedSlots = g_ServicesSlots;
    const struct {
        const char* scheme;
        const char* unit;
    } schemes[] = {{"0001", "0001"}, {"AB", "AB00"}, {"ABCDEFG", "ABCD"}, {"", "0000"}};
    std::snprintf(g_ProgramVersionText, sizeof g_ProgramVersionText, "V2.3.10");
    for (const auto& c : schemes) {
        // Static because the slot takes a plain function, so the lambda can't capture the loop's
        // scheme.
        static const char* s_Scheme;
        s_Scheme = c.scheme;
        g_ServicesSlots.SchemeText = [] { return s_Scheme; };
        ASSERT_EQ(BuildTrafficRequestUrl(url, sizeof url, "traffic.kit", 31, 2), 0);
        // Skips the six characters of "verid=" and takes eight: four of the unit code and "3.10",
        // the end of "V2.3.10", which needs no quoting.
        EXPECT_EQ(std::string(url).substr(std::string(url).find("verid=") + 6, 8),
                  std::string(c.unit) + "3.10")
            << c.scheme;
    }
    g_ServicesSlots = savedSlots;
    // Too small a buffer gives an empty URL, never a cut one.
    EXPECT_EQ(BuildTrafficRequestUrl(url, 90, "traffic.kit", 31, 2), -1);
    EXPECT_STREQ(url, "");
    std::memcpy(g_ProgramVersionText, saved, sizeof saved);
    EXPECT_EQ(BuildTrafficZoneUrl(url, 20, "traffic.kit", 31, 2), -1);
    EXPECT_STREQ(url, "");
}

TEST(TrafficLevels, SpeedValuesAroundTheThresholds) {
    // Both sides of each border: below 30 is level 0, 30 to 59 is level 1, and 60 up to the
    // largest byte is level 2.
    const struct {
        uint8_t value;
        int32_t level;
    } cases[] = {{0, 0}, {29, 0}, {30, 1}, {59, 1}, {60, 2}, {255, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyTrafficSpeed(c.value), c.level) << int(c.value);
}

// The traffic state and the data's age outlive a test, so they are reset before and after each
// one. The zeroed record, with `off` clear, must be in place first, as a state set while traffic
// is off is not stored.
class TrafficAgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedSettings_ = g_TrafficSettings;
        savedMain_ = g_MainSettings;
        record_ = std::make_unique<TrafficSettings>();
        std::memset(record_.get(), 0, sizeof *record_);
        g_TrafficSettings = record_.get();
        g_MainSettings = &main_;
        SetTrafficState(TRAFFIC_IDLE);
        AgeTrafficDataBy(0, 3);
    }
    void TearDown() override {
        // Reset while the fixture's record and main settings are still installed, then the saved
        // pointers go back.
        SetTrafficState(TRAFFIC_IDLE);
        AgeTrafficDataBy(0, 3);
        g_TrafficSettings = savedSettings_;
        g_MainSettings = savedMain_;
    }
    void* savedSettings_ = nullptr;
    MainSettings* savedMain_ = nullptr;
    MainSettings main_{};
    std::unique_ptr<TrafficSettings> record_;
};

// 2000 ticks of 3 seconds are 6000 seconds, well past the hour, yet fresh data must not age.
TEST_F(TrafficAgeTest, FreshDataKeepsItsAgeAtZero) {
    SetTrafficState(TRAFFIC_FRESH);
    for (int i = 0; i < 2000; ++i)
        AgeTrafficDataBy(0, 3);
    EXPECT_EQ(TrafficDataAge(), 0);
    EXPECT_EQ(IsTrafficDataStale(), 0);
}

TEST_F(TrafficAgeTest, FailingDataTurnsStaleOnTheTickPastAnHourAndAsksForOneRefresh) {
    SetTrafficState(TRAFFIC_CHECKING);
    int32_t refreshes = 0;
    for (int tick = 1; tick <= 1300; ++tick) {
        // Cleared before each tick, so the sum counts the ticks that asked for a redraw.
        main_.MapRedrawRequest = 0;
        AgeTrafficDataBy(0, 3);
        refreshes += main_.MapRedrawRequest;
        // 1200 ticks of 3 seconds make exactly 3600, which is still in time. Tick 1201 goes past
        // it.
        if (tick == 1200) {
            EXPECT_EQ(TrafficDataAge(), 3600);
            EXPECT_EQ(IsTrafficDataStale(), 0);
        }
        if (tick == 1201) {
            EXPECT_EQ(main_.MapRedrawRequest, 1);
            EXPECT_EQ(IsTrafficDataStale(), 1);
        }
    }
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(TrafficDataAge(), TRAFFIC_AGE_LIMIT);
    // Held without GPS it keeps counting; fresh data starts again from 0.
    SetTrafficState(TRAFFIC_FRESH);
    AgeTrafficDataBy(0, 3);
    EXPECT_EQ(TrafficDataAge(), 0);
    SetTrafficState(TRAFFIC_HELD);
    // The first argument is added on top of the tick's length: 0 + 600 + 3 = 603.
    AgeTrafficDataBy(600, 3);
    EXPECT_EQ(TrafficDataAge(), 603);
}

TEST_F(TrafficAgeTest, MinusOneMakesTheDataStaleAtOnceAndOffResetsIt) {
    SetTrafficState(TRAFFIC_FRESH);
    // Overrides the fresh state, which would otherwise hold the age at 0.
    AgeTrafficDataBy(-1, 3);
    EXPECT_EQ(IsTrafficDataStale(), 1);
    EXPECT_EQ(main_.MapRedrawRequest, 1);
    record_->off = 1;
    EXPECT_EQ(GetTrafficState(), TRAFFIC_STATE_OFF);
    // While traffic is off the 5 and 3 seconds are not added, and the age goes back to 0.
    AgeTrafficDataBy(5, 3);
    EXPECT_EQ(TrafficDataAge(), 0);
    SetTrafficState(TRAFFIC_CHECKING); // not stored while off
    record_->off = 0;
    // Switching off hides the stored state without changing it: the fresh state from before
    // returns, and the one set in between is lost.
    EXPECT_EQ(GetTrafficState(), TRAFFIC_FRESH);
}

// A network library of fake entries: what the transfer writes and claims.
uint32_t g_claimed;
// Reports g_claimed bytes but writes no more than the buffer holds, and returns success, so a
// refusal can come from the caller's look at the size alone.
int32_t FakeDownload(const char*, int32_t, uint8_t* buffer, uint32_t* size) {
    const uint32_t n = std::min(*size, g_claimed);
    std::memset(buffer, 0xAB, n);
    *size = g_claimed;
    return 1;
}

class NetLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Entries left at zero are null, which stands for a library that lacks them.
        std::memset(static_cast<void*>(&lib_), 0, sizeof lib_);
        lib_.ops.HttpDownload = FakeDownload;
        g_NetLibrary = &lib_;
    }
    // The global points into the fixture, so it must be cleared before lib_ goes away.
    void TearDown() override { g_NetLibrary = nullptr; }
    NetLibrary lib_;
};

TEST_F(NetLibraryTest, ATransferLargerThanItsBufferCountsAsNothingReceived) {
    uint8_t buffer[64];
    for (uint32_t claimed : {0u, 10u, 64u, 65u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(claimed);
        g_claimed = claimed;
        // Set anew in each round, because the call replaces the capacity with the size received.
        uint32_t size = sizeof buffer;
        const int32_t result = NetHttpDownload("http://x/", 1, buffer, &size);
        // 64 bytes fill the buffer exactly and count. At 65 both the result and the size become 0,
        // although the fake returned 1. An empty transfer is still a success.
        EXPECT_EQ(result, claimed <= 64 ? 1 : 0);
        EXPECT_EQ(size, claimed <= 64 ? claimed : 0u);
    }
    // A library without the entry, then no library at all: the wrappers return 0 in both cases.
    lib_.ops.HttpDownload = nullptr;
    uint32_t size = 64;
    EXPECT_EQ(NetHttpDownload("http://x/", 1, buffer, &size), 0);
    g_NetLibrary = nullptr;
    EXPECT_EQ(NetHttpDownload("http://x/", 1, buffer, &size), 0);
    EXPECT_EQ(NetCallPhone(u"10086"), 0);
    EXPECT_EQ(NetSendSms(u"10086", u"x", 1), 0);
}

TEST(SmsKeywords, OnlyTextsHoldingAKeywordWithItsParenthesisMatch) {
    // Each '#' closes a keyword, so this list holds "(REG," and "(TNC,". A keyword may stand
    // anywhere in the text, as in "xx(TNC,002,abc", but has to be there whole, parenthesis and
    // comma included.
    const char16_t* keywords = u"(REG,#(TNC,#";
    const struct {
        const char16_t* text;
        int32_t match;
    } cases[] = {{u"xx(TNC,002,abc", 1}, {u"(REG,ok", 1}, {u"TNC,002", 0}, {u"REG,", 0}, {u"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(SmsMatchesKeywords(keywords, c.text), c.match);
    EXPECT_EQ(SmsMatchesKeywords(u"(REG,", u"(REG,"), 0); // no '#': no keyword
    EXPECT_EQ(SmsMatchesKeywords(nullptr, u"(REG,"), 0);
    EXPECT_EQ(SmsMatchesKeywords(keywords, nullptr), 0);
}

} // namespace test_traffic_service
