#include "locate/engine/matcher_placeholders.h"

#include "core/navcontext.h"
#include "locate/engine/positioning_context.h"

namespace {

constexpr int32_t TRACE_LIMIT = 64;
const char* s_Trace[TRACE_LIMIT];
int32_t s_TraceCount = 0;

void Note(const char* stage) {
    if (s_TraceCount < TRACE_LIMIT) s_Trace[s_TraceCount++] = stage;
}

} // namespace

void TakeGpsIntake(NavContext*, GpsFix*) {
    Note("TakeGpsIntake");
}

int32_t RouteFollowStep(NavContext*) {
    Note("RouteFollowStep");
    return -1;
}

void ClearRouteFollow(NavContext* nav) {
    if (nav != nullptr && nav->positioning != nullptr) nav->positioning->routeFollowActive = 0;
    Note("ClearRouteFollow");
}

const char* const* MatcherTrace(int32_t* count) {
    *count = s_TraceCount;
    return s_Trace;
}

void ClearMatcherTrace() {
    s_TraceCount = 0;
}
