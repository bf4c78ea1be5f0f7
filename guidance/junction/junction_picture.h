// Junction pictures: a complex junction whose drawing the map holds is one manoeuvre that names
// the picture (the entry link's cell, its sign value as the key, the exit id its picture link
// carries) and keeps the turns inside the pictured area as up to four steps. The picture link is
// the first ring link after the entry whose road word is one of the ids listed for the key,
// looked for at most 1,000 m on and within the entry's route section.
#pragma once

#include "guidance/guidance_context.h"
#include "guidance/road_links.h"

#include <cstdint>

struct NavContext;

constexpr int32_t PICTURE_ID_CAPACITY = 64;
constexpr uint32_t PICTURE_RUN_UP_LIMIT_M = 1000;
// The junction lists picture ids but none gives a picture with a name.
constexpr int32_t JUNCTION_PICTURE_UNUSABLE = 15;

// 0 (type 8 subtype 1); -1 not applicable; 15 no usable picture; a picture store code when the
// ids cannot be listed. The caller treats every result but 0 alike.
int32_t BuildJunctionPictureManeuver(NavContext* nav, const RouteLinkEntry* l,
                                     UpcomingManeuver* out);
// A step at a junction whose picture carries one of the three picture codes: 0 (type 8
// subtype 5) when isPictureCode is set and a is no roundabout link, else -1.
int32_t BuildPictureCodeManeuver(NavContext* nav, const RouteLinkEntry* a, const RouteLinkEntry* b,
                                 int32_t isPictureCode, UpcomingManeuver* out);
// The junction picture's descriptor word as the picture store hands out its display fields.
struct PictureHandle;
uint32_t PictureDescriptorWord(const PictureHandle& handle);
