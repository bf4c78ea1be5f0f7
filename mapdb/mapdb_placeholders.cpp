#include "mapdb/mapdb_placeholders.h"

int32_t ReadJunctionPicture(uint8_t*, uint32_t, int32_t, JunctionPicture*) {
    return 205;
}
