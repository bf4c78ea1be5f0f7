// The map frame: DrawMapView draws one 2D frame (north-up, rotated or bird's-eye) into a
// surface of the graphics library, pass by pass, from the cell units under the view. The
// frame's ViewTransform carries its scale band, first style entries, cell list and point
// buffer; both buffers come from the map pool for one call and go back on every return.
// Also here: the frame-level rules every pass consults (scale band, visibility of kinds,
// classes and scale masks, the POI class list, the bird's-eye row widths) and the passes over
// areas, lines, named points, POIs, point objects and roads with their item drawers.
//
// Item data comes from the card: every drawer checks that what it reads lies inside the item
// or the unit and skips the item (-1) otherwise.
#pragma once

#include <cstdint>

struct NavContext;
struct MapDrawContext;
struct ViewTransform;
struct ViewRequestRect;
struct CellUnitView;
struct LineStyle;
struct AreaStyle;

constexpr int32_t FRAME_POINT_CAPACITY = 2000;  // screen points of the frame's point buffer
constexpr int32_t FRAME_CELL_CAPACITY = 200;    // cell ids of the frame's cell list
constexpr int32_t FRAME_SUBUNIT_LIMIT = 3000;   // cells with more sub-units are skipped
constexpr int32_t FRAME_PART_CAPACITY = 128;    // parts of a near-edge clip
constexpr uint32_t AREA_SCRATCH_BYTES = 128000; // the area pass's bird's-eye clip room

// Stage values of the stage hook.
enum FrameStage : int32_t {
    STAGE_ABORTED = -1,
    STAGE_REQUEST_END = 0,
    STAGE_AREAS = 1,
    STAGE_ROADS = 2,
    STAGE_LABELS = 4,
    STAGE_POINTS = 5,
    STAGE_FRAME_END = 6,
    STAGE_ROAD_ITEM = 7,
    STAGE_COPIED = 8,
    STAGE_CLASSED_LINES = 9,
};

// Frame renderer.
int32_t DrawMapView(int32_t centreX, int32_t centreY, const ViewRequestRect* rect, int32_t scale,
                    int16_t angle, int16_t drawMode, int16_t surface, int16_t fullFlag);
int32_t PrepareFrameView(NavContext* nav, int16_t surface, int32_t centreX, int32_t centreY,
                         const ViewRequestRect* rect, int32_t scale, int16_t angle,
                         int16_t drawMode, int16_t fullFlag, ViewTransform* view);
void BuildPerspectiveTable(NavContext* nav, const ViewTransform* view);
int32_t FindStyleScaleIndex(NavContext* nav, int32_t scale, int32_t birdsEye);
int32_t FirstLineStyleOfBand(NavContext* nav, int32_t band);
int32_t FirstTextStyleOfBand(NavContext* nav, int32_t band);
int32_t IsFeatureKindShown(NavContext* nav, int32_t kind);
int32_t IsRoadClassShown(NavContext* nav, uint32_t featureId);
int16_t IsVisibleAtScale(uint16_t mask, int32_t scale, uint32_t featureId);
int16_t IsVisibleAtScaleExt(uint16_t mask, int32_t scale);
int32_t IsClassInViewList(uint32_t classId);
int32_t MercatorScaleOfWorldSize(int32_t worldPixels);
// Bytes of the frame's point buffer: the screen points, then the span entries.
uint32_t FramePointBufferBytes();

// Visible cells and layer passes.
int32_t CollectVisibleCells(int32_t mode, const ViewTransform* view, uint32_t* list,
                            int32_t* count);
int32_t CollectCellsInRect(int32_t mode, const ViewTransform* view, const int32_t rect[4],
                           uint32_t* list, int32_t* count);
int32_t DrawAreaPass(NavContext* nav, int16_t fullFlag, ViewTransform* view, int16_t surface);
int32_t DrawClassedLinePass(NavContext* nav, int16_t fullFlag, ViewTransform* view,
                            int16_t surface);
int32_t DrawPointLabelPass(NavContext* nav, int16_t fullFlag, ViewTransform* view, int16_t surface);
int32_t DrawPoiPass(NavContext* nav, int16_t fullFlag, ViewTransform* view, int16_t surface);
int32_t DrawObjectPointPass(NavContext* nav, int16_t fullFlag, ViewTransform* view,
                            int16_t surface);

// Item drawers.
int32_t ProjectVisiblePoint(const ViewTransform* view, const int32_t world[2], int32_t screen[2]);
void WorldRectToScreenBox(const ViewTransform* view, const int32_t worldRect[4], int32_t box[4]);
// points: packed u16 pairs of unitView (packed 1) or i32 world pairs (0). parts: in, the part
// capacity; out, the parts opened. At most FRAME_POINT_CAPACITY points are written.
int16_t ClipPolylineToGround(const ViewTransform* view, const CellUnitView* unitView,
                             const void* points, int32_t count, int32_t packed, int32_t* outPoints,
                             int16_t* partCounts, int16_t* parts);
int32_t DrawPackedPolyline(int16_t surface, ViewTransform* view, const CellUnitView* unitView,
                           const uint8_t* points, int32_t count, int32_t* outPoints,
                           int32_t arrowMode, const LineStyle* bandStyle);
int32_t DrawWorldPolyline(int16_t surface, ViewTransform* view, const CellUnitView* unitView,
                          const int32_t* points, int32_t count, int32_t* outPoints,
                          int32_t arrowMode, const LineStyle* bandStyle);
// World points drawn in the route's pen with direction marks along them (painter A).
int32_t DrawWorldPolylineWithMarks(int16_t surface, ViewTransform* view, const int32_t* points,
                                   int32_t count, int32_t* outPoints, int32_t markSize);
int32_t DrawLineRecord(MapDrawContext* ctx, int16_t surface, const CellUnitView* unitView,
                       ViewTransform* view, const LineStyle* lineStyle, int32_t* outPoints);
int32_t DrawAreaRecord(MapDrawContext* ctx, int16_t surface, const CellUnitView* unitView,
                       ViewTransform* view, const AreaStyle* style, uint32_t featureId,
                       int32_t* outPoints, uint8_t* scratch);
int32_t FillAreaPolygon(const int32_t* points, int32_t count, const AreaStyle* style,
                        uint32_t featureId, int16_t surface);
int32_t DrawPoiRecord(int16_t surface, const CellUnitView* unitView, const ViewTransform* view,
                      uint32_t featureId, int32_t overlapTest, int32_t drawName);
int32_t DrawPointLabelRecord(int16_t surface, const CellUnitView* unitView,
                             const ViewTransform* view, int32_t queue);
int16_t MapTextWidthUnits(const void* text);
// The feature code of the current item (classed lines, named points); -1 when there is none.
int32_t RecordFeatureCode(const CellUnitView* view);

// Road layer.
int32_t DrawRoadLayer(NavContext* nav, int16_t fullFlag, ViewTransform* view, int32_t passMask,
                      int16_t drawMode, int16_t surface);
int32_t DrawRoadRecord(int16_t surface, const CellUnitView* unitView, ViewTransform* view,
                       const LineStyle* outlineStyle, int16_t drawMode, int32_t subUnitCount,
                       int32_t textColour, int32_t haloColour, int32_t font, int32_t haloKind,
                       uint32_t featureId, int32_t* outPoints);
int32_t PassesHorizonBand(NavContext* nav, const ViewTransform* view, int32_t y, int32_t roadClass);

// Point names of the frame in category order (when the road-name pass does not run).
void SortPointNames();
