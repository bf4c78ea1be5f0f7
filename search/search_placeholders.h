// Placeholders for the search engine, under the names it will give them. None searches: each
// does the least its caller needs and reports nothing found. A line goes away when its part
// lands.
#pragma once

#include <cstdint>

#include "search/district_directory.h"
