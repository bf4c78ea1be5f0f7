// Address-book points: the entries every screen reads, which entry's marker lies under the pen,
// and the name label the point-on-map screens show above it. Main thread.
#pragma once

#include <cstdint>

struct AddressBookEntry;

// The entry array (null before the settings exist), the number of records it was made for, and
// the stored count cut to 0..that number: a count from a damaged file never indexes past it.
AddressBookEntry* AddressEntries();
int32_t AddressEntryCapacity();
int32_t AddressEntryCount();

constexpr int32_t ADDRESS_LABEL_LEVELS = 5; // the label shows at scale levels below this

// The first entry whose marker (of the size its number takes) covers the pen point; it becomes
// the entry under the pen (-1 none) and is returned.
int32_t FindAddressEntryAtPen(int32_t x, int32_t y);
// The name of the entry under the pen in a label bubble above its marker.
void DrawAddressEntryLabel();
void SetHitAddressEntry(int32_t index);
int32_t GetHitAddressEntry();
// Marker size index of entry i: 0 below 99, 2 from 999, else 1.
int32_t AddressMarkerSize(int32_t index);
