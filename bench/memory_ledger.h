// The memory benchmark's ledger of heap blocks: the program that links it replaces the malloc
// family (glibc's allocator does the work behind it) and puts every block to the first code on
// the caller's stack whose library owns it (bench/library_owner.h): the system, the stand-ins,
// Mesa or the rest (a function that ends in a tail call to the allocator has no frame left: the
// block is its caller's). Sizes are the usable sizes glibc hands out. The ledger's own table lives
// outside the heap, in a mapping of its own.
#pragma once

#include "bench/library_owner.h"

#include <cstdint>
#include <vector>

struct LedgerFigures {
    int64_t live[LEDGER_OWNERS];
    int64_t peak[LEDGER_OWNERS]; // each owner's own highest since the last reset
    int64_t liveAll, peakAll;
    int64_t systemBlocks; // live blocks of the system
    int64_t untracked;    // system blocks the table had no room for (0 in a sound run)
    int64_t ledgerBytes;  // the table's mapping
};

// Whether the program's malloc is the ledger's (false under a sanitizer's allocator).
bool LedgerActive();
// Peaks start again from the live figures.
void LedgerResetPeaks();
LedgerFigures LedgerRead();
// The usable size of the live system block at p, 0 when p is none.
int64_t LedgerSystemBlock(const void* p);
// The n largest live system blocks: address and size, largest first.
std::vector<std::pair<uintptr_t, int64_t>> LedgerLargestSystemBlocks(int32_t n);
// The address range of the ledger's table (its mapping), to tell it apart in /proc/self/smaps.
void LedgerTableRange(uintptr_t* start, uintptr_t* end);
