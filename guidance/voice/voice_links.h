// What voice output asks of the layers above it: installed by start-up, each starting at a
// default that finds nothing and reports nothing done.
#pragma once

#include "guidance/maneuver_info.h"
#include "guidance/voice/prompt_table.h"

#include <cstdint>

struct NavContext;

struct VoiceLinks {
    // Smallest distance (map units) from the point to the planned route, returning early below
    // limit; 99,999,999,999 without a route (the map view).
    double (*DistanceToRoute)(int32_t x, int32_t y, int32_t limit);
    // Persists the parameter files of the mask (the parameter files).
    int32_t (*SaveParams)(uint32_t mask);
    // The due announcement's items after those already in items (at most maxItems in all); the
    // new count, the spoken manoeuvre slot in *slot (guidance).
    int32_t (*ComposeGuidanceSentence)(NavContext* nav, int32_t repeat, PromptItem* items,
                                       int32_t count, int32_t maxItems, int32_t* slot);
    // The head of a manoeuvre slot: 0, or -1 when there is none (guidance).
    int32_t (*GetUpcomingManeuver)(NavContext* nav, int16_t slot, ManeuverInfo* out);
    // The map screens' user-camera warning, run at the end of every guidance voice step.
    void (*AnnounceUserCamera)();
};
extern VoiceLinks g_VoiceLinks;
extern const VoiceLinks g_DefaultVoiceLinks;
