// The pick screens of the search menu through the real start-up on the sample card: the
// previous destinations (617) list the sample user's start, via point and destinations with
// their icons, a chosen one opens the point screen of the search's caller, and deleting one or
// all asks first and rewrites OldDest.pxd; the address book (618) pages its groups six a tab
// page and opens the chosen entry; a row that stands for no entry opens nothing.
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/file_bytes.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/paramkit/paramkit.h"
#include "tools/paramkit/sample_params.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test_pick_screens_e2e {

// Virtual-key codes, handed to `HarnessKey` through `Key`. `kSearchKey` is the one `OpenFromMenu`
// presses on the main map to reach the name search.
constexpr unsigned kSearchKey = 123, kEnter = 13, kEsc = 27, kDown = 40;
constexpr unsigned kLetterA = 65, kBackspace = 8, kVolumeUp = 117;

using Probe = NaviListScreenProbe;

// One previous destination as stored in OldDest.pxd, decoded by the test itself so that the
// probe's answers are compared with the file and not with the program's own list. The name is kept
// without its terminating zero.
struct Record {
    uint32_t kind;
    int32_t x, y;
    std::u16string name;
};

// Reads a little-endian 32-bit value. Past the end it gives 0 instead of reading outside the
// buffer, so a file too short to hold the count at 64 reads as a list with no records.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 |
                                    uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24
                              : 0;
}

// OldDest.pxd's records: the count at 64, the records from 84.
std::vector<Record> ReadOldDest(const std::string& card) {
    const std::vector<uint8_t> b = ReadFileBytes(card + "/NaviParamsFile/OldDest.pxd");
    std::vector<Record> out;
    const uint32_t n = Le32(b, 64);
    // The count alone is not relied on: a record is taken when all its 52 bytes lie in the file.
    // Five records need 84 + 5 * 52 = 344 bytes; in a file of 343 the loop ends after four.
    for (uint32_t i = 0; i < n && 84 + (i + 1) * 52 <= b.size(); ++i) {
        // A record is the kind at 0, x at 4, y at 8 and the name at 12: 12 bytes of numbers and 20
        // UTF-16 units of 2 bytes make the 52. Record 2 therefore starts at 84 + 104 = 188.
        const size_t at = 84 + i * 52;
        Record r{Le32(b, at), int32_t(Le32(b, at + 4)), int32_t(Le32(b, at + 8)), {}};
        for (size_t k = 0; k < 20; ++k) {
            // The low byte comes first. The name ends at the first zero unit; one that fills all
            // 20 units has no terminator and is taken whole, its last byte being the record's byte
            // 51.
            const char16_t c = char16_t(b[at + 12 + 2 * k] | b[at + 13 + 2 * k] << 8);
            if (c == 0) break;
            r.name.push_back(c);
        }
        out.push_back(r);
    }
    return out;
}

// Drives one run of the program by taps and keys and judges it by probe snapshots. Screens are
// named by number and controls by their index on the current screen, so the same index means
// different things on 614, 617 and 618. In `controlState` the value 3 is the greyed state.
class PickScreens : public HarnessCardTest {
protected:
    // The sample card on the map; `prepare` may change its user files first.
    bool Start(const std::function<void(const std::string&)>& prepare = nullptr) {
        // All the files are laid before the start-up, which loads them. `prepare` comes last so
        // that what it writes replaces the sample card's files and is not overwritten by the steps
        // above it.
        LayStartableCardOnTheMap(card_);
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
        if (ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()) !=
            CFGKIT_OK)
            return false;
        if (!paramkit::WriteSampleNaviParams(card_, 0, 0)) return false;
        if (prepare) prepare(card_);
        if (!StartThroughStartUp()) return false;
        // When the start-up stops at 632, a tap in the middle of the 800x480 screen leads on.
        // Either way the run must end on the map, 568, or Start reports failure.
        if (Read().screen == 632) {
            HarnessTap(400, 240);
            HarnessAdvance(200);
        }
        return Read().screen == 568;
    }
    // Takes a fresh snapshot through the probe entry of the loaded library. As it returns a value
    // it cannot use ASSERT, so a missing entry is recorded as a failure and a zeroed Probe comes
    // back. A snapshot does not follow the program: read again after each action whose effect
    // matters.
    static Probe Read() {
        Probe p{};
        auto fn = LoadedEntry<int32_t (*)(Probe*)>(NaviProbedLibraryPath(), "NaviProbeListScreen");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
        EXPECT_EQ(ok, 1);
        return p;
    }
    // Calls a probe entry that acts inside the program, for what taps from the map don't reach. A
    // failed ASSERT leaves just this helper, so callers still check the screen they end on.
    static void Act(const char* entry, int32_t action, int32_t value) {
        auto fn = LoadedEntry<int32_t (*)(int32_t, int32_t)>(NaviProbedLibraryPath(), entry);
        ASSERT_NE(fn, nullptr);
        intptr_t ok = 0;
        HarnessOnMain([&] { return intptr_t(fn(action, value)); }, &ok);
        ASSERT_EQ(ok, 1);
    }
    // The rectangle is left, top, right, bottom: {100, 40, 300, 80} is tapped at (200, 60).
    // `TapSkin` gets a different form.
    static void TapRect(const int32_t r[4]) {
        HarnessTap((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
        HarnessAdvance(100);
    }
    // Looks the control up in a new snapshot, so the rectangle belongs to the screen shown now.
    static void Tap(int32_t control) { TapRect(Read().control[control]); }
    // A tap that turns the screen: the transition plays on the program's clock.
    static void TapTurning(int32_t control) {
        TapRect(Read().control[control]);
        HarnessAdvance(2500);
    }
    static void TapSkin(const char* element, int32_t index) {
        int32_t r[4] = {};
        ASSERT_TRUE(ProbeSkinPicture(element, index, r));
        // Skin pictures come as x, y, width, height, so half the size is added to the corner:
        // {300, 280, 80, 40} is tapped at (340, 300).
        HarnessTap(r[0] + r[2] / 2, r[1] + r[3] / 2);
        HarnessAdvance(200);
    }
    static void Yes() { TapSkin("SKIN_MSGBOX_YES", 0); }
    static void No() { TapSkin("SKIN_MSGBOX_NO", 0); }
    static void Key(unsigned vk) {
        HarnessKey(vk);
        HarnessAdvance(100);
    }
    // The search menu's entry `menuControl`, the name search opened by `caller` (the main map's
    // search key, or as that screen opens it).
    static void OpenFromMenu(int32_t menuControl, int32_t caller = 568) {
        // The caller matters beyond the way in: the point screen opened at the end depends on it,
        // 573 from the map and others for the callers in `ThePointScreenFollowsTheSearchsCaller`.
        if (caller == 568) {
            Key(kSearchKey);
        } else {
            Act("NaviProbeSearchAction", 1, caller);
            HarnessAdvance(100);
        }
        ASSERT_EQ(Read().screen, 615);
        // More search methods: the keyboard arrangement's or the handwriting one's.
        const Probe p = Read();
        // Which of the two arrangements is up is told by control 4 being enabled; otherwise the
        // same function is at control 6.
        Tap(p.controlEnabled[4] != 0 ? 4 : 6);
        ASSERT_EQ(Read().screen, 614);
        TapTurning(menuControl);
    }
    static std::u16string Text(const char16_t* t) { return std::u16string(t); }
};

// ---- 617 ----

TEST_F(PickScreens, PreviousDestinationsListWithTheirKindsAndOneOpensThePointScreen) {
    ASSERT_TRUE(Start());
    // Read before anything is tapped, as the baseline for the rows and for the opened point.
    const std::vector<Record> stored = ReadOldDest(card_);
    ASSERT_EQ(stored.size(), 5u);
    ASSERT_EQ(stored[0].kind, 0u);
    // Row 2 is the one opened below; its kind 1 differs from the 0 of a zeroed probe, so the check
    // of `selectedKind` can't pass by default.
    ASSERT_EQ(stored[2].kind, 1u);
    OpenFromMenu(7);
    Probe p = Read();
    ASSERT_EQ(p.screen, 617);
    EXPECT_EQ(p.listCount, 5);
    EXPECT_EQ(p.listSelected, -1);
    for (int32_t c : {3, 4})
        EXPECT_EQ(p.controlState[c], 3) << "nothing chosen yet: control " << c;
    EXPECT_NE(p.controlState[5], 3) << "delete all while the list has rows";
    for (int32_t c = 6; c < 12; ++c)
        EXPECT_EQ(p.controlEnabled[c], 0) << "icon cells are never enabled";

    TapRect(p.listRow[2]);
    p = Read();
    EXPECT_EQ(p.screen, 617) << "a row only selects";
    EXPECT_EQ(p.listSelected, 2);
    EXPECT_NE(p.controlState[3], 3);
    EXPECT_NE(p.controlState[4], 3);
    // Choosing takes two steps on this screen: the row tap selects, control 3 opens. `openedParam`
    // then carries the row's index, 2.
    Tap(3);
    p = Read();
    EXPECT_EQ(p.screen, 573) << "opened from the map: 573";
    EXPECT_EQ(p.openedFrom, 617);
    EXPECT_EQ(p.openedParam, 2);
    EXPECT_EQ(Text(p.selectedName), stored[2].name);
    EXPECT_EQ(p.selectedX, stored[2].x);
    EXPECT_EQ(p.selectedY, stored[2].y);
    EXPECT_EQ(p.selectedKind, 1u);
    EXPECT_EQ(p.centreX, stored[2].x) << "the map centre moved there";
}

// The empty list is laid in the file before the start, so this covers loading a file with no
// records, not emptying a list at run time.
TEST_F(PickScreens, WithoutPreviousDestinationsNothingCanBeChosenOrDeleted) {
    ASSERT_TRUE(Start([](const std::string& card) {
        ASSERT_TRUE(paramkit::WriteFile(card + "/NaviParamsFile/OldDest.pxd",
                                        paramkit::OldDestFile({}, 0)));
    }));
    OpenFromMenu(7);
    const Probe p = Read();
    ASSERT_EQ(p.screen, 617);
    EXPECT_EQ(p.listCount, 0);
    for (int32_t c : {3, 4, 5})
        EXPECT_EQ(p.controlState[c], 3) << c;
    // Had the tap been accepted, the question box 613 would be up instead of 617.
    Tap(5);
    EXPECT_EQ(Read().screen, 617) << "a greyed delete all asks nothing";
}

// The three deletions run on one list, each starting from what the last one left, and after each
// both the probe and the file on the card are checked. Their order can't be changed without new
// expected numbers.
TEST_F(PickScreens, DeletingAsksFirstMovesTheSelectionAndRewritesTheFile) {
    ASSERT_TRUE(Start());
    const std::vector<Record> stored = ReadOldDest(card_);
    ASSERT_EQ(stored.size(), 5u);
    OpenFromMenu(7);
    TapRect(Read().listRow[4]);
    ASSERT_EQ(Read().listSelected, 4);
    Tap(4);
    Probe p = Read();
    ASSERT_EQ(p.screen, 613);
    EXPECT_EQ(Text(p.messageText), u"您确定要删除该历史记录吗?");
    // No keeps everything.
    No();
    p = Read();
    ASSERT_EQ(p.screen, 617);
    EXPECT_EQ(p.listCount, 5);
    EXPECT_EQ(ReadOldDest(card_).size(), 5u);
    // Yes deletes the selected last entry; the selection moves to the new last one.
    Tap(4);
    // Row 4 is not tapped again after No, so this step also relies on the selection having
    // outlived the refused question.
    ASSERT_EQ(Read().screen, 613);
    Yes();
    p = Read();
    ASSERT_EQ(p.screen, 617);
    EXPECT_EQ(p.listCount, 4);
    EXPECT_EQ(p.listSelected, 3);
    std::vector<Record> now = ReadOldDest(card_);
    ASSERT_EQ(now.size(), 4u) << "OldDest.pxd is rewritten";
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(now[i].name, stored[i].name) << i;
    // A middle one: the later ones move up and the selection stays on its row.
    TapRect(Read().listRow[1]);
    // Of entries 0, 1, 2, 3 this removes 1 and leaves 0, 2, 3: row 1 now holds the former entry 2
    // and row 2 the former entry 3, while the selected index stays 1.
    Tap(4);
    Yes();
    p = Read();
    EXPECT_EQ(p.listCount, 3);
    EXPECT_EQ(p.listSelected, 1);
    now = ReadOldDest(card_);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[1].name, stored[2].name);
    EXPECT_EQ(now[1].kind, stored[2].kind);
    EXPECT_EQ(now[2].name, stored[3].name);
    // Delete all.
    Tap(5);
    p = Read();
    ASSERT_EQ(p.screen, 613);
    EXPECT_EQ(Text(p.messageText), u"您确定要删除所有历史记录吗?");
    Yes();
    p = Read();
    EXPECT_EQ(p.screen, 617);
    EXPECT_EQ(p.listCount, 0);
    EXPECT_EQ(p.listSelected, -1);
    for (int32_t c : {3, 4, 5})
        EXPECT_EQ(p.controlState[c], 3) << c;
    EXPECT_TRUE(ReadOldDest(card_).empty());
}

// The edge of the rule that deleting the last row selects the new last one: with no row left, the
// selection must become -1 and the open control grey again.
TEST_F(PickScreens, DeletingTheOnlyEntryLeavesNothingSelected) {
    ASSERT_TRUE(Start([](const std::string& card) {
        ASSERT_TRUE(paramkit::WriteFile(
            card + "/NaviParamsFile/OldDest.pxd",
            paramkit::OldDestFile({paramkit::PreviousDestination(3, 34300000, 169700000, u"终点")},
                                  1)));
    }));
    OpenFromMenu(7);
    ASSERT_EQ(Read().listCount, 1);
    TapRect(Read().listRow[0]);
    Tap(4);
    Yes();
    const Probe p = Read();
    EXPECT_EQ(p.screen, 617);
    EXPECT_EQ(p.listCount, 0);
    EXPECT_EQ(p.listSelected, -1);
    EXPECT_EQ(p.controlState[3], 3);
    EXPECT_TRUE(ReadOldDest(card_).empty());
}

TEST_F(PickScreens, ThePointScreenFollowsTheSearchsCaller) {
    struct Case {
        int32_t caller;
        int32_t menuControl; // 7 the previous destinations, 4 the address book
        int32_t screen;
    } cases[] = {{595, 7, 572}, {594, 7, 577}, {595, 4, 572}, {634, 4, 577}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        // Each case needs a run of its own, as the caller is set on the way in; the stop at the
        // end of the loop makes room for the next start.
        ASSERT_TRUE(Start());
        OpenFromMenu(c.menuControl, c.caller);
        Probe p = Read();
        ASSERT_EQ(p.screen, c.menuControl == 7 ? 617 : 618);
        EXPECT_EQ(p.caller, c.caller);
        TapRect(p.listRow[1]);
        // The address book opens an entry on the row tap itself; the previous destinations need
        // control 3 after it.
        if (c.menuControl == 7) Tap(3);
        p = Read();
        EXPECT_EQ(p.screen, c.screen);
        EXPECT_EQ(p.openedFrom, c.menuControl == 7 ? 617 : 618);
        EXPECT_EQ(p.openedParam, 1);
        int32_t result = 0;
        HarnessStop(&result);
    }
}

// ---- 618 ----

TEST_F(PickScreens, FourteenGroupsPageSixTabsAtATime) {
    ASSERT_TRUE(Start(
        [](const std::string& card) { ASSERT_TRUE(paramkit::WriteAddrBookWithGroups(card, 14)); }));
    OpenFromMenu(4);
    Probe p = Read();
    ASSERT_EQ(p.screen, 618);
    EXPECT_EQ(p.controlState[9], 3) << "no page before the first";
    EXPECT_NE(p.controlState[10], 3);
    for (int32_t t = 3; t <= 8; ++t)
        EXPECT_NE(p.controlState[t], 3) << t;
    // Groups 1 to 13 hold 1 + g % 3 entries each: 2, 3, 1 four times over makes 24, and group 13
    // adds 2, which gives 26.
    EXPECT_EQ(p.listCount, 26) << "group 0 lists the whole book";
    // Tab 4 stands for group 1: 1 + 1 % 3 entries.
    Tap(4);
    p = Read();
    EXPECT_EQ(p.listCount, 2);
    // What the tabs must look like after each tap on next. Fourteen groups make pages starting at
    // 0, 6 and 12, the last with 14 - 12 = 2 tabs in use.
    struct Page {
        int32_t firstGroup;
        int32_t tabsEnabled;
        bool previous, next;
    } pages[] = {{6, 6, true, true}, {12, 2, true, false}};
    for (const Page& page : pages) {
        Tap(10);
        p = Read();
        SCOPED_TRACE(page.firstGroup);
        // Control t is tab t - 3 and stands for group firstGroup + t - 3. On the page of group 12,
        // controls 3 and 4 are live and 5 to 8 greyed.
        for (int32_t t = 3; t <= 8; ++t)
            EXPECT_EQ(p.controlState[t] != 3, t - 3 < page.tabsEnabled) << t;
        EXPECT_EQ(p.controlState[9] != 3, page.previous);
        EXPECT_EQ(p.controlState[10] != 3, page.next);
        // The page's first group is listed: group g holds 1 + g % 3 entries.
        EXPECT_EQ(p.listCount, 1 + page.firstGroup % 3);
    }
    Tap(10);
    EXPECT_EQ(Read().listCount, 1) << "a greyed next page keeps the page";
    // On this page control 4 is 12 + 4 - 3 = 13, with 1 + 13 % 3 = 2 entries, so row 1 below is
    // its last.
    Tap(4); // group 13
    p = Read();
    EXPECT_EQ(p.listCount, 2);
    TapRect(p.listRow[1]);
    p = Read();
    EXPECT_EQ(p.screen, 573);
    EXPECT_EQ(Text(p.selectedName).substr(0, 2), u"M-") << "an entry of group 13";
    EXPECT_EQ(p.openedFrom, 618);
    EXPECT_EQ(p.openedParam, 1);
    Tap(9);
}

TEST_F(PickScreens, ARowStandingForNoEntryOpensNothing) {
    ASSERT_TRUE(Start(
        [](const std::string& card) { ASSERT_TRUE(paramkit::WriteAddrBookWithGroups(card, 8)); }));
    OpenFromMenu(4);
    Tap(5); // group 2: three entries
    Probe p = Read();
    ASSERT_EQ(p.listCount, 3);
    // The selected point before the tap; it must come out unchanged, since a tap that opens
    // nothing must not move it either.
    const int32_t x = p.selectedX, y = p.selectedY;
    // The address screens filter the book to another group under the list: row 2 stands for
    // nothing now.
    Act("NaviProbeListAction", 0, 1);
    // `p` is deliberately the snapshot from before the filter: its row 2 is a rectangle of the
    // three-row list.
    TapRect(p.listRow[2]);
    p = Read();
    EXPECT_EQ(p.screen, 618) << "nothing opens";
    EXPECT_EQ(p.selectedX, x) << "nothing is selected";
    EXPECT_EQ(p.selectedY, y);
}

// ---- keys ----

TEST_F(PickScreens, KeysFollowTheSearchScreensRule) {
    ASSERT_TRUE(Start());
    struct Step {
        unsigned vk;
        int32_t focus; // after it; -2 any but none and 0
    };
    // The steps build on one another, each focus being the one the previous key left. Down comes
    // twice for that reason: without a focus it does nothing, after Enter it moves on from control
    // 0.
    const Step steps[] = {
        {kEsc, -1},      // Esc clears the focus
        {kDown, -1},     // arrows need a focus
        {kEnter, 0},     // Enter focuses control 0
        {kLetterA, 0},   // a letter is ignored
        {kBackspace, 0}, // so is Backspace
        {kVolumeUp, 0},  // the volume key runs its binding and stays
        {kDown, -2},     // an arrow moves the focus
        {kEsc, -1},
    };
    for (int32_t screen : {617, 618}) {
        SCOPED_TRACE(screen);
        // The first round uses the run started above; the second stops it and starts afresh, so
        // 618 is also reached from the map with no focus left over.
        if (screen != 617) {
            int32_t result = 0;
            HarnessStop(&result);
            ASSERT_TRUE(Start());
        }
        OpenFromMenu(screen == 617 ? 7 : 4);
        ASSERT_EQ(Read().screen, screen);
        for (const Step& s : steps) {
            Key(s.vk);
            const Probe p = Read();
            EXPECT_EQ(p.screen, screen) << "key " << s.vk;
            // Where the arrow lands depends on the screen's layout, so it is enough that the focus
            // has left control 0 for another.
            if (s.focus == -2)
                EXPECT_GT(p.focus, 0) << "key " << s.vk;
            else
                EXPECT_EQ(p.focus, s.focus) << "key " << s.vk;
        }
        TapTurning(1);
        EXPECT_EQ(Read().screen, 614) << "Back returns to the menu";
    }
}

// ---- frames ----

TEST_F(PickScreens, FramesOfThePickScreens) {
    // The 14 groups are there for the second frame, which then shows a full page of tabs with a
    // next page. Both frames come from one run, going back through the menu in between.
    ASSERT_TRUE(Start(
        [](const std::string& card) { ASSERT_TRUE(paramkit::WriteAddrBookWithGroups(card, 14)); }));
    OpenFromMenu(7);
    TapRect(Read().listRow[1]);
    HarnessAdvance(200);
    int fw = 0, fh = 0;
    ExpectReferenceFrame("search-617", HarnessFrame(&fw, &fh));
    TapTurning(1);
    ASSERT_EQ(Read().screen, 614);
    TapTurning(4);
    ASSERT_EQ(Read().screen, 618);
    // Tab 5 is group 2, whose 1 + 2 % 3 = 3 entries fill the list in the reference.
    Tap(5);
    HarnessAdvance(200);
    ExpectReferenceFrame("search-618", HarnessFrame(&fw, &fh));
}

} // namespace test_pick_screens_e2e
