// The installed map data's version as the services send it and the screens show it after the
// program version: the edition's three characters, the data version's four, then the update
// pack's "(SP%d)".
#pragma once

#include <cstdint>

// out: bytes 0..2 and 7..10 of the map data's description; left alone without map data.
void GetMapDataVersion(uint8_t out[7]);
// out (at least 16 units; capacity counts them): the version text; without map data just the
// update pack's suffix.
char16_t* VersionText(char16_t* out, int32_t capacity);
