#include "hmi/junction_pictures.h"
#include "guidance/guidance_updates.h"
#include "hmi/picture_thread.h"

#include "core/engine_memory.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "hmi/map_geometry.h"
#include "hmi/route_commands.h"
#include "hmi/screens/map/junction_panel.h"
#include "hmi/screens/map/maneuver_snapshot.h"
#include "hmi/resource_file.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "locate/gps/outage_drive.h"

#include <atomic>
#include <cstring>

int32_t g_LastPictureId = -1;
int32_t g_GuidancePictureCount;
ManeuverInfo g_GuidancePictures[GUIDANCE_PICTURE_LIMIT];

namespace {

// Written by the map side (1) and the decoding thread (2).
std::atomic<uint32_t> s_PictureState{PICTURE_NONE};

bool IsJpeg(const uint8_t* data, uint32_t size) {
    return size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

int16_t PanelWidth(int32_t index) {
    SkinPicture p;
    GetSkinPicture(SKIN_PANEL_WIDTHS, index, &p);
    return p.w;
}

// The vehicle runs on the route: the word after its link is 0, the match state 1 or 2.
// The car follows the route on a road of the expressway class (its class nibble 0), where the
// panel's highway layout with the facilities ahead belongs. The word after the link id, which
// the route-state test was also read from, is never written: read as 0 it put every road in
// that layout, where the next-manoeuvre box is not drawn.
bool OnRouteExpressway() {
    const uint32_t state = (g_VehicleState.flags >> 25) & 3;
    return g_VehicleState.linkClass >= 0 && (g_VehicleState.linkClass & 0xF) == 0 &&
           (state == 1 || state == 2);
}

} // namespace

const JunctionPictureLinks g_DefaultJunctionPictureLinks = {
    GetJunctionViewMode,      ReadJunctionPicture, RequestPictureDecode,
    IsPictureDecoded,         ResetPictureDone,    SnapshotUpcomingManeuvers,
    GetUpcomingManeuverCount, GetUpcomingManeuver, GetGuidancePointSteps};
JunctionPictureLinks g_JunctionPictureLinks = g_DefaultJunctionPictureLinks;

void SetJunctionPictureState(uint32_t state) {
    s_PictureState.store(state, std::memory_order_release);
}

uint32_t GetJunctionPictureState() {
    return s_PictureState.load(std::memory_order_acquire);
}

int32_t DrawGuidancePictures(uint8_t* panelFlag) {
    const JunctionPictureLinks& l = g_JunctionPictureLinks;
    *panelFlag = 0;
    g_GuidancePictureCount = 0;
    g_SidePanelWidth = 0;
    if (!RoutePresent()) return 0;
    const int32_t m = l.GetJunctionViewMode(g_NavContext);
    bool pictureShown = false;
    if ((m & JUNCTION_PICTURE) != 0) {
        JunctionPicture pic{};
        uint8_t* buffer = g_ScratchHalfB;
        uint32_t capacity =
            g_ScratchHalfSize < JUNCTION_READ_LIMIT ? g_ScratchHalfSize : JUNCTION_READ_LIMIT;
        int32_t night = g_MainSettings != nullptr ? g_MainSettings->NightBySchedule : 0;
        if (buffer != nullptr && l.ReadJunctionPicture(buffer, capacity, night, &pic) == 0 &&
            pic.size <= capacity) {
            pictureShown = true;
            if (IsJpeg(buffer, pic.size)) {
                // The decoder takes a JPEG only as wide as the screen and smaller than its buffer.
                // The bytes and their length are written only while no request is pending;
                // the state is set before the request is signalled.
                if (pic.width == g_ScreenWidth && pic.id != g_LastPictureId &&
                    pic.size < JUNCTION_JPEG_LIMIT &&
                    GetJunctionPictureState() != PICTURE_REQUESTED &&
                    g_PictureJpegData != nullptr) {
                    std::memcpy(g_PictureJpegData, buffer, pic.size);
                    g_PictureJpegLength = pic.size;
                    g_LastPictureId = pic.id;
                    SetJunctionPictureState(PICTURE_REQUESTED);
                    l.RequestPictureDecode();
                }
                if (l.IsPictureDecoded() != 0) {
                    g_SidePanelWidth = g_ScreenWidth;
                    SetJunctionPictureState(PICTURE_DECODED);
                    return 1;
                }
            } else if (pic.width > 0 && pic.width <= g_ScreenWidth && pic.height > 0 &&
                       uint64_t(pic.width) * uint64_t(pic.height) * 2 <= pic.size) {
                g_SidePanelWidth = pic.width;
                l.ResetPictureDone();
                g_LastPictureId = -1;
                return 1;
            } else {
                pictureShown = false; // a raw picture that does not fit is no picture
            }
        }
    }
    if (!pictureShown) {
        g_LastPictureId = -1;
        l.ResetPictureDone();
        // The junction panel draws the sketch of the junction in its place, as wide as the map
        // view's panel.
        if ((m & JUNCTION_PICTURE) != 0 &&
            (m & (JUNCTION_DIAGRAM | JUNCTION_GUIDANCE_PANEL)) == 0) {
            g_SidePanelWidth = int16_t(g_ScreenWidth / 2);
            return 1;
        }
    }
    if ((m & JUNCTION_DIAGRAM) != 0) {
        int32_t kind = l.SnapshotUpcomingManeuvers(1);
        if (kind == 0) {
            g_SidePanelWidth = int16_t(g_ScreenWidth / 2);
        } else {
            // The snapshot kind 3 is not shown while the GPS outage drive runs.
            if (g_GpsOutageDriveActive != 0 && kind == 3) return 0;
            g_SidePanelWidth = PanelWidth(0);
        }
        return 1;
    }
    if ((m & JUNCTION_GUIDANCE_PANEL) == 0) {
        if (l.GetUpcomingManeuverCount(g_NavContext) > 0 && OnRouteExpressway()) {
            *panelFlag = 1;
            CollectGuidancePictures();
        }
        return 0;
    }
    g_SidePanelWidth = PanelWidth(1);
    return 1;
}

void CollectGuidancePictures() {
    const JunctionPictureLinks& l = g_JunctionPictureLinks;
    g_GuidancePictureCount = 0;
    if (g_MainSettings == nullptr || g_MainSettings->GuidancePicturesOn == 0) return;
    const int32_t count = l.GetUpcomingManeuverCount(g_NavContext);
    for (int32_t i = 0; i < count && i < GUIDANCE_PICTURE_LIMIT; ++i) {
        ManeuverInfo& slot = g_GuidancePictures[g_GuidancePictureCount];
        if (l.GetUpcomingManeuver(g_NavContext, int16_t(i), &slot) != 0) break;
        const uint32_t subtype = slot.subtypeWord & MANEUVER_SUBTYPE_MASK;
        if (slot.type == 8 && subtype == 1) {
            // A junction picture's steps are asked for; the panel shows none of them.
            ManeuverInfo step;
            int16_t steps = 1;
            l.GetGuidancePointSteps(g_NavContext, int16_t(i), &steps, &step);
            continue;
        }
        if (slot.type == 10 || slot.type == 6 || (slot.type == 5 && subtype == 0))
            ++g_GuidancePictureCount;
    }
}
