// One view of the map: which world rectangle lies under which screen rectangle, at which scale
// and angle, flat or in the bird's-eye perspective. BuildViewTransform fills the record from a
// view request; the conversions take map points (1/3,600,000 degree, x east, y north) to screen
// pixels (x right, y down) and back. Modes 0 and 1 and the bird's-eye forward path are integer
// only; the unit has no floating-point unit, so doubles appear only in set-up, Web Mercator and
// the precise variants. A transform is a plain value; BuildViewTransform also writes the
// bird's-eye band fields of the map view's drawing parameters.
#pragma once

#include <cstdint>

struct NavContext;
struct MapDrawContext;

enum ViewMode : uint16_t {
    VIEW_NORTH_UP = 0,
    VIEW_ROTATED = 1,
    VIEW_BIRDS_EYE = 2,
};

struct ViewTransform {
    int32_t scale; // map scale denominator (1:scale)
    int32_t centreX;
    int32_t centreY;
    int32_t unitsPerPixelX; // rounded, at least 1
    int32_t unitsPerPixelY;
    int32_t aspect; // metres per unit along y / along x, x 10000, truncated
    int16_t angle;  // 0..359 degrees
    int16_t surface;
    int16_t sinAngle; // x 1024
    int16_t cosAngle;
    uint16_t mode; // ViewMode
    int8_t colourScheme;
    int8_t birdsEye;
    int32_t anchorX; // pixel that shows the centre
    int32_t anchorY;
    int32_t screenRect[4];  // left, top, right, bottom, inclusive
    int32_t worldRect[4];   // minX, minY, maxX, maxY
    int32_t visibleRect[4]; // modes 0 and 1: worldRect; mode 2: box of visiblePolygon
    int32_t visiblePolygon[5][2];
    // Bird's-eye ground set-up (mode 2).
    int16_t tilt;
    int16_t horizonRow; // the top of the screen rectangle
    int32_t groundOriginX;
    int32_t groundOriginY;
    int32_t farLeftX;
    int32_t nearGroundY;
    int32_t farRightX;
    int32_t farGroundY;
    int32_t tiltSin;      // -sin(tilt) x 1024
    int32_t tiltCos;      //  cos(tilt) x 1024
    int32_t horizonLimit; // ground y at or below which nothing is projected
    // Working fields of the frame renderer.
    int32_t styleScaleIndex;
    int32_t lineStyleStart;
    int32_t textStyleStart;
    void* pointBuffer;   // 2,000 points
    uint32_t* cellList;  // 200 ids
    int16_t perspective; // field of view, degrees
    int16_t focal;       // pixels, negative
    int16_t nearPlane;
    int16_t eyeDistance;
    int32_t perspectiveCentreX;
    int32_t perspectiveCentreY;
    float unitsPerPixelXf;
    float unitsPerPixelYf;
    double metresPerPixelX; // Web Mercator: Mercator-plane metres
    double metresPerPixelY;
    double mercatorCentreX;
    double mercatorCentreY;
    uint32_t webMercator;
    void* rowSpans; // the frame's span table (frame renderer)
};

struct ViewRequestRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int16_t anchorX;
    int16_t anchorY;
};

// Threshold above which products are pre-shifted by 10 bits to stay inside 32 bits.
constexpr int32_t VIEW_PRESHIFT_LIMIT = 2097150;

void BuildViewTransform(int32_t centreX, int32_t centreY, const ViewRequestRect* rect,
                        int32_t scale, int16_t angle, uint16_t birdsEyeFlag, int16_t tilt,
                        ViewTransform* out, uint16_t* outMode);

// 0, or -1 (mode 2: the point lies at or behind the horizon limit; unknown mode).
int32_t MapWorldToScreen(const ViewTransform* view, int32_t x, int32_t y, int32_t* sx, int32_t* sy);
int32_t MapWorldToScreenPrecise(const ViewTransform* view, int32_t x, int32_t y, int32_t* sx,
                                int32_t* sy);
// 0, or -1 for an unknown mode. No horizon test in mode 2.
int32_t MapScreenToWorld(const ViewTransform* view, int16_t sx, int16_t sy, int32_t* x, int32_t* y);
int32_t MapScreenToWorldAlt(const ViewTransform* view, int16_t sx, int16_t sy, int32_t* x,
                            int32_t* y);

// Bird's-eye steps, also used by the frame renderer and the label engine.
void WorldToGround(const ViewTransform* view, int32_t x, int32_t y, int32_t* gx, int32_t* gy);
void WorldToGroundPrecise(const ViewTransform* view, int32_t x, int32_t y, double* gx, double* gy);
void GroundToScreen(const ViewTransform* view, int32_t gx, int32_t gy, int32_t* sx, int32_t* sy);
void GroundToScreenPrecise(const ViewTransform* view, double gx, double gy, int32_t* sx,
                           int32_t* sy);
// Mode 2 only: the cell level and horizon bands of MapDrawParams for the view's scale.
void UpdateBirdsEyeBands(const ViewTransform* view);

// One-shot wrappers: a transform built on the stack from the request for each call.
int32_t ViewScreenToWorld(int32_t centreX, int32_t centreY, int32_t left, int32_t top,
                          int32_t right, int32_t bottom, int16_t anchorX, int16_t anchorY,
                          int32_t scale, int16_t birdsEyeFlag, int16_t tilt, int16_t angle,
                          int16_t sx, int16_t sy, int32_t* x, int32_t* y);
int32_t ViewScreenToWorldAlt(int32_t centreX, int32_t centreY, int32_t left, int32_t top,
                             int32_t right, int32_t bottom, int16_t anchorX, int16_t anchorY,
                             int32_t scale, int16_t birdsEyeFlag, int16_t tilt, int16_t angle,
                             int16_t sx, int16_t sy, int32_t* x, int32_t* y);
int32_t ViewWorldToScreen(int32_t centreX, int32_t centreY, int32_t left, int32_t top,
                          int32_t right, int32_t bottom, int16_t anchorX, int16_t anchorY,
                          int32_t scale, int16_t birdsEyeFlag, int16_t tilt, int16_t angle,
                          int32_t x, int32_t y, int16_t* sx, int16_t* sy);
int32_t ViewWorldToScreenPrecise(int32_t centreX, int32_t centreY, int32_t left, int32_t top,
                                 int32_t right, int32_t bottom, int16_t anchorX, int16_t anchorY,
                                 int32_t scale, int16_t birdsEyeFlag, int16_t tilt, int16_t angle,
                                 int32_t x, int32_t y, int16_t* sx, int16_t* sy);
// 0, or -1 when nothing of the segment is visible.
int32_t ViewProjectSegment(int32_t centreX, int32_t centreY, int32_t left, int32_t top,
                           int32_t right, int32_t bottom, int16_t anchorX, int16_t anchorY,
                           int32_t scale, int16_t birdsEyeFlag, int16_t tilt, int16_t angle,
                           int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* sx1,
                           int32_t* sy1, int32_t* sx2, int32_t* sy2);

int32_t TransformWorldToScreen16(const ViewTransform* view, int32_t x, int32_t y, int16_t* sx,
                                 int16_t* sy);
int32_t TransformScreenToWorld16(const ViewTransform* view, int16_t sx, int16_t sy, int32_t* x,
                                 int32_t* y);
int ClipSegmentToRect(double* x0, double* y0, double* x1, double* y1, double xmin, double ymin,
                      double xmax, double ymax);

struct ViewPoint {
    int32_t x;
    int32_t y;
};
// Horizon band of a screen row in a bird's-eye view: 0 next to the horizon .. 2 nearest.
int32_t ClassifyRowBand(const MapDrawContext* ctx, const ViewTransform* view,
                        const ViewPoint* point);
// -1 when the last frame is not bird's-eye, else ClassifyRowBand of that frame.
int32_t ClassifyPointInView(NavContext* nav, int32_t sx, int32_t sy);
// 1..6.
int32_t ScaleToZoomLevel(int32_t scale);
