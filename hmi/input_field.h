// The one text field of the search screens (at most 20 characters), changed by the keyboards
// through InputFieldApplyKey; its owner hears of every change through the change callback.
// Beside it, what the search screens share: keeping and putting back a screen's view (list
// position, field text, input frame), the search district, and the address-book groups.
#pragma once

#include <cstdint>

constexpr int32_t INPUT_FIELD_LIMIT = 20;

using InputFieldChanged = void (*)();

struct InputField {
    char16_t text[INPUT_FIELD_LIMIT + 1];
    int32_t maximum;
    InputFieldChanged changed;
};
extern InputField g_InputField;

enum InputFieldOp : uint32_t {
    FIELD_APPEND = 0,
    FIELD_BACKSPACE = 1,
    FIELD_CLEAR = 2,
    FIELD_NOTHING = 3,
};

// The length of a search text, counted up to the field's limit; 0 for none.
int32_t InputTextLength(const char16_t* text);

void InputFieldInit(int32_t maximum, InputFieldChanged changed);
char16_t* InputFieldText();
char16_t InputFieldLastChar();
void InputFieldSetText(const char16_t* text);
void InputFieldSetTextNotify(const char16_t* text);
// op << 16 | character.
void InputFieldApplyKey(uint32_t key);

struct SearchViewState {
    uint32_t firstRow;
    uint32_t selectedRow;
    uint32_t rowCount;
    uint32_t inputFrameState;
    char16_t text[INPUT_FIELD_LIMIT + 1];
};
struct TaggedSearchViewState {
    uint32_t tag;
    SearchViewState view;
};

void SaveSearchViewState(SearchViewState* state);
void RestoreSearchViewState(const SearchViewState* state);
void SaveSearchViewStateTagged(TaggedSearchViewState* record, uint32_t tag);
void RestoreSearchViewStateTagged(const TaggedSearchViewState* record, uint32_t* tag);
void ClearRecord36(void* record);
void ClearRecord40(void* record);

constexpr int32_t DEFAULT_SEARCH_DISTRICT = 10000;
int32_t GetSearchRegion();
void SetSearchRegion(int32_t district);

// The address-book group the address screens show, 0 = all.
extern int32_t g_AddressGroupFilter;
// The entry an address screen edits, stored back by StoreAddressEntry.
struct AddressBookEntry;
extern AddressBookEntry g_EditedAddressBookEntry;
int32_t SetAddressGroupFilter(int32_t group);
int32_t AddressEntryOfGroup(int32_t n);
void StoreAddressEntry(int16_t index);
// Files the edited entry after the last one and saves; the new index, -1 when the book is full.
int32_t AppendEditedAddressEntry();
void DeleteAddressGroup(int16_t group);
