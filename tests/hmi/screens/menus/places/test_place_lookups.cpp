// The name lookups the name editor asks before it stores a name: address-book entries compared
// in their first 19 characters, common places apart from the slot being renamed, and the camera
// being edited.
#include "hmi/screens/menus/places/common_places.h"
#include "hmi/screens/menus/places/point_options.h"
#include "hmi/screens/menus/places/user_camera_screens.h"

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "params/addrparams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace test_place_lookups {

void Name(char16_t* field, int32_t units, const char16_t* text) {
    std::memset(field, 0, size_t(units) * sizeof(char16_t));
    for (int32_t i = 0; i < units && text[i] != 0; ++i)
        field[i] = text[i];
}

TEST(AddressEntryLookup, FirstEqualNameInItsFirst19Characters) {
    auto settings = std::make_unique<MainSettings>();
    std::vector<AddressBookEntry> book(4);
    MainSettings* saved = g_MainSettings;
    const int32_t savedCapacity = g_AddrEntryCapacity;
    g_MainSettings = settings.get();
    g_AddrEntryCapacity = 4;
    settings->AddrEntries = book.data();
    settings->AddrEntryCount = 0;
    EXPECT_EQ(FindAddressEntryByName(u"家"), -1); // an empty book
    // A name that fills its field has no terminator: it is read within the field.
    Name(book[0].name, 20, u"ABCDEFGHIJKLMNOPQRST");
    Name(book[1].name, 20, u"家");
    Name(book[2].name, 20, u"家");
    Name(book[3].name, 20, u"hidden");
    settings->AddrEntryCount = 3;
    const struct {
        const char16_t* name;
        int32_t index;
    } cases[] = {
        {u"家", 1},
        {u"ABCDEFGHIJKLMNOPQRS", 0},    // the first 19 are equal
        {u"ABCDEFGHIJKLMNOPQRSxyz", 0}, // differs only after the 19th
        {u"ABCDEFGHIJKLMNOPQR", -1},
        {u"hidden", -1}, // past the count
        {u"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindAddressEntryByName(c.name), c.index);
    // A count past the book's capacity reads no further than the capacity.
    settings->AddrEntryCount = 30000;
    EXPECT_EQ(FindAddressEntryByName(u"hidden"), 3);
    g_AddrEntryCapacity = 3;
    EXPECT_EQ(FindAddressEntryByName(u"hidden"), -1);
    EXPECT_EQ(FindAddressEntryByName(nullptr), -1);
    g_MainSettings = saved;
    g_AddrEntryCapacity = savedCapacity;
}

TEST(CommonPlaceLookup, ANameElsewhereCountsTheKeptSlotsPlaceDoesNot) {
    std::memset(g_CommonPlacesEdit, 0, sizeof g_CommonPlacesEdit);
    for (int32_t i = 0; i < FREQUENT_PLACE_COUNT; ++i) {
        g_CommonPlacesEdit[i].x = 1000 * (i + 1);
        g_CommonPlacesEdit[i].y = 7;
    }
    Name(g_CommonPlacesEdit[2].name, 20, u"公园");
    Name(g_CommonPlacesEdit[5].name, 20, u"公园");
    Name(g_CommonPlacesEdit[6].name, 20, u"ABCDEFGHIJKLMNOPQRST"); // fills the field
    SetCommonPlacesKeptSlot(2);
    EXPECT_EQ(FindFrequentPlaceByName(u"公园"), 5);
    // The same place under another slot is the kept one again: not a duplicate.
    g_CommonPlacesEdit[5].x = g_CommonPlacesEdit[2].x;
    EXPECT_EQ(FindFrequentPlaceByName(u"公园"), -1);
    EXPECT_EQ(FindFrequentPlaceByName(u"ABCDEFGHIJKLMNOPQRST"), 6);
    EXPECT_EQ(FindFrequentPlaceByName(u"书店"), -1);
    SetCommonPlacesKeptSlot(8); // out of range: none
    EXPECT_EQ(GetCommonPlacesKeptSlot(), -1);
    EXPECT_EQ(FindFrequentPlaceByName(u"公园"), 2);
}

TEST(EditedCamera, TheSelectionIsTheCameraBeingEdited) {
    SetEditedCameraIndex(17);
    EXPECT_EQ(GetEditedCameraIndex(), 17);
    SetEditedCameraIndex(USER_CAMERA_CAPACITY);
    EXPECT_EQ(GetEditedCameraIndex(), -1);
    SetEditedCameraIndex(-5);
    EXPECT_EQ(GetEditedCameraIndex(), -1);
}

} // namespace test_place_lookups
