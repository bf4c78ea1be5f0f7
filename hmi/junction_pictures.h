// The junction-picture request of the map screens: which picture the guidance side panel shows
// and how wide that panel is, the hand-over of a JPEG junction picture to the decoding thread,
// and the guidance pictures collected for the panel. Main thread.
#pragma once

#include <cstdint>

#include "guidance/maneuver_info.h"

struct NavContext;

// A junction picture as the picture store read it.
struct JunctionPicture {
    int32_t id;
    int16_t width, height;
    uint32_t size; // bytes read
};

constexpr uint32_t JUNCTION_READ_LIMIT = 768000; // what the scratch half takes of a picture
constexpr uint32_t JUNCTION_JPEG_LIMIT = 512000; // the decoder's input buffer
constexpr int32_t GUIDANCE_PICTURE_LIMIT = 3;
// The junction view mode's bits.
constexpr int32_t JUNCTION_DIAGRAM = 1;
constexpr int32_t JUNCTION_GUIDANCE_PANEL = 2;
constexpr int32_t JUNCTION_PICTURE = 4;
// The request state: none, handed to the decoder, decoded.
constexpr uint32_t PICTURE_NONE = 0, PICTURE_REQUESTED = 1, PICTURE_DECODED = 2;

// What the junction pictures need of guidance, the picture store and the decoding thread;
// tests put their own in.
struct JunctionPictureLinks {
    int32_t (*GetJunctionViewMode)(NavContext* nav);
    // Reads the next manoeuvre's picture (day or night) into buffer; 0 when one was read.
    int32_t (*ReadJunctionPicture)(uint8_t* buffer, uint32_t capacity, int32_t night,
                                   JunctionPicture* out);
    void (*RequestPictureDecode)(); // sets the request event, resets the done event
    int32_t (*IsPictureDecoded)();  // the done event is signalled
    void (*ResetPictureDone)();
    int32_t (*SnapshotUpcomingManeuvers)(int32_t mode);
    int32_t (*GetUpcomingManeuverCount)(NavContext* nav);
    // 0 with a copy of the slot's manoeuvre, -1 when there is none.
    int32_t (*GetUpcomingManeuver)(NavContext* nav, int16_t slot, ManeuverInfo* out);
    int32_t (*GetGuidancePointSteps)(NavContext* nav, int16_t slot, int16_t* count,
                                     ManeuverInfo* out);
};
extern JunctionPictureLinks g_JunctionPictureLinks;
extern const JunctionPictureLinks g_DefaultJunctionPictureLinks;

extern int32_t g_LastPictureId;
extern int32_t g_GuidancePictureCount;
extern ManeuverInfo g_GuidancePictures[GUIDANCE_PICTURE_LIMIT];

// 1 when a side panel or junction picture takes part of the screen, else 0.
int32_t DrawGuidancePictures(uint8_t* panelFlag);
// The upcoming manoeuvres the guidance panel pictures: junctions, signs and roundabout exits.
void CollectGuidancePictures();
void SetJunctionPictureState(uint32_t state);
uint32_t GetJunctionPictureState();
