// The search screens' text field, the search district and the address-book groups.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "params/addrparams.h"
#include "core/mainsettings.h"
#include "params/saveparams.h"
#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "hmi/input_field.h"
#include "hmi/list_control.h"
#include "tests/params/params_fixture.h"

namespace test_input_field {

int32_t g_Changes;
int32_t g_CountAtChange;
// Keeps the list's count as it stands during the callback, so a test can tell whether the list was
// emptied before its owner heard of the change.
void Changed() {
    ++g_Changes;
    g_CountAtChange = ListCount();
}

std::u16string Field() {
    return InputFieldText();
}

TEST(InputFieldTest, KeysChangeTheTextWithinItsMaximum) {
    g_Changes = 0;
    InputFieldInit(30, Changed);
    // The operation sits in the upper 16 bits of the key value and the character in the lower 16.
    for (char16_t c = u'a'; c < u'a' + 20; ++c)
        InputFieldApplyKey(FIELD_APPEND << 16 | c);
    EXPECT_EQ(Field(), u"abcdefghijklmnopqrst");
    EXPECT_EQ(g_Changes, 20);
    // The maximum of 30 given to InputFieldInit() does not lift the field's own limit, so the
    // twenty-first letter is refused.
    InputFieldApplyKey(FIELD_APPEND << 16 | u'u');
    EXPECT_EQ(Field().size(), 20u) << "at most 20 characters";
    EXPECT_EQ(g_Changes, 20) << "a refused key tells nobody";
    InputFieldApplyKey(7u << 16 | u'x');
    EXPECT_EQ(g_Changes, 20) << "an unknown op neither";
    EXPECT_EQ(InputFieldLastChar(), u't');
    // A known operation reports to the owner even when it has nothing to do: the count goes from
    // 20 to 21.
    InputFieldApplyKey(FIELD_NOTHING << 16);
    EXPECT_EQ(g_Changes, 21);
    InputFieldApplyKey(FIELD_CLEAR << 16);
    EXPECT_EQ(Field(), u"");
}

TEST(InputFieldTest, DeletingTheLastCharacterEmptiesTheListFirst) {
    ListReset();
    ListSetCount(12);
    InputFieldInit(8, Changed);
    InputFieldSetText(u"北");
    // No list has a count of -1, so the 0 found below must come from the callback.
    g_CountAtChange = -1;
    InputFieldApplyKey(FIELD_BACKSPACE << 16);
    EXPECT_EQ(Field(), u"");
    EXPECT_EQ(g_CountAtChange, 0) << "the list is empty when the owner hears of it";
    InputFieldApplyKey(FIELD_BACKSPACE << 16); // nothing to delete
    EXPECT_EQ(Field(), u"");
}

TEST(InputFieldTest, SetTextKeepsAtMostTheMaximumAndStopsAtTheEnd) {
    InputFieldInit(5, nullptr);
    InputFieldSetText(u"北京市海淀区中关村");
    EXPECT_EQ(Field(), u"北京市海淀");
    InputFieldSetText(u"上海");
    EXPECT_EQ(Field(), u"上海") << "nothing of the longer text is left behind";
    // The longer text had 市海淀 at indexes 2 to 4. The loop includes INPUT_FIELD_LIMIT itself, so
    // the array needs one element more than the limit.
    for (int32_t i = 2; i <= INPUT_FIELD_LIMIT; ++i)
        EXPECT_EQ(g_InputField.text[i], 0) << i;
    InputFieldSetText(nullptr);
    EXPECT_EQ(Field(), u"");
}

class AddressGroups : public ParamsCard {
protected:
    void SetUp() override {
        ParamsCard::SetUp();
        std::filesystem::create_directories(card_ / "NaviParamsFile");
        entries_.assign(10, AddressBookEntry{});
        g_AddrEntryCapacity = 10;
        g_MainSettings->AddrEntries = entries_.data();
        const uint16_t groups[] = {1, 2, 1, 3, 1, 2};
        for (int32_t i = 0; i < 6; ++i) {
            // x holds the entry's starting index, so Xs() shows which entries survive a deletion
            // and in what order.
            entries_[size_t(i)].x = i;
            entries_[size_t(i)].groupId = groups[i];
        }
        g_MainSettings->AddrEntryCount = 6;
    }
    // The globals outlive the test but entries_ does not, so the pointer to it is dropped. The
    // filter is cleared because it would hide entries from a later test.
    void TearDown() override {
        g_AddressGroupFilter = 0;
        g_MainSettings->AddrEntries = nullptr;
        g_AddrEntryCapacity = 0;
        ParamsCard::TearDown();
    }
    std::filesystem::path BookFile() const { return card_ / "NaviParamsFile" / "AddrParams.pxd"; }
    std::vector<int32_t> Xs() const {
        std::vector<int32_t> xs;
        for (int32_t i = 0; i < g_MainSettings->AddrEntryCount; ++i)
            xs.push_back(entries_[size_t(i)].x);
        return xs;
    }
    std::vector<AddressBookEntry> entries_;
};

TEST_F(AddressGroups, FilterCountsAndIndexesTheShownEntries) {
    EXPECT_EQ(SetAddressGroupFilter(0), 6);
    for (int32_t n = 0; n < 6; ++n)
        EXPECT_EQ(AddressEntryOfGroup(n), n);
    EXPECT_EQ(AddressEntryOfGroup(6), -1);
    EXPECT_EQ(AddressEntryOfGroup(-1), -1);
    // Entries 1 and 5 hold group 2, so the second shown entry is book index 5 and position 2 is
    // already past the end.
    EXPECT_EQ(SetAddressGroupFilter(2), 2);
    EXPECT_EQ(AddressEntryOfGroup(1), 5);
    EXPECT_EQ(AddressEntryOfGroup(2), -1);
}

TEST_F(AddressGroups, DeletingAGroupKeepsTheOrderOfTheRest) {
    DeleteAddressGroup(1);
    EXPECT_EQ(Xs(), (std::vector<int32_t>{1, 3, 5}));
    EXPECT_TRUE(std::filesystem::exists(BookFile()));
    // Group 0 stands for the whole book, as it does in the filter, so the three entries left go
    // too.
    DeleteAddressGroup(0);
    EXPECT_EQ(g_MainSettings->AddrEntryCount, 0);
}

TEST_F(AddressGroups, StoringAnUnchangedEntryWritesNothing) {
    std::memcpy(&g_EditedAddressBookEntry, &entries_[2], sizeof(AddressBookEntry));
    // The edited copy equals entry 2, so nothing is written; one changed character in the name is
    // enough to cause a save.
    StoreAddressEntry(2);
    EXPECT_FALSE(std::filesystem::exists(BookFile()));
    g_EditedAddressBookEntry.name[0] = u'家';
    StoreAddressEntry(2);
    EXPECT_EQ(entries_[2].name[0], u'家');
    EXPECT_TRUE(std::filesystem::exists(BookFile()));
    StoreAddressEntry(10); // past the book's buffer: nothing
    StoreAddressEntry(-1);
}

std::vector<std::string> g_Saved;
void SavedFile(const char* file) {
    g_Saved.push_back(file);
}

TEST_F(AddressGroups, SearchDistrictDefaultsAndIsSaved) {
    g_MainSettings->SearchDistrict = 0;
    EXPECT_EQ(GetSearchRegion(), DEFAULT_SEARCH_DISTRICT);
    EXPECT_EQ(g_MainSettings->SearchDistrict, uint32_t(DEFAULT_SEARCH_DISTRICT));
    // The setting is unsigned, so -5 is stored as a very large number; it falls back to the
    // default just as 0 does.
    g_MainSettings->SearchDistrict = uint32_t(-5);
    EXPECT_EQ(GetSearchRegion(), DEFAULT_SEARCH_DISTRICT);
    g_Saved.clear();
    g_ParamFileObserver = SavedFile;
    SetSearchRegion(110108);
    g_ParamFileObserver = nullptr;
    EXPECT_EQ(GetSearchRegion(), 110108);
    EXPECT_FALSE(g_Saved.empty()) << "the main settings are saved";
}

} // namespace test_input_field
