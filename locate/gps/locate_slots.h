// What the GPS intake asks of the layers above it around a fix, as slots the frame fills at
// start-up (app/system_init.cpp, InstallLayerSlots): a redraw, the map screens' position
// queue, track recording, the track list's points, the update reminder's date and the route
// commands' re-route. Positioning
// calls only down; a slot called before then does nothing, as noted.
#pragma once

#include <cstdint>

struct PackedDate;

struct LocateSlots {
    // Draws the current screen again (hmi/screen_manager.h RedrawScreen).
    void (*RedrawScreen)();
    // The map screens' position queue (hmi/position_queue.h): 0 when the attached fix was
    // queued for later, 1 when the fix handler goes on. Default 1, nothing queued.
    int32_t (*QueueOrReplayPositions)();
    // Adds the car's position to the track being recorded (app/tracks.h).
    void (*RecordTrackPoint)();
    // The points {x, y} of the recorded track the track list shows; default none (count 0).
    const int32_t* (*BrowsedTrackPoints)(int32_t* count);
    // Hands a GPS day to the update reminder (params/updateinfo.h).
    void (*SetUpdateInfoDate)(const PackedDate* date);
    // Re-plans from the car after it left its route (hmi/route_commands.h); default nothing.
    void (*RerouteFromCurrentPosition)();
    // Forgets which user cameras were dealt with (hmi/screens/map/user_cameras.h), when GPS
    // returns; default nothing.
    void (*ResetCameraAlerts)();
    // The road-choice question before a re-plan (hmi/screens/map/road_choice_prompt.h): 1 when
    // the prompt shows and takes the re-plan over; default 0, nothing asked.
    int32_t (*CheckRoadChoice)();
    // The satellite count of the GPS status screen (hmi/screens/map/gps_status_screen.h), kept
    // in g_SatellitesWithSignal; text may be null. Default: the satellites with a signal.
    int32_t (*FormatSatelliteCount)(char16_t* text, int32_t withLabel);
};

extern LocateSlots g_LocateSlots;
// The table as the program starts with it (tests restore it).
extern const LocateSlots g_DefaultLocateSlots;
