// The point options screen (637) and the alert prompt list (638) edit one address-book entry,
// g_EditedAddressBookEntry (hmi/input_field.h). Main thread.
#pragma once

#include <cstdint>

// The first entry of the address book whose name equals `name` in its first 19 characters;
// -1 when none or the book is empty.
int32_t FindAddressEntryByName(const char16_t* name);
