// The road and route service table that map drawing and re-planning call: the guidance set-up
// installs it into NavContext with the context's route-link expansion cache.
#pragma once

struct NavContext;

// Fills the twelve slots in order: the manoeuvre description, the ring and sketch links (not
// yet: they wait for the route-link ring), the simulation counters (the simulation's), then the
// road services of route planning.
void InstallRoadServiceTable(NavContext* nav);
