// What the name editor stores on OK, by the screen that opened it: a new group named after its
// id when nothing is typed, names other groups have refused (built-in ones too), a group's own
// name accepted; track and camera names stored only when no other has them (the old name stays
// with the box); a plan's name checked against the stored plans and inserted or replaced; back
// gives a track's and a renamed plan's old name back.
#include "tests/params/params_fixture.h"

#include "core/engine_memory.h"
#include "hmi/input_field.h"
#include "hmi/input_frame.h"
#include "hmi/message_box.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/name_edit_screen.h"
#include "hmi/screens/menus/places/address_groups_screen.h"
#include "hmi/screens/menus/places/common_places.h"
#include "hmi/screens/menus/places/user_camera_screens.h"
#include "hmi/screens/menus/route/route_plans_screen.h"
#include "hmi/screens/menus/route/route_points_screen.h"
#include "params/addrparams.h"
#include "params/userlists.h"
#include "platform/strutil.h"
#include "tools/paramkit/paramkit.h"

#include <string>
#include <vector>

namespace test_name_edit_confirm {

constexpr char16_t kTaken[] = u"该名称已经存在,请重新输入!";
constexpr char16_t kGroupTaken[] = u"分组名称已存在，请重新命名!";

class NameEditCard : public ParamsCard {
protected:
    void SetUp() override {
        ParamsCard::SetUp();
        std::filesystem::create_directories(card_ / "NaviParamsFile");
        savedCapacity_ = g_RoutePlanCapacity;
        g_RoutePlanCapacity = 1000;
        window_.assign(ROUTE_PLAN_RECORD_SIZE, 0);
        g_RoutePlanRecord = window_.data();
        tracks_.assign(15 * sizeof(HistoryTrack), 0);
        g_MainSettings->Tracks = tracks_.data();
        SetDefaultAddrGroups();
        g_MessageBoxRequest = {};
    }
    void TearDown() override {
        g_RoutePlanCapacity = savedCapacity_;
        g_RoutePlanRecord = nullptr;
        g_MainSettings->Tracks = nullptr;
        ParamsCard::TearDown();
    }
    // Opens the editor, puts `text` into its field as the keyboards would and presses OK.
    static int32_t Confirm(int32_t from, int32_t param, const std::u16string& text) {
        OpenNameEditScreen(from, param);
        InputFieldSetText(text.c_str());
        return NameEditCommand(NE_OK);
    }
    HistoryTrack* Tracks() { return reinterpret_cast<HistoryTrack*>(tracks_.data()); }
    static std::u16string Text(const char16_t* t, size_t units) {
        std::u16string s;
        for (size_t i = 0; i < units && t[i] != 0; ++i)
            s.push_back(t[i]);
        return s;
    }
    void WritePlans(const std::vector<std::u16string>& names) {
        std::vector<paramkit::Bytes> plans;
        const paramkit::Bytes point = paramkit::OldDestination(1, 2, u"p");
        for (const auto& n : names)
            plans.push_back(paramkit::RoutePlan(n, point, point, {}, {}, 1));
        const paramkit::Bytes file = paramkit::RoutePlansFile(1000, plans);
        std::ofstream(card_ / "NaviParamsFile" / "RPParams.pxd", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        LoadRoutePlanFile();
        g_RoutePlanIndex = 0;
        g_RoutePlanLoadCount = std::min<int32_t>(g_RoutePlanCount, 6);
        LoadRoutePlanRecord();
    }
    std::vector<std::u16string> StoredPlans() const {
        std::ifstream in(card_ / "NaviParamsFile" / "RPParams.pxd", std::ios::binary);
        const paramkit::Bytes file((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        std::vector<std::u16string> names;
        for (const auto& plan : paramkit::ReadRoutePlans(file))
            names.push_back(paramkit::RoutePlanName(plan));
        return names;
    }
    int32_t savedCapacity_ = 0;
    std::vector<uint8_t> window_, tracks_;
};

TEST_F(NameEditCard, GroupsNewRenamedAndRefused) {
    ASSERT_EQ(g_AddrGroupCount, 8);
    // Nothing typed: the group takes the proposed name.
    OpenNameEditScreen(ADDRESS_GROUPS_SCREEN, NAME_EDIT_NEW_GROUP);
    EXPECT_EQ(std::u16string(NameEditInitialText()), u"分组8");
    InputFieldSetText(u"");
    EXPECT_EQ(NameEditCommand(NE_OK), ADDRESS_GROUPS_SCREEN);
    ASSERT_EQ(g_AddrGroupCount, 9);
    EXPECT_EQ(g_AddrGroups[8].id, 8u);
    EXPECT_EQ(Text(g_AddrGroups[8].name, 20), u"分组8");
    // The kept first row is never negative with fewer groups than a page.
    EXPECT_EQ(AddressGroupsKeptFirstRow(), 9 - ADDRESS_GROUP_PAGE_ROWS);
    EXPECT_EQ(AddressGroupsKeptSelection(), 8);

    const struct {
        const char* what;
        int32_t param;
        std::u16string text;
        int32_t next;
        int32_t count;
    } cases[] = {
        {"a built-in name", NAME_EDIT_NEW_GROUP, u"全部", MESSAGE_BOX_SCREEN, 9},
        {"a user group's name", NAME_EDIT_NEW_GROUP, u"分组8", MESSAGE_BOX_SCREEN, 9},
        {"a new name", NAME_EDIT_NEW_GROUP, u"Friends", ADDRESS_GROUPS_SCREEN, 10},
        {"renamed to its own name", 8, u"分组8", ADDRESS_GROUPS_SCREEN, 10},
        {"renamed to another's", 8, u"Friends", MESSAGE_BOX_SCREEN, 10},
        {"renamed to nothing", 8, u"", ADDRESS_GROUPS_SCREEN, 10},
    };
    for (const auto& c : cases) {
        g_MessageBoxRequest.text[0] = 0;
        EXPECT_EQ(Confirm(ADDRESS_GROUPS_SCREEN, c.param, c.text), c.next) << c.what;
        EXPECT_EQ(g_AddrGroupCount, c.count) << c.what;
        if (c.next == MESSAGE_BOX_SCREEN) {
            EXPECT_EQ(std::u16string(g_MessageBoxRequest.text), kGroupTaken) << c.what;
            EXPECT_EQ(g_MessageBoxRequest.owner, NAME_EDIT_SCREEN) << c.what;
        }
    }
    EXPECT_EQ(Text(g_AddrGroups[8].name, 20), u"分组8");
    EXPECT_EQ(Text(g_AddrGroups[9].name, 20), u"Friends");
    EXPECT_EQ(g_AddrGroups[9].id, 9u);
}

TEST_F(NameEditCard, TrackNamesStayUniqueAndBackRestores) {
    g_MainSettings->TrackCount = 3;
    CopyWideN(Tracks()[0].name, u"早上", 20);
    CopyWideN(Tracks()[1].name, u"晚上", 20);
    CopyWideN(Tracks()[2].name, u"ABCDEFGHIJKLMNOPQRST", 20); // fills its field
    // A name another track has: the box, and the old name stays.
    EXPECT_EQ(Confirm(NAME_EDIT_FROM_TRACKS, 1, u"早上"), MESSAGE_BOX_SCREEN);
    EXPECT_EQ(std::u16string(g_MessageBoxRequest.text), kTaken);
    EXPECT_EQ(Text(Tracks()[1].name, 20), u"晚上");
    EXPECT_EQ(Confirm(NAME_EDIT_FROM_TRACKS, 1, u"Drive"), NAME_EDIT_FROM_TRACKS);
    EXPECT_EQ(Text(Tracks()[1].name, 20), u"Drive");
    // A full-field name is taken as it is and read within its field.
    OpenNameEditScreen(NAME_EDIT_FROM_TRACKS, 2);
    EXPECT_EQ(std::u16string(NameEditInitialText()), u"ABCDEFGHIJKLMNOPQRST");
    // Back after typing gives the old name back.
    InputFieldSetText(u"xyz");
    CopyWideN(Tracks()[2].name, u"changed", 20);
    EXPECT_EQ(NameEditCommand(NE_BACK), NAME_EDIT_FROM_TRACKS);
    EXPECT_EQ(Text(Tracks()[2].name, 20), u"ABCDEFGHIJKLMNOPQRST");
    // Nothing typed keeps the name.
    EXPECT_EQ(Confirm(NAME_EDIT_FROM_TRACKS, 0, u""), NAME_EDIT_FROM_TRACKS);
    EXPECT_EQ(Text(Tracks()[0].name, 20), u"早上");
}

TEST_F(NameEditCard, CameraTextsStayUnique) {
    g_UserCameraCount = 2;
    CopyWideN(g_UserCameras[0].place, u"主路测速", 32);
    CopyWideN(g_UserCameras[1].place, u"沙恩南", 32);
    SetEditedCameraIndex(1);
    g_EditedUserCamera = g_UserCameras[1];
    EXPECT_EQ(Confirm(NAME_EDIT_FROM_CAMERA, 0, u"主路测速"), MESSAGE_BOX_SCREEN);
    EXPECT_EQ(Text(g_EditedUserCamera.place, 32), u"沙恩南");
    // Its own text again, or another camera's text when that camera is the edited one.
    EXPECT_EQ(Confirm(NAME_EDIT_FROM_CAMERA, 0, u"沙恩南"), NAME_EDIT_FROM_CAMERA);
    SetEditedCameraIndex(0);
    g_EditedUserCamera = g_UserCameras[0];
    EXPECT_EQ(Confirm(NAME_EDIT_FROM_CAMERA, 0, u"Gate"), NAME_EDIT_FROM_CAMERA);
    EXPECT_EQ(Text(g_EditedUserCamera.place, 32), u"Gate");
    EXPECT_EQ(Confirm(NAME_EDIT_FROM_CAMERA, 0, u""), NAME_EDIT_FROM_CAMERA);
    EXPECT_EQ(Text(g_EditedUserCamera.place, 32), u"Gate");
    g_UserCameraCount = 0;
}

TEST_F(NameEditCard, CommonPlacesAndPointNames) {
    std::memset(g_CommonPlacesEdit, 0, sizeof g_CommonPlacesEdit);
    g_CommonPlacesEdit[2] = {100, 100, {}, {}};
    g_CommonPlacesEdit[3] = {200, 200, {}, {}};
    CopyWideN(g_CommonPlacesEdit[2].name, u"公园", 20);
    CopyWideN(g_CommonPlacesEdit[3].name, u"书店", 20);
    SetCommonPlacesKeptSlot(3);
    EXPECT_EQ(Confirm(NAME_EDIT_FROM_COMMON_PLACES, 3, u"公园"), MESSAGE_BOX_SCREEN);
    EXPECT_EQ(Text(g_CommonPlacesEdit[3].name, 20), u"书店");
    EXPECT_EQ(Confirm(NAME_EDIT_FROM_COMMON_PLACES, 3, u"超市"), NAME_EDIT_FROM_COMMON_PLACES);
    EXPECT_EQ(Text(g_CommonPlacesEdit[3].name, 20), u"超市");

    std::vector<AddressBookEntry> book(2);
    CopyWideN(book[0].name, u"家", 20);
    CopyWideN(book[1].name, u"公司", 20);
    g_MainSettings->AddrEntries = book.data();
    g_MainSettings->AddrEntryCount = 2;
    const int32_t savedCapacity = g_AddrEntryCapacity;
    g_AddrEntryCapacity = 2;
    g_EditedAddressBookEntry = book[1];
    EXPECT_EQ(Confirm(NAME_EDIT_FROM_POINT_OPTIONS, 0, u"家"), MESSAGE_BOX_SCREEN);
    EXPECT_EQ(Confirm(NAME_EDIT_FROM_POINT_OPTIONS, 0, u"公司"), NAME_EDIT_FROM_POINT_OPTIONS);
    EXPECT_EQ(Confirm(NAME_EDIT_FROM_POINT_OPTIONS, 0, u"仓库"), NAME_EDIT_FROM_POINT_OPTIONS);
    EXPECT_EQ(Text(g_EditedAddressBookEntry.name, 20), u"仓库");
    g_MainSettings->AddrEntries = nullptr;
    g_MainSettings->AddrEntryCount = 0;
    g_AddrEntryCapacity = savedCapacity;
}

TEST_F(NameEditCard, PlansAreCheckedAgainstTheStoredOnesThenInsertedOrReplaced) {
    WritePlans({u"A", u"B", u"C"});
    auto& edited = *reinterpret_cast<RoutePlanEntry*>(g_RoutePlanEditRecord);
    // Stored from the route points: inserted first, then the stored list shows.
    std::memset(&edited, 0, sizeof edited);
    CopyWideN(edited.name, u"家--单位", 40);
    EXPECT_EQ(Confirm(ROUTE_POINTS_SCREEN, 0, u""), ROUTE_OPTION_LIST_SCREEN);
    EXPECT_EQ(StoredPlans(), (std::vector<std::u16string>{u"家--单位", u"A", u"B", u"C"}));
    // A name a stored plan has is refused: nothing changes.
    CopyWideN(edited.name, u"x", 40);
    EXPECT_EQ(Confirm(ROUTE_POINTS_SCREEN, 0, u"B"), MESSAGE_BOX_SCREEN);
    EXPECT_EQ(std::u16string(g_MessageBoxRequest.text), kTaken);
    EXPECT_EQ(StoredPlans().size(), 4u);
    // Renamed from the list (row 2 of the window, "B"): its own name is no duplicate.
    g_RoutePlanIndex = 0;
    g_RoutePlanLoadCount = 4;
    LoadRoutePlanRecord();
    std::memcpy(g_RoutePlanEditRecord,
                static_cast<const uint8_t*>(g_RoutePlanRecord) + 2 * ROUTE_PLAN_ENTRY_SIZE,
                ROUTE_PLAN_ENTRY_SIZE);
    EXPECT_EQ(Confirm(ROUTE_OPTION_LIST_SCREEN, 2, u"B"), ROUTE_OPTION_LIST_SCREEN);
    std::memcpy(g_RoutePlanEditRecord,
                static_cast<const uint8_t*>(g_RoutePlanRecord) + 2 * ROUTE_PLAN_ENTRY_SIZE,
                ROUTE_PLAN_ENTRY_SIZE);
    EXPECT_EQ(Confirm(ROUTE_OPTION_LIST_SCREEN, 2, u"A"), MESSAGE_BOX_SCREEN);
    std::memcpy(g_RoutePlanEditRecord,
                static_cast<const uint8_t*>(g_RoutePlanRecord) + 2 * ROUTE_PLAN_ENTRY_SIZE,
                ROUTE_PLAN_ENTRY_SIZE);
    EXPECT_EQ(Confirm(ROUTE_OPTION_LIST_SCREEN, 2, u"Bee"), ROUTE_OPTION_LIST_SCREEN);
    EXPECT_EQ(StoredPlans(), (std::vector<std::u16string>{u"家--单位", u"A", u"Bee", u"C"}));
    // Back from a rename gives the record its old name.
    std::memcpy(g_RoutePlanEditRecord,
                static_cast<const uint8_t*>(g_RoutePlanRecord) + 3 * ROUTE_PLAN_ENTRY_SIZE,
                ROUTE_PLAN_ENTRY_SIZE);
    OpenNameEditScreen(ROUTE_OPTION_LIST_SCREEN, 3);
    CopyWideN(edited.name, u"scribbled", 40);
    NameEditCommand(NE_BACK);
    EXPECT_EQ(Text(edited.name, 40), u"C");
}

} // namespace test_name_edit_confirm
