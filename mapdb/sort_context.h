// Sorting and binary search of arrays with a caller context handed to the comparison.
#pragma once

#include <cstdint>

// > 0 when a belongs after b.
using ContextCompare = int (*)(void* context, const void* a, const void* b);

// In place, not stable; nothing for a null base or function, size < 1 or count < 2.
void SortWithContext(void* base, int32_t count, int32_t size, ContextCompare compare,
                     void* context);
// compare(context, key, element); the address of an equal element or null.
void* SearchWithContext(void* context, const void* base, int32_t count, int32_t size,
                        ContextCompare compare, const void* key);
