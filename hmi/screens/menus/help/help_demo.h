// What the help pages take from the demonstrations and the map information: the demonstration
// routes and the rotation show their items start, and the texts their text buttons show.
// Main thread.
#pragma once

#include <cstdint>

// The program version and the map data's version joined as "%s-%s", cut to capacity units.
void HelpVersionText(char16_t* out, int32_t capacity);
// Map-information text of kind 4..7, null when there is none.
const char16_t* HelpMapInfoText(int32_t kind);
