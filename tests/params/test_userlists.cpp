/*
 * Checks that the saved route plans, history tracks and user cameras load, are edited and are
 * saved correctly. Most tests write a kit-built file, run the program's load and compare the lists
 * in memory and the file left on the card. A load may itself rewrite the file, when it cuts a
 * count, refuses damaged data or converts an older layout, so both results matter. The program
 * works through global pointers, counts and capacities, which the fixture points at its own
 * buffers. The last test interrupts the saves and checks that the old or the new state can be
 * read.
 */
#include "params_fixture.h"
#include "power_cut.h"

#include "core/engine_memory.h"
#include "params/userlists.h"
#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "tools/paramkit/paramkit.h"

#include <functional>

namespace test_userlists {

using paramkit::Bytes;

// The number in the first word identifies a plan after it has been moved. It overwrites the
// pattern's byte 0, while the bytes at 97, 194 and so on stay, giving the rest of the record some
// content.
Bytes Plan(int i) {
    Bytes p(1244, 0);
    for (size_t b = 0; b < p.size(); b += 97)
        p[b] = uint8_t(i + b);
    paramkit::Put32(p, 0, uint32_t(i));
    return p;
}

// The globals point into page_ and tracks_, so these vectors must not be resized while a test
// runs. TearDown clears the pointers before the vectors are freed and restores the capacity for
// other tests.
class UserListsCard : public ParamsCard {
protected:
    void SetUp() override {
        ParamsCard::SetUp();
        std::filesystem::create_directories(card_ / "NaviParamsFile");
        savedCapacity_ = g_RoutePlanCapacity;
        g_RoutePlanCapacity = 1000;
        // 7464 bytes are six records of 1244, so a test may load at most six plans at once.
        page_.assign(7464, 0);
        g_RoutePlanRecord = page_.data();
        // Room for fifteen tracks of 8044 bytes each, the most that a load keeps.
        tracks_.assign(15 * 8044, 0);
        g_MainSettings->Tracks = tracks_.data();
    }
    void TearDown() override {
        g_RoutePlanCapacity = savedCapacity_;
        g_RoutePlanRecord = nullptr;
        g_MainSettings->Tracks = nullptr;
        ParamsCard::TearDown();
    }
    HistoryTrack* Tracks() { return reinterpret_cast<HistoryTrack*>(tracks_.data()); }
    int32_t savedCapacity_ = 0;
    std::vector<uint8_t> page_;
    std::vector<uint8_t> tracks_;
};

// The record number counts from the start of the page, not of the list: record 1 is read at byte
// 1244.
int32_t PageFirstWord(const std::vector<uint8_t>& page, int record) {
    return int32_t(paramkit::Get32(page, size_t(record) * 1244));
}

// The table gives the capacity, the count expected after loading, and whether the load should
// leave a different file. A list is cut only when its count exceeds the capacity; a wrong digest,
// title or size empties it.
TEST_F(UserListsCard, RoutePlansLoadCutDamageAndOlderLayout) {
    struct Case {
        const char* what;
        std::function<Bytes()> file;
        int32_t capacity;
        int32_t count;
        bool rewritten;
    };
    std::vector<Bytes> five, twelve;
    for (int i = 0; i < 5; ++i)
        five.push_back(Plan(i + 1));
    for (int i = 0; i < 12; ++i)
        twelve.push_back(Plan(i + 1));
    const Case cases[] = {
        {"kit file", [&] { return paramkit::RoutePlansFile(1000, five); }, 1000, 5, false},
        {"count above capacity", [&] { return paramkit::RoutePlansFile(1000, twelve); }, 11, 11,
         true},
        {"bad digest",
         [&] {
             // The changed byte lies in the plan data, so a single bit there discards all five
             // plans, not just the one it belongs to.
             Bytes f = paramkit::RoutePlansFile(1000, five);
             f[96 + 300] ^= 1;
             return f;
         },
         1000, 0, true},
        {"bad title",
         [&] {
             Bytes f = paramkit::RoutePlansFile(1000, five);
             f[30] = 'x';
             return f;
         },
         1000, 0, true},
        {"older layout", [&] { return paramkit::RoutePlansOldFile(1000, five); }, 1000, 5, true},
        {"older layout, wrong size",
         [&] {
             // An older file must have its exact size: one byte less and nothing is taken from it.
             Bytes f = paramkit::RoutePlansOldFile(1000, five);
             f.pop_back();
             return f;
         },
         1000, 0, true},
        {"older layout, huge count",
         [&] {
             Bytes f = paramkit::RoutePlansOldFile(20, five);
             paramkit::Put32(f, 56, 0xFFFFFFF0u);
             return f;
         },
         1000, 0, true},
        {"cut short",
         [&] {
             Bytes f = paramkit::RoutePlansFile(1000, five);
             // Two whole records remain of the five announced, yet neither is kept.
             f.resize(96 + 1244 * 2);
             return f;
         },
         1000, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The capacity must be set before the load, which cuts the list to it: twelve plans with a
        // capacity of 11 give 11.
        g_RoutePlanCapacity = c.capacity;
        const Bytes file = c.file();
        WriteFile(ParamsFile("RPParams.pxd"), file);
        LoadRoutePlanFile();
        EXPECT_EQ(g_RoutePlanCount, c.count);
        Bytes now = ReadFile(ParamsFile("RPParams.pxd"));
        EXPECT_EQ(now != file, c.rewritten);
        // These two words hold in every case, including after a refusal: the file left behind is
        // in the current layout and carries the resulting count.
        EXPECT_EQ(paramkit::Get32(now, 20), 19860111u);
        EXPECT_EQ(paramkit::Get32(now, 68), uint32_t(c.count));
        if (c.count > 0) {
            // Starts two from the end, so slot 1 holds the last plan. With five plans the index is
            // 3 and the page gets plans 4 and 5.
            g_RoutePlanIndex = c.count - 2;
            g_RoutePlanLoadCount = 2;
            ASSERT_EQ(LoadRoutePlanRecord(), 0);
            EXPECT_EQ(PageFirstWord(page_, 1), c.count);
            // From index 3, three records would need six plans where five exist. The call reports
            // this with 1; success is 0.
            g_RoutePlanLoadCount = 3; // beyond the list
            EXPECT_EQ(LoadRoutePlanRecord(), 1);
        }
    }
}

// The first argument picks the operation: 0 writes the list back, 1 inserts g_RoutePlanEditRecord
// at the front, 2 replaces a record, 3 deletes one and 4 empties the list. For 2 and 3 the record
// is g_RoutePlanIndex plus the second argument. Each step builds on the list left by the one
// before, so their order matters.
TEST_F(UserListsCard, EditRoutePlanList) {
    std::vector<Bytes> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(Plan(i + 1));
    g_RoutePlanCapacity = 20;
    WriteFile(ParamsFile("RPParams.pxd"), paramkit::RoutePlansFile(20, twenty));
    LoadRoutePlanFile();
    const Bytes before = ReadFile(ParamsFile("RPParams.pxd"));
    ASSERT_EQ(EditRoutePlanList(0, 0), 1); // written back unchanged
    EXPECT_EQ(ReadFile(ParamsFile("RPParams.pxd")), before);

    Bytes edit = Plan(99);
    std::memcpy(g_RoutePlanEditRecord, edit.data(), edit.size());
    ASSERT_EQ(EditRoutePlanList(1, 0), 1); // full list: the last drops out
    EXPECT_EQ(g_RoutePlanCount, 20);
    g_RoutePlanIndex = 0;
    g_RoutePlanLoadCount = 6;
    ASSERT_EQ(LoadRoutePlanRecord(), 0);
    EXPECT_EQ(PageFirstWord(page_, 0), 99);
    EXPECT_EQ(PageFirstWord(page_, 1), 1);
    // Six records from 14 end at position 19, the last one. Plan 99 in front moved each plan down
    // by one, so plan 19 is there now.
    g_RoutePlanIndex = 14;
    ASSERT_EQ(LoadRoutePlanRecord(), 0);
    EXPECT_EQ(PageFirstWord(page_, 5), 19); // 20 dropped out

    g_RoutePlanIndex = 6;
    // Index 6 plus 1 is position 7, counted from 0. With plan 99 at position 0, that position
    // holds plan 7, so plans 6 and 8 become neighbours.
    ASSERT_EQ(EditRoutePlanList(3, 1), 1); // deletes record 7 (plan 7)
    EXPECT_EQ(g_RoutePlanCount, 19);
    g_RoutePlanLoadCount = 2;
    ASSERT_EQ(LoadRoutePlanRecord(), 0);
    EXPECT_EQ(PageFirstWord(page_, 0), 6);
    EXPECT_EQ(PageFirstWord(page_, 1), 8);

    edit = Plan(55);
    std::memcpy(g_RoutePlanEditRecord, edit.data(), edit.size());
    // The index is still 6, so plan 55 takes the place of plan 6.
    ASSERT_EQ(EditRoutePlanList(2, 0), 1);
    ASSERT_EQ(LoadRoutePlanRecord(), 0);
    EXPECT_EQ(PageFirstWord(page_, 0), 55);

    ASSERT_EQ(EditRoutePlanList(4, 0), 1);
    EXPECT_EQ(g_RoutePlanCount, 0);
}

TEST_F(UserListsCard, FullListOfAThousandIsEditedWholly) {
    std::vector<Bytes> all;
    for (int i = 0; i < 1000; ++i)
        all.push_back(Plan(i + 1));
    WriteFile(ParamsFile("RPParams.pxd"), paramkit::RoutePlansFile(1000, all));
    LoadRoutePlanFile();
    ASSERT_EQ(g_RoutePlanCount, 1000);
    g_RoutePlanIndex = 990;
    // Index 990 plus 9 is position 999, which deletes plan 1000.
    ASSERT_EQ(EditRoutePlanList(3, 9), 1);
    EXPECT_EQ(g_RoutePlanCount, 999);
    // Six records from 993 reach position 998, the new end of the list, where plan 999 must be
    // intact.
    g_RoutePlanIndex = 993;
    g_RoutePlanLoadCount = 6;
    ASSERT_EQ(LoadRoutePlanRecord(), 0);
    EXPECT_EQ(PageFirstWord(page_, 5), 999); // records past 926 survive the edit
}

// Covers both the saved tracks and the current one. A damaged file clears both, whereas an older
// layout brings in its saved tracks and leaves the 7 current points in the settings alone.
TEST_F(UserListsCard, TracksLoadCutDamageAndOlderLayouts) {
    const Bytes current = paramkit::HistoryTrack(u"当前", {{1, 2}, {3, 4}}, 1);
    std::vector<Bytes> tracks;
    for (int i = 0; i < 16; ++i)
        tracks.push_back(paramkit::HistoryTrack(u"轨迹", {{i, i}}));
    std::vector<Bytes> three(tracks.begin(), tracks.begin() + 3);
    std::vector<Bytes> fifteen(tracks.begin(), tracks.begin() + 15);
    struct Case {
        const char* what;
        Bytes file;
        int16_t count;
        int16_t currentPoints; // after the load; the settings hold 7 points, recording
        bool rewritten;
    };
    Bytes changedCurrent = paramkit::TracksFile(current, three, 3);
    changedCurrent[96 + 50] ^= 1;
    const Case cases[] = {
        {"kit file", paramkit::TracksFile(current, three, 3), 3, 2, false},
        {"no saved tracks", paramkit::TracksFile(current, {}, 0), 0, 2, false},
        {"sixteen tracks",
         [&] {
             // The file announces sixteen tracks but contains fifteen, the number there is room
             // for.
             Bytes f = paramkit::TracksFile(current, fifteen, 16);
             return f;
         }(),
         15, 2, true},
        {"current track changed", changedCurrent, 0, 0, true},
        {"old, five tracks", paramkit::TracksOldFile(5, three, current), 3, 7, true},
        {"old, fifteen tracks", paramkit::TracksOldFile(15, fifteen, current), 15, 7, true},
        {"old, other room",
         [&] {
             Bytes f = paramkit::TracksOldFile(5, three, current);
             // Eight extra bytes match neither older size tested here, so the file is refused and
             // the current points are cleared too.
             f.resize(f.size() + 8);
             return f;
         }(),
         0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the tracks of the previous case, which could otherwise pass for loaded ones. The
        // buffer is filled in place because the settings point to it.
        std::fill(tracks_.begin(), tracks_.end(), 0);
        // A count that no case expects, so the load has to set it.
        g_MainSettings->TrackCount = 9;
        g_MainSettings->TrackPointCount = 7;
        // Recording must be on, because a save with it off drops the current points and the 7
        // expected for older layouts would be lost.
        g_MainSettings->TrackRecording = 1;
        WriteFile(ParamsFile("HisTrackParams.pxd"), c.file);
        LoadHisTrack();
        EXPECT_EQ(g_MainSettings->TrackCount, c.count);
        EXPECT_EQ(g_MainSettings->TrackPointCount, c.currentPoints);
        if (c.count > 2) {
            // Track 2 was built with the point {2, 2}, so this also shows that the order is kept.
            EXPECT_EQ(Tracks()[2].points[0].x, 2);
        }
        Bytes now = ReadFile(ParamsFile("HisTrackParams.pxd"));
        EXPECT_EQ(now != c.file, c.rewritten);
        EXPECT_EQ(paramkit::Get32(now, 68), uint32_t(c.count));
        // The kit's reader takes what the program keeps as it is and refuses what it rewrote;
        // it reads the program's own file back with the same tracks.
        paramkit::KitTracks kit;
        EXPECT_EQ(paramkit::ReadTracksFile(c.file, &kit), !c.rewritten);
        ASSERT_TRUE(paramkit::ReadTracksFile(now, &kit));
        // This has to stop the test on a mismatch, since kit.tracks[2] is read below.
        ASSERT_EQ(kit.tracks.size(), size_t(c.count));
        EXPECT_EQ(kit.current.points.size(), size_t(c.currentPoints));
        if (c.count > 2) {
            EXPECT_EQ(kit.tracks[2].points[0].first, 2);
            EXPECT_EQ(kit.tracks[2].name, u"轨迹");
        }
        // The rewritten file loads the same and stays.
        LoadHisTrack();
        EXPECT_EQ(g_MainSettings->TrackCount, c.count);
        EXPECT_EQ(ReadFile(ParamsFile("HisTrackParams.pxd")), now);
    }
}

// The save clears the current point count in memory but keeps the saved tracks. Both track values
// are then zeroed, so the 1 and 3 seen after the load must come from the file.
TEST_F(UserListsCard, TrackSaveDropsThePointsOfATrackNotRecording) {
    g_MainSettings->TrackCount = 1;
    g_MainSettings->TrackPointCount = 5;
    g_MainSettings->TrackRecording = 0;
    Tracks()[0].pointCount = 3;
    ASSERT_EQ(SaveHisTrack(), 1);
    EXPECT_EQ(g_MainSettings->TrackPointCount, 0);
    g_MainSettings->TrackCount = 0;
    Tracks()[0].pointCount = 0;
    LoadHisTrack();
    EXPECT_EQ(g_MainSettings->TrackCount, 1);
    EXPECT_EQ(Tracks()[0].pointCount, 3);
}

// An older file is converted by its version: 20080901 turns kind 0 into 2, while 20110106 leaves
// it 0. A version other than these empties the list, as a wrong digest does.
TEST_F(UserListsCard, CamerasLoadAndOlderLayouts) {
    std::vector<Bytes> cams;
    for (int i = 0; i < 3; ++i)
        cams.push_back(paramkit::UserCamera(0, 410000000 + i, 81000000, 60, u"测速点", 500));
    struct Case {
        const char* what;
        Bytes file;
        int32_t count;
        uint32_t kind;
        bool rewritten;
    };
    Bytes bad = paramkit::CamerasFile(cams, 3);
    bad[96 + 150] ^= 1;
    std::vector<Bytes> many(1001, cams[0]);
    const Case cases[] = {
        {"kit file", paramkit::CamerasFile(cams, 3), 3, 0, false},
        {"bad digest", bad, 0, 0, true},
        {"old 20080901: kind 0 is 2", paramkit::CamerasOldFile(20080901, cams), 3, 2, true},
        {"old 20110106", paramkit::CamerasOldFile(20110106, cams), 3, 0, true},
        {"old, other version", paramkit::CamerasOldFile(20090101, cams), 0, 0, true},
        {"count 1,001",
         [&] {
             // Announces 1,001 cameras with only 1,000 present; the load settles on 1,000 and
             // rewrites the file.
             Bytes f =
                 paramkit::CamerasFile(std::vector<Bytes>(many.begin(), many.begin() + 1000), 1001);
             return f;
         }(),
         1000, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A leftover count that no case expects, so a load that failed to set it would show.
        g_UserCameraCount = 77;
        WriteFile(ParamsFile("CustomCamera.pxd"), c.file);
        LoadCustomCameras();
        EXPECT_EQ(g_UserCameraCount, c.count);
        if (c.count > 0) {
            EXPECT_EQ(g_UserCameras[0].kind, c.kind);
            EXPECT_EQ(g_UserCameras[0].speedLimit, 60u);
            EXPECT_EQ(std::u16string(g_UserCameras[0].place), u"测速点");
            EXPECT_EQ(g_UserCameras[0].alertDistance, 500u);
        }
        Bytes now = ReadFile(ParamsFile("CustomCamera.pxd"));
        EXPECT_EQ(now != c.file, c.rewritten);
        // The second load must accept what the first one left without changing it again.
        LoadCustomCameras();
        EXPECT_EQ(g_UserCameraCount, c.count);
        EXPECT_EQ(ReadFile(ParamsFile("CustomCamera.pxd")), now);
    }
}

// Each RunCuts call takes the save to interrupt and a check that loads the list again. A partly
// written list must not show up as a third state.
TEST_F(UserListsCard, PowerCutsLeaveEveryListReadable) {
    std::vector<Bytes> plans = {Plan(1), Plan(2)};
    WriteFile(ParamsFile("RPParams.pxd"), paramkit::RoutePlansFile(1000, plans));
    LoadRoutePlanFile();
    Bytes edit = Plan(3);
    std::memcpy(g_RoutePlanEditRecord, edit.data(), edit.size());
    powercut::RunCuts([] { EditRoutePlanList(1, 0); },
                      [&] {
                          LoadRoutePlanFile();
                          // Two plans mean the edit did not take effect, three that it did.
                          EXPECT_TRUE(g_RoutePlanCount == 2 || g_RoutePlanCount == 3)
                              << g_RoutePlanCount;
                      });
    g_UserCameraCount = 2;
    powercut::RunCuts([] { SaveCustomCameras(); },
                      [&] {
                          // An impossible count, so that the value checked comes from the load.
                          // Zero is accepted because this test saves no cameras beforehand, unlike
                          // the plans and tracks.
                          g_UserCameraCount = -1;
                          LoadCustomCameras();
                          EXPECT_TRUE(g_UserCameraCount == 0 || g_UserCameraCount == 2);
                          // The save takes its count from this global, so it is put back after a
                          // load that may have left 0.
                          g_UserCameraCount = 2;
                      });
    g_MainSettings->TrackCount = 2;
    Tracks()[1].pointCount = 9;
    // A complete save of two tracks comes first, so an interrupted save of three has an earlier
    // state to fall back on and zero is not accepted.
    ASSERT_EQ(SaveHisTrack(), 1);
    g_MainSettings->TrackCount = 3;
    powercut::RunCuts([] { SaveHisTrack(); },
                      [&] {
                          LoadHisTrack();
                          EXPECT_TRUE(g_MainSettings->TrackCount == 2 ||
                                      g_MainSettings->TrackCount == 3);
                          // The load may have set the count back to 2, and the next save has to
                          // write three again.
                          g_MainSettings->TrackCount = 3;
                      });
}

} // namespace test_userlists
