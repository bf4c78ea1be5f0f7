// The one-key call service through the real start-up on the sample card with the service on (as
// make_sample_card --vks makes it, with a token key drawn for the test), the network library's
// stand-in pointed at the services' server on a loopback port and playing the phone: the map's
// one-key key enrols the unit by SMS, a call shows the call screen and, once ended, fetches the
// guide the server holds and plans its route; an unusable guide falls back to a destination SMS,
// taken only from the service's own numbers.
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tests/harness/svc_server.h"
#include "port/win_debug.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/framekit/named_views.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace test_vks_e2e {

const char16_t kAskEnrol[] = u"使用一键呼叫需要注册手机号码,现在开始注册?";
const char16_t kEnrolled[] = u"注册成功.";
const char16_t kEnrolFailed[] = u"注册失败,重新注册?";
constexpr const char* kUser = "13900000001";

std::string Utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Field(const std::string& line, const std::string& name) {
    const size_t at = line.find(name + "=");
    if (at == std::string::npos) return {};
    const size_t from = at + name.size() + 1;
    const size_t end = line.find_first_of("& ", from);
    return line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// The location code of a map point by the kit's own conversion (the services' server's).
std::string KitCode(int32_t x, int32_t y) {
    const std::string command = "/usr/bin/python3 -c \"import sys; sys.path.insert(0, '" +
                                NaviSourceDir() +
                                "/tools/svcserver'); import vkskit; vkskit.check_vectors(); "
                                "print(vkskit.coord_to_qcode(" +
                                std::to_string(x) + ", " + std::to_string(y) + "))\"";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return {};
    char line[32] = {};
    const bool read = std::fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    std::string out = read ? line : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

double Metres(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const double lat = (y0 / 3600000.0) * M_PI / 180.0;
    const double dx = (x1 - x0) / 3600000.0 * 111320.0 * std::cos(lat);
    const double dy = (y1 - y0) / 3600000.0 * 110574.0;
    return std::hypot(dx, dy);
}

class VksEndToEnd : public HarnessCardTest {
protected:
    void SetUp() override {
        HarnessCardTest::SetUp();
        ReadCentre();
        if (IsSkipped() || HasFatalFailure()) return;
        LayStartableCard(card_);
        Without3DSetUp(card_);
        DrawKitVksKey(keyText_, &keyFill_);
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
        ASSERT_EQ(ConfigSetKitVks(config.get(), keyText_, keyFill_), CFGKIT_OK);
        ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
                  CFGKIT_OK);
        ASSERT_TRUE(server_.Start(card_ + "-web"));
        ASSERT_TRUE(server_.VksKey(keyText_, keyFill_));
    }
    // The sample card's first view, round which the guides' places lie.
    void ReadCentre() {
        port::DebugOutputClear();
        std::vector<NamedView> views;
        if (!ReadNamedViews(SampleCardTemplate() + ".views.txt", &views))
            GTEST_SKIP() << "the sample card has no map (no OpenStreetMap extract)";
        const NamedView* north = FindNamedView(views, "north");
        ASSERT_NE(north, nullptr);
        centreX_ = north->centreX;
        centreY_ = north->centreY;
    }
    // The stand-in's phone: the call script and the SMS that answers the enrolment.
    void Phone(const std::string& script, const std::string& replySender,
               const std::string& replyText = std::string("(REG,8,VKS") + kUser + ")") {
        server_.PointCardAt(card_, {"traffic.kit", "vks.kit"}, 1000, 2500,
                            {"net.call_script=" + script,
                             "net.sms_reply=" + replySender + "|" + replyText + "|3000"});
    }
    bool Start() { return StartThroughStartUp(); }

    NaviVksProbe Vks() {
        auto fn = LoadedEntry<int32_t (*)(NaviVksProbe*)>(NaviProbedLibraryPath(), "NaviProbeVks");
        EXPECT_NE(fn, nullptr);
        auto probe = std::make_unique<NaviVksProbe>();
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(probe.get())); }, &ok);
        EXPECT_EQ(ok, 1);
        return *probe;
    }
    template <class Condition>
    bool AdvanceUntil(Condition condition, uint32_t ms, uint32_t step = 250) {
        for (uint32_t waited = 0; !condition(); waited += step) {
            if (waited >= ms || !HarnessRunning()) return false;
            HarnessAdvance(step);
        }
        return true;
    }
    // The stored route read back, and whether it drives the base link (cell, link).
    NaviRouteCommandProbe Route(uint32_t cell, uint16_t link) {
        NaviRouteCommandProbe p{};
        p.command = NAVI_ROUTE_READ;
        p.screen = 568;
        p.lookCell = cell;
        p.lookLink = link;
        auto fn = LoadedEntry<int32_t (*)(NaviRouteCommandProbe*)>(NaviProbedLibraryPath(),
                                                                   "NaviProbeRouteCommand");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) {
            EXPECT_TRUE(HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok));
        }
        EXPECT_EQ(ok, 1);
        return p;
    }
    void PressKey() {
        const NaviVksProbe v = Vks();
        ASSERT_EQ(v.screen, 568);
        ASSERT_EQ(v.keyEnabled, 1);
        HarnessTap(v.keyX, v.keyY);
        HarnessAdvance(100);
    }
    // The clock moved on while the main thread may sit in one of the service's waits (for an
    // SMS): no probe runs meanwhile, since a probe needs the main thread.
    void Wait(uint32_t ms) {
        for (uint32_t waited = 0; waited < ms && HarnessRunning(); waited += 500)
            HarnessAdvance(500);
    }
    // The map's key, the question, Yes; then the reply (or none) within the 30 s wait.
    void Enrol(uint32_t wait = 5000) {
        PressKey();
        NaviVksProbe v = Vks();
        ASSERT_EQ(v.screen, 613);
        ASSERT_EQ(std::u16string(v.message), kAskEnrol);
        HarnessTap(v.yesX, v.yesY);
        Wait(wait);
        ASSERT_EQ(Vks().screen, 613);
    }
    std::vector<std::string> Lines(const std::string& mark) const {
        std::vector<std::string> out;
        for (const std::string& line : port::DebugOutputLines())
            if (line.find(mark) != std::string::npos) out.push_back(line);
        return out;
    }
    std::string Place(int kind, int option, int32_t dx, int32_t dy, const std::string& name) {
        return std::to_string(kind) + "," + std::to_string(option) + "," +
               std::to_string(centreX_ + dx) + "," + std::to_string(centreY_ + dy) + "," + name;
    }
    // A call that is connected and ended by the far side; the guide fetched when it ends.
    void CallToTheEnd() {
        PressKey();
        ASSERT_TRUE(AdvanceUntil([&] { return Vks().screen == 670; }, 5000));
        EXPECT_EQ(Vks().callScreenState, 0);
        ASSERT_TRUE(AdvanceUntil([&] { return Vks().callScreenState == 18; }, 5000));
        ASSERT_TRUE(AdvanceUntil([&] { return Vks().screen != 670; }, 10000));
    }

    SvcServer server_;
    char keyText_[14] = {};
    int32_t keyFill_ = 0;
    int32_t centreX_ = 0, centreY_ = 0;
};

TEST_F(VksEndToEnd, TheKeyEnrolsTheUnitBySmsAndTheEnrolmentLastsARestart) {
    std::filesystem::create_directories(card_ + "-web");
    Phone("1@200", "95500201");
    ASSERT_TRUE(Start());
    EXPECT_EQ(Vks().registered, 0);
    Enrol();
    const NaviVksProbe v = Vks();
    EXPECT_EQ(std::u16string(v.message), kEnrolled);
    EXPECT_EQ(v.registered, 1);
    EXPECT_STREQ(v.userNumber, kUser);
    // Three messages, one to each SMS number, as the stand-in sent and logged them: the log
    // shows no number, the user's included.
    const std::vector<std::string> sent = Lines("netstandin: SMS to ");
    ASSERT_EQ(sent.size(), 3u);
    auto target = LoadedEntry<int32_t (*)(int32_t, char16_t*, int32_t)>(
        std::filesystem::canonical(card_ + "/naviNET.DLL").string(), "NetStandin_SmsTarget");
    ASSERT_NE(target, nullptr);
    const char16_t* targets[] = {u"95500201", u"95500202", u"95500203"};
    for (int32_t i = 0; i < 3; ++i) {
        char16_t number[32] = {};
        ASSERT_EQ(target(i, number, 32), 1);
        EXPECT_EQ(std::u16string(number), targets[i]);
        EXPECT_NE(sent[i].find("SMS to ***, "), std::string::npos) << sent[i];
        EXPECT_NE(sent[i].find(": (REG,1,"), std::string::npos) << sent[i];
        EXPECT_EQ(sent[i].substr(sent[i].size() - 5), ",H,A)") << sent[i];
    }
    for (const char* number : {"95500201", "95500202", "95500203", "9550020", kUser})
        EXPECT_TRUE(Lines(number).empty()) << number;
    EXPECT_TRUE(std::filesystem::exists(card_ + "/NaviParamsFile/VKS.pxd"));
    int32_t result = 0;
    ASSERT_TRUE(HarnessStop(&result));
    ASSERT_TRUE(Start());
    EXPECT_EQ(Vks().registered, 1);
    EXPECT_STREQ(Vks().userNumber, kUser);
}

TEST_F(VksEndToEnd, AForgedEnrolmentReplyFromAnotherNumberLeavesTheUnitUnenrolled) {
    std::filesystem::create_directories(card_ + "-web");
    Phone("1@200", "13800138000");
    ASSERT_TRUE(Start());
    Enrol(32000);
    const NaviVksProbe v = Vks();
    EXPECT_EQ(std::u16string(v.message), kEnrolFailed);
    EXPECT_EQ(v.registered, 0);
    EXPECT_FALSE(Lines("SMS received, 22 characters, not kept").empty());
}

TEST_F(VksEndToEnd, ACallEndedAfterConnectingFetchesTheGuideAndPlansItsRoute) {
    std::filesystem::create_directories(card_ + "-web");
    Phone("1@500,0@2000,2@5000", "95500201");
    ASSERT_TRUE(server_.VksGuide({Place(0, 1, 60000, 90000, "终点站"), Place(0, 1, 60000, 0, "VIA"),
                                  Place(1, 1, -40000, -40000, "AVOID")}));
    ASSERT_TRUE(Start());
    Enrol();
    HarnessTap(Vks().yesX, Vks().yesY); // the OK of "注册成功."
    HarnessAdvance(200);
    port::DebugOutputClear();
    CallToTheEnd();
    ASSERT_TRUE(AdvanceUntil([&] { return Vks().routePresent == 1; }, 20000));
    const NaviVksProbe v = Vks();
    EXPECT_EQ(v.screen, 568);
    EXPECT_EQ(v.status, 0);
    EXPECT_LT(Metres(v.destinationX, v.destinationY, centreX_ + 60000, centreY_ + 90000), 4.0);
    EXPECT_EQ(std::u16string(v.destinationName), u"终点站");
    EXPECT_EQ(v.viaCount, 1);
    EXPECT_LT(Metres(v.viaX, v.viaY, centreX_ + 60000, centreY_), 4.0);
    EXPECT_EQ(v.avoidCount, 1);
    // The route passes the via point, which lies over a kilometre off the straight way.
    double nearest = 1e9;
    for (int32_t i = 0; i < v.routePoints; ++i)
        nearest = std::min(nearest, Metres(v.routeXY[2 * i], v.routeXY[2 * i + 1], v.viaX, v.viaY));
    EXPECT_LT(nearest, 500.0);
    // One request, with the user number, a valid token and a time stamp of the unit's clock.
    const std::vector<std::string> log = server_.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(Field(log[0], "kuid"), std::string("VKS") + kUser);
    EXPECT_EQ(Field(log[0], "otp"), "***"); // never logged
    EXPECT_EQ(Field(log[0], "timestamp").size(), 12u);
    EXPECT_FALSE(
        Lines("netstandin: GET http://vks.kit/vks/get_guide_instruction.wsv?kuid=***&otp=***&")
            .empty());
    // Neither the user's number nor the service's reaches the stand-in's log: the call shows as
    // "call ***".
    EXPECT_FALSE(Lines("netstandin: call ***").empty());
    EXPECT_TRUE(Lines(kUser).empty());
    EXPECT_TRUE(Lines("95500100").empty());
    // The server found the token good (its own log's verdict line).
    EXPECT_NE(server_.FullLog().find("otp good, 3 records"), std::string::npos);
    // The prompt with the destination's name.
    EXPECT_FALSE(Lines(Utf8(u"收到一键呼叫服务指令,目的地是终点站,开始规划路径")).empty());
    // The token key never reaches the log.
    EXPECT_TRUE(Lines(keyText_).empty());
}

TEST_F(VksEndToEnd, AHangUpDuringDiallingFetchesNothing) {
    std::filesystem::create_directories(card_ + "-web");
    Phone("1@500,0@8000", "95500201");
    ASSERT_TRUE(Start());
    Enrol();
    HarnessTap(Vks().yesX, Vks().yesY);
    HarnessAdvance(200);
    PressKey();
    ASSERT_TRUE(AdvanceUntil([&] { return Vks().screen == 670; }, 5000));
    // The hang-up key sits below the status in the middle of the screen.
    HarnessTap(400, 280);
    HarnessAdvance(2000);
    EXPECT_EQ(Vks().screen, 568);
    HarnessAdvance(10000);
    EXPECT_TRUE(server_.Log().empty());
}

TEST_F(VksEndToEnd, AHangUpAfterConnectingFetchesTheGuide) {
    std::filesystem::create_directories(card_ + "-web");
    Phone("1@500,0@2000", "95500201");
    ASSERT_TRUE(server_.VksGuide({Place(0, 1, 60000, 90000, "终点站")}));
    ASSERT_TRUE(Start());
    Enrol();
    HarnessTap(Vks().yesX, Vks().yesY);
    HarnessAdvance(200);
    PressKey();
    ASSERT_TRUE(AdvanceUntil([&] { return Vks().callScreenState == 18; }, 5000));
    EXPECT_TRUE(server_.Log().empty());
    HarnessTap(400, 280);
    ASSERT_TRUE(AdvanceUntil([&] { return Vks().routePresent == 1; }, 20000));
    EXPECT_EQ(Vks().screen, 568);
    EXPECT_EQ(server_.Log().size(), 1u);
}

// The guide's avoid point lies on the road the first guide's route drove: the second route
// keeps off that road and still reaches the destination.
TEST_F(VksEndToEnd, TheRouteKeepsOffTheAvoidedRoadOfAGuide) {
    std::filesystem::create_directories(card_ + "-web");
    Phone("1@500,0@2000,2@5000", "95500201");
    const std::string destination = Place(0, 1, 60000, 90000, "终点站");
    ASSERT_TRUE(server_.VksGuide({destination}));
    ASSERT_TRUE(Start());
    Enrol();
    HarnessTap(Vks().yesX, Vks().yesY);
    HarnessAdvance(200);
    CallToTheEnd();
    ASSERT_TRUE(AdvanceUntil([&] { return Vks().routePresent == 1; }, 20000));
    const NaviRouteCommandProbe first = Route(0, 0);
    ASSERT_NE(first.middleCell, 0u);
    ASSERT_EQ(Route(first.middleCell, first.middleLink).routeUsesLink, 1);

    ASSERT_TRUE(server_.VksGuide(
        {destination, Place(1, 1, first.middleX - centreX_, first.middleY - centreY_, "AVOID")}));
    HarnessAdvance(1000);
    CallToTheEnd();
    ASSERT_TRUE(
        AdvanceUntil([&] { return Vks().avoidCount == 1 && Vks().routePresent == 1; }, 20000));
    const NaviVksProbe v = Vks();
    EXPECT_EQ(v.status, 0);
    EXPECT_LT(Metres(v.avoidX, v.avoidY, first.middleX, first.middleY), 4.0);
    EXPECT_LT(Metres(v.destinationX, v.destinationY, centreX_ + 60000, centreY_ + 90000), 4.0);
    const NaviRouteCommandProbe second = Route(first.middleCell, first.middleLink);
    EXPECT_GE(second.avoidedLinks, 1);
    EXPECT_EQ(second.present, 1);
    EXPECT_EQ(second.routeUsesLink, 0);
    EXPECT_EQ(server_.Log().size(), 2u);
}

// The service's screens by the user's taps: 666 to 667 to 668, typing, the delete key's short
// tap and long press, restore, OK with a new service number, and the logout's question.
class VksScreensEndToEnd : public VksEndToEnd {
protected:
    // The centre of control `index` of a screen's skin element.
    std::pair<int, int> At(const char* element, int32_t index) {
        auto fn = LoadedEntry<int32_t (*)(const char*, int32_t, int32_t*)>(NaviProbedLibraryPath(),
                                                                           "NaviProbeSkinPicture");
        int32_t r[4] = {};
        EXPECT_NE(fn, nullptr);
        if (fn != nullptr) {
            EXPECT_EQ(fn(element, index * 4, r), 1) << element << " " << index;
        }
        return {r[0] + r[2] / 2, r[1] + r[3] / 2};
    }
    void Tap(const char* element, int32_t index) {
        const auto [x, y] = At(element, index);
        HarnessTap(x, y);
        HarnessAdvance(200);
    }
    void OpenMain() {
        auto open = LoadedEntry<int32_t (*)()>(NaviProbedLibraryPath(), "NaviProbeOpenVksMain");
        ASSERT_NE(open, nullptr);
        intptr_t ok = 0;
        ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(open()); }, &ok));
        ASSERT_EQ(ok, 1);
        HarnessAdvance(200);
        ASSERT_EQ(Vks().screen, 666);
    }
    std::vector<uint16_t> Frame(int width = 800, int height = 480) {
        int w = 0, h = 0;
        std::vector<uint16_t> pixels = HarnessFrame(&w, &h);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        return pixels;
    }
    void TypeDigits(const std::string& digits) {
        for (char c : digits)
            Tap("SKIN_VKS_NUMBERS", 2 + (c - '0'));
    }
};

TEST_F(VksScreensEndToEnd, TheServiceNumberIsTypedCheckedAndSaved) {
    std::filesystem::create_directories(card_ + "-web");
    Phone("1@200", "95500201");
    ASSERT_TRUE(Start());
    OpenMain();
    ExpectReferenceFrame("vks-666", Frame());
    Tap("SKIN_VKS_MAIN", 2);
    ASSERT_EQ(Vks().screen, 667);
    EXPECT_EQ(Vks().from667, 666);
    Tap("SKIN_VKS_ACCOUNT", 5);
    NaviVksProbe v = Vks();
    ASSERT_EQ(v.screen, 668);
    EXPECT_EQ(std::u16string(v.typed), u"95500100");
    EXPECT_EQ(v.okEnabled, 0);
    EXPECT_EQ(v.restoreEnabled, 1);

    // Held longer than the tap interval (400 ms on the card): the whole number goes.
    const auto del = At("SKIN_VKS_NUMBERS", 12);
    HarnessPen(port::kPenDown, del.first, del.second);
    HarnessAdvance(600);
    EXPECT_EQ(std::u16string(Vks().typed), u"");
    HarnessPen(port::kPenUp, del.first, del.second);
    HarnessAdvance(200);
    // Nine digits leave OK off, the tenth turns it on, the twenty-first is not taken.
    TypeDigits("123456789");
    EXPECT_EQ(Vks().okEnabled, 0);
    TypeDigits("0");
    EXPECT_EQ(Vks().okEnabled, 1);
    TypeDigits("12345678901");
    EXPECT_EQ(std::u16string(Vks().typed), u"12345678901234567890");
    // A short tap deletes one digit.
    Tap("SKIN_VKS_NUMBERS", 12);
    EXPECT_EQ(std::u16string(Vks().typed), u"1234567890123456789");
    ExpectReferenceFrame("vks-668-19-digits", Frame());
    // A short press ended on another key deletes nothing; that key is pressed instead.
    HarnessPen(port::kPenDown, del.first, del.second);
    HarnessAdvance(100);
    const auto one = At("SKIN_VKS_NUMBERS", 3);
    HarnessPen(port::kPenDown, one.first, one.second);
    HarnessPen(port::kPenUp, one.first, one.second);
    HarnessAdvance(200);
    EXPECT_EQ(std::u16string(Vks().typed), u"12345678901234567891");
    // Restore brings the configured number back.
    Tap("SKIN_VKS_NUMBERS", 16);
    EXPECT_EQ(std::u16string(Vks().typed), u"95500100");
    TypeDigits("77");
    Tap("SKIN_VKS_NUMBERS", 13);
    v = Vks();
    ASSERT_EQ(v.screen, 667);
    EXPECT_EQ(std::u16string(v.serviceNumber), u"9550010077");
    ExpectReferenceFrame("vks-667", Frame());
    // Saved at once: a restart keeps it.
    int32_t result = 0;
    ASSERT_TRUE(HarnessStop(&result));
    ASSERT_TRUE(Start());
    EXPECT_EQ(std::u16string(Vks().serviceNumber), u"9550010077");
}

TEST_F(VksScreensEndToEnd, TheLogoutAsksOverItsScreenAndEndsTheEnrolment) {
    std::filesystem::create_directories(card_ + "-web");
    Phone("1@200", "95500201");
    ASSERT_TRUE(Start());
    Enrol();
    HarnessTap(Vks().yesX, Vks().yesY);
    HarnessAdvance(200);
    ASSERT_EQ(Vks().registered, 1);
    OpenMain();
    Tap("SKIN_VKS_MAIN", 2);
    ASSERT_EQ(Vks().screen, 667);
    // Held on the logout: its focus brings the screen's second background.
    const auto logout = At("SKIN_VKS_ACCOUNT", 4);
    HarnessPen(port::kPenDown, logout.first, logout.second);
    HarnessAdvance(200);
    EXPECT_EQ(Vks().logoutBackground, 1);
    HarnessPen(port::kPenUp, logout.first, logout.second);
    HarnessAdvance(200);
    NaviVksProbe v = Vks();
    ASSERT_EQ(v.screen, 613);
    EXPECT_EQ(std::u16string(v.message), u"注销后将无法使用一键呼叫服务，确定注销?");
    EXPECT_EQ(v.messageOwner, 657);
    ExpectReferenceFrame("vks-667-logout", Frame());
    HarnessTap(v.yesX, v.yesY);
    HarnessAdvance(200);
    v = Vks();
    EXPECT_EQ(v.screen, 657);
    EXPECT_EQ(v.registered, 0);
    int32_t result = 0;
    ASSERT_TRUE(HarnessStop(&result));
    ASSERT_TRUE(Start());
    EXPECT_EQ(Vks().registered, 0);
}

// The portrait skin lays the three screens out; a digit typed on 668 shows.
TEST_F(VksScreensEndToEnd, OnAPortraitUnitTheScreensWork) {
    namespace fs = std::filesystem;
    fs::create_directories(card_ + "-web");
    for (const auto& e : fs::directory_iterator(SampleSkinFolder(2) + "/NaviResFile")) {
        const std::string to = card_ + "/NaviResFile/" + e.path().filename().string();
        if (e.path().filename() == "NaviConfig.dll") continue;
        fs::remove(to); // may be a hard link to the shared card's
        fs::copy_file(e.path(), to);
    }
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
    ASSERT_EQ(ConfigSetKitVks(config.get(), keyText_, keyFill_), CFGKIT_OK);
    ConfigSetNumber(config.get(), "ScreenWidth", 480);
    ConfigSetNumber(config.get(), "ScreenHeight", 800);
    ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
              CFGKIT_OK);
    Phone("1@200", "95500201");
    HarnessOptions options;
    options.card = card_;
    options.width = 480;
    options.height = 800;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    for (int i = 0; i < 70; ++i)
        HarnessAdvance(100);
    OpenMain();
    ExpectReferenceFrame("vks-666-portrait", Frame(480, 800), 480, 800);
    Tap("SKIN_VKS_MAIN", 2);
    ASSERT_EQ(Vks().screen, 667);
    ExpectReferenceFrame("vks-667-portrait", Frame(480, 800), 480, 800);
    Tap("SKIN_VKS_ACCOUNT", 5);
    ASSERT_EQ(Vks().screen, 668);
    TypeDigits("12");
    EXPECT_EQ(std::u16string(Vks().typed), u"9550010012");
    EXPECT_EQ(Vks().okEnabled, 1);
    ExpectReferenceFrame("vks-668-portrait", Frame(480, 800), 480, 800);
    Tap("SKIN_VKS_NUMBERS", 14);
    EXPECT_EQ(Vks().screen, 667);
    EXPECT_EQ(std::u16string(Vks().serviceNumber), u"95500100");
}

// The guide brings nothing usable; a destination SMS that arrived during the call plans the route
// when it comes from the service's number, and nothing when it comes from another.
class VksFallBack : public VksEndToEnd {
protected:
    void FallBack(const char* scenario, const char* arguments, const char16_t* sender,
                  int32_t status, int32_t requests) {
        std::filesystem::create_directories(card_ + "-web");
        Phone("1@500,0@2000,2@5000", "95500201");
        ASSERT_TRUE(Start());
        Enrol();
        HarnessTap(Vks().yesX, Vks().yesY);
        HarnessAdvance(200);
        const std::string standin = std::filesystem::canonical(card_ + "/naviNET.DLL").string();
        auto receive = LoadedEntry<void (*)(const char16_t*, const char16_t*)>(
            standin, "NetStandin_ReceiveSms");
        ASSERT_NE(receive, nullptr);
        ASSERT_TRUE(server_.Scenario(scenario, arguments));
        ASSERT_TRUE(server_.VksGuide({Place(0, 1, 60000, 90000, "G")}));
        PressKey();
        ASSERT_TRUE(AdvanceUntil([&] { return Vks().callScreenState == 18; }, 5000));
        // The centre's message, sent while the call is connected: a place of the kit's code.
        const int32_t x = centreX_ + 61000, y = centreY_ + 90000;
        const std::string code = KitCode(x, y);
        ASSERT_EQ(code.size(), 9u);
        const std::u16string text =
            u"(TNC,002,3," + std::u16string(code.begin(), code.end()) + u",,,,A,H)";
        receive(sender, text.c_str());
        // The call ends 5 s after the dial; the download tries for up to a minute (3 s apart);
        // the SMS is then waited for up to 10 s. No probe meanwhile: the waits hold the main
        // thread.
        for (uint32_t waited = 0; int32_t(server_.Log().size()) < requests && waited < 80000;
             waited += 500)
            HarnessAdvance(500);
        Wait(14000);
        const NaviVksProbe v = Vks();
        EXPECT_EQ(v.status, status);
        EXPECT_EQ(int32_t(server_.Log().size()), requests);
        const bool trusted = std::u16string(sender) == u"95500100";
        const bool there =
            v.destinationValid == 1 && Metres(v.destinationX, v.destinationY, x, y) < 4.0;
        EXPECT_EQ(there && v.routePresent == 1, trusted);
        if (trusted) {
            EXPECT_EQ(v.criterion, 8u); // option 3: the shortest
        }
        // The log says why no guide was used, once, and when the SMS brought nothing either.
        EXPECT_EQ(Lines("one-key: the guide could not be fetched (" + std::to_string(status) + ")")
                      .size(),
                  1u);
        EXPECT_EQ(Lines("one-key: no destination SMS came either").size(), trusted ? 0u : 1u);
    }
};

// The run command's own card (scripts/navi.sh run: make_sample_card CARD --traffic --vks), its
// server started on the replies beside it and its stand-in pointed at it as the run command does
// (tools/svcserver/point_card.sh): the stand-in answers the enrolment and plays the card's call,
// which the far side ends; the server checks the token with the card's key, CARD.web/vks.key,
// and answers the card's guide, whose route is planned.
class VksRunCard : public VksEndToEnd {
protected:
    void SetUp() override {
        HarnessCardTest::SetUp();
        ReadCentre();
        if (IsSkipped() || HasFatalFailure()) return;
        // The run card, from the sample card's fonts, skin and voice (--from), with this build's
        // stand-in libraries as the sample card has them.
        const std::string make = "bash '" + SampleCardKit() + "/make_sample_card' '" + card_ +
                                 "' --from '" + SampleCardTemplate() +
                                 "' --traffic --vks > /dev/null 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        const std::string link = "for so in '" + NaviBinaryDir() +
                                 "'/host/standins/*/lib*.so; do n=$(cat \"${so%.so}.name\" "
                                 "2>/dev/null) && [ -n \"$n\" ] && ln -sfn \"$so\" '" +
                                 card_ + "'/\"$n\"; done; true";
        ASSERT_EQ(std::system(link.c_str()), 0);
        ASSERT_TRUE(server_.Start(card_ + ".web"));
        const std::string point = "bash '" + NaviSourceDir() + "/tools/svcserver/point_card.sh' '" +
                                  card_ + "' " + std::to_string(server_.Port()) + " > /dev/null";
        ASSERT_EQ(std::system(point.c_str()), 0);
    }
    void TearDown() override {
        VksEndToEnd::TearDown();
        server_.Stop();
        // What the kit wrote beside the card.
        const std::string rm = "rm -rf '" + card_ + "'.*";
        EXPECT_EQ(std::system(rm.c_str()), 0);
    }
};

TEST_F(VksRunCard, TheRunCommandsCardFetchesItsGuideAndPlansTheRoute) {
    ASSERT_TRUE(std::filesystem::exists(card_ + ".web/vks.key"));
    ASSERT_TRUE(Start());
    // The start-up notice, tapped away as the run command does.
    if (Vks().screen == 632) HarnessTap(400, 240);
    ASSERT_TRUE(AdvanceUntil([&] { return Vks().screen == 568; }, 5000));
    Enrol();
    ASSERT_EQ(std::u16string(Vks().message), kEnrolled);
    HarnessTap(Vks().yesX, Vks().yesY);
    HarnessAdvance(200);
    port::DebugOutputClear();
    // The card's call: dialling after 1 s, connected after 4 s, ended by the far side at 20 s.
    PressKey();
    ASSERT_TRUE(AdvanceUntil([&] { return Vks().callScreenState == 18; }, 8000));
    ASSERT_TRUE(AdvanceUntil([&] { return Vks().screen != 670; }, 25000));
    ASSERT_TRUE(AdvanceUntil([&] { return Vks().routePresent == 1; }, 20000));
    const NaviVksProbe v = Vks();
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.screen, 568);
    // The guide make_sample_card wrote: the destination 3 km north-east of the first view, a via
    // point east of it.
    EXPECT_EQ(std::u16string(v.destinationName), u"Kit destination");
    EXPECT_LT(Metres(v.destinationX, v.destinationY, centreX_ + 60000, centreY_ + 90000), 4.0);
    EXPECT_EQ(v.viaCount, 1);
    EXPECT_LT(Metres(v.viaX, v.viaY, centreX_ + 60000, centreY_), 4.0);
    EXPECT_NE(server_.FullLog().find("otp good, 2 records"), std::string::npos)
        << server_.FullLog();
    EXPECT_TRUE(Lines("one-key: the guide could not be fetched").empty());
}

TEST_F(VksFallBack, AnErrorCodeFallsBackToTheServicesSms) {
    FallBack("error", "code=0012", u"95500100", -12, 1);
}
TEST_F(VksFallBack, ABadChecksumFallsBackToTheServicesSms) {
    FallBack("wrong-crc", "", u"95500100", -2002, 1);
}
TEST_F(VksFallBack, HttpErrorsThroughoutAreTriedTwentyTimesThenTheServicesSms) {
    FallBack("http500", "", u"95500100", -9000, 20);
}
TEST_F(VksFallBack, ADestinationSmsFromAnotherNumberChangesNothing) {
    FallBack("error", "code=0012", u"13800138000", -12, 1);
}

} // namespace test_vks_e2e
