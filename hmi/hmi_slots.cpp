/*
 * Starts the slots on functions that do nothing or return 0.
 */
#include "hmi/hmi_slots.h"

namespace {
void NothingStored() {}
int32_t NotSaved() {
    return 0;
}
} // namespace

const HmiSlots g_DefaultHmiSlots = {NothingStored, NotSaved, NothingStored};
HmiSlots g_HmiSlots = g_DefaultHmiSlots;
