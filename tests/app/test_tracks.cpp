// Track recording and the history of 15 tracks: spacing, saves, the full track, naming.
#include "mapdb/geodesic.h"
#include "tests/app/heartbeat_fixture.h"

#include <string>

namespace test_tracks {

constexpr int32_t kStartX = 410000000; // map units, 1/3,600,000 degree
constexpr int32_t kStartY = 170000000;

// Starts each test with a valid fix, recording switched on and the car at the start point. The
// names of parameter files written from then on collect in written_, so a test can tell whether a
// save took place.
class TrackTest : public HeartbeatCard {
protected:
    void SetUp() override {
        HeartbeatCard::SetUp();
        SetDate(2011, 6, 9);
        // The argument is UTC as hhmmss: 06:30:25, eight hours behind local time.
        Fix(63025); // 14:30:25 local
        g_MainSettings->TrackRecording = 1;
        g_VehicleState.x = kStartX;
        g_VehicleState.y = kStartY;
        std::vector<std::string>* sink = &written_;
        // The observer lambda captures nothing, so it reaches this test's list through the static
        // pointer.
        s_Sink = sink;
        g_ParamFileObserver = [](const char* file) { s_Sink->push_back(file); };
    }
    void TearDown() override {
        // Must go before the fixture does: the observer writes into written_, a member of this
        // object.
        g_ParamFileObserver = nullptr;
        HeartbeatCard::TearDown();
    }
    // The northward step (map units) that first reaches the given geodesic distance.
    static int32_t StepFor(int32_t metres) {
        // Climbs one unit at a time, so the result is the smallest step that gets there and one
        // unit less still falls short. The spacing test relies on that for its 49 m point.
        int32_t dy = 0;
        while (GeoDistance(kStartX, kStartY, kStartX, kStartY + dy) < metres)
            ++dy;
        return dy;
    }
    // Stands for one fix: the car moves first, then the recorder sees the new position.
    void DriveNorth(int32_t dy) {
        g_VehicleState.y += dy;
        RecordTrackPoint();
    }
    // Searches for the bare file name, so a path in front of it does not matter. The list is not
    // cleared during a test: one write makes this true until the end.
    bool HisTrackWritten() const {
        for (const std::string& f : written_)
            if (f.find("HisTrackParams.pxd") != std::string::npos) return true;
        return false;
    }
    HistoryTrack& Current() { return *CurrentTrackRecord(); }
    static std::u16string Name(const char16_t* field) {
        // Takes at most 20 units, so a name that fills its field needs no terminator.
        std::u16string s;
        for (int i = 0; i < 20 && field[i] != 0; ++i)
            s += field[i];
        return s;
    }

    static inline std::vector<std::string>* s_Sink = nullptr;
    std::vector<std::string> written_;
};

TEST_F(TrackTest, PointsAreKeptFiftyMetresApart) {
    const int32_t at50 = StepFor(50);
    ASSERT_EQ(GeoDistance(kStartX, kStartY, kStartX, kStartY + at50 - 1), 49);
    RecordTrackPoint();
    ASSERT_EQ(Current().pointCount, 1);
    EXPECT_EQ(Current().points[0].x, kStartX);
    EXPECT_EQ(Current().points[0].y, kStartY);
    DriveNorth(at50 - 1); // 49 m
    EXPECT_EQ(Current().pointCount, 1);
    // Back to the start, so that the next step is measured from the only kept point and not from
    // the rejected one.
    g_VehicleState.y = kStartY;
    DriveNorth(at50); // 50 m
    ASSERT_EQ(Current().pointCount, 2);
    EXPECT_EQ(Current().points[1].y, kStartY + at50);
    // Without a valid fix, or on the saved start point, nothing is added.
    for (uint16_t state : {1, 2}) {
        // Each step is about 100 m, so the spacing rule would let the point in; only the fix state
        // keeps it out.
        g_MainSettings->GpsFixState = state;
        DriveNorth(2 * at50);
        EXPECT_EQ(Current().pointCount, 2) << state;
    }
    // The fix is valid again and the car is far from the last point, which leaves the match with
    // the saved start point as the only reason to add nothing.
    g_MainSettings->GpsFixState = 0;
    g_VehicleState.y += 2 * at50;
    g_SavedStartPoint.x = g_VehicleState.x;
    g_SavedStartPoint.y = g_VehicleState.y;
    RecordTrackPoint();
    EXPECT_EQ(Current().pointCount, 2);
}

TEST_F(TrackTest, EveryHundredthPointSavesTheTrackFile) {
    // At 60 m a step clears the 50 m spacing, so each DriveNorth adds exactly one point and the
    // loop counter equals the point count.
    const int32_t step = StepFor(60);
    RecordTrackPoint();
    for (int n = 2; n <= 99; ++n)
        DriveNorth(step);
    ASSERT_EQ(Current().pointCount, 99);
    EXPECT_FALSE(HisTrackWritten());
    DriveNorth(step);
    ASSERT_EQ(Current().pointCount, 100);
    EXPECT_TRUE(HisTrackWritten());
    // What was written is the track: it loads back whole.
    const TrackPoint last = Current().points[99];
    // Wipes the count and the last point in memory, so the values checked below can only come from
    // the file.
    Current().pointCount = 0;
    Current().points[99] = {};
    LoadHisTrack();
    EXPECT_EQ(Current().pointCount, 100);
    EXPECT_EQ(Current().points[99].y, last.y);
    EXPECT_EQ(Current().recording, 1);
}

TEST_F(TrackTest, TheThousandthPointEndsTheTrackAndTheOldestHistoryTrackGoes) {
    // Fourteen tracks kept already; the fifteenth fills the history, the sixteenth drops one.
    for (int i = 0; i < 14; ++i) {
        // A point count above zero matters: entries without points are dropped when a track is
        // stored. The names run from 'a' to 'n'.
        tracks_[i].pointCount = 3;
        tracks_[i].points[0] = {i, i};
        tracks_[i].name[0] = char16_t('a' + i);
    }
    g_MainSettings->TrackCount = 14;
    const int32_t step = StepFor(60);
    for (int round = 0; round < 2; ++round) {
        // Empties the record so that the round starts with a first point at the car's present
        // place.
        Current().pointCount = 0;
        RecordTrackPoint();
        for (int n = 2; n <= HISTORY_TRACK_POINTS; ++n)
            DriveNorth(step);
        ASSERT_EQ(Current().pointCount, HISTORY_TRACK_POINTS);
        // A copy, because the next fix starts the record over.
        const TrackPoint first = Current().points[0];
        // This fix finds the record full: the 1,000 points go to the history and the fix becomes
        // the first point of the new track, so it is not lost.
        DriveNorth(step); // the 1,001st fix
        EXPECT_EQ(g_MainSettings->TrackCount, 15) << round;
        const HistoryTrack& newest = tracks_[14];
        EXPECT_EQ(newest.pointCount, HISTORY_TRACK_POINTS);
        EXPECT_EQ(newest.points[0].y, first.y);
        EXPECT_EQ(newest.recording, 0);
        // The clock stands still in this test, so both rounds give the same name; a name made from
        // GPS time may occur twice.
        EXPECT_EQ(Name(newest.name), u"110609_143025");
        // A new track starts at the car.
        EXPECT_EQ(Current().pointCount, 1);
        EXPECT_EQ(Current().points[0].y, g_VehicleState.y);
        EXPECT_EQ(IsCurrentTrackSaved(), 0);
    }
    // Round two pushed out the oldest ('a'); the rest moved down in order.
    EXPECT_EQ(Name(tracks_[0].name), u"b");
    EXPECT_EQ(Name(tracks_[12].name), u"n");
    // The track of round one, moved down from index 14 when round two was stored.
    EXPECT_EQ(tracks_[13].pointCount, HISTORY_TRACK_POINTS);
}

TEST_F(TrackTest, StoppingKeepsATrackOfTwoPointsOnce) {
    const int32_t step = StepFor(60);
    RecordTrackPoint();
    // Switching the flag off stores nothing by itself; the next RecordTrackPoint call notices the
    // stop.
    g_MainSettings->TrackRecording = 0;
    RecordTrackPoint(); // one point only: nothing to keep
    EXPECT_EQ(g_MainSettings->TrackCount, 0);
    g_MainSettings->TrackRecording = 1;
    // The single point from before the stop is still in the record, so this one makes it two.
    DriveNorth(step);
    g_MainSettings->TrackRecording = 0;
    RecordTrackPoint();
    ASSERT_EQ(g_MainSettings->TrackCount, 1);
    EXPECT_EQ(tracks_[0].pointCount, 2);
    EXPECT_EQ(IsCurrentTrackSaved(), 1);
    RecordTrackPoint(); // already kept
    EXPECT_EQ(g_MainSettings->TrackCount, 1);
    // Recording again: the kept track is not extended, a new one starts.
    g_MainSettings->TrackRecording = 1;
    DriveNorth(step);
    EXPECT_EQ(Current().pointCount, 1);
    EXPECT_EQ(Current().points[0].y, g_VehicleState.y);
}

TEST_F(TrackTest, TrackNamesWithoutGpsTime) {
    // The chosen name takes the lowest number that no remaining track uses, whatever their order.
    // With numbers 1 to 15 kept, the first leaves and 1 is chosen, not 16.
    const struct {
        std::vector<std::u16string> kept; // names of the kept tracks, oldest first
        std::u16string chosen;
    } cases[] = {
        {{}, u"未命名1"},
        {{u"未命名1", u"110609_143025"}, u"未命名2"},
        {{u"未命名2", u"未命名1", u"未命名3"}, u"未命名4"},
        // A full history: the oldest is about to go, so its name is free again.
        {{u"未命名1", u"未命名2", u"未命名3", u"未命名4", u"未命名5", u"未命名6", u"未命名7",
          u"未命名8", u"未命名9", u"未命名10", u"未命名11", u"未命名12", u"未命名13", u"未命名14",
          u"未命名15"},
         u"未命名1"},
        {{u"x", u"未命名1", u"未命名2", u"未命名3", u"未命名4", u"未命名5", u"未命名6", u"未命名7",
          u"未命名8", u"未命名9", u"未命名10", u"未命名11", u"未命名12", u"未命名13", u"未命名14"},
         u"未命名15"},
    };
    for (const auto& c : cases) {
        tracks_.assign(HISTORY_TRACK_CAPACITY, HistoryTrack{});
        // The pointer is set again because assign may move the vector's storage.
        g_MainSettings->Tracks = tracks_.data();
        for (size_t i = 0; i < c.kept.size(); ++i) {
            // Two points keep the entry from being dropped as empty, which would free its name.
            tracks_[i].pointCount = 2;
            for (size_t k = 0; k < c.kept[i].size(); ++k)
                tracks_[i].name[k] = c.kept[i][k];
        }
        g_MainSettings->TrackCount = int16_t(c.kept.size());
        g_MainSettings->GpsFixState = 1;
        Current().pointCount = 2;
        StoreTrackInHistory();
        const int32_t count = g_MainSettings->TrackCount;
        // One more than before, up to 15: no kept tracks give 1, and 15 stay 15.
        ASSERT_EQ(count, int32_t(std::min<size_t>(c.kept.size() + 1, 15)));
        EXPECT_EQ(Name(tracks_[count - 1].name), c.chosen) << c.kept.size();
    }
}

TEST_F(TrackTest, StoringDropsEmptyEntriesAndKeepsTheOrder) {
    // Entries b and d have no points. Storing closes the gaps, so a, c and e take slots 0 to 2 and
    // the new track slot 3.
    const int16_t counts[] = {2, 0, 5, 0, 7};
    for (int i = 0; i < 5; ++i) {
        tracks_[i].pointCount = counts[i];
        tracks_[i].name[0] = char16_t('a' + i);
    }
    g_MainSettings->TrackCount = 5;
    Current().pointCount = 4;
    StoreTrackInHistory();
    ASSERT_EQ(g_MainSettings->TrackCount, 4);
    EXPECT_EQ(Name(tracks_[0].name), u"a");
    EXPECT_EQ(Name(tracks_[1].name), u"c");
    EXPECT_EQ(Name(tracks_[2].name), u"e");
    EXPECT_EQ(Name(tracks_[3].name), u"110609_143025");
    // Slot 4 held e before the move; it must be cleared, not left as a second copy.
    EXPECT_EQ(tracks_[4].pointCount, 0);
    EXPECT_EQ(tracks_[4].name[0], 0);
    // Nothing recorded: nothing stored.
    Current().pointCount = 0;
    StoreTrackInHistory();
    EXPECT_EQ(g_MainSettings->TrackCount, 4);
}

TEST_F(TrackTest, TrackFileNameFollowsTheLocalClock) {
    // Local time is UTC plus eight hours. 16:30 on 31 December becomes 00:30 on 1 January. The
    // year is written less 2000 and without padding, so 2000 gives a single 0, and as it is a leap
    // year the day after 28 February is the 29th.
    const struct {
        int y, m, d;
        uint32_t utc;
        std::u16string name;
    } cases[] = {
        {2011, 6, 9, 63025, u"110609_143025"},
        {2011, 12, 31, 163000, u"120101_003000"}, // the local date is the next day
        {2000, 2, 28, 235959, u"00229_075959"},   // year 2000 gives 0
    };
    for (const auto& c : cases) {
        SetDate(c.y, c.m, c.d);
        Fix(c.utc);
        MakeTrackFileName();
        EXPECT_EQ(std::u16string(g_TrackFileName), c.name);
    }
    // Without a valid fix the name is a constant with a four-digit year, whatever date was set
    // before.
    g_MainSettings->GpsFixState = 1;
    MakeTrackFileName();
    EXPECT_EQ(std::u16string(g_TrackFileName), u"19000101_080000");
}

} // namespace test_tracks
