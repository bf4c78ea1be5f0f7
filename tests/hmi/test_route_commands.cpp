// The route commands without a map: the distance check with its messages, the refusal without
// start or destination, the previous destinations, the emptied alternatives and the route
// colours. Planning itself runs through the start-up on the sample card (tests/e2e).
#include "hmi/route_commands.h"
#include "hmi/route_points.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "hmi/message_box.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/input_field.h"
#include "params/addrparams.h"
#include "mapdb/geom_double.h"

namespace test_route_commands {

// OffsetWithin measures from this origin straight along y, so a test that uses its result keeps x
// at kX and adds the offset to kY.
constexpr int32_t kX = 409100000, kY = 80200000;

std::u16string BoxText() {
    return std::u16string(g_MessageBoxRequest.text);
}

// The largest northward offset (map units) whose plane distance is at most `metres`.
int32_t OffsetWithin(double metres) {
    // Bisection: lo stays within `metres` and hi beyond it, so the distance must grow with the
    // offset and 100000 units must lie farther than `metres`. It ends with hi == lo + 1: the
    // result still fits and one unit more does not, which the "just over" cases rely on.
    int32_t lo = 0, hi = 100000;
    while (hi - lo > 1) {
        const int32_t mid = (lo + hi) / 2;
        (PlaneDistanceMetres(kX, kY, kX, kY + mid) <= metres ? lo : hi) = mid;
    }
    return lo;
}

// Wipes the record before filling it, so nothing of an earlier point or a longer name remains; the
// name has to come after the wipe. For an avoid point `valid` also carries its kind (the distance
// cases use 1, 2 and 3).
void SetPoint(RoutePoint* p, int32_t x, int32_t y, const char16_t* name, uint32_t valid = 1) {
    std::memset(p, 0, sizeof *p);
    p->x = x;
    p->y = y;
    p->valid = valid;
    SetRoutePointName(p, name);
}

// Points the program's globals at members of the fixture, so a test sets up state through
// settings_, params_ and set_ and reads the results there. Some tests call SetUp again for each
// case to start afresh; that renews the settings, parameters, buffers, vehicle state and message
// box, but not the count, selection and distances in set_.
class RouteCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_ = std::make_unique<MainSettings>();
        std::memset(settings_.get(), 0, sizeof(MainSettings));
        g_MainSettings = settings_.get();
        // Must come before the two pointers below are stored in it, as it clears the whole
        // structure.
        params_ = EngineParams{};
        // Filled with a non-zero byte so that a reset which clears the links can be told from one
        // that leaves them alone. The pointer is taken after assign, which may move the storage.
        links_.assign(AVOIDED_LINKS_BYTES, 0xCD);
        params_.routeRequest.avoidedLinks = links_.data();
        params_.routeRequest.points = points_;
        g_EngineParams = &params_;
        for (int i = 0; i < 4; ++i) {
            buffers_[i].assign(1024, 0xAB);
            set_.buffers[i] = buffers_[i].data();
            set_.bufferSizes[i] = 1024;
        }
        g_MultiRouteSet = &set_;
        g_VehicleState = VehicleState{};
        g_MessageBoxRequest = MessageBoxRequest{};
        // A known screen to start from: a refusal switches to the message box screen, and a
        // command that refuses nothing leaves 571 in place.
        SetCurrentScreen(571);
    }
    // The members die with the fixture, so the globals must not keep pointing at them.
    void TearDown() override {
        g_MainSettings = nullptr;
        g_EngineParams = nullptr;
        g_MultiRouteSet = nullptr;
        SetCurrentScreen(568);
    }
    std::unique_ptr<MainSettings> settings_;
    EngineParams params_{};
    std::vector<uint8_t> links_;
    RoutePointXY points_[11]{};
    MultiRouteSet set_{};
    std::vector<uint8_t> buffers_[4];
};

TEST_F(RouteCommandsTest, PointsFiftyMetresApartOrCloserAreRefused) {
    // The largest offset still refused; the two assertions below prove that one unit more really
    // crosses 50 m, so the first two cases test the limit from both sides.
    const int32_t at50 = OffsetWithin(50.0);
    ASSERT_LE(PlaneDistanceMetres(kX, kY, kX, kY + at50), 50.0);
    ASSERT_GT(PlaneDistanceMetres(kX, kY, kX, kY + at50 + 1), 50.0);
    const int32_t at20 = OffsetWithin(20.0), at30 = OffsetWithin(30.0), far = 100000;
    // The offsets are all counted northward from the start, also those of the via and avoid
    // points; -1 leaves the point out. `avoidKind` is stored as the avoid point's `valid`, `state`
    // as the vehicle's stateByte.
    struct Case {
        const char* what;
        int32_t destinationDy, viaDy, avoidDy;
        uint32_t avoidKind;
        int8_t state;
        const char16_t* message; // null: no refusal
    };
    // Each refused case brings just one pair of points too close, so the message shows which pair
    // was found. With the via point at far - at20, for example, the destination is 20 m away while
    // the start is nearly the whole `far` away.
    const Case cases[] = {
        {"start and destination 50.0 m", at50, -1, -1, 0, 0, u"出发地与目的地太近!"},
        {"just over 50 m", at50 + 1, -1, -1, 0, 0, nullptr},
        {"via point 20 m before the destination", far, far - at20, -1, 0, 0,
         u"经由地与目的地太近!"},
        {"start and via point", far, at20, -1, 0, 0, u"出发地与经由地太近!"},
        {"avoid point 30 m from the destination", far, -1, far + at30, 1, 0,
         u"回避地与目的地太近!"},
        {"a new avoid position counts too", far, -1, at30, 3, 0, u"回避地与出发地太近!"},
        {"an avoided road is no position", far, -1, at30, 2, 0, nullptr},
        {"position set directly: no check", at20, -1, -1, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a fresh set-up the via and avoid points, the message and the screen of the case
        // before would carry over.
        SetUp();
        SetPoint(&settings_->StartPoint, kX, kY, u"A");
        SetPoint(&settings_->Destination, kX, kY + c.destinationDy, u"B");
        // ViaPointCount and AvoidPointCount stay 0 here, so the refusals expected above require
        // the check to go by each point's `valid`, not by the counts.
        if (c.viaDy >= 0) SetPoint(&settings_->ViaPoints[0], kX, kY + c.viaDy, u"V");
        if (c.avoidDy >= 0)
            SetPoint(&settings_->AvoidPoints[0], kX, kY + c.avoidDy, u"X", c.avoidKind);
        // Set after SetUp, which resets the vehicle state.
        g_VehicleState.stateByte = c.state;
        const int32_t refused = CheckRoutePointDistances(574, 0);
        EXPECT_EQ(refused, c.message != nullptr ? 1 : 0);
        if (c.message != nullptr) {
            EXPECT_EQ(BoxText(), std::u16string(c.message));
            EXPECT_EQ(g_MessageBoxRequest.owner, 574);
            EXPECT_EQ(GetCurrentScreen(), MESSAGE_BOX_SCREEN);
        } else {
            EXPECT_EQ(GetCurrentScreen(), 571);
        }
    }
}

TEST_F(RouteCommandsTest, NoPlanWithoutStartAndDestination) {
    // Round 0 lacks the destination, round 1 the start. The points lie 100000 units apart, so the
    // message cannot be the one for points too close.
    for (int which = 0; which < 2; ++which) {
        SetUp();
        SetPoint(&settings_->StartPoint, kX, kY, u"A", which == 0 ? 1 : 0);
        SetPoint(&settings_->Destination, kX, kY + 100000, u"B", which == 0 ? 0 : 1);
        EXPECT_EQ(PlanRouteFromSettings(571, 0, 0), 1);
        EXPECT_EQ(BoxText(), u"请先设置出发地和目的地!");
        EXPECT_EQ(GetCurrentScreen(), MESSAGE_BOX_SCREEN);
    }
}

// The records of the previous destinations: {kind, x} in order.
std::vector<std::pair<uint32_t, int32_t>> Previous(const MainSettings& s) {
    std::vector<std::pair<uint32_t, int32_t>> out;
    // The records begin 2 bytes into the area, so their 32-bit fields need not be aligned and are
    // copied out with memcpy: the kind at offset 0, x at offset 4.
    const uint8_t* r = s.OldDestinationArea + 2;
    for (int32_t i = 0; i < s.OldDestinationCount; ++i) {
        uint32_t kind;
        int32_t x;
        std::memcpy(&kind, r + i * OLD_DESTINATION_BYTES, 4);
        std::memcpy(&x, r + i * OLD_DESTINATION_BYTES + 4, 4);
        out.push_back({kind, x});
    }
    return out;
}

TEST_F(RouteCommandsTest, PreviousDestinationsKeepTheNewestFirstWithoutTwins) {
    using V = std::vector<std::pair<uint32_t, int32_t>>;
    SetPoint(&settings_->StartPoint, 1, 1, u"S");
    SetPoint(&settings_->Destination, 10, 1, u"D1");
    RecordPreviousDestinations();
    // Kind 0 is the start, 1 a via point and 3 a destination. The start is recorded anew each time
    // and its older twin dropped, so it stays a single record at the front.
    EXPECT_EQ(Previous(*settings_), (V{{0, 1}, {3, 10}}));
    // A via point goes before the destination; both are new.
    SetPoint(&settings_->ViaPoints[0], 20, 1, u"V");
    SetPoint(&settings_->Destination, 30, 1, u"D2");
    RecordPreviousDestinations();
    EXPECT_EQ(Previous(*settings_), (V{{0, 1}, {1, 20}, {3, 30}, {3, 10}}));
    // D1 again: its older record goes, the same name elsewhere stays.
    std::memset(&settings_->ViaPoints[0], 0, sizeof(RoutePoint));
    SetPoint(&settings_->Destination, 10, 1, u"D1");
    RecordPreviousDestinations();
    EXPECT_EQ(Previous(*settings_), (V{{0, 1}, {3, 10}, {1, 20}, {3, 30}}));
    // The same place under another name is no twin: the four records become five.
    SetPoint(&settings_->Destination, 10, 1, u"D1 other");
    RecordPreviousDestinations();
    EXPECT_EQ(settings_->OldDestinationCount, 5);
    // At 100 the oldest falls off.
    for (int32_t i = 0; i < 120; ++i) {
        SetPoint(&settings_->Destination, 1000 + i, 1, u"P");
        RecordPreviousDestinations();
    }
    // Record 0 is the start, so the destinations fill 1 to 99: the last one added, 1000 + 119,
    // stands at 1 and 1119 - 98 = 1021 at 99.
    const V after = Previous(*settings_);
    ASSERT_EQ(after.size(), 100u);
    EXPECT_EQ(after[1], (std::pair<uint32_t, int32_t>{3, 1119}));
    EXPECT_EQ(after[99], (std::pair<uint32_t, int32_t>{3, 1021}));
}

TEST_F(RouteCommandsTest, ResetRoutePointsEmptiesTheAlternativesAndKeepsPointsOnce) {
    SetPoint(&settings_->ViaPoints[0], 5, 5, u"V");
    settings_->ViaPointCount = 1;
    SetPoint(&settings_->AvoidPoints[0], 6, 6, u"X");
    settings_->AvoidPointCount = 1;
    params_.routeRequest.avoidedLinkCount = 3;
    set_.count = 4;
    set_.selected = 2;
    set_.distances[1] = 77;
    // The flag spares the via and avoid points for one reset only: the first call uses it up, the
    // second clears them. The alternatives and the avoided links are emptied even while it is set.
    g_KeepRoutePoints = 1;
    ResetRoutePoints();
    EXPECT_EQ(settings_->ViaPointCount, 1);
    EXPECT_EQ(settings_->AvoidPoints[0].valid, 1u);
    EXPECT_EQ(g_KeepRoutePoints, 0);
    EXPECT_EQ(set_.count, 0);
    // No alternative is selected; 0 would name the first one.
    EXPECT_EQ(set_.selected, -1);
    EXPECT_EQ(set_.distances[1], 0u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(buffers_[i], std::vector<uint8_t>(1024, 0));
    EXPECT_EQ(params_.routeRequest.avoidedLinkCount, 0);
    EXPECT_EQ(links_, std::vector<uint8_t>(AVOIDED_LINKS_BYTES, 0));
    ResetRoutePoints();
    EXPECT_EQ(settings_->ViaPointCount, 0);
    EXPECT_EQ(settings_->ViaPoints[0].valid, 0u);
    EXPECT_EQ(settings_->AvoidPointCount, 0);
    EXPECT_EQ(settings_->AvoidPoints[0].valid, 0u);
}

TEST_F(RouteCommandsTest, SwapMakesAReturnTripWithoutViaOrAvoidPoints) {
    SetPoint(&settings_->StartPoint, 1, 2, u"S");
    // Stored as not valid on purpose: the swap has to mark both ends valid itself.
    SetPoint(&settings_->Destination, 3, 4, u"D", 0);
    SetPoint(&settings_->ViaPoints[0], 5, 5, u"V");
    settings_->ViaPointCount = 1;
    SetPoint(&settings_->AvoidPoints[0], 6, 6, u"X");
    settings_->AvoidPointCount = 1;
    SwapStartAndDestination();
    EXPECT_EQ(settings_->StartPoint.x, 3);
    EXPECT_EQ(std::u16string(settings_->StartPoint.name), u"D");
    EXPECT_EQ(settings_->StartPoint.valid, 1u);
    EXPECT_EQ(settings_->Destination.x, 1);
    EXPECT_EQ(settings_->Destination.valid, 1u);
    EXPECT_EQ(settings_->ViaPointCount, 0);
    EXPECT_EQ(settings_->AvoidPointCount, 0);
    EXPECT_EQ(settings_->AvoidPoints[0].valid, 0u);
}

TEST_F(RouteCommandsTest, RouteColoursComeFromTheDayOrNightSet) {
    for (int32_t w = 0; w < UI_COLOR_WORDS; ++w)
        g_UiColors[w] = 0x1000u + uint32_t(w);
    settings_->NightBySchedule = 0;
    const uint32_t day0 = GetRouteUiColor(0), day5 = GetRouteUiColor(5);
    settings_->NightBySchedule = 1;
    const uint32_t night0 = GetRouteUiColor(0);
    // Each word holds 0x1000 plus its index, so a difference of colours is a difference of
    // indexes: the day set is six words in a row and the night set starts right after it. Indexes
    // outside 0..5 give 0.
    EXPECT_EQ(day5 - day0, 5u);
    EXPECT_EQ(night0 - day0, 6u);
    EXPECT_EQ(GetRouteUiColor(6), 0u);
    EXPECT_EQ(GetRouteUiColor(-1), 0u);
}

// A point put at a position is named by the screen's name, else by the configured start's name
// when it lies less than 10 m from that start, else by its description ("...附近" here: no map).
TEST_F(RouteCommandsTest, RoutePointsAreNamedByTheScreenTheConfiguredStartOrTheirPlace) {
    const NaviConfig saved = g_NaviConfig;
    g_NaviConfig.StartX = kX;
    g_NaviConfig.StartY = kY;
    std::memset(g_NaviConfig.StartName, 0, sizeof g_NaviConfig.StartName);
    // Copies one UTF-16 unit; the terminator comes from the memset before it.
    std::memcpy(g_NaviConfig.StartName, u"家", 2);
    // at10 is the first offset beyond 10.0 m, under10 the last within 9.99 m.
    const int32_t under10 = OffsetWithin(9.99), at10 = OffsetWithin(10.0) + 1;
    ASSERT_LT(PlaneDistanceMetres(kX, kY, kX, kY + under10), 10.0);
    ASSERT_GE(PlaneDistanceMetres(kX, kY, kX, kY + at10), 10.0);
    struct Case {
        int32_t dy;
        const char16_t* screenName;
        const char16_t* expect;
    };
    // In the last case an empty screen name counts as none, so the configured start's name is
    // used.
    const Case cases[] = {{under10, nullptr, u"家"},
                          {at10, nullptr, u"...附近"},
                          {under10, u"公园", u"公园"},
                          {0, u"", u"家"}};
    for (const Case& c : cases) {
        RoutePoint p{};
        p.x = kX;
        p.y = kY + c.dy;
        // An earlier name, to show that naming replaces it.
        SetRoutePointName(&p, u"old");
        NameRoutePoint(&p, c.screenName);
        EXPECT_EQ(std::u16string(p.name), std::u16string(c.expect)) << c.dy;
    }
    // Without a configured name the configured place gives no name: the description does.
    g_NaviConfig.StartName[0] = 0;
    RoutePoint p{kX, kY, {}, 1};
    NameRoutePoint(&p, nullptr);
    EXPECT_EQ(std::u16string(p.name), u"...附近");
    g_NaviConfig = saved;
}

// A frequent place as the destination, the car as the start; an index beyond the eight places
// changes nothing.
TEST_F(RouteCommandsTest, AFrequentPlaceBecomesTheDestinationFromTheCar) {
    const FrequentPlace saved = g_FrequentPlaces[2];
    // The two names differ, so the test shows that the destination takes the longer one.
    g_FrequentPlaces[2] = FrequentPlace{kX + 5000, kY + 7000, u"单位大楼", u"单位"};
    g_VehicleState.x = kX;
    g_VehicleState.y = kY;
    SetPoint(&settings_->ViaPoints[0], 1, 1, u"V");
    settings_->ViaPointCount = 1;
    SetDestinationFromList(2);
    EXPECT_EQ(settings_->Destination.x, kX + 5000);
    EXPECT_EQ(settings_->Destination.y, kY + 7000);
    EXPECT_EQ(std::u16string(settings_->Destination.name), u"单位大楼");
    EXPECT_EQ(settings_->Destination.valid, 1u);
    EXPECT_EQ(settings_->StartPoint.x, kX);
    EXPECT_EQ(settings_->StartPoint.valid, 1u);
    EXPECT_EQ(settings_->ViaPointCount, 0);
    const RoutePoint before = settings_->Destination;
    // The places are numbered 0 to 7, so 8 is the first index out of range.
    SetDestinationFromList(8);
    EXPECT_EQ(std::memcmp(&settings_->Destination, &before, sizeof before), 0);
    g_FrequentPlaces[2] = saved;
}

// The options screen's address-book entry at the map centre: cleared, placed, named by the
// screen or the place, else "...附近"; the map is asked to redraw.
TEST_F(RouteCommandsTest, AnAddressBookEntryIsPreparedAtTheMapCentre) {
    // Filled with a non-zero byte so that the zero kind and rest below prove the entry was cleared
    // first.
    std::memset(&g_EditedAddressBookEntry, 0x5A, sizeof g_EditedAddressBookEntry);
    settings_->MapCentreX = kX;
    settings_->MapCentreY = kY;
    settings_->MapRedrawRequest = 0;
    PreparePointEntryAtMapCentre();
    EXPECT_EQ(g_EditedAddressBookEntry.x, kX);
    EXPECT_EQ(g_EditedAddressBookEntry.y, kY);
    EXPECT_EQ(std::u16string(g_EditedAddressBookEntry.name), u"...附近");
    EXPECT_EQ(g_EditedAddressBookEntry.kind, 0u);
    EXPECT_EQ(g_EditedAddressBookEntry.rest[0], 0);
    EXPECT_EQ(settings_->MapRedrawRequest, 1);
}

} // namespace test_route_commands
