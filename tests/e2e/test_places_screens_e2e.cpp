// The places screens through the real start-up on the sample card, every tap as the port
// delivers it: the address-book groups (593) and entries (594), the point options (637) with the
// alert prompts (638) and the group chooser (588), the user cameras (595, 639), the frequent
// destinations (603) with the common places (605) and the location-code screens (648, 647).
// What they save is read back from the files the kit writes.
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/e2e/portrait_card.h"
#include "tests/e2e/prompt_log.h"
#include "tests/e2e/sample_pois.h"
#include "tests/e2e/screen_keys.h"
#include "tests/harness/card_test.h"
#include "tests/harness/navi_probe.h"
#include "tests/harness/startable_card.h"
#include "port/win_display.h"
#include "tools/paramkit/paramkit.h"
#include "tools/paramkit/sample_params.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace test_places_screens_e2e {

using Probe = NaviPlacesProbe;
using paramkit::Bytes;

constexpr int32_t kMainMap = 568, kToolsMenu = 584, kMessageBox = 613, kNameSearch = 615,
                  kNameEdit = 628, kRouteMenu = 633, kAlternatives = 578;
constexpr int32_t kGroups = 593, kEntries = 594, kChooser = 588, kOptions = 637, kAlerts = 638,
                  kCameras = 595, kCamera = 639, kFrequent = 603, kCommon = 605, kCode = 648,
                  kKeyboard = 647;
constexpr int32_t kDisabled = 3;
// The sample user's book: six entries, then one for each alert choice (12).
constexpr int32_t kSampleEntries = 18, kSampleGroups = 10, kSampleCameras = 3;

std::u16string Text(const char16_t* t) {
    return std::u16string(t);
}

class PlacesScreens : public HarnessCardTest {
protected:
    // The sample card on the map; `prepare` changes its files first.
    bool Start(const std::function<void(const std::string&)>& prepare = nullptr,
               const std::string& logs = "") {
        LayStartableCardOnTheMap(card_);
        Without3DSetUp(card_);
        if (prepare) prepare(card_);
        if (!StartThroughStartUp(logs)) return false;
        if (Read().screen == 632) TapSkin("SKIN_STARTUP_NOTICE", 0); // the sample user's
        return Read().screen == kMainMap;
    }
    bool StartPortrait() {
        LayStartableCardOnTheMap(card_);
        Without3DSetUp(card_);
        if (!TurnCardPortrait(card_)) return false;
        HarnessOptions options;
        options.card = card_;
        options.width = 480;
        options.height = 800;
        if (HarnessStart(options) != kHostOk) return false;
        for (int i = 0; i < 70; ++i)
            HarnessAdvance(100);
        if (Read().screen == 632) TapSkin("SKIN_STARTUP_NOTICE", 0);
        return Read().screen == kMainMap;
    }
    static Probe Read() {
        Probe p{};
        auto fn = LoadedEntry<int32_t (*)(Probe*)>(NaviProbedLibraryPath(), "NaviProbePlaces");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
        EXPECT_EQ(ok, 1);
        return p;
    }
    static NaviSearchScreensProbe Search() {
        NaviSearchScreensProbe p{};
        auto fn = LoadedEntry<int32_t (*)(NaviSearchScreensProbe*)>(NaviProbedLibraryPath(),
                                                                    "NaviProbeSearchScreens");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
        EXPECT_EQ(ok, 1);
        return p;
    }
    static int32_t Act(int32_t action, int32_t a, int32_t b) {
        auto fn = LoadedEntry<int32_t (*)(int32_t, int32_t, int32_t)>(NaviProbedLibraryPath(),
                                                                      "NaviProbePlacesAction");
        intptr_t r = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(action, a, b)); }, &r);
        return int32_t(r);
    }
    static int32_t PointAct(int32_t action, int32_t a, int32_t b, int32_t c) {
        auto fn = LoadedEntry<int32_t (*)(int32_t, int32_t, int32_t, int32_t)>(
            NaviProbedLibraryPath(), "NaviProbePointMapAction");
        intptr_t r = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(action, a, b, c)); }, &r);
        return int32_t(r);
    }
    static Probe Tap(int32_t index, uint32_t ms = 200) {
        const Probe p = Read();
        HarnessTap(p.centreX[index], p.centreY[index]);
        HarnessAdvance(ms);
        return Read();
    }
    static Probe TapAt(int32_t x, int32_t y) {
        HarnessTap(x, y);
        HarnessAdvance(200);
        return Read();
    }
    static Probe TapSkin(const char* element, int32_t index) {
        int32_t r[4] = {};
        auto fn = LoadedEntry<int32_t (*)(const char*, int32_t, int32_t*)>(NaviProbedLibraryPath(),
                                                                           "NaviProbeSkinPicture");
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(element, index, r)); }, &ok);
        EXPECT_EQ(ok, 1) << element << " " << index;
        return TapAt(r[0] + r[2] / 2, r[1] + r[3] / 2);
    }
    static Probe OpenRow(int32_t id, int32_t from, int32_t param) {
        auto fn = LoadedEntry<int32_t (*)(int32_t, int32_t, int32_t)>(NaviProbedLibraryPath(),
                                                                      "NaviProbeOpenScreenRow");
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(id, from, param)); }, &ok);
        EXPECT_EQ(ok, 1);
        HarnessAdvance(200);
        return Read();
    }
    // The tools menu opens the address book and the cameras: one line to change when it does.
    static Probe OpenFromTools(int32_t id) { return OpenRow(id, kToolsMenu, 0); }
    // The Yes (1) or No (2) of the message box.
    static Probe Answer(int32_t button) {
        EXPECT_EQ(Read().screen, kMessageBox);
        return Tap(button);
    }
    // Taps the row that shows `item` of the list (turning pages first).
    static Probe TapRow(int32_t firstRowControl, int32_t item) {
        Probe p = Read();
        EXPECT_GT(p.listRowsPerPage, 0) << "a list on screen " << p.screen;
        for (int i = 0;
             i < 500 && p.listRowsPerPage > 0 && item >= p.listFirstRow + p.listRowsPerPage; ++i)
            p = TapSkin("SKIN_LIST_PAGE_DOWN", 0);
        for (int i = 0; i < 500 && item < p.listFirstRow; ++i)
            p = TapSkin("SKIN_LIST_PAGE_UP", 0);
        return Tap(firstRowControl + item - p.listFirstRow);
    }
    // On the name search: the letter keyboard chosen from the method pop-up, `letters` typed,
    // the clock moved until the list holds the one POI `name`, and its row chosen (the search's
    // own leave, which hides its input window).
    static Probe ChooseOnTheNameSearch(const std::string& letters, const std::u16string& name) {
        NaviSearchScreensProbe s = Search();
        if (s.inputMethod != 0) {
            TapSkin("SKIN_INPUT_FRAME", 6 * 4);
            TapSkin("SKIN_INPUT_METHOD_POPUP", 1 * 4);
        }
        for (char c : letters)
            TapSkin("SKIN_LETTER_KEYS", (c - 'A') * 4);
        s = Search();
        const auto start = std::chrono::steady_clock::now();
        for (int32_t t = 0; s.listCount == 0 && s.screen == kNameSearch; t += 100) {
            if (t >= 5000 && std::chrono::steady_clock::now() - start > std::chrono::seconds(20))
                break; // the worker's search takes real time on a loaded machine
            HarnessAdvance(100);
            s = Search();
        }
        EXPECT_EQ(s.listCount, 1) << letters << " on screen " << s.screen;
        EXPECT_EQ(Text(s.firstResult), name);
        if (s.listCount < 1) return Read();
        return TapAt((s.listRow[0][0] + s.listRow[0][2]) / 2,
                     (s.listRow[0][1] + s.listRow[0][3]) / 2);
    }
    // Control `index` of the point-on-map screen shown.
    static Probe TapPoint(int32_t index) {
        NaviPointMapProbe m{};
        auto fn = LoadedEntry<int32_t (*)(NaviPointMapProbe*)>(NaviProbedLibraryPath(),
                                                               "NaviProbePointMap");
        EXPECT_NE(fn, nullptr);
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&m)); });
        HarnessTap((m.control[index][0] + m.control[index][2]) / 2,
                   (m.control[index][1] + m.control[index][3]) / 2);
        HarnessAdvance(200);
        return Read();
    }
    Bytes File(const char* relative) const {
        std::ifstream in(card_ + "/" + relative, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static uint32_t U32(const Bytes& b, size_t at) {
        return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 |
                                        uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24
                                  : 0xFFFFFFFFu;
    }
    // Entry count and group count of AddrParams.pxd's head.
    uint32_t StoredEntries() const { return U32(File("NaviParamsFile/AddrParams.pxd"), 64); }
    uint32_t StoredGroups() const { return U32(File("NaviParamsFile/AddrParams.pxd"), 96); }
    static void Replace(const std::string& path, const Bytes& bytes) {
        std::filesystem::remove(path); // the copy's files are links to the template's
        ASSERT_TRUE(paramkit::WriteFile(path, bytes));
    }
};

TEST_F(PlacesScreens, TheGroupsScreenKeepsTheBuiltInGroupsAndTheAlertSwitch) {
    ASSERT_TRUE(Start());
    Probe p = OpenFromTools(kGroups);
    ASSERT_EQ(p.screen, kGroups);
    EXPECT_EQ(p.listCount, kSampleGroups);
    for (int32_t c : {2, 4, 5})
        EXPECT_EQ(p.state[c], kDisabled) << "nothing selected: control " << c;
    // A built-in group can be opened but neither renamed nor deleted.
    p = TapRow(11, 0);
    EXPECT_EQ(p.listSelected, 0);
    EXPECT_NE(p.state[2], kDisabled);
    EXPECT_EQ(p.state[4], kDisabled);
    EXPECT_EQ(p.state[5], kDisabled);
    // "全部" lists every entry; back always leads to the groups.
    p = Tap(2);
    ASSERT_EQ(p.screen, kEntries);
    EXPECT_EQ(p.listCount, kSampleEntries);
    p = Tap(0);
    EXPECT_EQ(p.screen, kGroups);
    EXPECT_EQ(p.listSelected, 0) << "the selection kept over the visit";

    // Deleting the user group "朋友" (id 8) deletes its entries too.
    int32_t inGroup8 = 0;
    for (int32_t i = 0; i < p.entryCount; ++i)
        inGroup8 += p.entries[i].group == 8 ? 1 : 0;
    ASSERT_GT(inGroup8, 0);
    p = TapRow(11, 8);
    EXPECT_NE(p.state[5], kDisabled);
    p = Tap(5);
    EXPECT_EQ(Text(p.message), u"您确定要删除该地址簿分组吗?");
    p = Answer(1);
    EXPECT_EQ(p.screen, kGroups);
    EXPECT_EQ(p.groupCount, kSampleGroups - 1);
    EXPECT_EQ(p.groupId[8], 9u) << "the later group moved up";
    EXPECT_EQ(p.entryCount, kSampleEntries - inGroup8);
    for (int32_t i = 0; i < p.entryCount; ++i)
        EXPECT_NE(p.entries[i].group, 8);
    EXPECT_EQ(StoredEntries(), uint32_t(p.entryCount));
    EXPECT_EQ(StoredGroups(), uint32_t(p.groupCount));

    // A new group after the deletion in the middle takes the last id plus one.
    p = Tap(3);
    ASSERT_EQ(p.screen, kNameEdit);
    p = Tap(3); // OK with the proposed name
    ASSERT_EQ(p.screen, kGroups);
    ASSERT_EQ(p.groupCount, kSampleGroups);
    EXPECT_EQ(p.groupId[9], 10u);
    EXPECT_EQ(Text(p.groupName[9]), u"分组10");

    // The switch and the distance: off disables both buttons; 100 m and 500 m are the ends.
    struct Step {
        int32_t tap, alertsOn, level, downState, upState;
    };
    const int32_t on0 = p.alertsOn;
    if (on0 == 0) p = Tap(17);
    ASSERT_EQ(p.alertsOn, 1);
    while (p.alertLevel > 0)
        p = Tap(9);
    const Step steps[] = {
        {-1, 1, 0, kDisabled, 0}, {10, 1, 1, 0, 0},         {10, 1, 2, 0, 0},
        {10, 1, 3, 0, kDisabled}, {10, 1, 3, 0, kDisabled}, {17, 0, 3, kDisabled, kDisabled},
        {6, 1, 3, 0, kDisabled},
    };
    for (const Step& s : steps) {
        if (s.tap >= 0 && p.state[s.tap] != kDisabled) p = Tap(s.tap);
        SCOPED_TRACE(s.tap);
        EXPECT_EQ(p.alertsOn, s.alertsOn);
        EXPECT_EQ(p.alertLevel, s.level);
        EXPECT_EQ(p.state[9] == kDisabled ? kDisabled : 0, s.downState);
        EXPECT_EQ(p.state[10] == kDisabled ? kDisabled : 0, s.upState);
    }
    // Kept with the main settings over a restart.
    int32_t result = -1;
    ASSERT_TRUE(HarnessStop(&result));
    ASSERT_TRUE(StartThroughStartUp());
    p = Read();
    EXPECT_EQ(p.alertsOn, 1);
    EXPECT_EQ(p.alertLevel, 3);
}

TEST_F(PlacesScreens, DeletingAllInAGroupLeavesTheOthersAndInAllEmptiesTheBook) {
    ASSERT_TRUE(Start());
    Probe p = OpenFromTools(kGroups);
    p = TapRow(11, 9); // "客户"
    const uint32_t group = p.groupId[9];
    int32_t inGroup = 0;
    for (int32_t i = 0; i < p.entryCount; ++i)
        inGroup += p.entries[i].group == group ? 1 : 0;
    p = Tap(2);
    ASSERT_EQ(p.screen, kEntries);
    EXPECT_EQ(p.listCount, inGroup);
    // One entry deleted: the last row; the selection moves to the new last row.
    p = TapRow(7, inGroup - 1);
    p = Tap(5);
    EXPECT_EQ(Text(p.message), u"您确定要删除该地址吗?");
    p = Answer(1);
    EXPECT_EQ(p.listCount, inGroup - 1);
    EXPECT_EQ(p.entryCount, kSampleEntries - 1);
    EXPECT_EQ(p.listSelected, inGroup - 2);
    // All of the group.
    p = Tap(6);
    EXPECT_EQ(Text(p.message), u"您确定要删除所有地址吗?");
    p = Answer(1);
    EXPECT_EQ(p.listCount, 0);
    EXPECT_EQ(p.entryCount, kSampleEntries - inGroup);
    EXPECT_EQ(p.state[6], kDisabled);
    EXPECT_EQ(StoredEntries(), uint32_t(kSampleEntries - inGroup));
    // In "全部" the whole book.
    p = Tap(0);
    p = TapRow(11, 0);
    p = Tap(2);
    p = Tap(6);
    p = Answer(1);
    EXPECT_EQ(p.entryCount, 0);
    EXPECT_EQ(StoredEntries(), 0u);
}

// A point found by the name search, as a user finds it: the letter keyboard, the initials of a
// sample POI that the search lists alone, its row chosen (which leaves the search and hides its
// input window) shows it on 577.
TEST_F(PlacesScreens, APointFoundForAGroupIsSavedThereWithItsSpokenAlert) {
    const std::vector<sample_pois::Poi> pois = sample_pois::ReadPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    std::string letters;
    const sample_pois::Poi* poi = sample_pois::AloneByInitials(pois, &letters);
    ASSERT_NE(poi, nullptr);
    const std::string logs = card_ + "-log";
    // The sample user's settings: the name search looks in the card's district.
    ASSERT_TRUE(Start(
        [](const std::string& card) { ASSERT_TRUE(paramkit::WriteSampleNaviParams(card, 0, 0)); },
        logs));
    Probe p = OpenFromTools(kGroups);
    p = TapRow(11, 8); // "朋友"
    p = Tap(2);
    ASSERT_EQ(p.screen, kEntries);
    EXPECT_EQ(p.shownGroup, 8);
    const int32_t before = p.listCount;
    p = Tap(4); // add: the name search
    EXPECT_EQ(p.edited.group, 8);
    ASSERT_EQ(p.screen, kNameSearch);
    p = ChooseOnTheNameSearch(letters, poi->name);
    ASSERT_EQ(p.screen, 577);
    p = TapPoint(1); // confirm
    ASSERT_EQ(p.screen, kOptions);
    EXPECT_EQ(p.pointOptionsOpener, 577);
    const std::u16string name = Text(p.edited.name);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(poi->name.substr(0, name.size()), name) << "the found POI's name";
    EXPECT_EQ(p.edited.group, 8) << "the group whose list started the search";

    // The alert list: row 4 previewed and chosen.
    p = Tap(5);
    ASSERT_EQ(p.screen, kAlerts);
    EXPECT_EQ(p.listCount, 11);
    const size_t spoken = LoggedPrompts(logs).size();
    p = TapRow(3, 4);
    EXPECT_EQ(p.listSelected, 4);
    HarnessAdvance(1000);
    EXPECT_GT(LoggedPrompts(logs).size(), spoken) << "the preview was spoken";
    // Row 10 speaks the name and keeps its own caption.
    // The list pages six rows over the screen's five row markers: row 10 is the sixth row of
    // the second page.
    p = TapSkin("SKIN_LIST_PAGE_DOWN", 0);
    ASSERT_EQ(p.listFirstRow, 10 - (p.listRowsPerPage - 1));
    p = TapAt(20 + 348, 66 + 56 * (p.listRowsPerPage - 1) + 26);
    EXPECT_EQ(p.listSelected, 10) << "first row " << p.listFirstRow << " rows "
                                  << p.listRowsPerPage;
    EXPECT_EQ(p.alertChoiceText[10], uint32_t(name[0])) << "the name went into the shared text";
    p = TapSkin("SKIN_LIST_PAGE_UP", 0);
    p = TapRow(3, 4);
    p = Tap(2); // OK
    ASSERT_EQ(p.screen, kOptions);
    EXPECT_EQ(p.edited.alert, 4);

    // Saved straight into the group (no chooser), the entries of that group shown.
    p = Tap(8);
    ASSERT_EQ(p.screen, kEntries);
    EXPECT_EQ(p.shownGroup, 8);
    EXPECT_EQ(p.listCount, before + 1);
    EXPECT_EQ(p.entryCount, kSampleEntries + 1);
    EXPECT_EQ(Text(p.lastEntry.name), name);
    EXPECT_EQ(p.lastEntry.alert, 4);
    EXPECT_EQ(p.lastEntry.group, 8);
    EXPECT_EQ(StoredEntries(), uint32_t(kSampleEntries + 1));

    // Edited from the list: unchanged, nothing is written; a name of another entry is refused.
    p = TapRow(7, before);
    p = Tap(3);
    ASSERT_EQ(p.screen, kOptions);
    const auto stamp = std::filesystem::last_write_time(card_ + "/NaviParamsFile/AddrParams.pxd");
    p = Tap(8);
    EXPECT_EQ(p.screen, kEntries);
    EXPECT_EQ(std::filesystem::last_write_time(card_ + "/NaviParamsFile/AddrParams.pxd"), stamp);
}

// The mute key on the alert list: choosing rows still selects them and speaks nothing; unmuted
// the same row is previewed.
TEST_F(PlacesScreens, AMutedVoicePreviewsNothingButTheRowIsChosen) {
    const std::string logs = card_ + "-log";
    ASSERT_TRUE(Start(nullptr, logs));
    constexpr unsigned kMuteKey = 116; // F5 on the sample card
    Probe p = OpenRow(kAlerts, kOptions, 0);
    ASSERT_EQ(p.screen, kAlerts);
    HarnessKey(kMuteKey);
    HarnessAdvance(200);
    const size_t spoken = LoggedPrompts(logs).size();
    for (int32_t row : {1, 4, 2}) {
        p = TapRow(3, row);
        EXPECT_EQ(p.listSelected, row);
    }
    HarnessAdvance(1000);
    EXPECT_EQ(LoggedPrompts(logs).size(), spoken) << "muted: no preview";
    HarnessKey(kMuteKey);
    HarnessAdvance(200);
    p = TapRow(3, 4);
    EXPECT_EQ(p.listSelected, 4);
    HarnessAdvance(1000);
    EXPECT_GT(LoggedPrompts(logs).size(), spoken) << "unmuted: the row is previewed";
}

// One key table over the screens, each opened from its caller's row. On 638 the list is offered
// the keys first: Enter without any focus runs its selected row (the alert chosen on opening), so
// the screen's buttons keep no focus.
TEST_F(PlacesScreens, KeysOnTheScreens) {
    ASSERT_TRUE(Start());
    const screen_keys::Case cases[] = {
        {kGroups, kToolsMenu, 0, true, -1, 0, kToolsMenu},
        {kEntries, kGroups, 0, true, -1, 0, kGroups},
        {kOptions, kEntries, 0, true, -1, 0, kEntries},
        {kChooser, kOptions, 0, true, -1, 0, kOptions},
        {kAlerts, kOptions, 0, false, -1, 0, kOptions},
        {kCameras, kToolsMenu, 0, true, -1, 0, kToolsMenu},
        {kCamera, kCameras, 0, true, -1, 0, kCameras},
        {kFrequent, kRouteMenu, 0, true, -1, 0, kRouteMenu},
        {kCommon, kFrequent, 0, true, -1, 0, kFrequent},
        {kCode, kMainMap, 1, false, kMainMap, 0, kMainMap},
        {kKeyboard, kCode, 0, true, -1, 0, kCode},
    };
    for (const screen_keys::Case& c : cases)
        screen_keys::Check(
            c, [](const screen_keys::Case& k) { return OpenRow(k.screen, k.from, k.param); },
            [] { return Read(); });
}

TEST_F(PlacesScreens, TheChooserFilesAPointFromAnotherPointScreenAndBackFilesItUnderOther) {
    ASSERT_TRUE(Start());
    // A point screen other than 577 prepares the entry and opens the options.
    ASSERT_EQ(PointAct(3, 410848720 + 72000, 81360220, 4), 1);
    ASSERT_EQ(PointAct(0, 571, kKeyboard, 0), 1);
    Probe p = TapPoint(11); // options
    ASSERT_EQ(p.screen, kOptions);
    EXPECT_EQ(p.pointOptionsOpener, 571);
    p = Tap(8);
    ASSERT_EQ(p.screen, kChooser);
    EXPECT_EQ(p.listCount, kSampleGroups - 1) << "every group but 全部";
    p = Tap(0); // back: filed under 其它 all the same
    EXPECT_EQ(p.screen, kOptions);
    EXPECT_EQ(p.entryCount, kSampleEntries + 1);
    EXPECT_EQ(p.lastEntry.group, 7);

    // The same name at the same place: the overwrite question, owned by the options' opener.
    p = Tap(8);
    EXPECT_EQ(p.screen, kMessageBox);
    EXPECT_EQ(Text(p.message), u"该地址簿位置已存在，需要覆盖原地址吗?");
    EXPECT_EQ(p.messageOwner, 571);
    p = Answer(1);
    EXPECT_EQ(p.entryCount, kSampleEntries + 1) << "overwritten, not appended";
}

TEST_F(PlacesScreens, AFullBookRefusesANewPoint) {
    ASSERT_TRUE(Start([](const std::string& card) {
        paramkit::AddrBook book = paramkit::DefaultAddrBook(2000);
        for (int32_t i = 0; i < 2000; ++i)
            book.entries.push_back(
                paramkit::AddrEntry(410000000 + i * 2000, 81000000,
                                    u"满" + std::u16string(1, char16_t(u'0' + i % 10)) +
                                        std::u16string(1, char16_t(u'A' + i / 100)),
                                    0xFFFFFFFFu, 0, 1));
        Replace(card + "/NaviParamsFile/AddrParams.pxd", paramkit::AddrParamsFile(book));
    }));
    Probe p = OpenFromTools(kGroups);
    p = TapRow(11, 1);
    p = Tap(2);
    ASSERT_EQ(p.screen, kEntries);
    EXPECT_EQ(p.listCount, 2000);
    // The last page reached with the page key.
    for (int i = 0; i < 400 && p.listFirstRow + p.listRowsPerPage < p.listCount; ++i)
        p = TapSkin("SKIN_LIST_PAGE_DOWN", 0);
    EXPECT_GE(p.listFirstRow + p.listRowsPerPage, 2000);
    EXPECT_LT(p.listFirstRow, 2000);
    ASSERT_EQ(PointAct(3, 411000000, 81500000, 3), 1);
    ASSERT_EQ(PointAct(0, 571, kKeyboard, 0), 1);
    p = TapPoint(11); // options
    ASSERT_EQ(p.screen, kOptions);
    p = Tap(8);
    EXPECT_EQ(p.screen, kMessageBox);
    EXPECT_EQ(Text(p.message), u"地址簿记录已满,请删除多余记录后重新保存!");
    EXPECT_EQ(p.entryCount, 2000);
}

TEST_F(PlacesScreens, CamerasAreEditedAddedAndDeleted) {
    ASSERT_TRUE(Start());
    Probe p = OpenFromTools(kCameras);
    ASSERT_EQ(p.screen, kCameras);
    EXPECT_EQ(p.listCount, kSampleCameras);
    for (int32_t c : {2, 3, 5})
        EXPECT_EQ(p.state[c], kDisabled);
    // The first camera to the speed-limit type and back to red light: its limit is 0.
    p = TapRow(9, 0);
    p = Tap(3);
    ASSERT_EQ(p.screen, kCamera);
    p = Tap(12); // 限速
    EXPECT_NE(p.state[10], kDisabled);
    p = Tap(10); // 50 km/h
    p = Tap(12); // 监控拍照
    EXPECT_EQ(p.state[12], kDisabled);
    EXPECT_EQ(p.state[9], kDisabled) << "no limit for this kind";
    p = Tap(11);
    p = Tap(16); // save: back to the list
    ASSERT_EQ(p.screen, kCameras);
    EXPECT_EQ(p.cameras[0].kind, 2u);
    EXPECT_EQ(p.cameras[0].limit, 50u);
    p = Tap(3);
    p = Tap(11); // 闯红灯
    p = Tap(14); // the next distance
    p = Tap(16);
    EXPECT_EQ(p.cameras[0].kind, 1u);
    EXPECT_EQ(p.cameras[0].limit, 0u);
    const Bytes stored = File("NaviParamsFile/CustomCamera.pxd");
    ASSERT_GT(stored.size(), 100u);

    // The last camera deleted: the selection moves to the new last one.
    p = TapRow(9, kSampleCameras - 1);
    p = Tap(5);
    EXPECT_EQ(Text(p.message), u"您确定要删除该电子眼吗?");
    p = Answer(1);
    EXPECT_EQ(p.cameraCount, kSampleCameras - 1);
    EXPECT_EQ(p.editedCameraIndex, kSampleCameras - 2);
    // All of them.
    p = Tap(6);
    p = Answer(1);
    EXPECT_EQ(p.cameraCount, 0);
    EXPECT_EQ(p.state[6], kDisabled);
}

TEST_F(PlacesScreens, TheThousandAndFirstCameraDropsTheOldestAndTheListThenLeadsToTheTools) {
    const std::vector<sample_pois::Poi> pois = sample_pois::ReadPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    std::string letters;
    const sample_pois::Poi* poi = sample_pois::AloneByInitials(pois, &letters);
    ASSERT_NE(poi, nullptr);
    // Camera 999 stands at the POI the search finds.
    ASSERT_TRUE(Start([poi](const std::string& card) {
        ASSERT_TRUE(paramkit::WriteSampleNaviParams(card, 0, 0));
        std::vector<Bytes> cameras;
        for (int32_t i = 0; i < 1000; ++i)
            cameras.push_back(paramkit::UserCamera(
                1, i == 999 ? poi->x : 410000000 + i * 3000, i == 999 ? poi->y : 81000000, 0,
                u"第" + std::u16string(1, char16_t(u'0' + i % 10)) + u"号", 300));
        Replace(card + "/NaviParamsFile/CustomCamera.pxd", paramkit::CamerasFile(cameras, 1000));
    }));
    Probe p = OpenFromTools(kCameras);
    ASSERT_EQ(p.listCount, 1000);
    const int32_t secondX = p.cameras[1].x;
    p = Tap(4); // add: the name search, then the point screen 572
    ASSERT_EQ(p.screen, kNameSearch);
    EXPECT_EQ(p.addingCamera, 1);
    // A new camera at the place of camera 999: the oldest goes.
    p = ChooseOnTheNameSearch(letters, poi->name);
    ASSERT_EQ(p.screen, 572);
    p = TapPoint(5); // confirm
    ASSERT_EQ(p.screen, kCamera);
    EXPECT_EQ(p.editedCamera.distance, 500u);
    p = Tap(16);
    ASSERT_EQ(p.screen, kCameras);
    EXPECT_EQ(p.cameraCount, 1000) << "never past 1,000";
    EXPECT_EQ(p.cameras[0].x, secondX) << "the oldest dropped";
    EXPECT_EQ(p.lastCamera.x, poi->x);
    EXPECT_EQ(Act(1, -1, 0), 1) << "the new camera counts as announced";
    p = Tap(0);
    EXPECT_EQ(p.screen, kToolsMenu) << "back from a list the camera screen opened";
}

TEST_F(PlacesScreens, TheFrequentKeysPlanOrAskAndTheCommonPlacesMove) {
    ASSERT_TRUE(Start());
    Probe p = OpenRow(kFrequent, kRouteMenu, 0);
    ASSERT_EQ(p.screen, kFrequent);
    EXPECT_EQ(Text(p.placeLabel[5]), u"常用地点4");
    // An unset key asks; No stays.
    p = Tap(2 + 6);
    EXPECT_EQ(p.screen, kMessageBox);
    EXPECT_EQ(Text(p.message), u"请先设置常用地点5的地址,是否开始设置?");
    p = Answer(2);
    EXPECT_EQ(p.screen, kFrequent);
    // Yes leads to the common places with that slot selected.
    p = Tap(2 + 6);
    p = Answer(1);
    ASSERT_EQ(p.screen, kCommon);
    EXPECT_EQ(p.listSelected, 6);
    // Slot 2 cannot move up, slot 4 moves up and down; home never moves.
    p = TapRow(2, 2);
    EXPECT_EQ(p.state[10], kDisabled);
    const std::u16string third = Text(p.editName[4]);
    p = TapRow(2, 4);
    p = Tap(10);
    EXPECT_EQ(Text(p.editName[3]), third);
    EXPECT_EQ(p.listSelected, 3);
    EXPECT_EQ(Text(p.placeLabel[3]), u"常用地点2") << "labels stay with their slots";
    p = TapRow(2, 0);
    EXPECT_EQ(p.state[10], kDisabled);
    EXPECT_EQ(p.state[11], kDisabled);
    // Deleted, then back: the slot is saved empty and its key asks.
    p = TapRow(2, 3);
    p = Tap(12);
    EXPECT_EQ(Text(p.message), u"您确定要删除该常用地点吗?");
    p = Answer(1);
    EXPECT_EQ(Text(p.editName[3]), u"");
    p = Tap(0);
    EXPECT_EQ(p.screen, kFrequent);
    EXPECT_EQ(Text(p.placeName[3]), u"");
    p = Tap(2 + 3);
    EXPECT_EQ(p.screen, kMessageBox);
    p = Answer(2);
    // The home key plans a route at once.
    p = Tap(2);
    EXPECT_EQ(p.screen, kAlternatives);
}

TEST_F(PlacesScreens, TheCarsCodeTypedOnTheKeyboardOpensItsPoint) {
    ASSERT_TRUE(Start());
    Probe p = TapSkin("SKIN_MAP_LOCATION_CODE", 0);
    ASSERT_EQ(p.screen, kCode);
    const std::string code(p.choiceCode);
    ASSERT_EQ(code.size(), 9u);
    ASSERT_NE(code, "100000000");
    p = Tap(5);
    ASSERT_EQ(p.screen, kKeyboard);
    const std::string keys = "0123456789 abcdefghijklmnopqrstuvwxyz";
    auto type = [&](const std::string& text) {
        for (char c : text)
            p = Tap(5 + int32_t(keys.find(c)));
    };
    type(code.substr(0, 8));
    EXPECT_EQ(p.codeCount, 8);
    EXPECT_EQ(p.state[47], kDisabled) << "eight characters";
    type(code.substr(8));
    EXPECT_NE(p.state[47], kDisabled);
    p = Tap(47);
    ASSERT_EQ(p.screen, 571);
    EXPECT_LE(std::abs(p.selectedX - p.carX), 99);
    EXPECT_LE(std::abs(p.selectedY - p.carY), 99);
    const std::u16string name = u"Q码:" + std::u16string(code.begin(), code.begin() + 3) + u" " +
                                std::u16string(code.begin() + 3, code.begin() + 6) + u" " +
                                std::u16string(code.begin() + 6, code.end());
    EXPECT_EQ(Text(p.selectedName), name);
}

TEST_F(PlacesScreens, TheKeyboardRefusesCodesWithoutAPointAndItsDeleteKeyHolds) {
    ASSERT_TRUE(Start());
    Probe p = OpenRow(kKeyboard, kCode, 0);
    ASSERT_EQ(p.screen, kKeyboard);
    const std::string keys = "0123456789 abcdefghijklmnopqrstuvwxyz";
    for (const char* text : {"100000000", "12345678a", "a00000000"}) {
        SCOPED_TRACE(text);
        p = Tap(43);
        for (const char* c = text; *c != 0; ++c)
            p = Tap(5 + int32_t(keys.find(*c)));
        ASSERT_EQ(p.codeCount, 9);
        p = Tap(47);
        EXPECT_EQ(p.screen, kMessageBox);
        EXPECT_EQ(Text(p.message), u"查找无结果!");
        p = Tap(1);
        EXPECT_EQ(p.screen, kKeyboard);
        EXPECT_EQ(std::string(p.code), text) << "the typed text stays";
    }
    // A tenth character is refused.
    p = Tap(5);
    EXPECT_EQ(p.codeCount, 9);
    // A tap deletes one character; sliding off deletes nothing; a hold clears all.
    p = Tap(42);
    EXPECT_EQ(p.codeCount, 8);
    HarnessPen(port::kPenDown, p.centreX[42], p.centreY[42]);
    HarnessAdvance(50);
    HarnessPen(port::kPenMove, p.centreX[5], p.centreY[5]);
    HarnessAdvance(50);
    HarnessPen(port::kPenUp, p.centreX[5], p.centreY[5]);
    HarnessAdvance(200);
    p = Read();
    EXPECT_EQ(p.codeCount, 8);
    HarnessPen(port::kPenDown, p.centreX[42], p.centreY[42]);
    HarnessAdvance(3000);
    HarnessPen(port::kPenUp, p.centreX[42], p.centreY[42]);
    HarnessAdvance(200);
    p = Read();
    EXPECT_EQ(p.codeCount, 0);
    EXPECT_EQ(p.screen, kKeyboard);
}

// What a rectangle of a frame shows a reader: the share of its pixels on a light ground and of
// dark ink on it (luminance in 0..255).
struct Ground {
    double light = 0, ink = 0;
};
Ground GroundIn(const std::vector<uint16_t>& frame, int w, int x0, int y0, int x1, int y1) {
    Ground g;
    int32_t n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x, ++n) {
            const uint16_t p = frame[size_t(y * w + x)];
            const double luma =
                0.299 * ((p >> 11) << 3) + 0.587 * ((p >> 5 & 63) << 2) + 0.114 * ((p & 31) << 3);
            g.light += luma >= 200 ? 1 : 0;
            g.ink += luma < 60 ? 1 : 0;
        }
    if (n > 0) g.light /= n, g.ink /= n;
    return g;
}

// The location code is written black (screens 648 and 637 alike), so it stands on a light
// ground: once it was dark on the dark plates of 648 and on 637's dark background.
TEST_F(PlacesScreens, TheLocationCodeIsBlackOnALightGround) {
    ASSERT_TRUE(Start());
    int w = 0, h = 0;
    Probe p = TapSkin("SKIN_MAP_LOCATION_CODE", 0);
    ASSERT_EQ(p.screen, kCode);
    HarnessAdvance(200);
    std::vector<uint16_t> frame = HarnessFrame(&w, &h);
    for (int32_t box = 0; box < 3; ++box) {
        int32_t r[4] = {};
        ASSERT_TRUE(ProbeSkinPicture("SKIN_LOCATION_CODE_CHOICE", 25 + box, r));
        const Ground g = GroundIn(frame, w, r[0] + 4, r[1] + 4, r[0] + r[2] - 5, r[1] + r[3] - 5);
        EXPECT_GT(g.light, 0.6) << "box " << box;
        EXPECT_GT(g.ink, 0.02) << "box " << box << ": its three characters";
    }
    // The point options of an entry: the code 100 pixels below the alert's box.
    p = OpenFromTools(kGroups);
    p = TapRow(11, 8);
    p = Tap(2);
    p = TapRow(7, 0);
    p = Tap(3);
    ASSERT_EQ(p.screen, kOptions);
    HarnessAdvance(200);
    frame = HarnessFrame(&w, &h);
    int32_t alert[4] = {};
    ASSERT_TRUE(ProbeSkinPicture("SKIN_POINT_OPTIONS", 20, alert));
    const Ground g = GroundIn(frame, w, alert[0] + 8, alert[1] + 100, alert[0] + alert[2] - 9,
                              alert[1] + alert[3] + 99);
    EXPECT_GT(g.light, 0.6);
    EXPECT_GT(g.ink, 0.02) << "the code's nine characters";
}

// ---- frames ----

// Reference frames of the screens on the sample skin (NAVI_UPDATE_FRAMES=1 writes them again;
// look at each one that changed).
TEST_F(PlacesScreens, FramesOfTheScreens) {
    ASSERT_TRUE(Start());
    int fw = 0, fh = 0;
    auto frame = [&](const char* name) {
        HarnessAdvance(200);
        ExpectReferenceFrame(name, HarnessFrame(&fw, &fh));
    };
    Probe p = OpenFromTools(kGroups);
    p = TapRow(11, 8);
    frame("places-593");
    p = Tap(2);
    frame("places-594");
    p = TapRow(7, 0);
    p = Tap(3);
    ASSERT_EQ(p.screen, kOptions);
    frame("places-637");
    p = Tap(5);
    frame("places-638");
    p = Tap(0);
    p = OpenRow(kChooser, kOptions, 0);
    frame("places-588");
    p = OpenFromTools(kCameras);
    p = TapRow(9, 0);
    frame("places-595");
    p = Tap(3);
    for (const char* name : {"places-639-1", "places-639-2", "places-639-5"}) {
        frame(name);
        p = Tap(12);
    }
    p = OpenRow(kFrequent, kRouteMenu, 0);
    frame("places-603");
    p = Tap(16);
    p = TapRow(2, 2);
    frame("places-605");
    p = OpenRow(kCode, 571, 0);
    frame("places-648");
    p = Tap(5);
    const std::string keys = "0123456789 abcdefghijklmnopqrstuvwxyz";
    for (char c : std::string("88998j12"))
        p = Tap(5 + int32_t(keys.find(c)));
    frame("places-647-8");
    p = Tap(5 + int32_t(keys.find('g')));
    frame("places-647-9");
}

TEST_F(PlacesScreens, FramesOnAPortraitUnit) {
    ASSERT_TRUE(StartPortrait());
    int fw = 0, fh = 0;
    auto frame = [&](const char* name) {
        HarnessAdvance(200);
        const std::vector<uint16_t> pixels = HarnessFrame(&fw, &fh);
        ASSERT_EQ(fw, 480);
        ExpectReferenceFrame(name, pixels, 480, 800);
    };
    Probe p = OpenRow(kEntries, kGroups, 8);
    ASSERT_EQ(p.screen, kEntries);
    p = TapRow(7, 0);
    frame("places-594-portrait");
    p = OpenRow(kCode, 571, 0);
    p = Tap(5);
    ASSERT_EQ(p.screen, kKeyboard);
    const std::string keys = "0123456789 abcdefghijklmnopqrstuvwxyz";
    for (char c : std::string("88998j12g"))
        p = Tap(5 + int32_t(keys.find(c)));
    EXPECT_EQ(p.codeCount, 9);
    frame("places-647-portrait");
}

} // namespace test_places_screens_e2e
