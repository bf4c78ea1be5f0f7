/*
 * Maps each skin element to its place in the skin's data and reads, writes and draws pictures
 * through that map. An element's number is its index in g_SkinMap; its kind says whether place is
 * a byte offset in the layout block or an item number in the coordinate arrays. Picture access
 * goes through SlotOf, which refuses a wrong kind, index or offset, so callers get 0 or -1 and no
 * stray bytes. The asserts after the table keep neighbouring runs from overlapping.
 * PlaceSkinControl joins four pictures into one button.
 */
#include "hmi/skin_map.h"
#include "platform/le_bytes.h"

#include <cstring>

#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "hmi/resource_file.h"
#include "hmi/skin_files.h"

// Places are part of the skin format: an element keeps its place once a skin has been built.
// Free runs of the block for the search menu's other screens, one run per group so that their
// elements never meet: 9300..11299 the previous destinations, the address book and the crossroad
// search; 11300..14299 the region, district and region POI screens; 14300..17299 the around
// search and the category browsers.
const SkinElement g_SkinMap[SKIN_ELEMENT_COUNT] = {
    {"SKIN_SHAPED_BUTTON", SKIN_IN_LAYOUT, 0, 4},
    {"SKIN_SCREEN_BACKGROUND", SKIN_IN_LAYOUT, 48, 1},
    {"SKIN_TITLE_BAR", SKIN_IN_LAYOUT, 60, 1},
    {"SKIN_BOTTOM_BAR", SKIN_IN_LAYOUT, 72, 1},
    {"SKIN_BACK_BUTTON", SKIN_IN_LAYOUT, 84, 4},
    {"SKIN_MSGBOX_BACKGROUND", SKIN_IN_LAYOUT, 132, 1},
    {"SKIN_MSGBOX_OK", SKIN_IN_LAYOUT, 144, 4},
    {"SKIN_MSGBOX_YES", SKIN_IN_LAYOUT, 192, 4},
    {"SKIN_MSGBOX_NO", SKIN_IN_LAYOUT, 240, 4},
    {"SKIN_MSGBOX_ICONS", SKIN_IN_LAYOUT, 288, 4},
    {"SKIN_PROGRESS_FRAME", SKIN_IN_LAYOUT, 336, 1},
    {"SKIN_PROGRESS_FILL", SKIN_IN_LAYOUT, 348, 1},
    {"SKIN_TURN_ARROWS", SKIN_IN_LAYOUT, 1024, 72},
    {"SKIN_HEADING_BUTTONS", SKIN_IN_LAYOUT, 1888, 108},
    {"SKIN_SCALE_BUTTONS", SKIN_IN_LAYOUT, 3184, 45},
    {"SKIN_DIRECTION_ARROWS", SKIN_IN_LAYOUT, 3724, 180},
    {"SKIN_PANEL_GLYPHS_A", SKIN_IN_LAYOUT, 5884, 10},
    {"SKIN_PANEL_GLYPHS_B", SKIN_IN_LAYOUT, 6004, 10},
    {"SKIN_PANEL_GLYPHS_C", SKIN_IN_LAYOUT, 6124, 10},
    {"SKIN_TITLE_TEXT", SKIN_IN_POINTS, 1, 1},
    {"SKIN_PROGRESS_TEXT", SKIN_IN_POINTS, 2, 1},
    {"SKIN_LIST_AREA_MAIN", SKIN_IN_LIST_AREAS, 0, 1},
    {"SKIN_SHAPED_MASK_ORIGIN", SKIN_IN_POINTS, 3, 1},
    {"SKIN_VOLUME_PANEL", SKIN_IN_LAYOUT, 8192, 1},
    {"SKIN_VOLUME_SLIDER", SKIN_IN_LAYOUT, 8204, 1},
    {"SKIN_VOLUME_KNOB", SKIN_IN_LAYOUT, 8216, 2},
    {"SKIN_VOLUME_BUTTON", SKIN_IN_LAYOUT, 8240, 4},
    {"SKIN_VOLUME_TRACK_ENDS", SKIN_IN_POINTS, 4, 2},
    {"SKIN_MSGBOX_YES_ALT", SKIN_IN_LAYOUT, 8288, 4},
    {"SKIN_MSGBOX_NO_ALT", SKIN_IN_LAYOUT, 8336, 4},
    {"SKIN_MSGBOX_TEXT", SKIN_IN_LIST_AREAS, 60, 1},
    {"SKIN_LIST_PAGE_UP", SKIN_IN_LAYOUT, 8396, 4},
    {"SKIN_LIST_PAGE_DOWN", SKIN_IN_LAYOUT, 8444, 4},
    {"SKIN_LIST_ROWS", SKIN_IN_LAYOUT, 8492, 3 * LIST_ROW_TEMPLATES},
    {"SKIN_LIST_MARKERS", SKIN_IN_LAYOUT, 9032, 16},
    {"SKIN_STROKE_PANEL", SKIN_IN_LAYOUT, 9224, 2},
    {"SKIN_LIST_AREA_D5", SKIN_IN_LIST_AREAS, 5, 1},
    {"SKIN_LIST_AREA_D6", SKIN_IN_LIST_AREAS, 6, 1},
    {"SKIN_LIST_AREA_D7", SKIN_IN_LIST_AREAS, 7, 1},
    {"SKIN_LIST_AREA_D9", SKIN_IN_LIST_AREAS, 9, 1},
    {"SKIN_LIST_AREA_D10", SKIN_IN_LIST_AREAS, 10, 1},
    {"SKIN_LIST_AREA_D12", SKIN_IN_LIST_AREAS, 12, 1},
    {"SKIN_LIST_AREA_D15", SKIN_IN_LIST_AREAS, 15, 1},
    {"SKIN_LIST_AREA_D16", SKIN_IN_LIST_AREAS, 16, 1},
    {"SKIN_LIST_AREA_D18", SKIN_IN_LIST_AREAS, 18, 1},
    {"SKIN_LIST_AREA_D22", SKIN_IN_LIST_AREAS, 22, 1},
    {"SKIN_LIST_AREA_D38", SKIN_IN_LIST_AREAS, 38, 1},
    {"SKIN_LIST_AREA_D46", SKIN_IN_LIST_AREAS, 46, 1},
    {"SKIN_BUTTON_CACHE_POINTS", SKIN_IN_POINTS, 2000, 24},
    {"SKIN_BUTTON_CACHE_SIZES", SKIN_IN_LAYOUT, 20000, 24, true},
    {"SKIN_MAP_VOLUME_SETS", SKIN_IN_LAYOUT, 23000, 64},
    {"SKIN_MAP_MUTE_BUTTON", SKIN_IN_LAYOUT, 23768, 8},
    {"SKIN_MAP_PROFILE_BUTTONS", SKIN_IN_LAYOUT, 23864, 24},
    {"SKIN_MAP_VIEW_MODE", SKIN_IN_LAYOUT, 24152, 8},
    {"SKIN_MAP_GPS_BUTTON", SKIN_IN_LAYOUT, 24248, 9},
    {"SKIN_MAP_ZOOM_PANEL", SKIN_IN_LAYOUT, 24356, 16},
    {"SKIN_MAP_CAMERA_BUTTON", SKIN_IN_LAYOUT, 24548, 8},
    {"SKIN_MAP_MINIMISE", SKIN_IN_LAYOUT, 24644, 4},
    {"SKIN_MAP_LOCATION_CODE", SKIN_IN_LAYOUT, 24692, 4},
    {"SKIN_MAP_TRAFFIC", SKIN_IN_LAYOUT, 24740, 40},
    {"SKIN_MAP_ONE_KEY", SKIN_IN_LAYOUT, 25220, 4},
    {"SKIN_MAP_3D_PLACES", SKIN_IN_LAYOUT, 25268, 3, true},
    {"SKIN_MAP_FIXED_AREAS", SKIN_IN_LAYOUT, 25304, 4, true},
    {"SKIN_HORIZON", SKIN_IN_LAYOUT, 25352, 2},
    {"SKIN_PANEL_WIDTHS", SKIN_IN_LAYOUT, 25376, 2, true},
    {"SKIN_USER_POINT_MARKERS", SKIN_IN_LAYOUT, 25400, 3},
    {"SKIN_PLACE_KIND_ICONS", SKIN_IN_LAYOUT, 25436, 6},
    {"SKIN_MAIN_MAP_BUTTONS", SKIN_IN_LAYOUT, 25508, 48},
    {"SKIN_MAIN_MAP_ALT_BUTTONS", SKIN_IN_LAYOUT, 26084, 12},
    {"SKIN_DEAD_RECKONING_MARK", SKIN_IN_LAYOUT, 26228, 2},
    {"SKIN_CAR_ICONS", SKIN_IN_LAYOUT, 26252, 72},
    {"SKIN_CAR_MARKS", SKIN_IN_LAYOUT, 27116, 3},
    {"SKIN_DIGIT_SETS", SKIN_IN_LAYOUT, 27152, 60},
    {"SKIN_REMAINING_PANEL", SKIN_IN_LAYOUT, 27872, 26},
    {"SKIN_FACILITY_ROWS", SKIN_IN_LAYOUT, 28184, 21},
    {"SKIN_MANEUVER_BOX", SKIN_IN_LAYOUT, 28436, 15},
    {"SKIN_ROAD_SHIELDS", SKIN_IN_LAYOUT, 28616, 10},
    {"SKIN_MAIN_MAP_POINTS", SKIN_IN_POINTS, 2100, 5},
    {"SKIN_ROAD_NAME_BAR", SKIN_IN_LAYOUT, 28872, ROAD_NAME_BAR_PICTURES},
    {"SKIN_ROAD_NAME_BAR_POINTS", SKIN_IN_POINTS, 2105, 2},
    {"SKIN_JUNCTION_DIAGRAMS", SKIN_IN_LAYOUT, 28956, 12},
    {"SKIN_SIGN_PICTURES", SKIN_IN_LAYOUT, 29100, 12},
    {"SKIN_JUNCTION_OVERLAY", SKIN_IN_LAYOUT, 29244, JUNCTION_OVERLAY_PIECES},
    {"SKIN_JUNCTION_PLACES", SKIN_IN_LAYOUT, 29340, JUNCTION_PLACES, true},
    {"SKIN_ROUTE_POINT_MARKERS", SKIN_IN_LAYOUT, 29460, 4},
    {"SKIN_MANEUVER_MARKERS", SKIN_IN_LAYOUT, 29508, 3},
    {"SKIN_BAND_ICONS", SKIN_IN_LAYOUT, 29544, 10},
    {"SKIN_PLACE_SYMBOL", SKIN_IN_LAYOUT, 29664, 1},
    {"SKIN_CAMERA_ICONS", SKIN_IN_LAYOUT, 29676, 76},
    {"SKIN_CAMERA_MARK", SKIN_IN_LAYOUT, 30588, 1},
    {"SKIN_CAMERA_PANEL", SKIN_IN_LAYOUT, 30600, 10},
    {"SKIN_CONFIRM_POPUP", SKIN_IN_LAYOUT, 30732, 11},
    {"SKIN_CONFIRM_TEXT", SKIN_IN_LAYOUT, 30864, 1, true},
    {"SKIN_REMINDER_POPUP", SKIN_IN_LAYOUT, 30876, 10},
    {"SKIN_STARTUP_NOTICE", SKIN_IN_LAYOUT, 30996, 11},
    {"SKIN_ROUTE_ALTERNATIVES", SKIN_IN_LAYOUT, 31128, 37},
    {"SKIN_ROUTE_ALTERNATIVE_TEXTS", SKIN_IN_LAYOUT, 31572, 8, true},
    {"SKIN_ROUTE_OVERVIEW", SKIN_IN_LAYOUT, 31668, 29},
    {"SKIN_ROUTE_BUSY", SKIN_IN_LAYOUT, 32016, 1},
    {"SKIN_ROUTE_DETAIL", SKIN_IN_LAYOUT, 21000, 57},
    {"SKIN_ROUTE_DETAIL_PLACES", SKIN_IN_LAYOUT, 21684, 4, true},
    {"SKIN_ROUTE_ITEM_ICONS", SKIN_IN_LAYOUT, 21732, 16},
    {"SKIN_ROUTE_TRAFFIC_MARKS", SKIN_IN_LAYOUT, 21924, 3},
    {"SKIN_FM_PANEL", SKIN_IN_LAYOUT, 32028, 47},
    {"SKIN_TRAFFIC_SCREEN", SKIN_IN_LAYOUT, 32592, 52},
    {"SKIN_TRAFFIC_TIME", SKIN_IN_LAYOUT, 33216, 1, true},
    {"SKIN_TRAFFIC_OPTIONS", SKIN_IN_LAYOUT, 33228, 64},
    {"SKIN_INPUT_FRAME", SKIN_IN_LAYOUT, 33996, 52},
    {"SKIN_INPUT_FRAME_LOOKS", SKIN_IN_LAYOUT, 34620, 28},
    {"SKIN_INPUT_FRAME_PLACES", SKIN_IN_LAYOUT, 34956, 5, true},
    {"SKIN_LETTER_KEYS", SKIN_IN_LAYOUT, 35016, 104},
    {"SKIN_SYMBOL_KEYS", SKIN_IN_LAYOUT, 36264, 104},
    {"SKIN_INPUT_METHOD_POPUP", SKIN_IN_LAYOUT, 37512, 28},
    {"SKIN_SORT_OPTION_POPUP", SKIN_IN_LAYOUT, 37848, 16},
    {"SKIN_SELECTION_PANEL", SKIN_IN_LAYOUT, 38040, 8},
    {"SKIN_STROKE_CONTROLS", SKIN_IN_LAYOUT, 42000, 84},
    {"SKIN_HANDWRITING_CANDIDATES", SKIN_IN_LAYOUT, 43008, 40},
    {"SKIN_HANDWRITING_AREA", SKIN_IN_LAYOUT, 43488, 1, true},
    {"SKIN_NAME_SEARCH", SKIN_IN_LAYOUT, 40000, 48},
    {"SKIN_NAME_SEARCH_LOOKS", SKIN_IN_LAYOUT, 40576, 2},
    {"SKIN_NAME_SEARCH_ROW", SKIN_IN_LAYOUT, 40600, 4, true},
    {"SKIN_SEARCH_MENU", SKIN_IN_LAYOUT, 40648, 44},
    {"SKIN_HISTORY_POPUP", SKIN_IN_LAYOUT, 41176, 8},
    {"SKIN_SEARCH_REGION", SKIN_IN_LAYOUT, 11300, 36},
    {"SKIN_SEARCH_REGION_LOOKS", SKIN_IN_LAYOUT, 11732, 2},
    {"SKIN_DISTRICT_BROWSE", SKIN_IN_LAYOUT, 11756, 24},
    {"SKIN_DISTRICT_BROWSE_LOOKS", SKIN_IN_LAYOUT, 12044, 3},
    {"SKIN_DISTRICT_NAME_SEARCH", SKIN_IN_LAYOUT, 12080, 32},
    {"SKIN_DISTRICT_NAME_SEARCH_LOOKS", SKIN_IN_LAYOUT, 12464, 4},
    {"SKIN_DISTRICT_NAME_SEARCH_TEXT", SKIN_IN_LAYOUT, 12512, 2, true},
    {"SKIN_REGION_POI_SEARCH", SKIN_IN_LAYOUT, 12536, 36},
    {"SKIN_REGION_POI_SEARCH_LOOKS", SKIN_IN_LAYOUT, 12968, 2},
    {"SKIN_RESULT_ROW", SKIN_IN_LAYOUT, 12992, 4, true},
    {"SKIN_VKS_MAIN", SKIN_IN_LAYOUT, 18000, 16},
    {"SKIN_VKS_ACCOUNT", SKIN_IN_LAYOUT, 18192, 28},
    {"SKIN_VKS_NUMBERS", SKIN_IN_LAYOUT, 18528, 70},
    {"SKIN_AROUND_SEARCH", SKIN_IN_LAYOUT, 14300, 52},
    {"SKIN_AROUND_SEARCH_PLACES", SKIN_IN_LAYOUT, 14924, 1, true},
    {"SKIN_AROUND_RESULT", SKIN_IN_LAYOUT, 14936, 40},
    {"SKIN_AROUND_RESULT_LOOKS", SKIN_IN_LAYOUT, 15416, 2},
    {"SKIN_AROUND_RESULT_ROW", SKIN_IN_LAYOUT, 15440, 6, true},
    {"SKIN_POI_SUB_CATEGORY", SKIN_IN_LAYOUT, 15512, 41},
    {"SKIN_CATEGORY_SEARCH", SKIN_IN_LAYOUT, 16004, 45},
    {"SKIN_ROUTE_MENU", SKIN_IN_LAYOUT, 38136, 45},
    {"SKIN_ROUTE_POINTS", SKIN_IN_LAYOUT, 6244, 77},
    {"SKIN_ROUTE_PLANS", SKIN_IN_LAYOUT, 7168, 49},
    {"SKIN_ROUTE_CRITERION", SKIN_IN_LAYOUT, 38676, 53},
    {"SKIN_NAME_EDIT", SKIN_IN_LAYOUT, 7756, 35},
    {"SKIN_OLD_DESTINATION_PICK", SKIN_IN_LAYOUT, 9300, 72},
    {"SKIN_OLD_DESTINATION_ICONS", SKIN_IN_LAYOUT, 10164, 4},
    {"SKIN_ADDRESS_BOOK_PICK", SKIN_IN_LAYOUT, 10212, 44},
    {"SKIN_CROSSROAD_SEARCH", SKIN_IN_LAYOUT, 10740, 36},
    {"SKIN_CROSSROAD_LOOKS", SKIN_IN_LAYOUT, 11172, 2},
    {"SKIN_CROSSROAD_REGION_TEXT", SKIN_IN_LAYOUT, 11196, 2, true},
    {"SKIN_POINT_MAP_571", SKIN_IN_LAYOUT, 44000, 84},
    {"SKIN_POINT_MAP_572", SKIN_IN_LAYOUT, 45008, 60},
    {"SKIN_POINT_MAP_573", SKIN_IN_LAYOUT, 45728, 76},
    {"SKIN_POINT_MAP_574", SKIN_IN_LAYOUT, 46640, 76},
    {"SKIN_POINT_MAP_575", SKIN_IN_LAYOUT, 47552, 76},
    {"SKIN_POINT_MAP_576", SKIN_IN_LAYOUT, 48464, 76},
    {"SKIN_POINT_MAP_577", SKIN_IN_LAYOUT, 49376, 60},
    {"SKIN_PLUGIN_POI_ICONS", SKIN_IN_LAYOUT, 50096, 3},
};
// The block holds every place; a skin built before these grew keeps its bytes where they were.
static_assert(28872 + ROAD_NAME_BAR_PICTURES * SKIN_PICTURE_BYTES <= 28956);
// Both runs are full: 28956 + 12 x 12 = 29100 and 29100 + 12 x 12 = 29244. The counts in these
// asserts are written out again, so a count changed in the table must be changed here too, or the
// check tests the old size.
static_assert(28956 + 12 * SKIN_PICTURE_BYTES <= 29100 && 29100 + 12 * SKIN_PICTURE_BYTES <= 29244);
// The 96 bytes up to the next run leave room for at most 8 overlay pieces of 12 bytes.
static_assert(29244 + JUNCTION_OVERLAY_PIECES * SKIN_PICTURE_BYTES <= 29340);
// Room for at most 10 places, 120 bytes, before the route point markers.
static_assert(29340 + JUNCTION_PLACES * SKIN_PICTURE_BYTES <= 29460);
// Ends at 30720, so one more 12-byte picture would still fit before the confirm popup.
static_assert(30600 + 10 * SKIN_PICTURE_BYTES <= 30732);
// 30996 + 132 = 31128: the notice fills its run, and a twelfth picture would land on the route
// alternatives.
static_assert(30996 + 11 * SKIN_PICTURE_BYTES <= 31128);
// 37 pictures take 444 bytes and 8 text places take 96, both up to the last byte.
static_assert(31128 + 37 * SKIN_PICTURE_BYTES <= 31572 && 31572 + 8 * SKIN_PICTURE_BYTES <= 31668);
// 29 pictures in 348 bytes allow exactly 12 bytes each, the size of the record ReadSkinPicture
// decodes. A larger record would break this assert and many of the others.
static_assert(31668 + 29 * SKIN_PICTURE_BYTES <= 32016);
// A single slot between two full runs, so a second busy picture would need a new place.
static_assert(32016 + SKIN_PICTURE_BYTES <= 32028);
// 32028 + 564 = 32592 and 32592 + 624 = 33216, with no byte to spare in either run.
static_assert(32028 + 47 * SKIN_PICTURE_BYTES <= 32592 && 32592 + 52 * SKIN_PICTURE_BYTES <= 33216);
static_assert(33216 + SKIN_PICTURE_BYTES <= 33228);
// 64 pictures of 12 bytes are 768 bytes and end exactly where the input frame starts.
static_assert(33228 + 64 * SKIN_PICTURE_BYTES <= 33996);
// The frame's 52 pictures and its 28 looks follow each other without a gap, 624 and 336 bytes.
static_assert(33996 + 52 * SKIN_PICTURE_BYTES <= 34620 && 34620 + 28 * SKIN_PICTURE_BYTES <= 34956);
// The five places end at 35016 and the letter keys, 104 x 12 = 1248 bytes, at 36264.
static_assert(34956 + 5 * SKIN_PICTURE_BYTES <= 35016 && 35016 + 104 * SKIN_PICTURE_BYTES <= 36264);
// The symbol keys are as long as the letter keys and end at 37512; the popup's 28 pictures then
// reach 37848.
static_assert(36264 + 104 * SKIN_PICTURE_BYTES <= 37512 &&
              37512 + 28 * SKIN_PICTURE_BYTES <= 37848);
// The selection panel ends at 38040 + 96 = 38136, the very place where SKIN_ROUTE_MENU begins, so
// its eight pictures are all it can hold.
static_assert(37848 + 16 * SKIN_PICTURE_BYTES <= 38040 && 38040 + 8 * SKIN_PICTURE_BYTES <= 40000);
static_assert(40000 <= SKIN_LAYOUT_BYTES);
// 84 x 12 = 1008 bytes, which brings the stroke controls right up to the handwriting candidates.
static_assert(42000 + 84 * SKIN_PICTURE_BYTES <= 43008);
// The handwriting area ends at 43500, leaving 500 bytes before the point screens at 44000.
static_assert(43008 + 40 * SKIN_PICTURE_BYTES <= 43488 &&
              43488 + SKIN_PICTURE_BYTES <= SKIN_LAYOUT_BYTES);
// The name search fills 576 bytes and its two looks 24, up to the row's places at 40600.
static_assert(40000 + 48 * SKIN_PICTURE_BYTES <= 40576 && 40576 + 2 * SKIN_PICTURE_BYTES <= 40600);
// Four places end at 40648 and the menu's 44 pictures at 41176, where the history popup starts.
static_assert(40600 + 4 * SKIN_PICTURE_BYTES <= 40648 && 40648 + 44 * SKIN_PICTURE_BYTES <= 41176);
// The popup ends at 41272, so 728 bytes lie free before the stroke controls.
static_assert(41176 + 8 * SKIN_PICTURE_BYTES <= 42000);
// 16 pictures end at 18192 and 28 more at 18528: the first two service screens cannot grow where
// they are.
static_assert(18000 + 16 * SKIN_PICTURE_BYTES <= 18192 && 18192 + 28 * SKIN_PICTURE_BYTES <= 18528);
// The number entry ends at 18528 + 840 = 19368. The 632 bytes after it are free up to the button
// cache sizes at 20000.
static_assert(18528 + 70 * SKIN_PICTURE_BYTES <= 20000);
// 52 pictures are 624 bytes; the single place behind them ends at 14936, where the results begin.
static_assert(14300 + 52 * SKIN_PICTURE_BYTES <= 14924 && 14924 + SKIN_PICTURE_BYTES <= 14936);
// 14936 + 480 = 15416, then two looks up to 15440.
static_assert(14936 + 40 * SKIN_PICTURE_BYTES <= 15416 && 15416 + 2 * SKIN_PICTURE_BYTES <= 15440);
// Six row places end at 15512 and 41 category pictures at 16004.
static_assert(15440 + 6 * SKIN_PICTURE_BYTES <= 15512 && 15512 + 41 * SKIN_PICTURE_BYTES <= 16004);
// Ends at 16544, which leaves 756 bytes, or 63 pictures, in the group that closes at 17300.
static_assert(16004 + 45 * SKIN_PICTURE_BYTES <= 17300);
// 77 pictures are 924 bytes and 49 are 588, so the route points and route plans both fill their
// runs.
static_assert(6244 + 77 * SKIN_PICTURE_BYTES <= 7168 && 7168 + 49 * SKIN_PICTURE_BYTES <= 7756);
// Ends at 8176; the 16 bytes left before the volume panel hold one more picture.
static_assert(7756 + 35 * SKIN_PICTURE_BYTES <= 8192);
// The route menu ends at 38676 and the criterion screen at 39312; from there to 40000 the block is
// free.
static_assert(38136 + 45 * SKIN_PICTURE_BYTES <= 38676 && 38676 + 53 * SKIN_PICTURE_BYTES <= 39312);
static_assert(39312 <= 40000);
// 57 pictures end at 21684 and the four places at 21732, directly before the item icons.
static_assert(21000 + 57 * SKIN_PICTURE_BYTES <= 21684 && 21684 + 4 * SKIN_PICTURE_BYTES <= 21732);
// The three traffic marks end at 21960. The next element in the block starts at 23000, so this run
// can still be extended.
static_assert(21732 + 16 * SKIN_PICTURE_BYTES <= 21924 && 21924 + 3 * SKIN_PICTURE_BYTES <= 21960);
// 72 pictures are 864 bytes and the four icons 48, up to the address book at 10212.
static_assert(9300 + 72 * SKIN_PICTURE_BYTES <= 10164 && 10164 + 4 * SKIN_PICTURE_BYTES <= 10212);
// 44 pictures end at 10740 and 36 more at 11172.
static_assert(10212 + 44 * SKIN_PICTURE_BYTES <= 10740 && 10740 + 36 * SKIN_PICTURE_BYTES <= 11172);
// The last run of this group ends at 11220, 80 bytes before the region screens at 11300.
static_assert(11172 + 2 * SKIN_PICTURE_BYTES <= 11196 && 11196 + 2 * SKIN_PICTURE_BYTES <= 11300);
// The point screens' runs lie past the block's first 44,000 bytes, which the other screens fill.
static_assert(44000 + 84 * SKIN_PICTURE_BYTES <= 45008 && 45008 + 60 * SKIN_PICTURE_BYTES <= 45728);
// Each point map of 76 pictures takes 912 bytes, and the next one starts right behind it.
static_assert(45728 + 76 * SKIN_PICTURE_BYTES <= 46640 && 46640 + 76 * SKIN_PICTURE_BYTES <= 47552);
static_assert(47552 + 76 * SKIN_PICTURE_BYTES <= 48464 && 48464 + 76 * SKIN_PICTURE_BYTES <= 49376);
// The plug-in icons end at 50132, the highest place in the table, so the block must be at least
// that long.
static_assert(49376 + 60 * SKIN_PICTURE_BYTES <= 50096 &&
              50096 + 3 * SKIN_PICTURE_BYTES <= SKIN_LAYOUT_BYTES);

namespace {

// Byte offset of a picture slot in the layout block, -1 when there is no such slot.
int32_t SlotOf(int32_t element, int32_t index) {
    if (element < 0 || element >= SKIN_ELEMENT_COUNT) return -1;
    const SkinElement& e = g_SkinMap[element];
    // An element kept in the coordinate arrays is refused here, as its place is an item number and
    // would be misread as a byte offset.
    if (e.kind != SKIN_IN_LAYOUT || index < 0 || index >= e.count) return -1;
    // Picture 2 of SKIN_BACK_BUTTON, for example, lies at 84 + 2 x 12 = 108.
    uint32_t at = e.place + uint32_t(index) * SKIN_PICTURE_BYTES;
    if (at + SKIN_PICTURE_BYTES > SKIN_LAYOUT_BYTES) return -1;
    return int32_t(at);
}

} // namespace

// Compares the names one by one, with case. The result is the element number the other functions
// take; a null or unknown name gives -1, which they refuse.
int32_t FindSkinElement(const char* name) {
    for (int32_t i = 0; name != nullptr && i < SKIN_ELEMENT_COUNT; ++i)
        if (std::strcmp(g_SkinMap[i].name, name) == 0) return i;
    return -1;
}

// Works on whatever block it is given, which must be SKIN_LAYOUT_BYTES long. The result is cleared
// first, so a caller that ignores the 0 sees an empty picture and no old values.
int32_t ReadSkinPicture(const uint8_t* layout, int32_t element, int32_t index, SkinPicture* out) {
    *out = {};
    int32_t slot = SlotOf(element, index);
    if (slot < 0) return 0;
    const uint8_t* p = layout + slot;
    // A record is a 4-byte picture reference followed by x, y, width and height in 2 bytes each,
    // little-endian. PutSkinPicture must write the same order.
    out->picture = GetLe32(p);
    out->x = GetLeI16(p + 4);
    out->y = GetLeI16(p + 6);
    out->w = GetLeI16(p + 8);
    out->h = GetLeI16(p + 10);
    return 1;
}

int32_t GetSkinPicture(int32_t element, int32_t index, SkinPicture* out) {
    return ReadSkinPicture(g_SkinLayout, element, index, out);
}

// The counterpart of ReadSkinPicture; a refused slot returns 0 and leaves the block unchanged.
int32_t PutSkinPicture(uint8_t* layout, int32_t element, int32_t index, const SkinPicture& pic) {
    int32_t slot = SlotOf(element, index);
    if (slot < 0) return 0;
    uint8_t* p = layout + slot;
    PutLe32(p, pic.picture);
    // The cast keeps the bits of a negative value: -1 is stored as FF FF and is read back as -1.
    PutLe16(p + 4, uint16_t(pic.x));
    PutLe16(p + 6, uint16_t(pic.y));
    PutLe16(p + 8, uint16_t(pic.w));
    PutLe16(p + 10, uint16_t(pic.h));
    return 1;
}

int32_t GetSkinPoint(int32_t element, int16_t* x, int16_t* y) {
    return GetSkinPointAt(element, 0, x, y);
}

// Returns 0 without touching x and y when the element is no point element or the index is past its
// count.
int32_t GetSkinPointAt(int32_t element, int32_t index, int16_t* x, int16_t* y) {
    if (element < 0 || element >= SKIN_ELEMENT_COUNT || g_SkinMap[element].kind != SKIN_IN_POINTS)
        return 0;
    if (index < 0 || index >= g_SkinMap[element].count) return 0;
    // For points, place counts items: the second end of SKIN_VOLUME_TRACK_ENDS is 4 + 1 = item 5.
    return GetSkinCoordPoint(int32_t(g_SkinMap[element].place) + index, x, y);
}

// Draws at the position and size held in the skin itself. -1 means the slot does not exist;
// otherwise the result is DrawBitmap's.
int32_t DrawSkinPicture(int32_t element, int32_t index, int16_t surface) {
    SkinPicture p;
    if (!GetSkinPicture(element, index, &p)) return -1;
    return DrawBitmap(p.x, p.y, p.w, p.h, p.picture, 0xFF00FF, surface, 1);
}

// Fills a control from four consecutive pictures starting at first, so first + 3 must still belong
// to the element.
int32_t PlaceSkinControl(ControlRecord* control, int32_t element, int32_t first) {
    SkinPicture p[4];
    // All four are read before anything is written, so a missing picture leaves the control as it
    // was. The null check sits in the loop too and ends it on the first pass.
    for (int32_t i = 0; i < 4; ++i)
        if (control == nullptr || !GetSkinPicture(element, first + i, &p[i])) return 0;
    for (int32_t i = 0; i < 4; ++i)
        control->bitmap[i] = p[i].picture;
    // The first picture alone sets the rectangle; the positions and sizes of the other three are
    // not used.
    control->left = p[0].x;
    control->top = p[0].y;
    // Right and bottom are the last pixels inside: x 10 with width 48 gives 57.
    control->right = int16_t(p[0].x + p[0].w - 1);
    control->bottom = int16_t(p[0].y + p[0].h - 1);
    // Placing also resets the control, so a caller that wants it disabled has to say so
    // afterwards.
    control->enabled = 1;
    control->state = 0;
    return 1;
}
