/*
 * Checks how named library entries are bound into a table of function pointers. A map from names
 * to made-up addresses plays the library, and a lookup callback answers from it. The binder fills
 * the table, which the tests then read by member and by index. The addresses are only compared,
 * never called.
 */
#include "platform/cusdll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace test_cusdll {

// Distinct fake entry addresses, one per name the lookup knows.
struct Library {
    std::map<std::string, uintptr_t> entries;
};

// The binder hands `context` back unchanged, so it must point to a Library. Unknown names give
// null.
void (*Lookup(void* context, const char* name))() {
    auto* lib = static_cast<Library*>(context);
    auto it = lib->entries.find(name);
    return it == lib->entries.end() ? nullptr : reinterpret_cast<void (*)()>(it->second);
}

TEST(CusDll, EachNameLandsInItsOwnSlot) {
    Library lib;
    // Each slot's address encodes its index, so slot 3 expects 0x1030 and a shifted binding shows
    // at once. The nameless slot 2 gets no entry, which leaves 26 bound.
    for (int i = 0; i < CUSDLL_SLOT_COUNT; ++i)
        if (g_CusDllEntryNames[i] != nullptr)
            lib.entries[g_CusDllEntryNames[i]] = 0x1000 + uintptr_t(i) * 16;
    CusDllEntries e;
    EXPECT_EQ(BindCusDllEntries(&e, Lookup, &lib), 26);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e.CusDLL_BeforSysInit), 0x1000u);
    EXPECT_EQ(e.Unbound, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e.CusDLL_ExitNavi), 0x1000u + 3 * 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e.CusDLL_ProcMess), 0x1000u + 6 * 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e.CusDLL_zeb_Timer), 0x1000u + 15 * 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e.CusDLL_TouchCalibrate), 0x1000u + 21 * 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e.CusDLL_HMIReserve5), 0x1000u + 26 * 16);
    for (int i = 0; i < CUSDLL_SLOT_COUNT; ++i)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(CusDllSlot(&e, i)),
                  i == 2 ? 0u : 0x1000u + uintptr_t(i) * 16)
            << i;
}

TEST(CusDll, MissingEntriesStayEmpty) {
    Library lib;
    lib.entries["CusDLL_GetVolume"] = 0x2000;
    // A name the table does not know must not be counted.
    lib.entries["CusDLL_Unknown"] = 0x3000;
    CusDllEntries e;
    std::memset(&e, 0xAB, sizeof e); // stale bindings from an earlier library
    EXPECT_EQ(BindCusDllEntries(&e, Lookup, &lib), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e.CusDLL_GetVolume), 0x2000u);
    for (int i = 0; i < CUSDLL_SLOT_COUNT; ++i)
        if (i != 10) {
            EXPECT_EQ(CusDllSlot(&e, i), nullptr) << i;
        }
    // Binding without a lookup function still clears what was bound before.
    EXPECT_EQ(BindCusDllEntries(&e, nullptr, nullptr), 0);
    EXPECT_EQ(e.CusDLL_GetVolume, nullptr);
}

} // namespace test_cusdll
