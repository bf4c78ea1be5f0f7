/*
 * Starts the live slot table as a copy of null pointers.
 */
#include "services/services_slots.h"

const ServicesSlots g_DefaultServicesSlots{};
ServicesSlots g_ServicesSlots = g_DefaultServicesSlots;
