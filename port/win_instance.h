// Single instance across processes: a counter shared by every process running on the same
// card, released at once when a holder ends, even by a crash.
#pragma once

#include <string>
#include <string_view>

namespace port {

// Joins the instances named `name` on the current card (port::MountCard). Returns how many
// hold it now, this one included (1 = the first), or 0 when the run folder is unusable.
int InstanceAcquire(std::string_view name);
// Leaves the most recent join of this process. Returns 1 when there was one.
int InstanceRelease();
// Where the counters live: $XDG_RUNTIME_DIR, else /tmp/navi-<uid>.
std::string InstanceRunFolder();

} // namespace port
