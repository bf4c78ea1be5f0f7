// Result codes of the public-transport search. Name searches and counts return 0 on any error.
#pragma once

#include <cstdint>

enum TransitResult : int32_t {
    TRANSIT_OK = 0,
    TRANSIT_ERR_FAILED = -1,     // bad argument or failed read
    TRANSIT_ERR_NOT_OPEN = -2,   // no city open, no pool memory, or the window cannot grow
    TRANSIT_ERR_NO_LIST = -3,    // a stage without its station list
    TRANSIT_ERR_BAD_BUFFER = -5, // missing buffer, bad count or too little work memory
    TRANSIT_ERR_CANCELLED = -6,  // the caller's cancel callback set its word
};
