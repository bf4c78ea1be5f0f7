// Result codes of the search engine. 0 is success; the shared codes are those of the map
// database (mapdb/mapdb_result.h) with the meanings the searches give them.
#pragma once

enum SearchResult {
    SEARCH_OK = 0,
    SEARCH_SHORT_READ = 202,     // a stored block could not be read
    SEARCH_NO_DATA = 205,        // no index file and no patch table; no index open
    SEARCH_NO_MEMORY = 208,      // the work area does not fit the map pool
    SEARCH_INFLATE_FAILED = 209, // a block does not inflate to its entry's length
    SEARCH_BAD_ARGUMENT = 210,   // a count or index outside its range
    SEARCH_BAD_STATE = 211,      // another index is open; no texts; a buffer too small
    SEARCH_STILL_RUNNING = 212,  // a running search did not end in time
    SEARCH_BUSY = 213,           // a search holds the page buffer

    // The keyword search's own negative results.
    SEARCH_KEYWORD_NO_INDEX = -1,   // neither an index file nor a patch table
    SEARCH_KEYWORD_BUSY = -2,       // a search is already running
    SEARCH_KEYWORD_TOO_MANY = -3,   // more than 128 districts or 64 categories
    SEARCH_KEYWORD_WRONG_MODE = -4, // no POI index is open
};
