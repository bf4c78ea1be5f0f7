#include "hmi/screens/menus/places/point_options.h"

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "params/addrparams.h"
#include "platform/strutil.h"

namespace {
constexpr int32_t kComparedChars = 19;
} // namespace

int32_t FindAddressEntryByName(const char16_t* name) {
    const MainSettings* s = g_MainSettings;
    if (name == nullptr || s == nullptr || s->AddrEntries == nullptr) return -1;
    int32_t count = s->AddrEntryCount;
    if (count < 0) count = 0;
    if (g_AddrEntryCapacity > 0 && count > g_AddrEntryCapacity) count = g_AddrEntryCapacity;
    const auto* entries = static_cast<const AddressBookEntry*>(s->AddrEntries);
    for (int32_t i = 0; i < count; ++i)
        if (CompareWideN(entries[i].name, name, kComparedChars) == 0) return i;
    return -1;
}
