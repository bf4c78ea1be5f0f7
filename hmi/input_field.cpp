/*
 * Keeps the one text field that the search screens type into, together with the view around it.
 * Keys reach InputFieldApplyKey as one packed number; it edits the global field and then calls the
 * owner's callback, while InputFieldSetText changes the text silently. Until InputFieldInit sets a
 * maximum, the zeroed field refuses every character. The address-book functions work through two
 * more globals: a group filter that decides which entries count as shown, and an edited entry that
 * is copied into the book and saved.
 */
#include "hmi/input_field.h"
#include "guidance/voice/prompt_admission.h"
#include "hmi/address_points.h"
#include "hmi/input_frame.h"

#include <cstring>

#include "params/addrparams.h"
#include "core/mainsettings.h"
#include "params/saveparams.h"
#include "core/frame_state.h"
#include "hmi/list_control.h"

InputField g_InputField;
int32_t g_AddressGroupFilter;
AddressBookEntry g_EditedAddressBookEntry;

namespace {

// The length is counted afresh each time, so code that writes the text directly has no counter to
// keep in step.
int32_t FieldLength() {
    int32_t n = 0;
    while (n < INPUT_FIELD_LIMIT && g_InputField.text[n] != 0)
        ++n;
    return n;
}

bool Shown(const AddressBookEntry& e) {
    return g_AddressGroupFilter == 0 || int32_t(e.groupId) == g_AddressGroupFilter;
}

} // namespace

int32_t InputTextLength(const char16_t* text) {
    int32_t n = 0;
    while (text != nullptr && n < INPUT_FIELD_LIMIT && text[n] != 0)
        ++n;
    return n;
}

void InputFieldInit(int32_t maximum, InputFieldChanged changed) {
    std::memset(g_InputField.text, 0, sizeof g_InputField.text);
    // Clamped to 0..20, for example -5 to 0 and 50 to 20. The append in InputFieldApplyKey relies
    // on this to keep its terminator inside the 21 elements.
    g_InputField.maximum =
        maximum < INPUT_FIELD_LIMIT ? (maximum < 0 ? 0 : maximum) : INPUT_FIELD_LIMIT;
    g_InputField.changed = changed;
}

char16_t* InputFieldText() {
    return g_InputField.text;
}

char16_t InputFieldLastChar() {
    int32_t n = FieldLength();
    return n > 0 ? g_InputField.text[n - 1] : 0;
}

void InputFieldSetText(const char16_t* text) {
    int32_t i = 0;
    // "Exactly the maximum" stops at the source's end and pads with terminators.
    for (; text != nullptr && i < g_InputField.maximum && text[i] != 0; ++i)
        g_InputField.text[i] = text[i];
    // Runs on through index 20, so nothing of a longer earlier text is left behind the new one.
    for (; i <= INPUT_FIELD_LIMIT; ++i)
        g_InputField.text[i] = 0;
}

void InputFieldSetTextNotify(const char16_t* text) {
    InputFieldSetText(text);
    if (g_InputField.changed != nullptr) g_InputField.changed();
}

void InputFieldApplyKey(uint32_t key) {
    // The upper half is the operation: 0x00010000 is a backspace, and a plain character such as
    // 0x41 has operation 0 and is appended.
    uint32_t op = key >> 16;
    char16_t c = char16_t(key & 0xFFFF);
    int32_t length = FieldLength();
    switch (op) {
    case FIELD_APPEND:
        // A full field sounds the tone and returns, so the callback does not run for a refused
        // character.
        if (length >= g_InputField.maximum) {
            PlayFeedbackTone();
            return;
        }
        g_InputField.text[length] = c;
        g_InputField.text[length + 1] = 0;
        break;
    case FIELD_BACKSPACE:
        if (length > 0) g_InputField.text[length - 1] = 0;
        break;
    case FIELD_CLEAR:
        std::memset(g_InputField.text, 0, sizeof g_InputField.text);
        break;
    // Leaves the text alone but still goes on to the callback, which makes the owner evaluate the
    // same text again.
    case FIELD_NOTHING:
        break;
    default:
        PlayFeedbackTone();
        return;
    }
    if (g_InputField.changed == nullptr) return;
    // The old rows go before the callback runs, so an owner that does nothing for an empty text
    // still ends up with an empty list.
    if (g_InputField.text[0] == 0) ListSetCount(0);
    g_InputField.changed();
}

void SaveSearchViewState(SearchViewState* state) {
    state->inputFrameState = uint32_t(GetInputFrameState());
    uint32_t list[3];
    ListSave(list);
    state->firstRow = list[0];
    state->selectedRow = list[1];
    state->rowCount = list[2];
    std::memcpy(state->text, g_InputField.text, sizeof state->text);
    state->text[INPUT_FIELD_LIMIT] = 0;
}

void RestoreSearchViewState(const SearchViewState* state) {
    ListSetKeepState(1);
    const uint32_t list[3] = {state->firstRow, state->selectedRow, state->rowCount};
    ListRestore(list);
    InputFieldSetText(state->text);
    // Comes last because it lays the frame out again, and that layout reads the list's row count.
    // With input method 3 the saved state is ignored and state 1 is used.
    SetInputFrameState(GetInputMethod() == 3 ? 1 : int32_t(state->inputFrameState));
}

void SaveSearchViewStateTagged(TaggedSearchViewState* record, uint32_t tag) {
    record->tag = tag;
    SaveSearchViewState(&record->view);
}

void RestoreSearchViewStateTagged(const TaggedSearchViewState* record, uint32_t* tag) {
    if (tag != nullptr) *tag = record->tag;
    RestoreSearchViewState(&record->view);
}

void ClearRecord36(void* record) {
    std::memset(record, 0, 36);
}

void ClearRecord40(void* record) {
    std::memset(record, 0, 40);
}

int32_t GetSearchRegion() {
    if (g_MainSettings == nullptr) return DEFAULT_SEARCH_DISTRICT;
    // A zero or negative district is replaced in the settings themselves, not just in the result;
    // nothing is saved here.
    if (int32_t(g_MainSettings->SearchDistrict) <= 0)
        g_MainSettings->SearchDistrict = DEFAULT_SEARCH_DISTRICT;
    return int32_t(g_MainSettings->SearchDistrict);
}

void SetSearchRegion(int32_t district) {
    if (g_MainSettings == nullptr) return;
    g_MainSettings->SearchDistrict = uint32_t(district);
    SaveParams(512);
}

int32_t SetAddressGroupFilter(int32_t group) {
    g_AddressGroupFilter = group;
    int32_t shown = 0;
    AddressBookEntry* e = AddressEntries();
    for (int32_t i = 0; i < AddressEntryCount(); ++i)
        shown += Shown(e[i]) ? 1 : 0;
    return shown;
}

int32_t AddressEntryOfGroup(int32_t n) {
    if (n < 0) return -1;
    AddressBookEntry* e = AddressEntries();
    // n counts down on shown entries only. With filter 2 and groups 1, 2, 2, n = 1 gives book
    // index 2.
    for (int32_t i = 0; i < AddressEntryCount(); ++i)
        if (Shown(e[i]) && n-- == 0) return i;
    return -1;
}

void StoreAddressEntry(int16_t index) {
    AddressBookEntry* e = AddressEntries();
    // Only a slot of the book's buffer takes the edited entry.
    if (e == nullptr || index < 0 || index >= AddressEntryCapacity()) return;
    // An unchanged entry costs no save.
    if (std::memcmp(&e[index], &g_EditedAddressBookEntry, sizeof g_EditedAddressBookEntry) == 0)
        return;
    std::memcpy(&e[index], &g_EditedAddressBookEntry, sizeof g_EditedAddressBookEntry);
    SaveAddrParams(ADDR_PART_ENTRIES);
}

int32_t AppendEditedAddressEntry() {
    const int32_t n = AddressEntryCount();
    if (AddressEntries() == nullptr || n >= AddressEntryCapacity()) return -1;
    g_MainSettings->AddrEntryCount = int16_t(n + 1);
    StoreAddressEntry(int16_t(n));
    return n;
}

void DeleteAddressGroup(int16_t group) {
    AddressBookEntry* e = AddressEntries();
    if (e == nullptr) return;
    int32_t count = AddressEntryCount();
    // Group 0 stands for all groups, as in the filter, and empties the whole book.
    if (group == 0) {
        count = 0;
    } else {
        // Runs from the end so that closing a gap moves only entries already looked at. With 5
        // entries and a match at 2, 5 - 2 - 1 = 2 entries move down.
        for (int32_t i = count - 1; i >= 0; --i) {
            if (e[i].groupId != uint16_t(group)) continue;
            std::memmove(&e[i], &e[i + 1], size_t(count - i - 1) * sizeof(AddressBookEntry));
            --count;
        }
    }
    g_MainSettings->AddrEntryCount = int16_t(count);
    SaveAddrParams(ADDR_PART_ENTRIES);
}
