// The map view's drawing request: MapViewDraw decides whether the frame held on the map
// surface still serves the request, has the frame renderer draw a new one when not, copies
// the requested part to the display surface and lets the overlay painters and the post-draw
// overlay draw over the copy. A frame is drawn around the requested centre on the (possibly
// larger) map surface, so a pan that stays inside it costs a block copy, not a frame.
#pragma once

#include <cstdint>

struct NavContext;
struct MapDrawContext;
struct ViewTransform;
struct ViewRequestRect;

// What the post-draw overlay (the 3D view) learns of the frame it draws over.
struct MapOverlayView {
    uint8_t reserved;
    uint8_t viewMode; // 0 north-up, 1 rotated, 2 bird's-eye
    uint8_t webMercator;
    uint16_t perspective;
    int16_t focal; // negative
    int16_t eyeDistance;
    int16_t nearPlane;
    int16_t tilt;
    int16_t angle;
    int16_t groundX;
    int16_t groundY;
    int32_t centreX;
    int32_t centreY;
    int32_t scale;
    float unitsPerPixelX;
    float unitsPerPixelY;
    float metresPerPixelX;
    float metresPerPixelY;
    int32_t visibleRect[4];
};

// 0; -1 before MapViewInit; DRAW_BAD_REQUEST (anchor outside, or the request does not fit the
// map surface); DRAW_ABORTED.
int32_t MapViewDraw(int32_t centreX, int32_t centreY, int32_t left, int32_t top, int32_t right,
                    int32_t bottom, int32_t anchorX, int32_t anchorY, int32_t scale, int16_t angle,
                    int16_t force);
int32_t MapViewDrawBirdsEye(int32_t centreX, int32_t centreY, int32_t left, int32_t top,
                            int32_t right, int32_t bottom, int32_t anchorX, int32_t anchorY,
                            int32_t scale, int16_t angle, int16_t force);
int32_t IsViewUnchanged(const ViewTransform* held, int32_t scale, int16_t angle, uint32_t birdsEye,
                        int16_t scheme, int16_t tilt, int16_t perspective);
// Copies exactly the request (anchored where the held frame shows the centre), clipped to
// both surfaces.
int32_t CopyMapToScreen(int32_t centreX, int32_t centreY, const ViewRequestRect* rect,
                        int32_t anchorX, int32_t anchorY);
int32_t CopyHeldFrame(int32_t centreX, int32_t centreY, const ViewRequestRect* rect,
                      int32_t anchorX, int32_t anchorY);
// Moves a block within one surface; overlapping moves are correct.
void MoveSurfaceArea(int16_t surface, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                     int32_t dstX, int32_t dstY, int16_t dstSurface);
int32_t BuildOverlayView(MapDrawContext* ctx, int32_t centreX, int32_t centreY,
                         const ViewTransform* held, const ViewRequestRect* request,
                         MapOverlayView* out);

// Overlay steps after the copy.
int32_t OverlayLayersStep(int32_t centreX, int32_t centreY, const ViewRequestRect* request,
                          int32_t scale, int16_t angle, int16_t surface);
int32_t ManeuverArrowsStep(int32_t centreX, int32_t centreY, const ViewRequestRect* request,
                           int32_t scale, int16_t angle, int16_t surface, int32_t useLastView);
int32_t LabelsAndUserPointsStep(int32_t centreX, int32_t centreY, const ViewRequestRect* request,
                                int32_t scale, int16_t angle, int16_t surface);
// Overlay steps inside a frame; they draw nothing in this system.
int32_t FrameOverlayStepA(const ViewTransform* view, const int32_t rect[4], int16_t surface);
int32_t FrameOverlayStepB(const ViewTransform* view, int16_t surface);
int32_t FrameOverlayStepC(const ViewTransform* view, int16_t surface);
// The inset view's point marker: 0, or the conversion's error.
int32_t DrawPointMarkerHook(int16_t surface, int32_t x, int32_t y, int32_t dx, int32_t dy,
                            const ViewTransform* view, int32_t kind, const int32_t bounds[4]);
