// Admission by urgency on one table, the traffic and deferred notices, the route-start wait on
// the port clock, and the alerts of saved places.
#include "tests/guidance/voice_fixture.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "guidance/voice/place_alerts.h"
#include "guidance/voice/prompt_admission.h"
#include "guidance/voice/prompt_player.h"
#include "guidance/voice/voice_links.h"
#include "platform/le_bytes.h"
#include "port/win_time.h"
#include "tests/harness/clock_mover.h"

#include <cstring>
#include <functional>
#include <memory>

namespace test_prompt_admission {

// Checks which prompts may cut in on a sound already playing: a test puts a class and a playing
// state in place, triggers a prompt, then reads the captured sounds in Sent() and the class left
// by GetPromptPriority(). A smaller class is more urgent, and an equal one gets in. The fixture
// loads the clips and the camera tone before it starts the fake engine. RouteStartWaitTest adds a
// virtual clock for the prompt that waits, and PlaceAlertTest adds place records to the settings.
class AdmissionTest : public VoiceTest {
protected:
    void SetUp() override {
        VoiceTest::SetUp();
        std::vector<std::vector<uint8_t>> clips;
        // Ids run from 0 to 264 and the samples of a clip hold its id, so the first sample of a
        // sent image names the clip.
        for (int32_t k = 0; k < 265; ++k)
            clips.push_back(Clip(50, int16_t(k)));
        InstallPackage(OneSet(clips));
        // Rows that expect the tone need this file on disk.
        WriteFile("voice/FEDOG.wav", MakeCameraTone());
        StartDriver(); // the fake engine
    }
};

PromptItem ClipItem(int32_t id) {
    return PromptItem{0, id};
}
// The item carries the bare address, so the text has to outlive it; string literals do.
PromptItem TextItem(const char16_t* text) {
    return PromptItem{1, reinterpret_cast<intptr_t>(text)};
}

// The guidance voice step's admission of a list announced as urgency c.
int32_t Guidance(int32_t c, std::vector<PromptItem> items) {
    // The camera test comes first: for an object ahead behind guidance it sounds the tone and
    // returns 0. Going on to admission would then let the sentence in as well, since it counts as
    // class 1 and an equal class passes.
    if (PlayCameraBeepOrAdmit(c) == 0 ||
        AdmitGuidancePrompt(int32_t(items.size()), items.data(), c) == 0)
        return 0;
    // PlayPrompt is not told the urgency; the class was settled during admission.
    PlayPrompt(int32_t(items.size()), items.data());
    return 1;
}

TEST_F(AdmissionTest, UrgencyTable) {
    const char16_t* severe = u"您已严重超速";
    const char16_t* camera = u"前方电子眼";
    struct Row {
        const char* name;
        int32_t playingClass;
        bool playing;
        std::function<void()> action;
        // Counted for this row alone, because the loop empties Sent() first.
        int32_t sent;  // sounds sent
        uint32_t kind; // of the last one (1: the camera tone or a wave file)
        // After a refusal or a lone tone this equals playingClass; after an admission it is the
        // prompt's own class, such as 8 for a road-name change behind 9.
        int32_t classAfter;
    };
    // Several rows come in pairs around a limit: the severe speeding text is class 5, so 4 refuses
    // it and 5 lets it in; prompt 187 is class 7, refused at 6 and let in at 7. Announced urgency
    // and resulting class are different numbers: an object ahead is announced as 2 but plays as 1.
    std::vector<Row> rows = {
        {"object ahead behind a guidance sentence: tone only", 1, true,
         [] { Guidance(2, {ClipItem(5)}); }, 1, 1, 1},
        {"object ahead behind a user camera: admitted, plays as 1", 3, true,
         [] { Guidance(2, {ClipItem(5)}); }, 1, 0, 1},
        {"guidance behind a user camera: admitted", 3, true, [] { Guidance(1, {ClipItem(5)}); }, 1,
         0, 1},
        {"user camera behind guidance: tone only", 1, true, [&] { PlayCameraTexts(1, &camera); }, 1,
         1, 1},
        {"user camera behind an immediate prompt: refused", 0, true,
         [&] { PlayCameraTexts(1, &camera); }, 0, 0, 0},
        {"severe speeding text behind class 4: refused", 4, true,
         [&] { Guidance(1, {TextItem(severe)}); }, 0, 0, 4},
        {"severe speeding text behind class 5: admitted", 5, true,
         [&] { Guidance(1, {TextItem(severe)}); }, 1, 0, 5},
        {"severe speeding text, nothing before: admitted", 12, true,
         [&] { Guidance(1, {TextItem(severe)}); }, 1, 0, 5},
        {"speeding clip behind class 4: refused", 4, true, [] { Guidance(1, {ClipItem(162)}); }, 0,
         0, 4},
        {"184 behind class 7: refused", 7, true,
         [] {
             Guidance(1, {ClipItem(131), ClipItem(184)});
         },
         0, 0, 7},
        {"184 behind class 8: admitted as 8", 8, true, [] { Guidance(1, {ClipItem(184)}); }, 1, 0,
         8},
        {"road-name change as class 8 behind 9", 9, true, [] { Guidance(8, {ClipItem(5)}); }, 1, 0,
         8},
        {"anything when nothing plays", 0, false, [] { Guidance(2, {ClipItem(5)}); }, 1, 0, 1},
        {"GPS state behind class 6: refused", 6, true,
         [] {
             PromptItem i = ClipItem(187);
             PlaySystemPrompt(1, &i);
         },
         0, 0, 6},
        {"GPS state behind class 7: admitted", 7, true,
         [] {
             PromptItem i = ClipItem(187);
             PlaySystemPrompt(1, &i);
         },
         1, 0, 7},
        {"status behind class 8: refused", 8, true,
         [] {
             const char16_t* t = u"状态";
             PlayStatusPrompt(1, &t);
         },
         0, 0, 8},
        {"status behind class 9: admitted", 9, true,
         [] {
             const char16_t* t = u"状态";
             PlayStatusPrompt(1, &t);
         },
         1, 0, 9},
        {"traffic behind class 9: refused", 9, true, [] { AnnounceTrafficStatus(0); }, 0, 0, 9},
        {"immediate behind anything", 0, true,
         [] {
             // The count passed below is the number of intptr_t values, here a 1 and the text's
             // address.
             intptr_t v[] = {1, reinterpret_cast<intptr_t>(u"放大")};
             PlayImmediatePrompt(2, v);
         },
         1, 0, 0},
        {"other classes pass the camera test untouched", 4, true, [] { PlayCameraBeepOrAdmit(5); },
         0, 0, 4},
        {"a notice sets class 0", 9, true, [] { SpeakNotice(u"通知"); }, 1, 0, 0},
        {"feedback tone neither tests nor sets", 0, true, [] { PlayFeedbackTone(); }, 1, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Sent().clear();
        // Both are set because a class blocks nothing while no sound plays: the row with class 0
        // and playing false still lets clip 5 in.
        SetPromptPriority(r.playingClass);
        SetPlaying(r.playing);
        r.action();
        // A wrong count ends the test here, so back() below is not called on an empty list.
        ASSERT_EQ(int32_t(Sent().size()), r.sent);
        if (r.sent > 0) {
            EXPECT_EQ(Sent().back().kind, r.kind);
        }
        // Checked for refused rows too: a prompt turned away must leave the class of the sound
        // still playing.
        EXPECT_EQ(GetPromptPriority(), r.classAfter);
    }
}

TEST_F(AdmissionTest, ImmediatePromptSetsTheHostFlag) {
    // The flag is global, so it is cleared to make sure the 1 comes from this call.
    g_ImmediatePromptFlag = 0;
    intptr_t v[] = {reinterpret_cast<intptr_t>(u"缩小")};
    PlayImmediatePrompt(1, v);
    EXPECT_EQ(g_ImmediatePromptFlag, 1u);
}

// Muting drops the sound but not the admission: the call still returns 1 and the class goes from
// 12 to 7.
TEST_F(AdmissionTest, MutedAdmissionStillSetsTheClass) {
    g_MainSettings->VoiceMuted = 1;
    SetPromptPriority(12);
    PromptItem i = ClipItem(187);
    EXPECT_EQ(PlaySystemPrompt(1, &i), 1);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(GetPromptPriority(), 7);
}

// News means a change of state, not of wording: 0 and 1 share a text, yet going from 0 to 1 speaks
// again, and so does 2 back to 0, while a repeated state is silent.
TEST_F(AdmissionTest, TrafficStatesSayEachNewsOnce) {
    struct Step {
        int32_t state;
        const char16_t* said; // null: nothing
    } steps[] = {{0, u"交通路况更新成功"}, {0, nullptr},
                 {1, u"交通路况更新成功"}, {1, nullptr},
                 {2, u"交通路况无服务"},   {0, u"交通路况更新成功"}};
    for (const Step& s : steps) {
        size_t before = Fake().texts.size();
        AnnounceTrafficStatus(s.state);
        if (s.said == nullptr) {
            EXPECT_EQ(Fake().texts.size(), before) << s.state;
        } else {
            ASSERT_EQ(Fake().texts.size(), before + 1) << s.state;
            EXPECT_EQ(Fake().texts.back(), s.said);
            EXPECT_EQ(GetPromptPriority(), 10);
        }
    }
}

TEST_F(AdmissionTest, DeferredNoticeIsKeptBehindUrgentSoundAndSaidLater) {
    const char16_t* notice = u"进入瓦杜兹";
    // The notice is class 4, so a playing class 2 holds it back until SetPlaying(false).
    SetPromptPriority(2);
    SetPlaying(true);
    EXPECT_EQ(PlayNoticeDeferred(1, 1, &notice), 0);
    // Zeros and a null list bring no new notice: such a call retries the kept one, returning 1
    // when it is said and 0 while it must wait or none is left.
    EXPECT_EQ(PlayNoticeDeferred(0, 0, nullptr), 0);
    EXPECT_TRUE(Sent().empty());
    SetPlaying(false);
    EXPECT_EQ(PlayNoticeDeferred(0, 0, nullptr), 1);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Fake().texts.back(), u"进入瓦杜兹");
    EXPECT_EQ(GetPromptPriority(), 4);
    EXPECT_EQ(PlayNoticeDeferred(0, 0, nullptr), 0); // said once
    // A notice longer than its buffer is kept cut, never past it.
    std::u16string longer(1000, u'长');
    const char16_t* l = longer.c_str();
    SetPromptPriority(0);
    SetPlaying(true);
    // Class 0 is playing, so the 1,000 units have to go through the keeping buffer before they can
    // be spoken.
    EXPECT_EQ(PlayNoticeDeferred(1, 1, &l), 0);
    SetPlaying(false);
    EXPECT_EQ(PlayNoticeDeferred(0, 0, nullptr), 1);
    // Notices off: nothing.
    g_NoticeVoiceEnabled = 0;
    // Playing is false here, so the 0 comes from the switch and not from urgency.
    EXPECT_EQ(PlayNoticeDeferred(1, 1, &notice), 0);
}

// The route-start prompt waits for a class-0 notice on the port clock, at most 3 s.
class RouteStartWaitTest : public AdmissionTest {
protected:
    void SetUp() override {
        AdmissionTest::SetUp();
        port::ClockUseVirtual(1000);
        // The port knows this thread from its first wait: until then the clock would run on
        // under it, before the prompt even waits.
        win::Sleep(0);
        // Started last, once the clock is virtual and this thread is known to it.
        advancer_ = std::make_unique<ClockMover>(50);
    }
    void TearDown() override {
        // The reverse of SetUp: the mover goes while the clock is still virtual.
        advancer_.reset();
        port::ClockUseReal();
        AdmissionTest::TearDown();
    }
    std::unique_ptr<ClockMover> advancer_;
};

// A class-0 sound plays until 1,200 ms after the start, so the prompt must wait that long and is
// then admitted as class 1. The extra 200 ms leave room for the steps in which the wait advances.
TEST_F(RouteStartWaitTest, ReleasedWhenTheNoticeEnds) {
    SetPromptPriority(0);
    uint32_t start = win::GetTickCount();
    SetPlayingUntil(start + 1200);
    PromptItem item = ClipItem(178);
    EXPECT_EQ(AdmitGuidancePrompt(1, &item, 12), 1);
    uint32_t waited = win::GetTickCount() - start;
    EXPECT_GE(waited, 1200u);
    EXPECT_LT(waited, 1400u);
    EXPECT_EQ(GetPromptPriority(), 1);
}

// The sound lasts 10 s, well past the cap, so the cap ends the wait: the result is 0 and the class
// stays 0.
TEST_F(RouteStartWaitTest, DroppedAtTheCap) {
    SetPromptPriority(0);
    uint32_t start = win::GetTickCount();
    SetPlayingUntil(start + 10000);
    PromptItem item = ClipItem(178);
    EXPECT_EQ(AdmitGuidancePrompt(1, &item, 12), 0);
    uint32_t waited = win::GetTickCount() - start;
    EXPECT_GE(waited, ROUTE_START_WAIT_MS);
    EXPECT_LT(waited, ROUTE_START_WAIT_MS + 200);
    EXPECT_EQ(GetPromptPriority(), 0);
    // Another prompt behind a class-0 notice does not wait at all.
    PromptItem other = ClipItem(95);
    start = win::GetTickCount();
    // More than 6.8 s of the class-0 sound remain (10,000 ms less under 3,200 waited), so clip 95
    // really is refused while it plays.
    EXPECT_EQ(AdmitGuidancePrompt(1, &other, 12), 0);
    // Exactly 0 can be asked for because the virtual clock stands still while this thread runs
    // without waiting.
    EXPECT_EQ(win::GetTickCount() - start, 0u);
}

// Saved places along the car's way.
class PlaceAlertTest : public AdmissionTest {
protected:
    void SetUp() override {
        AdmissionTest::SetUp();
        // Room for four places. The settings keep a bare pointer into this vector, so it must not
        // be reallocated later; the zero fill also ends the texts that Add writes.
        places_.assign(size_t(USER_PLACE_BYTES) * 4, 0);
        g_MainSettings->AddrEntries = places_.data();
        g_MainSettings->AddrEntryCount = 0;
    }
    // Builds one record: x at byte 0, y at 4, the name at 8, the alert choice at 52 and the
    // place's own text at 176. A name has 44 bytes before the choice, that is 21 units and a
    // terminator.
    void Add(int32_t x, int32_t y, int16_t code, const char16_t* name, const char16_t* own = u"") {
        // The count is raised after its old value has picked the slot, so the first place goes to
        // slot 0.
        uint8_t* p = places_.data() + USER_PLACE_BYTES * g_MainSettings->AddrEntryCount++;
        PutLe32(p, uint32_t(x));
        PutLe32(p + 4, uint32_t(y));
        for (int32_t i = 0; name[i] != 0; ++i)
            PutLe16(p + 8 + 2 * i, name[i]);
        PutLe16(p + 52, uint16_t(code));
        for (int32_t i = 0; own[i] != 0; ++i)
            PutLe16(p + 176 + 2 * i, own[i]);
    }
    // Positions are in units of 33 to the metre.
    void Car(int32_t x, int32_t y) {
        GetNavContext()->vehicle->x = x;
        GetNavContext()->vehicle->y = y;
    }
    std::vector<uint8_t> places_;
};

// The place lies 150 m or 4,950 units away: level 0 reaches 3,300 and finds nothing, level 1
// reaches 6,600 and finds it, as do the wider levels.
TEST_F(PlaceAlertTest, RadiusByLevel) {
    Add(33 * 150, 0, 4, u"家");
    Car(0, 0);
    int32_t expected[] = {-1, 199, 199, 199}; // 100, 200, 300, 500 m
    for (int32_t level = 0; level < 4; ++level) {
        // Forgets the earlier alert; otherwise a place already found could stay silent at the next
        // level.
        ResetUserPointAlerts();
        g_MainSettings->UserPointAlertLevel = uint8_t(level);
        EXPECT_EQ(UserPointAlertRadius(),
                  33 * int32_t(std::vector<int>{100, 200, 300, 500}[level]));
        EXPECT_EQ(FindUserPointAlert(), expected[level]) << level;
    }
}

// From 0 the places are 300 m and 100 m away, both inside 500 m, so the second wins. Choice 1000
// speaks the place's own text, 999 its name.
TEST_F(PlaceAlertTest, NearestCustomTextsAndRouteEnds) {
    g_MainSettings->UserPointAlertLevel = 3;
    Add(33 * 300, 0, 999, u"公司大楼");
    Add(33 * 100, 0, 1000, u"朋友家", u"快到朋友家了");
    Car(0, 0);
    // For these two choices the result is the address of the shared text buffer instead of a clip
    // id.
    EXPECT_EQ(FindUserPointAlert(), reinterpret_cast<intptr_t>(CustomPromptText()));
    EXPECT_EQ(NearestAlertPlace(), 1);
    EXPECT_EQ(std::u16string(CustomPromptText()), u"快到朋友家了");
    ResetUserPointAlerts();
    // Now the first place is 50 m away and the second 250 m, so the first wins.
    Car(33 * 350, 0);
    EXPECT_EQ(FindUserPointAlert(), reinterpret_cast<intptr_t>(CustomPromptText()));
    EXPECT_EQ(std::u16string(CustomPromptText()), u"公司大楼");
    // The destination of the present route is no alert.
    GetNavContext()->route->present = 1;
    g_MainSettings->Destination.x = 33 * 300;
    g_MainSettings->Destination.valid = 1;
    // The second place is still within the radius at 250 m, but it does not step in for the
    // destination.
    EXPECT_EQ(FindUserPointAlert(), -1);
    // Choice 0 is silence.
    places_.assign(places_.size(), 0);
    // Back to 0 so that Add reuses slot 0. The new place is 350 m from the car, near enough for an
    // alert if its choice were not 0.
    g_MainSettings->AddrEntryCount = 0;
    Add(0, 0, 0, u"安静");
    EXPECT_EQ(FindUserPointAlert(), -1);
}

// The radius is 3,300 and twice that is 6,600. At 6000 the car has left the radius but not the
// double one, so coming back to 3000 stays silent; 7000 is past 6,600, and the next 3000 speaks
// again.
TEST_F(PlaceAlertTest, NotRepeatedWithinTwiceTheRadius) {
    g_MainSettings->UserPointAlertLevel = 0; // 3,300 units
    Add(0, 0, 2, u"学校");                   // 请注意, prompt 201
    struct Step {
        int32_t x;
        bool said;
    } steps[] = {{3000, true},  {1000, false}, {-3000, false}, {6000, false},
                 {3000, false}, {7000, false}, {3000, true}};
    for (const Step& s : steps) {
        Car(s.x, 0);
        size_t before = Sent().size();
        CheckUserPointAlert();
        EXPECT_EQ(Sent().size(), before + (s.said ? 1 : 0)) << s.x;
    }
}

TEST_F(PlaceAlertTest, TheVoiceStepAlertsAsClassSix) {
    g_MainSettings->UserPointAlertLevel = 1;
    Add(100, 100, 4, u"家");
    Car(0, 0);
    // Starts from 12 so that the change to 6 shows.
    SetPromptPriority(12);
    RunGuidanceVoice();
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(GetPromptPriority(), 6);
    RunGuidanceVoice(); // said once
    EXPECT_EQ(Sent().size(), 1u);
    g_MainSettings->UserPointAlertsOn = 0;
    // With the alert forgotten the place would be said again, so the silence that follows is due
    // to the switch.
    ResetUserPointAlerts();
    RunGuidanceVoice();
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(AdmissionTest, RouteStartOnceNearTheRoute) {
    GetNavContext()->route->present = 1;
    // One below the limit: 14999 still speaks, while 15000 further down does not.
    g_VoiceLinks.DistanceToRoute = [](int32_t, int32_t, int32_t) { return 14999.0; };
    g_VoiceLinks.GetUpcomingManeuver = [](NavContext*, int16_t, ManeuverInfo* m) {
        m->type = 0;
        return 0;
    };
    g_RouteStartPromptPending = 1;
    RunGuidanceVoice();
    ASSERT_EQ(Sent().size(), 1u);
    // The first sample after the 44-byte header is the clip's id.
    EXPECT_EQ(GetLeI16(Sent()[0].bytes.data() + 44), 178);
    EXPECT_EQ(g_RouteStartPromptPending, 0);
    RunGuidanceVoice();
    EXPECT_EQ(Sent().size(), 1u);
    // Too far from the route: the pending prompt is given up.
    g_VoiceLinks.DistanceToRoute = [](int32_t, int32_t, int32_t) { return 15000.0; };
    g_RouteStartPromptPending = 1;
    RunGuidanceVoice();
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(g_RouteStartPromptPending, 0);
}

// The start sentence waits for a notice, and a notice does not cut the start sentence either:
// while it plays the notice is not said and its caller keeps it; any other sound it cuts.
TEST_F(AdmissionTest, ANoticeDoesNotCutTheRouteStartSentence) {
    GetNavContext()->route->present = 1;
    g_VoiceLinks.DistanceToRoute = [](int32_t, int32_t, int32_t) { return 100.0; };
    g_VoiceLinks.GetUpcomingManeuver = [](NavContext*, int16_t, ManeuverInfo* m) {
        m->type = 0;
        return 0;
    };
    const char16_t* notice = u"GPS信号正常";
    g_RouteStartPromptPending = 1;
    RunGuidanceVoice();
    ASSERT_EQ(Sent().size(), 1u);
    SetPlaying(true);
    EXPECT_EQ(SpeakNotice(notice), 0);
    EXPECT_EQ(Sent().size(), 1u);
    // The refused notice must not leave its class 0 on the sentence that goes on playing.
    EXPECT_EQ(GetPromptPriority(), 1);
    SetPlaying(false);
    EXPECT_EQ(SpeakNotice(notice), 1);
    EXPECT_EQ(Sent().size(), 2u);
    EXPECT_EQ(GetPromptPriority(), 0);
    // Playing behind the start sentence: a tone, then the notice cuts it.
    g_RouteStartPromptPending = 1;
    RunGuidanceVoice();
    ASSERT_EQ(Sent().size(), 3u);
    SetPlaying(true);
    // The tone leaves the class at 1, so the class alone cannot tell SpeakNotice that the sentence
    // is no longer the last sound sent.
    PlayFeedbackTone();
    EXPECT_EQ(SpeakNotice(notice), 1);
    // Three sounds before, then the tone and the notice.
    EXPECT_EQ(Sent().size(), 5u);
}

} // namespace test_prompt_admission
