// The links that can be reached from the node the car last passed (connectedLinks), by which a
// candidate link is judged to continue the car's road or not; and the track score of a link,
// how well it lies along the car's recent GPS track.
#pragma once

#include <cstdint>

struct NavContext;

// Grows connectedLinks from node (at point x, y of cell) along the roads that leave it, up to the
// next fork or out of a box of 7,000 units; the count.
int32_t CollectConnectedLinks(NavContext* nav, int32_t x, int32_t y, uint32_t cell, int16_t node);
// Drops the entries that lead into a one-way current link; the count.
int32_t PruneConnectedLinks(NavContext* nav);
// The entry that is nearLinks entry slot, or the first that leads into it (the slot's link is
// then appended with its sense); -1 none.
int32_t ClassifySlotContinuity(NavContext* nav, int32_t slot);
// Higher for a link with more points along the GPS track ring's entries from..to and a smaller
// mean distance; 0 when it does not fit.
double TrackScore(NavContext* nav, uint32_t cell, uint16_t link, int32_t from, int32_t to);
// The origin connectedLinks was last grown for; InitPositioning forgets it.
void ForgetConnectedOrigin();
