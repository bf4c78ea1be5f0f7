#include "guidance/maneuvers.h"

#include "core/navcontext.h"
#include "guidance/guidance_placeholders.h"

#include <cstring>

bool IsDestinationManeuver(const UpcomingManeuver& m) {
    return m.info.type == 7 && ManeuverSubtype(m.info) == 0 && m.info.valid == 1;
}
bool IsWaypointManeuver(const UpcomingManeuver& m) {
    return m.info.type == 7 && ManeuverSubtype(m.info) >= 1;
}
bool IsJunctionPictureManeuver(const UpcomingManeuver& m) {
    return m.info.type == 8 && ManeuverSubtype(m.info) == 1;
}
bool IsRoadNameChangeManeuver(const UpcomingManeuver& m) {
    return m.info.type == 8 && ManeuverSubtype(m.info) == 2;
}
bool IsCameraPointManeuver(const UpcomingManeuver& m) {
    return m.info.type == 8 && ManeuverSubtype(m.info) == 3;
}
bool ManeuverHasNoJunctionView(const UpcomingManeuver& m) {
    const uint32_t sub = ManeuverSubtype(m.info);
    return m.info.type == 7 || (m.info.type == 8 && (sub == 0 || sub == 2));
}
bool IsBendOrNameChange(const UpcomingManeuver& m) {
    uint32_t type = m.info.type, sub = ManeuverSubtype(m.info);
    if (IsJunctionPictureManeuver(m) && m.stepCount == 1)
        type = m.steps[0].head.type, sub = ManeuverSubtype(m.steps[0].head);
    return type == 8 && (sub == 0 || sub == 2);
}
bool IsPassOverLink(uint32_t kind, uint32_t lengthM) {
    return (kind == 4 || lengthM < 10) && kind != 10;
}
bool IsOrdinaryRoadKind(uint32_t kind) {
    return kind == 1 || kind == 2;
}

int32_t MinStageGap(int32_t roadClass) {
    return roadClass == 2 || roadClass == 3 ? 150 : 80;
}

int32_t ResetUpcomingManeuvers(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr) return -1;
    std::memset(g->slots, 0, sizeof g->slots);
    for (UpcomingManeuver& m : g->slots) {
        m.info.type = MANEUVER_EMPTY;
        m.info.turnClass = 7;
    }
    g->builtCount = g->listedCount = 0;
    std::memset(g->objectAhead, 0, sizeof g->objectAhead);
    std::memset(g->objectWorking, 0, sizeof g->objectWorking);
    g->objectDistance = 0x0FFFFFFF;
    if (g->sectionLength != nullptr) {
        std::memset(g->sectionLength, 0, GUIDANCE_SECTIONS * sizeof(uint32_t));
        std::memset(g->sectionTime, 0, GUIDANCE_SECTIONS * sizeof(uint32_t));
    }
    std::memset(g->roadName, 0, sizeof g->roadName);
    g->remainingDistance = g->remainingTime = 0;
    g->progressWords[0] = g->progressWords[1] = 0;
    g->lastDirection = -1;
    g->lastX = g->lastY = 0;
    return 0;
}
