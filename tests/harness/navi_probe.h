// What the end-to-end tests read of a running program that they otherwise see only from outside
// (its window, its log, the host's calls): the GPS intake's state and the clock, and a map
// drawing request of a given view with the display surface it leaves. Exported by the test twin
// of the library that the harness loads (libnavi_probed.so), never by the shipped libnavi.so.
#pragma once

#include "core/gps_fix.h"

#include <cstdint>

struct PlannedRoute;

struct NaviGpsProbe {
    uint16_t gpsFixState; // MainSettings.GpsFixState
    uint16_t dateYear;    // MainSettings.CurrentDate
    int8_t dateMonth;
    int8_t dateDay;
    int32_t clockSynced; // the clock was set from GPS time this run
    SatelliteTable satellites;
    // The local clock (CurrentDateTime: GPS time plus eight hours) and whether it runs on GPS
    // time; the day/night switch (MainSettings.NightBySchedule) and the colour scheme the map
    // view draws in (0 day, 1 night, -1 before the map view exists).
    uint16_t clock[8];
    int32_t clockFromGps;
    int32_t nightBySchedule;
    int32_t mapColourScheme;
    // The hours and minutes of the map's clock (the fix's time with a valid fix, else the unit's
    // local clock) and the UTC time of the current fix (hhmmss).
    int32_t mapClockHours, mapClockMinutes;
    uint32_t fixUtc;
};

// Copies the state into *out (1), or 0 before the settings exist. Call it on the program's
// main thread (the harness's HarnessOnMain), which alone writes that state.
extern "C" int32_t NaviProbeGps(NaviGpsProbe* out);

// One map view request as a map screen makes it: the whole display, the anchor in its middle.
struct NaviMapDrawProbe {
    // In.
    int32_t centreX;
    int32_t centreY;
    int32_t scale;
    int16_t angle;
    int16_t force;
    uint32_t birdsEye;
    int16_t tilt;
    int16_t perspective;
    uint16_t* pixels;    // the display surface is copied here (row after row)
    int32_t capacity;    // pixels
    int32_t poiListMode; // non-zero: the map's POI list mode for this request only
    // Out.
    int32_t result;     // MapViewDraw's
    int32_t frameDrawn; // a new frame was drawn
    int32_t width;      // of the display surface
    int32_t height;
    int32_t engineBlocks;   // the map view's own blocks left in the map pool
    int32_t unitsPerPixelX; // of the held frame
    int32_t unitsPerPixelY;
    // In: non-zero draws this request without names and shields (road names, route numbers
    // and point names off).
    int32_t hideNames;
    // Out, when names is given: the names and shields drawn, in drawing order.
    struct DrawnName {
        int32_t kind; // 0 road name, 1 point name, 2 shield
        char16_t text[19];
        int32_t box[4]; // display pixels
        int32_t worldX, worldY;
    } * names;
    int32_t nameCapacity;
    int32_t nameCount;
    // In: non-zero runs the label engine's pass for this request (start-up leaves it off), in
    // place of the placed names; with the label layer on the card its labels are drawn.
    int32_t labelPass;
    // Out, when labels is given: what the label pass drew, in drawing order (a road name one
    // character at a time).
    struct DrawnLabel {
        int32_t kind; // 1 point, 2 road name, 4 shield
        uint32_t cell;
        uint32_t classId;
        char16_t text[64]; // the label's whole text
        int32_t character; // of a road name, else -1
        int32_t box[4];    // display pixels
        int32_t worldX, worldY;
    } * labels;
    int32_t labelCapacity;
    int32_t labelCount;
    // In: non-zero leaves out the map screens' markers (address-book points, manoeuvre
    // markers), as hideNames does.
    int32_t hideMarkers;
    // Out, when visits is given: each cell the label pass asked a layout of, and whether the
    // label cache held it.
    struct LayoutVisit {
        uint32_t cell;
        int32_t cached;
    } * visits;
    int32_t visitCapacity;
    int32_t visitCount;
    // Out: the display pixel that shows the centre (the label pass reports its boxes on the
    // display, as the placed names do).
    int32_t anchorX;
    int32_t anchorY;
};

// Runs the request (1), or 0 before the map view exists. Call it on the main thread.
extern "C" int32_t NaviProbeMapDraw(NaviMapDrawProbe* probe);

// A planned route put in place of route planning's, for tests that draw a route through the
// running program (null: none), and the twelve slots of the road-service table that the
// program's start-up installed, read back. Call it on the main thread; the caller keeps the route
// alive until it puts it back with a null route.
struct NaviRouteProbe {
    PlannedRoute* route;    // in: the route the map draws (null: the program's own again)
    void (*services[12])(); // out: the road services the program's start-up installed
};
extern "C" int32_t NaviProbeRoute(NaviRouteProbe* probe);

// An overlay polyline as a map screen draws it on the display surface, with the map pen.
struct NaviOverlayProbe {
    // In.
    uint32_t colour; // 0x00BBGGRR
    uint32_t outlineColour;
    int32_t lineWidth;
    int32_t outlineWidth;
    const int32_t* points; // display pixels, x and y pairs
    int32_t count;
    uint16_t* pixels; // the display surface afterwards (row after row)
    int32_t capacity;
    // Out.
    int32_t result; // DrawOverlayPolyline's
    int32_t width;  // of the display surface
    int32_t height;
};

// Draws the polyline (1), or 0 before the map view exists. Call it on the main thread.
extern "C" int32_t NaviProbeOverlayPolyline(NaviOverlayProbe* probe);

// The route planner as start-up left it: its engine record, its memory class and the route it
// stored (the records in driving order, legs one after the other).
struct NaviPlannerRecord {
    uint32_t cell;
    uint16_t link;
    uint8_t direction; // 1: driven against its shape
    uint8_t level;     // of the link's cell
    int32_t x, y;      // the node it ends at
};
struct NaviPlannerProbe {
    int32_t plannerBytes;  // the engine record's size the memory planner was asked for
    int32_t boundToStore;  // the engine context's planner works on the engine context's store
    int32_t mode;          // memory class 0..2
    int32_t endpointLimit; // 32, 24 or 16
    int32_t arenaHeld;     // a mark arena still held after the plans (none should be)
    uint32_t mapBytes;     // the map memory the memory class comes from
    int32_t present;
    int32_t sections;
    uint32_t criterion;                 // the route's
    int32_t startX, startY, pointCount; // the waypoint table
    int32_t pointXY[22];
    uint32_t waypointCriterion;
    int32_t recordCount;
    NaviPlannerRecord records[4096];
};

// Copies the state (1), or 0 before the planner exists. Call it on the main thread.
extern "C" int32_t NaviProbePlanner(NaviPlannerProbe* out);

// Guidance as the start-up left it: the ring's first entry and the route's start, the listed
// manoeuvres as the screens copy them, the remaining distance.
struct NaviGuidanceProbe {
    int32_t ringCount;
    uint32_t firstCell;
    uint16_t firstLink;
    uint16_t firstSection;
    uint32_t firstLength;                 // metres from the start foot to the link's end
    int32_t sectionStartX, sectionStartY; // where the ring says section 0 begins
    int32_t routeStartX, routeStartY;     // the route section's own start foot
    int32_t routeFirstMetres;
    int32_t listed;
    int32_t answered[3]; // GetUpcomingManeuver's result per listed slot
    uint32_t type[3], subtype[3];
    int32_t distance[3], x[3], y[3];
    uint32_t remainingDistance;
    // A junction picture's cell, key and picture id per listed slot (0 for other manoeuvres),
    // its steps and the number of ids its key lists.
    uint32_t picture[3][3];
    int32_t pictureSteps[3], pictureIds[3];
    int32_t toDestination; // metres from the car to the destination (GetRemainingToDestination)
};
// Copies the state (1), or 0 before guidance exists. Call it on the main thread.
extern "C" int32_t NaviProbeGuidance(NaviGuidanceProbe* out);

// The two records NaviParams.pxd saves, as their saved bytes: the car record and the saved part
// of the settings (pointer slots as they are in memory).
struct NaviParamsProbe {
    uint8_t vehicle[144];
    uint8_t settings[22142];
};

// Copies both records (1), or 0 before the settings exist. Call it on the main thread.
extern "C" int32_t NaviProbeParams(NaviParamsProbe* out);

// The demonstration drive as the pacing thread drives it, on the main thread: code 0 starts it
// (the simulation view's start without its thread, then the start message), code 1 takes one
// step (the step message) and runs the guidance voice step. The demo point's end word.
extern "C" int32_t NaviProbeDemoDrive(int32_t code);

// SaveParams(mask) of the running program, on the memory its start-up laid out: its result.
// Call it on the main thread.
extern "C" int32_t NaviProbeSaveParams(uint32_t mask);

// The user's choice of the speech voice (the settings' switch; 0: the voice package's recorded
// clips), as the voice settings would make it: 1, or 0 before the settings exist. Main thread.
extern "C" int32_t NaviProbeSpeechVoice(int32_t on);

// The current screen's id (on the main thread).
extern "C" int32_t NaviProbeScreen();

// A route command as a screen's button runs it, on the running program's memory: the command
// returns the next screen id, which becomes current and is drawn as the screen manager does
// after an input. Then the route and the alternative routes are read back. Call it on the main
// thread; the message box's questions are answered by tapping its buttons (yesX, yesY).
enum NaviRouteCommand : int32_t {
    NAVI_ROUTE_READ = 0,         // nothing run
    NAVI_ROUTE_ALTERNATIVES = 1, // PlanRouteAlternatives(screen, param, 0)
    NAVI_ROUTE_SELECT = 2,       // SelectAlternativeRoute(screen)
    NAVI_ROUTE_VIA = 3,          // SetViaPointWithConfirm(screen, param) at (x, y)
    NAVI_ROUTE_AVOID = 4,        // SetAvoidPointWithConfirm(screen, param) at (x, y)
    NAVI_ROUTE_START = 5,        // SetStartWithConfirm(screen, param) at (x, y)
    NAVI_ROUTE_FROM_SCREEN = 6,  // PlanRouteFromScreen(screen, param) at (x, y)
    // Each alternative slot against a plan of the settings' points with its criterion (the
    // store keeps the last of those plans).
    NAVI_ROUTE_COMPARE_SLOTS = 7,
    NAVI_ROUTE_BACKUP_SAVE = 8,    // RouteBackupSave()
    NAVI_ROUTE_BACKUP_RESTORE = 9, // RouteBackupRestore()
    NAVI_ROUTE_CLEAR = 10,         // the route cleared, as a new start point clears it
    NAVI_ROUTE_SWITCH = 11,        // SwitchScreen from the current screen to `screen`
};
struct NaviRouteCommandProbe {
    // In.
    int32_t command;
    int32_t screen;
    int32_t param;
    int32_t x, y;      // the map centre the point screens act on (commands 3..6)
    uint32_t lookCell; // a base road link looked for on the stored route (routeUsesLink)
    uint16_t lookLink;
    // Out.
    int32_t result;
    int32_t currentScreen;
    int32_t present;
    uint32_t criterion; // the stored route's
    int32_t recordCount;
    uint32_t routeDigest; // a sum over the stored route's sections and records
    int32_t routes;       // of the alternative-route set
    int32_t selected;
    uint32_t slotCriterion[4];
    uint32_t slotDigest[4];
    uint32_t slotDistance[4];
    int32_t slotEqualsPlan[4]; // command 7: 1 record-equal, 0 not, -1 the plan failed
    char16_t message[81];      // the message box's text
    int32_t messageOwner;
    int32_t yesX, yesY, noX, noY; // centres of the box's buttons while it shows
    int32_t startX, startY, viaValid, viaX, viaY, destinationX, destinationY;
    int32_t avoidCount, avoidKind, avoidedLinks;
    int32_t oldDestinations;
    int32_t oldDestinationKind[3];
    int32_t oldDestinationX[3];
    uint32_t droppedChunks; // the GPS intake's hand-overs dropped so far
    // A base road link of the stored route near its middle, and a point halfway along its shape.
    uint32_t middleCell;
    uint16_t middleLink;
    int32_t middleX, middleY;
    int32_t routeUsesLink;  // the stored route drives (lookCell, lookLink), expanded to base links
    int32_t routeHasRecord; // a record of the stored route is (lookCell, lookLink), at any level
    uint8_t singleRoute, skipOverview; // the settings' two route options
    uint32_t requestCriterion;         // the route request's criterion
};
extern "C" int32_t NaviProbeRouteCommand(NaviRouteCommandProbe* probe);

// The route details (636) as its last paint showed them, read on the main thread: the page, the
// focus, the controls' states, the page's row texts, icons and traffic levels, the totals; the
// selected row, its road link and its kind (GetSelectedRouteItemKind); whether the itinerary is
// open; the route backup's flag and points; the settings' first three avoid slots.
struct NaviRouteDetailProbe {
    int32_t currentScreen;
    int32_t pageStart, focus;
    uint8_t state[22];
    char16_t rowText[5][96];
    int32_t rowIcon[5];
    int32_t rowTraffic[5];
    char16_t totalDistance[48], totalTime[48];
    int32_t selectedRow, selectedKind, itineraryOpen;
    uint32_t selectedCell, selectedLink; // 0xFFFFFFFF without a road there
    int32_t backupValid;
    int32_t backupStartX, backupDestinationX, backupViaCount, backupAvoidCount;
    uint32_t backupMetres, backupSeconds;
    int32_t avoidCount;
    int32_t avoidValid[3], avoidX[3], avoidY[3];
};
extern "C" int32_t NaviProbeRouteDetail(NaviRouteDetailProbe* probe);

// Repaints the current screen `count` times as the screen manager does (RedrawScreen); with
// pageStep each repaint follows a page step of the route details (636): the next page, or back
// to the first one after the last. The main thread's wall time in microseconds; main thread.
extern "C" int64_t NaviProbeTimedRedraws(int32_t count, int32_t pageStep);
// `count` full paints of the current screen (the map redrawn whole each time); the wall time in
// microseconds. Main thread.
extern "C" int64_t NaviProbeTimedFullRedraws(int32_t count);
// DescribePosition (what 0) or DistrictPathAtPoint (what 1) at n points (x, y pairs), each call
// timed into nanos. 1 on the main thread.
extern "C" int32_t NaviProbeTimedPlaceTexts(int32_t what, const int32_t* xy, int32_t n,
                                            int64_t* nanos);

// DescribePosition and DistrictPathAtPoint at one point, as the outside model checks them.
struct NaviPlaceText {
    int32_t described; // DescribePosition's result
    char16_t text[20];
    int32_t district; // DistrictPathAtPoint's code
    int32_t levels;
    char16_t names[3][128];                 // province, city, district
    int32_t unitsPer1024mX, unitsPer1024mY; // map units per 1,024 m at the point
    int32_t describeMicros;                 // DescribePosition's wall time
};
// The map drawn once flat and north-up at `scaleLevel` (the road query reads that frame's view),
// then both texts at n points (x, y pairs) in turn, the district cache emptied first; the
// frame's map units per pixel into upp[0..1], its view mode into upp[2]. The scale level and the
// view mode are as before afterwards. 1 on the main thread.
extern "C" int32_t NaviProbePlaceTexts(int32_t scaleLevel, const int32_t* xy, int32_t n,
                                       NaviPlaceText* out, int32_t* upp);

// The map drawn once at `scaleLevel` around (x, y), off the car (the main map screen current),
// then `count` draws of the plug-in layer over that frame as the map's overlay asks them; the wall
// time in microseconds; out: the loaded district's records, the frame's centre x and y. -1 without
// a map. Main thread.
extern "C" int64_t NaviProbeTimedPluginDraws(int32_t scaleLevel, int32_t x, int32_t y,
                                             int32_t count, int32_t out[4]);

// The road under a point on a point-on-map screen: the route state of a refresh there and the
// road's description, with the map centre, screen and scale level set for the call only.
struct NaviPointRouteProbe {
    // In.
    int32_t pick;   // 0 the point given; 1 the middle of the route's record `record`'s road
    int32_t record; // over all legs, in driving order
    int32_t x, y;   // the point (written for pick 1)
    int32_t screen;
    int32_t scaleLevel;
    // Out.
    int32_t state;     // ComputePointRouteState's
    int32_t described; // DescribeLinkAtPoint's at the point
    uint32_t cells[4];
    uint16_t links[4];
    int32_t highlighted; // pixels of the highlight colour DrawAreaOverlay left on the display
    int32_t records;     // the route's records
    int32_t level;       // of the record picked
};
// 1 on the main thread (0 without a map).
extern "C" int32_t NaviProbePointRoute(NaviPointRouteProbe* probe);

// The road-name bar as the last paint left it, and the named road lines within 200 m of the
// point it was asked about (the overlay's road query, nearest first).
struct NaviRoadNameBarProbe {
    char16_t name[152];
    int32_t queryX, queryY;
    int32_t rect[4]; // x, y, width, height of the bar drawn last
    int32_t nearCount;
    char16_t nearNames[8][20];
    char16_t notice[64]; // the district notice composed last
    int32_t placeResult; // DescribePosition at the point asked about, and its text
    char16_t place[20];
};
// 1 on the main thread after a paint of a map screen.
extern "C" int32_t NaviProbeRoadNameBar(NaviRoadNameBarProbe* out);

// The road the map view names at world points, as a tap on the map asks it: the nearest road
// line within the tolerance around each point, on the frame the map view drew last.
struct NaviRoadAtProbe {
    int32_t x, y;     // in: world point
    int32_t cell;     // out: 0 when none
    int32_t line;     // out
    int32_t distance; // out: map units, 0x7FFFFFFF when none
    int32_t result;   // out: FindNearestRoadLine's
};
// Answers `count` points (1), or 0 before the map view exists. Call it on the main thread.
extern "C" int32_t NaviProbeRoadAt(NaviRoadAtProbe* points, int32_t count, int32_t tolerancePixels);

// The label engine as the start-up left it, and its shield painter at work: G015 and S228
// measured and drawn through the engine's installed callbacks on the display surface, centred
// at (200, 100) and (600, 100).
struct NaviLabelEngineProbe {
    int32_t ready;
    int32_t shieldPainter; // the measure and draw callbacks are the map's shield painter
    int32_t measured[2];   // the measure callback's result for G015 and S228
    int32_t width[2], height[2];
    int32_t drawn[2]; // the draw callback's result
    uint16_t* pixels; // in: the display surface afterwards (row after row)
    int32_t capacity;
};
// 1, or 0 before the map view exists. Call it on the main thread.
extern "C" int32_t NaviProbeLabelEngine(NaviLabelEngineProbe* probe);

// The junction pictures' decoding thread: whether it and its two events exist, and its stop
// word. Readable at any time.
struct NaviPictureThreadProbe {
    int32_t thread, requestEvent, doneEvent;
    int32_t stopWord;
};
extern "C" int32_t NaviProbePictureThread(NaviPictureThreadProbe* out);

// The junction panel as the last paint left it: its mode (PANEL_*), the junction view guidance
// answers now, the picture thread's state and the size of what it decoded, the car's route state
// (VehicleState bits 25-26) and the next manoeuvre's type, subtype and distance.
struct NaviJunctionPanelProbe {
    int32_t panelMode, viewMode;
    uint32_t pictureState;
    int32_t decodedWidth, decodedHeight;
    uint32_t routeState;
    uint32_t nextType, nextSubtype;
    int32_t nextDistance;
    int32_t nextX, nextY; // where the next manoeuvre lies
    int32_t carX, carY;   // the car as positioning published it last
    uint32_t carCell;     // and the road link it is on
    int32_t carLink;
    int32_t sidePanelWidth; // the part of the screen the panel took (g_SidePanelWidth)
    int32_t panelDrawn;     // the panel drew itself in the last paint
};
// 1, or 0 before guidance exists. Call it on the main thread.
extern "C" int32_t NaviProbeJunctionPanel(NaviJunctionPanelProbe* out);

// One request of the match probe (tools/matchprobe/match_requests.h: links connected, forks,
// a matching round at a point, continuity paths) answered by the running program on its map,
// in a positioning context of the probe's own, so the car's positioning goes on untouched. The
// answer's lines go into answer (cut to capacity, always ended); 1, or 0 before positioning
// exists. Call it on the main thread.
extern "C" int32_t NaviProbeMatch(const char* request, char* answer, int32_t capacity);

// What the screen showed while the car was re-routed: with the watch on, the planner reports to
// the probe as each leg of a re-plan begins, and the probe looks at the frame presented last,
// where the busy notice's box (200, 250)..(600, 290) should stand: white with dark text and no
// other colour.
struct NaviReplanWatch {
    int32_t on;       // in: 1 starts the watch (the counts cleared), 0 ends it
    int32_t looked;   // out: re-plan legs looked at
    int32_t notice;   // out: of them, with the notice on screen
    int32_t whitest;  // out: the most white pixels seen in the box at one look
    int32_t darkest;  // out: the most dark pixels seen there at one look
    int32_t shownNow; // out: the frame presented last, looked at by this call, shows the notice
};
// 1, or 0 before the planner exists. Call it on the main thread.
extern "C" int32_t NaviProbeWatchReplans(NaviReplanWatch* watch);

// The road choice of a map screen, put to the running program's positioning: the roads it
// offers around the car (CollectMatchCandidates) and the driver's choice of one of them
// (ChooseMatchCandidate with the entry as offered), read back with the matching thresholds.
enum NaviRoadChoiceCommand : int32_t {
    NAVI_CHOICE_READ = 0,    // nothing asked
    NAVI_CHOICE_COLLECT = 1, // the roads offered
    NAVI_CHOICE_CHOOSE = 2,  // entry `choose` of the last roads offered
};
struct NaviRoadChoiceProbe {
    int32_t command; // in
    int32_t choose;  // in
    int32_t result;  // the call's
    int32_t count;   // the roads last offered
    uint32_t cell[5];
    int32_t link[5];
    char16_t name[5][32];
    int32_t matchState;
    uint32_t currentCell; // the matched link of positioning
    int32_t currentLink;
    uint32_t carCell; // VehicleState's
    int32_t carLink;
    int32_t carX, carY;
    int32_t searchRadius, maxMatchDistance, candidateChosen;
};
// 1, or 0 before positioning exists. Call it on the main thread.
extern "C" int32_t NaviProbeRoadChoice(NaviRoadChoiceProbe* probe);

// The main map as a drive shows it, read after a paint: the current screen, the centre of the
// last map frame drawn and the scale level, whether it follows the car, auto zoom's flags
// (AUTO_ZOOM_*), and the camera warnings: where the route camera's and the user camera's began
// (metres, -1 none).
// The itinerary of the planned route from its start (as the route detail screen would open it):
// each row's type, subtype (the low half of its kind word), point and metres from the start, up
// to the destination's row. 1, or 0 without a route. Call it on the main thread, not while a
// simulation runs (it reopens the iterator the simulation pages with).
struct NaviItineraryProbe {
    int32_t count;
    struct {
        uint32_t type, subtype;
        int32_t x, y;
        uint32_t distance;
    } rows[64];
};
extern "C" int32_t NaviProbeItinerary(NaviItineraryProbe* out);

struct NaviDriveViewProbe {
    int32_t screen;
    int32_t centreX, centreY;
    int32_t scaleLevel;
    int32_t followsCar;
    uint32_t autoZoomFlags;
    double routeCameraStart;
    double userCameraStart;
    int32_t scaleOffset;
    int32_t trackFlag; // the road class the car is matched on, -1 none
};
// 1, or 0 before the settings exist. Call it on the main thread.
extern "C" int32_t NaviProbeDriveView(NaviDriveViewProbe* out);

// The map pool and the cell-unit cache now: the cache's figures (CellCacheFigures), the unit
// references views hold, and the pool's blocks: those the engines took through MapAlloc (count
// and bytes), those of cell units, the free gap between the two ends; and what the route runs
// held of it since the start (HeldCellFigures).
struct NaviMapPoolProbe {
    uint32_t loaded, reloaded, found, evicted, peakUnits, peakBytes;
    uint32_t refusedUnits, refusedBlocks; // the pool found no room for them
    uint64_t routeHeldPeak;
    uint32_t routeGivenBack, routeOpenedAgain;
    uint32_t references;
    int32_t engineBlocks;
    uint32_t engineBytes;
    int32_t unitBlocks;
    uint32_t unitBytes;
    int32_t gapBytes;
    uint32_t poolBytes;
};
// 1, or 0 before the map database exists. Call it on the main thread.
extern "C" int32_t NaviProbeMapPool(NaviMapPoolProbe* out);

// The blocks of the memory plan as the running program holds them, with the sizes its engines
// report (the engine contexts, the plan's records and buffers, the alternative routes' buffers)
// and the map instance memory the start-up takes beside them; absent blocks are left out.
struct NaviMemoryBlock {
    char name[32];
    uint64_t address;
    uint32_t size;
};
struct NaviMemoryPlanProbe {
    int32_t count;
    NaviMemoryBlock blocks[32];
};
// 1, or 0 before the plan has run. Call it on the main thread.
extern "C" int32_t NaviProbeMemoryPlan(NaviMemoryPlanProbe* out);

// One leg from (startX, startY) to (endX, endY) planned by the planner's level strategy alone
// with the top level given (4 or 5), as route_probe's "legs K" plans it
// (tools/routekit/level_strategy.h), in the running program; the planned route is replaced.
// The planner's result, or -1 before the planner exists. Call it on the main thread.
extern "C" int32_t NaviProbePlanLevels(int32_t topLevel, int32_t startX, int32_t startY,
                                       int32_t endX, int32_t endY);

// The controls a paint of the current screen shows (enabled, with a picture): their indexes in
// the control array and rectangles (left, top, right, bottom, inclusive), read after a paint.
struct NaviControlsProbe {
    int32_t screen;
    int32_t count;
    int32_t index[100];
    int32_t rect[100][4];
};
// 1 on the main thread.
extern "C" int32_t NaviProbeControls(NaviControlsProbe* out);

// The input frame as the last paint left it: its host, state (0 panel open, 1 list shown) and
// the input method, its 13 controls (left, top, right, bottom inclusive, enabled, state), which
// panel is shown (the letter and symbol keyboards, the handwriting and the stroke panel), and
// the list control's 20 controls (page up, page down, track, thumb, 16 rows), whether the list
// takes input and its rows per page. 1 on the main thread.
struct NaviInputFrameProbe {
    int32_t host, state, method;
    int32_t control[13][4];
    uint8_t enabled[13], controlState[13];
    int32_t letters, symbols, handwriting, strokes;
    int32_t list[20][4];
    uint8_t listEnabled[20], listState[20];
    int32_t listActive, listRowsPerPage;
};
extern "C" int32_t NaviProbeInputFrame(NaviInputFrameProbe* out);

// A picture of the program's skin by its element name (hmi/skin_map.h) and index: x, y, width,
// height; 1 when the skin has it.
extern "C" int32_t NaviProbeSkinPicture(const char* element, int32_t index, int32_t out[4]);

// What the screens' own paints show of the map's names, for keeping them off the controls and
// the car: with the watch on, every name the paints draw is noted (the label engine's in the
// held frame's pixels, the placed names as drawn over the copy).
extern "C" int32_t NaviProbeWatchNames(int32_t on);
// The names shown now (the label engine's where the held frame lies under the request copied
// last, the placed names of that request), the controls the screen paints (enabled, with a
// picture), the car or cursor mark's box and the clock's, all in display pixels, inclusive.
struct NaviNamesShown {
    int32_t nameCount;
    int32_t name[600][4];
    int32_t nameKind[600]; // 0 placed road name, 1 placed point name, 2 placed shield; 10 + the
                           // label engine's kind (1 point, 2 road name, 4 shield)
    int32_t controlCount;
    int32_t control[100][4];
    int32_t mark[4]; // zeros without a mark
    int32_t markShown;
    int32_t clock[4];   // the clock's box with its outline; zeros without a clock
    uint32_t drawCount; // requests the map view took so far
    int32_t viewMode;   // of the held frame: 0 north-up, 1 turned, 2 bird's-eye
};
// 1 on the main thread after a paint.
extern "C" int32_t NaviProbeNamesShown(NaviNamesShown* out);

// One POI keyword search as the search screens will run it: the index of the settings' search
// district opened with the settings' search request, the keyword (UTF-16, or letters when narrow
// is set) searched, the hits' names copied (at most 8), the index closed.
struct NaviPoiSearchProbe {
    char16_t keyword[32];
    int32_t narrow;
    int32_t open;  // OpenPoiIndex's result
    int32_t count; // PoiKeywordSearch's
    uint32_t region;
    char16_t names[8][32];
};
// 1, or 0 before the settings exist. Call it on the main thread.
extern "C" int32_t NaviProbePoiSearch(NaviPoiSearchProbe* out);

// The around search as its screens run it, from the origin GetSearchOrigin gives: the nearest
// POIs of a kind within the around radius (NearbyPoiSearch, nearest first) into the around
// rows, their direction sectors (north-up), and the category shortcuts and the category map as
// the start-up left them.
struct NaviAroundSearchRow {
    char16_t name[32];
    int32_t x, y, distance;
    int32_t sector;
};
struct NaviAroundSearchProbe {
    uint32_t kind;    // in
    int32_t capacity; // in, at most 16
    int32_t origin;   // GetSearchOrigin's kind
    int32_t originX, originY;
    int32_t result; // NearbyPoiSearch's
    int32_t count;
    NaviAroundSearchRow rows[16];
    uint32_t shortcuts[4]; // GetTopUsedCategories as kind codes
    int32_t categoryMapCount;
};
// 1, or 0 before the settings exist. Call it on the main thread.
extern "C" int32_t NaviProbeAroundSearch(NaviAroundSearchProbe* probe);

// The crossroad screen's two steps through the door (SearchFirstRoad over the crossing index of
// the county's province, then SearchSecondRoad with an empty keyword for the row of the named
// road in the county).
struct NaviCrossroadProbe {
    char16_t firstRoad[32]; // in
    uint32_t county;        // in
    int32_t firstRoads;     // SearchFirstRoad's
    int32_t row;            // the named road's row in the county, -1 none
    int32_t crossings;      // SearchSecondRoad's
    char16_t names[30][32];
    int32_t x[30], y[30];
};
extern "C" int32_t NaviProbeCrossroad(NaviCrossroadProbe* probe);
// Typed initials in a county through the door with the pair index asked for (the request's
// usePairIndex, restored afterwards): the letter keys' mask.
struct NaviInitialsProbe {
    char16_t typed[8]; // in
    uint32_t county;   // in
    int32_t masked;    // 1 when a mask is in force
    uint8_t mask[27];
};
extern "C" int32_t NaviProbeInitials(NaviInitialsProbe* probe);

// One screen change played through the program's own present, as a screen handler makes it:
// the old frame is drawn into the back buffer, the transition requested, the new frame drawn
// and the back buffer presented (which plays what was armed).
struct NaviTransitionProbe {
    // In.
    int32_t kind;
    const uint16_t* oldFrame; // 800 x 480; null leaves the back buffer as it is
    const uint16_t* newFrame;
    int32_t panel; // non-zero: a window standing in for the text-input panel is shown meanwhile
    int32_t later; // non-zero: played from a timer at the main thread's next message (the cube
                   // waits on the clock between its frames, which the test moves meanwhile)
    // Out.
    int32_t done;         // 1 once played (written atomically: the main thread is busy meanwhile)
    int32_t armed;        // what the request armed (0: it was ignored)
    int32_t stepPresents; // presents made by the 2D effect's steps
    int32_t panelShownAtStep; // of them, those made while the panel was visible
    int32_t panelShownAfter;  // the panel is visible again afterwards
    int32_t cubeSetup;        // the set-up (1..4) the cube last played, 0 before any
    uint32_t tickBefore;      // the clock around the present
    uint32_t tickAfter;
    uint32_t presentsBefore; // the display's present count around it: the transition's frames
    uint32_t presentsAfter;  // are the presents numbered presentsBefore + 1 .. presentsAfter
};
// 1, or 0 before the back buffer exists. Call it on the main thread; with later, *p and the
// frames must live until done.
extern "C" int32_t NaviProbeTransition(NaviTransitionProbe* p);

// The name search as the name screen (615) runs it, on a test screen the probe puts in the
// screen table as 615 (and as 664, 629, 630 and 614, which only record what reaches them). A
// script types into the search field (hmi/input_field.h) on the screen's own timer, one step
// each interval: a step one character longer than the field's text is that key, an empty step
// the field cleared, any other text set whole. The field's change callback starts the search as
// the name screen does: a text of two characters or more is queued in the worker with the
// settings' search district and the worker woken after the typing delay (timer 1287, restarted
// by each key); a shorter one cancels. Several texts of one step (TAB between them) are queued
// one right after another past the field, and the worker woken after the last; a step "."
// types nothing. Every type-7 event is
// recorded; on 615 a progress (key 0) is answered by FetchSearchResults of its value and the
// end (key 1) by the rows' district texts, as the name screen does, and the table's rows are
// kept with the keyword queued last. READ and SNAPSHOT may be called on any thread (the main
// thread may be in a timed wait of a cancel, when the clock does not move); the others on the
// main thread.
enum NaviNameSearchCommand : int32_t {
    NAVI_NAME_INSTALL = 0,  // the test rows in the screen table, 615 current, the records cleared
    NAVI_NAME_TYPE = 1,     // the script (steps separated by '\n') from now, intervalMs apart
    NAVI_NAME_READ = 2,     // events, the last fetch's rows, the worker
    NAVI_NAME_SCREEN = 3,   // makes `screen` current
    NAVI_NAME_POST = 4,     // PostSearchResultCount(value)
    NAVI_NAME_SNAPSHOT = 5, // snapshot `value` (of snapshotCount) into the rows
    NAVI_NAME_REMOVE = 6,   // the screen table as it was
};
struct NaviNameSearchRow {
    uint32_t kind;
    int32_t x, y;
    uint32_t district;
    uint32_t page, index;
    char16_t name[32];
    char16_t text[64];
};
struct NaviNameSearchProbe {
    int32_t command;
    int32_t screen;
    int32_t value;
    int32_t intervalMs;
    char16_t script[8192];
    // Out.
    int32_t eventCount;
    struct Event {
        int32_t screen, key, value, fetched;
    } events[512];
    int32_t rowCount; // of the last fetch (READ) or the snapshot (SNAPSHOT)
    NaviNameSearchRow rows[200];
    char16_t keyword[32]; // the snapshot's
    int32_t snapshotCount;
    int32_t workerRuns; // g_SearchWorker exists
    int32_t workerState;
    int32_t scriptLeft; // steps not typed yet
    uint32_t searchOptions;
};
// 1 (0 before the settings exist).
extern "C" int32_t NaviProbeNameSearch(NaviNameSearchProbe* probe);

// The traffic service as the main thread sees it.
struct NaviTrafficProbe {
    int32_t state; // GetTrafficState (13 while off)
    uint32_t dataValid;
    uint32_t failures;
    int32_t age; // seconds
    int32_t stale;
    int32_t off;
    int32_t currentZone, currentEntry, entryZone;
    int32_t records;        // of the checked snapshot, -1 while it is not valid
    int32_t overlayRecords; // the map's traffic overlay holds
    int32_t screen;
    char16_t messageText[81]; // the message box's text
    char timeText[17];
    int32_t avoidedLinks; // of the route request
    int32_t savedCostCount;
    int32_t contextAlive; // the traffic context exists
    int32_t scaleLevel;   // MainSettings.ScaleLevel: the map draws traffic at levels 1..9
    // The traffic entries (kind 7, both directions) the last planning left in the avoided-link
    // table, those of them the stored route drives, and the farthest of their first shape points
    // from the car in metres (-1 without entries).
    int32_t trafficEntries;
    int32_t trafficEntriesDriven;
    int32_t trafficEntriesFarthest;
};
// 1, or 0 before the settings exist. Call it on the main thread.
extern "C" int32_t NaviProbeTraffic(NaviTrafficProbe* out);
// Fires the traffic service's poll timer now, as its expiry would (1; 0 without the service).
extern "C" int32_t NaviProbeTrafficPoll();

// The one-key call service as the user and the service see it. Main thread.
struct NaviVksProbe {
    int32_t screen;
    int32_t registered;
    int32_t lastPhoneState;
    int32_t callPlaced;
    int32_t callScreenState; // what the call screen shows: 18 connected, else dialling
    int32_t status;          // of the last guide reply
    int32_t contextAlive;
    char userNumber[21];
    char16_t serviceNumber[21];
    // The main map's one-key key: its centre and whether it is laid out and enabled.
    int32_t keyX, keyY, keyEnabled;
    // The message box: its text and the centres of its buttons while it shows.
    char16_t message[81];
    int32_t yesX, yesY, noX, noY;
    // The route points and the route.
    int32_t startX, startY, destinationValid, destinationX, destinationY;
    char16_t destinationName[20];
    int32_t viaCount, viaX, viaY, avoidCount, avoidX, avoidY;
    int32_t routePresent;
    uint32_t criterion;
    // The stored route's end points of its base records (x, y pairs), at most 4,000 of them.
    int32_t routePoints;
    int32_t routeXY[8000];
    // The service's screens: 668's typed number and its OK and restore, 667's background, the
    // screens each returns to, and the message box's owner.
    char16_t typed[21];
    int32_t okEnabled, restoreEnabled, logoutBackground;
    int32_t from666, from667, from668;
    int32_t messageOwner;
};
extern "C" int32_t NaviProbeVks(NaviVksProbe* out);
// Opens the one-key service screen (666) from the current screen as the service menu (657) opens
// it for an enrolled user, without the menu and its enrolment question, and draws it. Main
// thread.
extern "C" int32_t NaviProbeOpenVksMain();

// The FM panel, the FM library and the traffic screens as the main thread sees them.
struct NaviServiceScreensProbe {
    int32_t screen;
    // The FM panel: shown, its layer active, the entry selected, the focus (-1 none), whether
    // the second entry is enabled, the city it offers; the library bound; the car's city and the
    // last one the panel handled; the user's switches and the city's remembered choice.
    int32_t fmShown, fmActive, fmSelected, fmFocus, fmSecondEnabled;
    uint32_t fmKey;
    int32_t fmLibrary;
    int32_t currentCity, panelCity;
    int32_t autoTune, panelOff;
    int32_t remembered; // GetFmSelection of the car's city
    int32_t fmIconState;
    int32_t barRect[4]; // the road-name bar: x, y, w, h
    // The traffic screens: the controls' states (3 disabled), the looks, the stored settings.
    uint8_t state660[11];
    uint8_t state661[12];
    int32_t onSelected, chosenInterval, routingChecked, focus660, focus661;
    int32_t interval, forRouting, entryCount;
};
// 1, or 0 before the settings exist. Call it on the main thread.
extern "C" int32_t NaviProbeServiceScreens(NaviServiceScreensProbe* out);
// Sets MainSettings.FmAutoTune and FmPanelOff (1). Call it on the main thread.
extern "C" int32_t NaviProbeFmSwitches(int32_t autoTune, int32_t panelOff);

// The main map in the 3D view drawn as the map screen's refresh draws it (the bird's-eye map,
// the models' overlay, the horizon band and the composite) at a centre, 3D scale level and
// angle: the display surface before the composite (the band drawn) and after it, the view's values
// an outside model of the camera needs, and map points through the map view
// (MapWorldToScreenPrecise).
struct NaviMap3DProbe {
    // In.
    int32_t centreX, centreY;
    int32_t scaleLevel; // 0..3
    int16_t angle;
    uint16_t* before; // 800 x 480 each, or null
    uint16_t* after;
    int32_t capacity;   // pixels of each
    int32_t pointCount; // up to 64
    int32_t points[64][2];
    // Out.
    int32_t drawResult, compositeResult;
    int32_t width, height;
    int32_t screenPoints[64][2];
    int32_t scale, anchorX, anchorY, perspectiveCentreY;
    int32_t tilt, perspective, angleDrawn, eyeDistance, focal, groundOriginY;
    double metresPerPixelX, metresPerPixelY;
    double unitsPerPixelX, unitsPerPixelY;
    int32_t wholeUnitsPerPixelX, wholeUnitsPerPixelY; // what the map's own transform works in
    int32_t drawnModels; // the scene's count (1 for one composited region)
    int32_t viewport[4];
    // In: the scene's dirty-rectangle mode for this drawing (0..2; the state's own kept after).
    int32_t dirtyRectMode;
    // Out: the textures the drawing uploaded (texture image calls at the render library's
    // table).
    int32_t textureUploads;
    int32_t cachedTexturesBefore, cachedTexturesAfter; // the texture cache's entries
    // Wall time of the 3D share: the models' overlay inside the map drawing, the composite.
    double overlayMs, compositeMs;
    // Pixels of the read-back block (dirty-rectangle mode 0) the render library gave as black,
    // which the composite draws as the shade; -1 when nothing was read back.
    int32_t blackReadBack;
    // References the map database's unit table still holds on model units (kinds 25..27) once
    // the drawing is done: each scene releases what it loaded.
    int32_t modelUnitReferences;
};
// 1, or 0 without the map view or the settings. Call it on the main thread.
extern "C" int32_t NaviProbeMap3D(NaviMap3DProbe* p);

// The search screens as a user meets them (615, 614, 664): the current screen, the field's
// text, the result list, the selected point and the map centre, the query history of 615 for
// both keyword kinds, the history pop-up's rows and kept report, the name search's own state,
// and whether the POI index is open. 1 on the main thread.
struct NaviSearchScreensProbe {
    int32_t screen;
    char16_t text[24];
    int32_t listCount, listFirst, listSelected, listRowsPerPage;
    int32_t listRow[4][4]; // the first four row buttons: left, top, right, bottom
    int32_t selectedX, selectedY;
    char16_t selectedName[32];
    int32_t centreX, centreY;
    char16_t history[2][5][21]; // 615's lists: kind 0 (other methods), kind 1 (letters)
    int32_t poiIndexOpen;
    int32_t caller, resultStatus, indicatorRunning, wakes, draws, noResultBoxes;
    int32_t engineeringRequest, mapInfoRequest, versionRequest;
    int32_t popupRows, popupGreyed, popupStored, popupFocus;
    int32_t popupRow[5][4];
    int32_t control[12][4]; // 615's controls (614's first 11 while it is current)
    uint8_t controlState[12], controlEnabled[12];
    char16_t firstResult[32]; // the name of result row 0 as listed
    int32_t inputMethod;
    int32_t pageUp[4], pageDown[4]; // the list's paging buttons
    uint8_t pageUpState, pageDownState;
};
extern "C" int32_t NaviProbeSearchScreens(NaviSearchScreensProbe* out);
// The stroke panel: the typed strokes, the candidates (the first 60) and the page; `code` the
// strokes to type for `ch` (its code in the stroke table, "" when it has none). 1 on the main
// thread.
struct NaviStrokeProbe {
    char strokes[8];
    int32_t count, page, shown;
    char16_t candidates[61];
    char code[8];
};
extern "C" int32_t NaviProbeStrokePanel(char16_t ch, NaviStrokeProbe* out);
// The handwriting panel: its layer shown, the ink state (0 writing, 1 waiting for the timer, 2
// recognised), the stored ink entries, the candidates on its buttons and the association count,
// the input-panel window (0 none) with its visibility and place on the screen. 1 on the main
// thread.
struct NaviHandwritingProbe {
    int32_t shown, inkState, inkCount;
    int32_t candidateCount;
    char16_t candidates[12];
    uint32_t associationCount;
    int32_t window, windowVisible;
    int32_t windowRect[4]; // left, top, right, bottom in the main window's client pixels
    int32_t button[10][4]; // the candidate buttons
};
extern "C" int32_t NaviProbeHandwriting(NaviHandwritingProbe* out);
// What a caller elsewhere does to the name search: 0 re-announces the count `value` to the
// current screen (PostSearchResultCount); 1 opens 615 from screen `value` and makes it current;
// 2 clears the field (as the frame's Clear); 3 sets the settings' search district to `value`.
// 1 on the main thread.
extern "C" int32_t NaviProbeSearchAction(int32_t action, int32_t value);

// The around search (624, 626) and the category browsers (627, 665): the current screen, its
// first 13 controls, the list, the around search's state, the first 16 result rows with their
// distance texts, the browser's state and the point screen 574's opening.
struct NaviAroundRow {
    char16_t name[32];
    uint32_t kind;
    int32_t x, y, distance;
    char16_t distanceText[16];
};
struct NaviAroundScreensProbe {
    int32_t screen;
    int32_t control[13][4];
    uint8_t controlState[13], controlEnabled[13];
    int32_t listCount, listFirst, listSelected, listRowsPerPage;
    int32_t listRow[2][4]; // the first two row buttons
    int32_t caller, callerKind;
    uint32_t shortcuts[4];
    uint32_t kind;
    int32_t groupMode, resultCaller, originSeen, resultStatus, searches, noResultBoxes;
    int32_t timerRunning, focus;
    int32_t resultCount;
    NaviAroundRow rows[16];
    int32_t browserPage, browserGroupCount, browserGroup, browserCount, browserChosenRow;
    int32_t browserFocus;
    uint32_t browserCodes[200];
    int32_t pointFrom, pointParam; // the last opening of screen 574
    int32_t pointX, pointY;        // what 574 reads of the around list at that row
    int32_t centreX, centreY;
    int32_t originKind, originX, originY; // GetSearchOrigin
    int32_t pageDown[4];                  // the list's paging button
};
extern "C" int32_t NaviProbeAroundScreens(NaviAroundScreensProbe* out);
// 0 opens 624 from screen `value` and makes it current; 1 sets MainSettings.GpsFixState to
// `value`; 2 sets MainSettings.NearbySearchOrigin to `value`; 3 types `value` (a character) into
// the field; 4 returns from the current screen to screen `value` (SwitchScreen); 5 sets
// MainSettings.DisplayOption (0: the map's nearby button opens 624). 1 on the main thread.
extern "C" int32_t NaviProbeAroundAction(int32_t action, int32_t value);
// The route screens (route menu, route points and stored plans, criterion, name editor) as the
// main thread sees them. Main thread.
struct NaviRoutePointProbe {
    int32_t x, y;
    uint32_t valid;
    char16_t name[21]; // the 20-unit field, terminated here
};
struct NaviRouteScreensProbe {
    int32_t screen;
    // The shared control array's first 24 controls: state (0..3), enabled, and centre.
    int32_t state[24], enabled[24], centreX[24], centreY[24];
    int32_t controlCount; // of the current route screen's group (633: 10 or 11)
    // The route points' working copy: start, via1, via2, avoid, destination.
    NaviRoutePointProbe edit[5];
    int32_t editViaCount, editAvoidCount, editCriterionIndex;
    uint32_t editCriterionValue;
    // The settings' route points in the same order, their counts, the request's criterion and
    // option word, the route.
    NaviRoutePointProbe settings[5];
    int32_t viaCount, avoidCount;
    uint32_t criterion, tollFlag;
    int32_t routePresent, alternativeCount, alternativeSelected;
    int32_t trackSwitch, trackRecording;
    int32_t carX, carY, gpsFixState;
    // The stored plans: the file's count, the window and its names, the selection, the list.
    int32_t planCount, windowStart, windowSize, planSelected;
    char16_t windowNames[6][41];
    char16_t editRecordName[41];
    int32_t listCount, listFirstRow, listSelected;
    // The message box: its text, owner, icon and its buttons' centres (OK is yes).
    char16_t message[81];
    int32_t messageOwner, messageIcon, yesX, yesY, noX, noY;
    // The name editor: the field's text and the initial text.
    char16_t typed[21];
    char16_t initial[81];
};
extern "C" int32_t NaviProbeRouteScreens(NaviRouteScreensProbe* out);
// Opens a screen through its screen-table row (Open(from, param)), makes it current and draws
// it as the screen manager does after an input; 0 without such a row. Main thread.
extern "C" int32_t NaviProbeOpenScreenRow(int32_t id, int32_t from, int32_t param);
// The list screens of the search menu (617..622, and the screens built on their pattern) as a
// user meets them: the current screen, the field's text, the list and its paging buttons, the
// screen's first 24 controls, the selected point and the map centre, the message box's text,
// where the current screen was opened from (a point screen, 616), and the indexes open. 1 on
// the main thread.
struct NaviListScreenProbe {
    int32_t screen;
    char16_t text[24];
    int32_t listCount, listFirst, listSelected, listRowsPerPage;
    int32_t listRow[8][4]; // the first eight row buttons: left, top, right, bottom
    uint8_t listRowState[8];
    int32_t pageUp[4], pageDown[4];
    uint8_t pageUpState, pageDownState;
    int32_t control[24][4];
    uint8_t controlState[24], controlEnabled[24];
    int32_t selectedX, selectedY;
    uint32_t selectedKind;
    char16_t selectedName[32];
    int32_t centreX, centreY;
    char16_t messageText[81];
    int32_t openedFrom, openedParam; // of a point screen or 616 (no param) when current, else -1
    int32_t caller;                  // the name search's
    uint32_t searchDistrict;
    int32_t inputMethod;
    int32_t poiIndexOpen, crossingIndexOpen;
    int32_t focus; // the screen's focus group's (-1 none)
};
extern "C" int32_t NaviProbeListScreen(NaviListScreenProbe* out);

// The district and region screens (616, 620, 621, 622) as a user meets them: the current
// screen, the field's text, the list with the texts of its first 16 rows (the screen's own row
// texts: all row, self row, display names; POI names of the result rows), the search district,
// each screen's own state, the selected point and whether the POI index is open. 1 on the main
// thread.
struct NaviRegionScreensProbe {
    int32_t screen;
    char16_t text[24];
    int32_t listCount, listFirst, listSelected, listRowsPerPage;
    int32_t listRow[16][4];
    char16_t rowText[16][34]; // rows listFirst.. of the list
    int32_t searchDistrict;
    int32_t control[9][4];
    uint8_t controlState[9], controlEnabled[9];
    // 616
    int32_t regionCaller, regionParent, regionDepth, regionAllRow, regionItems, regionStatus;
    int32_t regionStack[3];
    int32_t regionBoxes;
    // 620
    int32_t browseLevel, browseTextMode, browseSelfRow, browseRows, browsePointCount, browseChosen,
        browseBoxes;
    int32_t browsePath[8];
    // 621
    int32_t nameOwner, nameLevel, nameParent, nameSkipped, nameCategoryRows, nameResultRows,
        nameBoxes;
    // 622
    int32_t poiRows, poiOpens, poiSearches, poiBoxes;
    int32_t poiIndexOpen, requestRegion;
    int32_t selectedX, selectedY;
    char16_t selectedName[32];
    int32_t messageBoxes; // screens of the message box opened by these screens
};
extern "C" int32_t NaviProbeRegionScreens(NaviRegionScreensProbe* out);
// What other screens do to these: 0 opens 621 from 665 with the kind `value` and makes it
// current; 1 returns from screen value / 1000 to screen value % 1000 (SwitchScreen); 2 sets the
// search district to `value`. 1 on the main thread.
extern "C" int32_t NaviProbeRegionAction(int32_t action, int32_t value);
// What other screens do under a list screen: 0 filters the address book to group `value` (as
// the address-book screens do); 1 goes back from the current screen to screen `value` (as a
// point screen's Back does). 1 on the main thread.
extern "C" int32_t NaviProbeListAction(int32_t action, int32_t value);
// The crossroad search (619): its stage (0 first road, 1 crossing road), rows, no-result flag
// and boxes shown, the chosen first road's row, and the texts of the list's first eight rows
// as they are drawn. 1 on the main thread.
struct NaviCrossroadScreenProbe {
    int32_t stage, rows, noResultFlag, noResultBoxes, firstRoad, owner;
    char16_t rowText[8][96];
};
extern "C" int32_t NaviProbeCrossroadScreen(NaviCrossroadScreenProbe* out);
// The point-on-map screens (571..577): the current screen and its state, its own controls, the
// map centre and scale, the route relation and the records the screens write (route points,
// the edited address entry, camera, frequent places and the route points' working copy), the
// name FillPointMapItem gives now. 1 on the main thread.
struct NaviPointMapProbe {
    int32_t screen;
    uint32_t opener, openerParam;
    int32_t listPos;
    uint8_t moved, panelHidden, panning;
    uint16_t focus;
    int32_t ownCount;
    int32_t control[15][4];
    uint8_t controlState[15], controlEnabled[15];
    uint32_t controlPicture[15];
    int32_t centreX, centreY, scaleLevel, savedScaleLevel;
    int32_t routePresent, pointRouteState;
    struct Point {
        int32_t x, y;
        uint32_t valid;
        char16_t name[20];
    } start, destination, via, avoid, editStart, editVia, editAvoid, editDestination, place[8];
    int32_t viaCount, avoidCount, editViaCount, editAvoidCount;
    char16_t selectedName[32];
    char16_t item[20];
    int32_t entryX, entryY;
    uint32_t entryKind;
    int16_t entryAlert;
    char16_t entryName[20];
    uint32_t cameraKind;
    int32_t cameraX, cameraY;
    uint32_t cameraAlert;
    char16_t cameraPlace[32];
    char16_t messageText[64]; // the message box's text while it is current
    int32_t routeDetailRow;
    int32_t pluginLoaded, pluginIndex;
};
extern "C" int32_t NaviProbePointMap(NaviPointMapProbe* out);
// What other screens do to the point screens: 0 opens point screen a from screen b with
// parameter c and makes it current (as a caller would); 1 sets the name search's
// return (caller a, parameter b); 2 sets the itinerary row a; 3 makes (a, b) the selected point
// and the map centre, named "PROBE" followed by c letters. 1 on the main thread.
extern "C" int32_t NaviProbePointMapAction(int32_t action, int32_t a, int32_t b, int32_t c);

// The places screens (593..595, 588, 603, 605, 637..639, 647, 648): the current screen, the
// shared control array's first 48 controls, the list, the address book (its first 40 entries
// and its last one), the groups, the edited entry, the alert switches, the user cameras (the
// first 8 and the last) and the edited one, the frequent places and the common places' working
// copy, the typed location code and the code 648 shows, the selected point, the map centre,
// the car and the message box. 1 on the main thread.
struct NaviPlacesEntryProbe {
    int32_t x, y;
    uint32_t kind;
    int16_t alert;
    uint16_t group;
    char16_t name[21];
};
struct NaviPlacesCameraProbe {
    uint32_t kind;
    int32_t x, y;
    uint32_t limit, distance;
    char16_t place[33];
};
struct NaviPlacesProbe {
    int32_t screen;
    int32_t state[48], enabled[48], centreX[48], centreY[48];
    uint32_t picture[48];
    int32_t listCount, listFirstRow, listSelected, listRowsPerPage;
    int32_t entryCount, entryCapacity;
    NaviPlacesEntryProbe entries[40], lastEntry, edited;
    int32_t groupCount;
    uint32_t groupId[20];
    char16_t groupName[20][21];
    int32_t alertsOn, alertLevel, cameraAlertsOn;
    int32_t cameraCount, addingCamera, editedCameraIndex;
    NaviPlacesCameraProbe cameras[8], lastCamera, editedCamera;
    int32_t placeX[8], placeY[8], editX[8], editY[8];
    char16_t placeName[8][21], placeLabel[8][21], editName[8][21];
    int32_t pointOptionsOpener, shownGroup;
    char code[10];
    int32_t codeCount;
    char choiceCode[10];
    int32_t selectedX, selectedY;
    char16_t selectedName[33];
    int32_t centreMapX, centreMapY, carX, carY;
    char16_t message[81];
    int32_t messageOwner, messageIcon;
    uint32_t alertChoiceText[11]; // the first unit of each alert row's table text
    int32_t focus;                // the screen's focused control, -1 none
};
extern "C" int32_t NaviProbePlaces(NaviPlacesProbe* out);
// What the tests do or read beside the places screens: 0 puts the car at (a, b) and returns 1;
// 1 returns the announced flag of camera a (a < 0: the last camera); 2 shows the list of the
// current screen from row a and returns the first row shown. On the main thread.
extern "C" int32_t NaviProbePlacesAction(int32_t action, int32_t a, int32_t b);
// The map screens of gestures, track browse, rotation, simulation, road choice and GPS status:
// the current screen and its first 40 controls (state, enabled, centre), what each screen keeps.
struct NaviMapScreensProbe {
    int32_t screen;
    int32_t state[40], enabled[40], centreX[40], centreY[40];
    int32_t scaleLevel, volume, voiceMuted, viewMode;
    int32_t mapCentreX, mapCentreY, carX, carY, heading;
    int32_t gestureCode, gestureRoutePending;
    int32_t simRunning, simSpeedIndex, demoSpeed, demoPaused, simPanelShown, simFolded;
    int32_t simOpener, pausedX, pausedY;
    int32_t gpsFixState, satellitesWithSignal, gpsStatusOrigin;
    char16_t gpsLines[4][64];
    int32_t routePresent, alternativeCount, alternativeSelected;
    int32_t roadChoiceActive, roadChoiceCountdown;
    char16_t roadChoiceQuestion[64];
    int32_t trackBrowseActive, browseCollapsed, rotatingOpener, rotatingStep;
    // 589's sky as its last paint drew it, and the fix it showed.
    int32_t skyCount;
    int32_t skyId[12], skyX[12], skyY[12], skyReceived[12], skyBarHeight[12];
    int32_t fixUtc, fixSatellites, fixSpeed;
    // The car as positioning published it: its flags and how far it has driven off the route.
    uint32_t carFlags;
    int32_t offRouteDistance;
};
// 1 on the main thread.
extern "C" int32_t NaviProbeMapScreens(NaviMapScreensProbe* out);
// The rotating map's turn per frame (the 3D configuration's value 2), as a configuration with it
// would set it; 0..359, 1 when set.
extern "C" int32_t NaviProbeSetRotationStep(int32_t step);
// The tools menu and the screens it leads to (584..597) as a user meets them: the current
// screen, the shared control array's first 20 controls, the message box, the list, the tracks,
// the around-POI settings and the working copy of 590, the nearby settings, the engineering
// options and debug aids. 1 on the main thread.
struct NaviToolScreensProbe {
    int32_t screen;
    int32_t state[20], enabled[20], centreX[20], centreY[20];
    char16_t message[81];
    int32_t messageOwner, yesX, yesY, noX, noY;
    int32_t listCount, listFirstRow, listSelected, listRowsPerPage;
    int32_t listRow[6][4];
    int32_t trackCount, trackSelection, shownTrackIndex, shownFlag, shownPoints;
    int32_t trackRecording, trackPointCount, recordingSwitch;
    char16_t trackNames[15][21];
    uint32_t aroundRadius, aroundCategory[3], aroundCount[3];
    uint8_t aroundEnabled[3], aroundShown;
    int32_t aroundX[3][30], aroundY[3][30]; // the results' places, within the counts
    // Their screen points on a map view centred at the car (-1: off the view).
    int32_t aroundScreenX[3][30], aroundScreenY[3][30];
    int32_t editRadiusIndex;
    uint32_t editCategory[3];
    uint8_t editEnabled[3];
    int32_t categoryLevel;
    int32_t nearbyOrigin, showNearbyMenu, nearbyFromMap;
    int32_t engineeringSelection[7];
    int32_t gpsLogMode, receptionMode, volumeMode, gpsPortOption, gestureTuning;
    int32_t screenshotSwitch, touchCounting, touchUp, touchDown, screenshotCounter;
    int32_t routePresent, destinationValid, destinationX, destinationY, startX, startY, carX, carY;
    int32_t servicesOffered;
    char16_t servicePhoneLine[81]; // the about screen's last line
    int32_t focus;                 // the screen's focused control, -1 none
    // The car and the last point of the shown track on the current map frame, centred at the
    // car (-1 when there is no shown track or a point lies beyond 16 bits).
    int32_t carScreenX, carScreenY, shownEndScreenX, shownEndScreenY;
    uint16_t targetLine565; // the scheme's colour of the line from the car to a target
    char16_t messageTitle[81];
};
extern "C" int32_t NaviProbeToolScreens(NaviToolScreensProbe* out);
// What the tools' tests set up in the running program: 0 runs the around-POI search at the car
// (its category switches a, b, c as bits 0..2 of `a`); 1 sets the nearby menu switch to a; 2
// writes history track a (0..14) with b points from the car's position in steps of c map units
// and the name "未命名"+a (the count becomes a + 1 when larger); 3 makes the customer entry a
// absent (0 the leave answer, 1 the command entry, 2 the version); 4 sets the main map's
// around-POI display switch to a and asks for a full map redraw. 1 on the main thread.
extern "C" int32_t NaviProbeToolAction(int32_t action, int32_t a, int32_t b, int32_t c);

// The help screen (609): its page stack, focus and items as the screen holds them, and the view
// values a demonstration changes and gives back.
struct NaviHelpProbe {
    int32_t screen, loaded, depth, focus, itemCount, opener, background;
    int32_t pages[8], focusOf[8]; // the stack's lowest entries
    int32_t topPage;
    int32_t state[100], enabled[100], kind[100], action[100], id[100], centreX[100], centreY[100];
    int32_t layerProfile, viewMode, scaleLevel, mapX, mapY;
    int32_t savedViewMode, savedScaleLevel, savedLayerProfile;
    int32_t routePresent;
};
extern "C" int32_t NaviProbeHelp(NaviHelpProbe* out);
// The demonstration screens, the map information page and the service menu: the current screen
// and its first controls, what the demonstration screen holds, the view values a demonstration
// changes and keeps, the route points and the planned route, slot 0 of the alternatives, the map
// information, the rotating map's opener. 1 on the main thread.
struct NaviDemoScreensProbe {
    int32_t screen;
    int32_t state[20], enabled[20], centreX[20], centreY[20];
    int32_t demoFrom, demoFocus, penParity; // of the current demonstration screen
    int32_t viewMode, scaleLevel, layerProfile, centreXMap, centreYMap;
    int32_t savedViewMode, savedScaleLevel, savedLayerProfile;
    int32_t render3D;
    int32_t routePresent, startX, startY, destinationX, destinationY;
    char16_t startName[21], destinationName[21];
    int32_t alternatives, alternativeSelected, alternativeMetres;
    int32_t mapInfoLoaded, mapInfoPage, mapInfoFrom;
    char16_t mapInfoTexts[4][33]; // kinds 4..7
    int32_t rotatingOpener;
    char16_t message[81];
    int32_t messageOwner, serviceFrom;
};
extern "C" int32_t NaviProbeDemoScreens(NaviDemoScreensProbe* out);
// What the demonstration tests set in the running program: 0 sets g_Render3DAvailable to a; 1
// sets the view mode a and the scale level b; 2 sets the layer profile a (applied); 3 reads b
// bytes of the card's file by name index a (0 ZEBFNT20.PRF) through the file layer and answers
// the runtime reads it took (-1 when it could not be opened); 4 clears the kept view values.
extern "C" int32_t NaviProbeDemoAction(int32_t action, int32_t a, int32_t b);

// A screen's layout as its paints left it, for the check of every screen: the control groups
// the focus keys know (the screen's own controls, the list, a keyboard or pop-up panel), each
// control of them and of the shared control array, the texts and pictures the paints drew since
// the watch began, the popup layers, the road-name bar when a paint drew one and the shaped map
// button's zone mask.
struct NaviLayoutControl {
    int32_t group;      // the focus group listing it, -1 for a shared-array control in none
    int32_t index;      // in its group's list (in the shared array for group -1)
    int32_t arrayIndex; // in the shared control array, -1 for a control of another array
    int32_t rect[4];    // left, top, right, bottom, inclusive
    int32_t enabled, state;
    uint32_t picture; // the picture its state paints, 0 none
    int32_t focused;  // its group's focus index names it
};
struct NaviLayoutGroup {
    int32_t kind;  // FOCUS_* (hmi/focus.h)
    int32_t shown; // the focus may go there now
    int32_t count;
    int32_t focus; // -1 none
};
// A text or a picture of the main resource file drawn, in drawing order.
struct NaviLayoutDrawn {
    int32_t picture; // 0 a text
    int32_t box[4];  // left, top, right, bottom of the pixels it covers, inclusive
    int32_t sizeCode;
    int32_t surface; // the display surface is `displaySurface`
    char16_t text[24];
    // A picture drawn mostly transparent (words alone over what lies under them): the height
    // of its lowest line of words, in pixels of ink; 0 for another picture or no words.
    int32_t words;
};
struct NaviLayoutProbe {
    int32_t screen, width, height;
    int32_t displaySurface;
    int32_t groupCount;
    NaviLayoutGroup groups[20];
    int32_t controlCount;
    NaviLayoutControl controls[400];
    int32_t drawnCount; // the last texts and pictures drawn, at most 1,024, oldest first
    NaviLayoutDrawn drawn[1024];
    int32_t popupCount, popupActive; // the popup layers stacked and active
    int32_t listActive;              // the list control's layer is active
    int32_t roadNameBar[4];          // x, y, w, h of a bar drawn since the watch began
    int32_t shapedButton;            // the shaped map button's index in the shared array, -1
    uint8_t shapedMask[125][244];    // its zones by row and column (0 outside the button)
    int32_t inputPanelShown;         // the handwriting input window is visible
    int32_t inputPanel[4];           // its rectangle in the main window, inclusive
};
// With on set, the notes and the road-name bar's record are cleared, every text and picture
// drawn is noted from now, and the current screen is painted whole at once as the screen
// manager paints a screen it switches to; 0 ends the watch. 1 on the main thread.
extern "C" int32_t NaviProbeWatchLayout(int32_t on);
// 1 on the main thread.
extern "C" int32_t NaviProbeLayout(NaviLayoutProbe* out);
// Hides the handwriting input window as leaving a search screen does (1). Main thread.
extern "C" int32_t NaviProbeHideInputPanel();
