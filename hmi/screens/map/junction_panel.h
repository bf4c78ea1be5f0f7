// The junction panel at the left of the map screens (or across the screen): a close-up map of
// the manoeuvre, a junction diagram, a sign picture or a junction picture, with the distance
// left as text and as a bar and the name of the facility, exit or road concerned. The decision
// whether a view is wanted and how wide it is was taken earlier in the paint
// (DrawGuidancePictures); this draws it. Main thread.
#pragma once

#include <cstdint>

#include "guidance/maneuver_info.h"

struct ControlRecord;
struct JunctionPicture;
struct NavContext;
struct PictureHandle;
struct PictureImage;
struct SkinPicture;

// g_JunctionPanelMode values.
enum JunctionPanelMode : int32_t {
    PANEL_NONE = -1,
    PANEL_MAP_VIEW = 1,
    PANEL_DIAGRAM = 2,
    PANEL_SIGN = 3,
    PANEL_PICTURE = 4,
    PANEL_FULL_PICTURE = 5,
};
// The overlay's mode bits.
constexpr uint32_t OVERLAY_MAP_OR_DIAGRAM = 1, OVERLAY_SIGN = 2, OVERLAY_PICTURE = 4;
// SKIN_JUNCTION_OVERLAY pieces and SKIN_JUNCTION_PLACES places.
enum JunctionOverlayPiece : int32_t {
    JO_DIVIDER = 0,
    JO_WIDE_DISTANCE_BOX = 1,
    JO_WIDE_NAME_BOX = 2,
    JO_WIDE_BAR = 3,
    JO_NARROW_FRAME = 4,
    JO_NARROW_BAR = 5,
    JO_MAP_VIEW_FRAME = 6,
    JO_MAP_VIEW_BAR = 7,
};
enum JunctionPlace : int32_t {
    JP_DISTANCE = 0, // + layout: wide, narrow, map view
    JP_BAR = 3,      // + layout
    JP_NAME = 6,     // + layout
    JP_BUTTON = 9,
};

extern int32_t g_JunctionPanelMode;
extern uint16_t g_JunctionPanelDrawn;
extern uint16_t g_InsetNeedsFullDraw;
extern uint32_t g_InsetRefreshCount;
struct OverlayDistanceState {
    int32_t valid;
    double last;  // short unit
    double start; // when the current manoeuvre was first seen
};
extern OverlayDistanceState g_OverlayDistanceState;

// What the panel asks of guidance, the picture store and the inset renderer; tests put in a
// scripted feed. The upcoming manoeuvres come through g_GuidanceFeed.
struct JunctionPanelLinks {
    int32_t (*GetJunctionViewMode)(NavContext* nav);
    // 0 with the next manoeuvre's three picture words (b: its sign id), -1 when it has none.
    int32_t (*GetNextPictureIds)(NavContext* nav, uint32_t* a, uint32_t* b, uint32_t* c);
    int32_t (*GetNextExitSide)(NavContext* nav, uint16_t* exit, uint16_t* side);
    int32_t (*GetNextFacilityName)(NavContext* nav, int16_t side, int16_t size, char16_t* out);
    int32_t (*GetGuidancePointSteps)(NavContext* nav, int16_t slot, int16_t* count,
                                     ManeuverInfo* out);
    int32_t (*GetItemPicture)(int32_t cell, int32_t item, uint32_t key, PictureHandle* handle);
    int32_t (*GetPictureImage)(const PictureHandle* handle, uint32_t kind, int32_t mode,
                               PictureImage* image);
    int32_t (*GetRoadNumber)(int32_t cell, int32_t link, char* dest, int32_t* size);
    int32_t (*MapViewDrawInset)(int32_t centreX, int32_t centreY, int32_t left, int32_t top,
                                int32_t right, int32_t bottom, int32_t anchorX, int32_t anchorY,
                                int32_t scale, int32_t heading, int32_t redraw);
};
extern JunctionPanelLinks g_JunctionPanelLinks;
extern const JunctionPanelLinks g_DefaultJunctionPanelLinks;

// 1 when a panel mode drew itself. wanted: the junction-view decision of this paint.
int32_t DrawJunctionPanel(int32_t x, int32_t y, int32_t wanted, int32_t highway);
// turnMarker 0: no car arrow over the inset (the sketch is not drawn around the manoeuvre).
int32_t DrawManeuverMapView(int32_t x, int32_t y, int32_t wanted, int32_t highway,
                            int32_t turnMarker = 1);
int32_t DrawJunctionDiagram(int32_t modeBits);
int32_t DrawSignPicturePanel();
// pixels: the picture's own (raw) or the decoded ones (JPEG): image's width x height RGB565,
// rowPixels apart (0: the width), pixelBytes of them readable.
int32_t DrawJunctionPicture(const PictureHandle* handle, PictureImage* image, const uint8_t* pixels,
                            uint32_t pixelBytes, uint32_t rowPixels = 0);
void DrawJunctionPanelOverlay(uint32_t modeBits, int16_t panelWidth);
void DrawManeuverDistanceText(double distance, const char16_t* unit, int32_t inKm,
                              uint32_t modeBits, int16_t panelWidth);
void DrawManeuverDistanceBar(double start, double current, int32_t currentInKm, uint32_t modeBits,
                             int16_t panelWidth);
// The overlay's name line for manoeuvre m (index i): the road, facility or sign name by the
// panel's mode and the diagram kind, with the route number of the road after m when a sign or
// picture falls back on the road name (empty when none).
void JunctionPanelNameLine(uint32_t modeBits, int32_t kind, const ManeuverInfo& m, int16_t i,
                           char16_t* name, int32_t capacity, char16_t* number,
                           int32_t numberCapacity);
// 7 for a junction picture whose first guidance step is a bridge, else 0.
int32_t IsBridgeJunction(ManeuverInfo m, int16_t index);
// Commas become semicolons; a bracketed part, when there is one, is all that remains.
void ExtractSignFacilityName(char16_t* text);
void PlaceJunctionPanelButton(ControlRecord* control);
void PlaceJunctionPanelButton(int32_t control);
int32_t DrawTwoNameSign(uint32_t bitmap, const char16_t* name1, const char16_t* name2,
                        int16_t surface);
// Cut at the first ';', '(' and ')' removed.
void StripSignSeparators(char16_t* text);
// The sign picture of a sign id 0..5 (the night variant by the schedule); 0 when none.
int32_t GetSignPictureBitmap(int32_t signId, SkinPicture* out);

// Reads the next manoeuvre's junction picture (day or night) into buffer: 0 and its size, 205
// when it has none, another store code when it cannot be read.
int32_t ReadJunctionPicture(uint8_t* buffer, uint32_t capacity, int32_t night,
                            JunctionPicture* out);
