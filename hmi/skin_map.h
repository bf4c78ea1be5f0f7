// The skin map: the one place that says where each skin element lives. Pictures (a picture
// reference with the position and size they are drawn at) live in the layout block of the main
// resource file; points and list areas live in the coordinate arrays of navicrood.dll. Screens
// and the card kit name elements from this table and never use a raw offset.
//
// A picture slot is 12 bytes, little-endian: u32 picture reference, i16 x, i16 y, i16 width,
// i16 height. An element is a run of `count` slots starting at byte `place` of the layout block.
// Button elements are runs of four: normal, pressed, focused, disabled (the order of
// ControlRecord::bitmap). Bytes 0..1023 hold the shared screen furniture, 1024..8191 the
// tables copied at skin load; later screens take their places from 8192 on.
//
// Points are point items of g_SkinCoords (item 0 is array A's first item, items 1.. array B's);
// list areas are items of array D. Colours are indexes into g_UiColors (UiColor below).
#pragma once

#include <cstdint>

struct ControlRecord;

constexpr int32_t ROAD_NAME_BAR_PICTURES = 7;
constexpr int32_t JUNCTION_OVERLAY_PIECES = 8;
constexpr int32_t JUNCTION_PLACES = 10;

struct SkinPicture {
    uint32_t picture; // picture reference, 0 = none
    int16_t x, y, w, h;
};
constexpr uint32_t SKIN_PICTURE_BYTES = 12;

enum SkinPlaceKind : uint8_t {
    SKIN_IN_LAYOUT = 0,     // place = byte offset in g_SkinLayout
    SKIN_IN_POINTS = 1,     // place = point item of g_SkinCoords
    SKIN_IN_LIST_AREAS = 2, // place = item of array D
};

struct SkinElement {
    const char* name;
    SkinPlaceKind kind;
    uint32_t place;
    uint16_t count;
    bool placesOnly = false; // slots hold rectangles (or a width) and no picture
};

enum SkinElementId : int32_t {
    SKIN_SHAPED_BUTTON,     // the shaped map button; its normal picture marks it in controls
    SKIN_SCREEN_BACKGROUND, // full-screen background of the menu screens
    SKIN_TITLE_BAR,
    SKIN_BOTTOM_BAR,
    SKIN_BACK_BUTTON, // the "back to map" button of the title bar
    SKIN_MSGBOX_BACKGROUND,
    SKIN_MSGBOX_OK,
    SKIN_MSGBOX_YES,
    SKIN_MSGBOX_NO,
    SKIN_MSGBOX_ICONS, // icon codes 0, 1 and 2, then the question icon
    SKIN_PROGRESS_FRAME,
    SKIN_PROGRESS_FILL,
    SKIN_TURN_ARROWS,      // 72, 5-degree steps
    SKIN_HEADING_BUTTONS,  // 36 headings x {normal, focused, pressed}
    SKIN_SCALE_BUTTONS,    // 15 scale levels x {normal, focused, pressed}
    SKIN_DIRECTION_ARROWS, // 180, 2-degree steps
    SKIN_PANEL_GLYPHS_A,   // digits 0..9 of the road-number shields
    SKIN_PANEL_GLYPHS_B,
    SKIN_PANEL_GLYPHS_C,
    SKIN_TITLE_TEXT,         // point: where a screen's title text starts
    SKIN_PROGRESS_TEXT,      // point: the start-up progress text
    SKIN_LIST_AREA_MAIN,     // list area of the full-screen lists (array D item 0)
    SKIN_SHAPED_MASK_ORIGIN, // point: where the shaped button's zone mask starts on the screen
    SKIN_VOLUME_PANEL,       // the volume bar's panel
    SKIN_VOLUME_SLIDER,      // the slider: its origin and size are the pen area of the bar
    SKIN_VOLUME_KNOB,        // normal, muted
    SKIN_VOLUME_BUTTON,      // the map screens' volume button; its area keeps the bar shown
    SKIN_VOLUME_TRACK_ENDS,  // points: (y of the lowest level, y of the highest) per variant
    SKIN_MSGBOX_YES_ALT,     // the alternative button pair of the message box
    SKIN_MSGBOX_NO_ALT,
    SKIN_MSGBOX_TEXT,  // the message's rectangle: an item of array D (a rectangle, no picture)
    SKIN_LIST_PAGE_UP, // paging buttons of the list control, the same in every style
    SKIN_LIST_PAGE_DOWN,
    SKIN_LIST_ROWS,    // row templates: {normal, pressed, focused} per ListRowTemplate
    SKIN_LIST_MARKERS, // four row-marker templates of four pictures each
    SKIN_STROKE_PANEL, // the two pictures of the text entry's stroke panel
    SKIN_LIST_AREA_D5, // list areas of the list styles, named by their array D item
    SKIN_LIST_AREA_D6,
    SKIN_LIST_AREA_D7,
    SKIN_LIST_AREA_D9,
    SKIN_LIST_AREA_D10,
    SKIN_LIST_AREA_D12,
    SKIN_LIST_AREA_D15,
    SKIN_LIST_AREA_D16,
    SKIN_LIST_AREA_D18,
    SKIN_LIST_AREA_D22,
    SKIN_LIST_AREA_D38,
    SKIN_LIST_AREA_D46,
    SKIN_BUTTON_CACHE_POINTS, // 24 points: top-left corners of the button background cache
    SKIN_BUTTON_CACHE_SIZES,  // 24 slots: their widths and heights (no picture)
    // The shared map buttons. Positions are their 2D places; runs of four are button states.
    SKIN_MAP_VOLUME_SETS,     // {traffic or variant 1, other} x profile {1, 2, 3, other} x
                              // {unmuted, muted} x 4
    SKIN_MAP_MUTE_BUTTON,     // unmuted 4, muted 4
    SKIN_MAP_PROFILE_BUTTONS, // profile 1, 2, 3 x {normal 4, selected 4}
    SKIN_MAP_VIEW_MODE,       // north-up 4, 3D 4 (heading-up: SKIN_HEADING_BUTTONS)
    SKIN_MAP_GPS_BUTTON,      // fix 4, no fix 4, simulation 1
    SKIN_MAP_ZOOM_PANEL,      // the panel part 4, quick zoom to levels 7, 5 and 2 (4 each)
    SKIN_MAP_CAMERA_BUTTON,   // second part 4, add-camera 4
    SKIN_MAP_MINIMISE,
    SKIN_MAP_LOCATION_CODE,
    SKIN_MAP_TRAFFIC, // idle 4, state-2 cycle 3 x 4, state-7 cycle 3 x 4, states 4 and 6,
                      // 8, 13 (4 each)
    SKIN_MAP_ONE_KEY,
    SKIN_MAP_3D_PLACES,      // places of the scale indicator, shaped button and location code in
                             // the 3D point view (no pictures)
    SKIN_MAP_FIXED_AREAS,    // button areas off the map: all but 578/579, 568 only, always, and
                             // the left panel of 578/579 (its width)
    SKIN_HORIZON,            // day, night
    SKIN_PANEL_WIDTHS,       // widths (w) of the manoeuvre-diagram panel and the guidance panel
    SKIN_USER_POINT_MARKERS, // address-book markers by number width: below 99, up to 998, 999 on
    SKIN_PLACE_KIND_ICONS,   // 38 x 38 icons of the place kinds 2210, 2220, ... 2260
    // The main map (568). Its laid-out controls 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 15 in that
    // order, four states each (control 11 uses three); then the second places: the folded
    // panel's control 4, the highway place of control 9 and the show-panel control 11.
    SKIN_MAIN_MAP_BUTTONS,
    SKIN_MAIN_MAP_ALT_BUTTONS,
    SKIN_DEAD_RECKONING_MARK, // with pictures, without pictures
    SKIN_CAR_ICONS,           // 72: icon k heads 5k degrees clockwise from north
    SKIN_CAR_MARKS,           // the 3D car, the 2D cursor, the 3D cursor
    SKIN_DIGIT_SETS,          // six sets of ten digits: distance, box, time, clock, satellites,
                              // night clock
    // The remaining panel: backgrounds (normal, highway), distance fields and time fields
    // (rectangles: normal, highway), bar backgrounds (normal, highway), the segmented bar's
    // start cap, middle cell, end cap and tip, the percent bar's start, fill and end, the
    // decimal point, k and m glyphs, the colons of digit styles 2, 3 and 5, the dash cell and
    // the criterion icons (recommended, shortest, least toll, expressway first).
    SKIN_REMAINING_PANEL,
    // Facility rows 0..2: background, icon cell, text rectangle; then four icons per row.
    SKIN_FACILITY_ROWS,
    // The next-manoeuvre box: background, turn icons 1..6 and the default, the distance field
    // (a rectangle), the decimal point, k and m glyphs, three road-line backgrounds.
    SKIN_MANEUVER_BOX,
    // Shields: provincial left cap, letter, right cap; national the same; compass letters W, E,
    // N, S.
    SKIN_ROAD_SHIELDS,
    // Points: the satellite-count anchor, the clock anchor, the road line's anchor, the offset of
    // the dead-reckoning mark while the panel is folded, and the anchor limit (x) of the map
    // beside a junction panel.
    SKIN_MAIN_MAP_POINTS,
    // The road-name bar: the three bar widths (narrowest first), the narrow bar beside a junction
    // panel, the ticker background, the FM icons of a city with and without stations.
    SKIN_ROAD_NAME_BAR,
    // Points: (the bar-offset value, unused), (the right limit of the narrow bar, the second
    // limit used with an offset).
    SKIN_ROAD_NAME_BAR_POINTS,
    // The junction panel: diagrams of kinds 1..6 by day, then by night; the sign pictures 0..5
    // by day, then by night (GetSignPictureBitmap).
    SKIN_JUNCTION_DIAGRAMS,
    SKIN_SIGN_PICTURES,
    // The panel's divider; the overlay pieces: the wide layout's distance box, name box and bar
    // background, the narrow frame piece and bar background, the map-view frame piece and bar
    // background.
    SKIN_JUNCTION_OVERLAY,
    // Places (no pictures): distance texts of the wide, narrow and map-view layouts, their bars,
    // their name rectangles, and the panel button (x of modes 2..4, y, width, height).
    SKIN_JUNCTION_PLACES,
    // Route-point markers (start, destination, avoid point, via point), drawn with their left
    // edge 4 pixels left of the point and their bottom on it.
    SKIN_ROUTE_POINT_MARKERS,
    // Manoeuvre markers: kind 4, kind 5, any other kind; centred on the point, bottom on it.
    SKIN_MANEUVER_MARKERS,
    SKIN_BAND_ICONS,   // two sets of five value bands
    SKIN_PLACE_SYMBOL, // the configured place's symbol: its size places the place's label
    // Camera icons, each at the warning panel's icon place: types 1, 3 and 4 without a limit;
    // 16 limit bands (10..19 to 160..169) of types 1..4 (by type, then band); the generic one
    // (type 5, type 2 without a limit); types 6..13.
    SKIN_CAMERA_ICONS,
    SKIN_CAMERA_MARK, // 16 x 16, at camera points of the map
    // The warning panel: background; the cell bar's background, start, middle, end and tip;
    // the percent bar's background, start, fill and end (layout variant 1).
    SKIN_CAMERA_PANEL,
    // The countdown question (582): Yes (4), No (4), panel, icon, question icon; its text area.
    SKIN_CONFIRM_POPUP,
    SKIN_CONFIRM_TEXT,
    // The date reminder (583): remind later (4), never (4), the panels of the backup tip and of
    // the yearly update (their texts are in the pictures).
    SKIN_REMINDER_POPUP,
    // The start-up notice (632): accept (4), leave (4), the check box checked and unchecked,
    // the box's label.
    SKIN_STARTUP_NOTICE,
    // The route alternatives (578): back, zoom out, zoom in and the four alternatives (4 each);
    // the two panels, the check box checked and unchecked, its label, the four alternatives'
    // labels.
    SKIN_ROUTE_ALTERNATIVES,
    // Places (no pictures) of each alternative's length and time: length 0, time 0, length 1 ...
    SKIN_ROUTE_ALTERNATIVE_TEXTS,
    // The route overview (579): back, zoom out, zoom in, start guidance, details and simulation
    // (4 each); the two panels, the check box checked and unchecked, its label.
    SKIN_ROUTE_OVERVIEW,
    SKIN_ROUTE_BUSY, // the picture of a route being planned, drawn centred on the screen
    // The route details (636): Back, Map, Show, Avoid, previous and next page (4 each); the
    // panel, the title; the five rows' icon places; the five row backgrounds' places; the row
    // looks (4), the selected row's (4), the row buttons' looks (4), the marks drawn left of a
    // row button by its state (4); the five row buttons' places.
    SKIN_ROUTE_DETAIL,
    // Places (no pictures): the totals' distance and time boxes, the rows' text margin (width),
    // the traffic marks' column (x).
    SKIN_ROUTE_DETAIL_PLACES,
    // Row icons: start, via point, destination; roads of sub-types 1..6, the default road;
    // kinds 4, 5, 6; kind 10 numbered 3, 4, 5.
    SKIN_ROUTE_ITEM_ICONS,
    SKIN_ROUTE_TRAFFIC_MARKS, // traffic levels 0 (congested), 1 (slow), 2 (free)
    // The FM panel over the main map: the two frequency entries (4 each, then their selected 4),
    // the auto-tune switch off and on (4 each) and its label (4), the panel-off switch off and on
    // and its label, OK (4); the panel's background and the two texts' backgrounds.
    SKIN_FM_PANEL,
    // The traffic screen (660): its 11 controls (4 each), the selected looks of the on and off
    // radio buttons (4 each).
    SKIN_TRAFFIC_SCREEN,
    SKIN_TRAFFIC_TIME, // the place (no picture) of 660's snapshot time
    // The traffic settings screen (661): its 12 controls (4 each), the selected looks of the three
    // interval radio buttons (4 each), the check box checked (4).
    SKIN_TRAFFIC_OPTIONS,
    // The input frame's 13 controls in the keyboard arrangement (4 each; control 3, the Clear
    // key that holding Delete reaches, is never laid out):
    // plates 0, 1 and 9 carry their picture in every state; control 5 the plain sort look,
    // control 6 the letters' look, control 10 the toggle of state 0, control 12 the normal
    // drop-down.
    SKIN_INPUT_FRAME,
    // Further looks (4 each): sort by distance; methods 1, 2, 3; the toggle of state 1; the
    // drop-down of an empty history; the drop-down opened.
    SKIN_INPUT_FRAME_LOOKS,
    // Places (no pictures): Space and Delete of the handwriting arrangement, Delete of host 628,
    // the text field and the drop-down of the handwriting arrangement.
    SKIN_INPUT_FRAME_PLACES,
    SKIN_LETTER_KEYS, // key i: 4 faces from 4i, 'A' + i
    SKIN_SYMBOL_KEYS, // key i: 4 faces from 4i, the digits then . , ; _ " + - : ( ) / @ # * % &
    // The input-method pop-up (629): plate and buttons 1..4 (4 each); the icons of methods 0,
    // 2, 3 and of another; the mark at buttons 1..4.
    SKIN_INPUT_METHOD_POPUP,
    // The sort pop-up (630): plate and buttons 1, 2 (4 each); the plate's looks with sorting on
    // and off; the mark at buttons 1 and 2.
    SKIN_SORT_OPTION_POPUP,
    // The selection panel: caption and toggle (4 each); the toggle's size is used, its corner
    // is fixed.
    SKIN_SELECTION_PANEL,
    // The stroke panel's 21 controls (4 each): nine candidate cells, the previous and next page
    // keys, five display slots, the stroke keys 横竖撇点折 (a slot shows its key's face).
    SKIN_STROKE_CONTROLS,
    // The handwriting panel's ten candidate buttons (4 each).
    SKIN_HANDWRITING_CANDIDATES,
    // Place (no picture): the writing area, where the input-panel window stands.
    SKIN_HANDWRITING_AREA,
    // The name search (615): its 12 controls (4 each; control 10, not laid out, has Back's; the
    // busy indicator's four pictures are its animation frames).
    SKIN_NAME_SEARCH,
    // Its backgrounds: the keyboard arrangement, the handwriting arrangement.
    SKIN_NAME_SEARCH_LOOKS,
    // Places (no pictures) inside a result row: name, district, direction icon, distance.
    SKIN_NAME_SEARCH_ROW,
    // The search menu (614): its 11 controls (4 each).
    SKIN_SEARCH_MENU,
    // The history pop-up (664): the first row's four looks under the keyboard arrangement's text
    // field, then under the handwriting arrangement's; later rows stack below.
    SKIN_HISTORY_POPUP,
    // The search region (616): its 9 controls (4 each; 0, 5 and 8 are not laid out): back, map,
    // the keyboard arrangement's plate and Up (which shows the parent's path), the handwriting
    // arrangement's plate and Search.
    SKIN_SEARCH_REGION,
    // Its backgrounds: the keyboard arrangement, the handwriting arrangement.
    SKIN_SEARCH_REGION_LOOKS,
    // The district browse (620): back, map, the up bar (it shows the path), the keyboard
    // arrangement's plate, the handwriting arrangement's plate, Search (4 each).
    SKIN_DISTRICT_BROWSE,
    // Its backgrounds (keyboard, handwriting) and its title.
    SKIN_DISTRICT_BROWSE_LOOKS,
    // The district name search (621): back, map, the keyboard arrangement's plate and region
    // button, the handwriting arrangement's plate, Search, back and region button (4 each).
    SKIN_DISTRICT_NAME_SEARCH,
    // Its backgrounds (keyboard, handwriting), its title and the title of the direct category.
    SKIN_DISTRICT_NAME_SEARCH_LOOKS,
    // Places (no pictures) of the search region's path: keyboard, handwriting arrangement.
    SKIN_DISTRICT_NAME_SEARCH_TEXT,
    // The region POI search (622): title plate, back, map, the keyboard arrangement's plate, the
    // handwriting arrangement's plate and Search, the keyboard arrangement's region button, the
    // handwriting arrangement's region button and back (4 each).
    SKIN_REGION_POI_SEARCH,
    // Its backgrounds: the keyboard arrangement, the handwriting arrangement.
    SKIN_REGION_POI_SEARCH_LOOKS,
    // Places (no pictures) inside a POI result row of 621 and 622: name, address, direction
    // arrow, distance.
    SKIN_RESULT_ROW,
    // The one-key service screen (666): its 4 controls (4 each).
    SKIN_VKS_MAIN,
    // Its settings screen (667): its 6 controls (4 each); the background, the background while
    // the logout has the focus; the labels of the user number and of the service number.
    SKIN_VKS_ACCOUNT,
    // The service number's entry (668): its 17 controls (4 each); its background and title bar.
    SKIN_VKS_NUMBERS,
    // The around search's menu (624): back, map, the five fixed kinds, the four shortcuts, the
    // category browser, the origin options (4 each).
    SKIN_AROUND_SEARCH,
    // Its place (no picture): the title box of the origin text.
    SKIN_AROUND_SEARCH_PLACES,
    // The around results (626): its 10 controls (4 each; control 9, not laid out, has Back's).
    SKIN_AROUND_RESULT,
    // Its backgrounds: the keyboard arrangement, the handwriting arrangement.
    SKIN_AROUND_RESULT_LOOKS,
    // Places (no pictures) inside a result row: name, district, direction icon, distance, the
    // car-heading icon (the larger set), the route's side mark.
    SKIN_AROUND_RESULT_ROW,
    // The around search's category browser (627): back, map, six tabs, previous and next page
    // (4 each), then its title.
    SKIN_POI_SUB_CATEGORY,
    // The category search (665): the same and the district button (4 each), then its title.
    SKIN_CATEGORY_SEARCH,
    // The route menu (633): back, map, route points, details, simulation, delete route, (none),
    // frequent destinations, way back, (none), district search (4 each); the title bar.
    SKIN_ROUTE_MENU,
    // The route points (634): its 19 controls (4 each; 6 and 8 repeat the labels of 2, 4 has no
    // pictures); the title bar.
    SKIN_ROUTE_POINTS,
    // The stored route plans (635): back, map, use, delete, rename, delete all and the six rows
    // (4 each); the title bar. Its list is style 8 (list area D18), six rows a page.
    SKIN_ROUTE_PLANS,
    // The route criterion (606): back, map, the four rows, their four labels, OK, cancel (4 each);
    // the title bar; the selected row's four looks.
    SKIN_ROUTE_CRITERION,
    // The name editor (628): back, map, the text field and OK (4 each) over the keyboards, the
    // same over the handwriting panel; the two backgrounds; the title bar.
    SKIN_NAME_EDIT,
    // The previous destinations (617): its 18 controls (4 each; the icon cells and the row
    // markers at the list's rows).
    SKIN_OLD_DESTINATION_PICK,
    // Their kind icons by kind: 0 the start, 1 a via point, 3 the destination (2 unused).
    SKIN_OLD_DESTINATION_ICONS,
    // The address book's pick screen (618): its 11 controls (4 each).
    SKIN_ADDRESS_BOOK_PICK,
    // The crossroad search (619): its 9 controls (4 each).
    SKIN_CROSSROAD_SEARCH,
    // Its backgrounds: the keyboard arrangement, the handwriting arrangement.
    SKIN_CROSSROAD_LOOKS,
    // Places (no pictures) of the search region's text: keyboard, handwriting arrangement.
    SKIN_CROSSROAD_REGION_TEXT,
    // The point-on-map screens 571..577, one run each: the own controls (4 each, in control
    // order; 571's controls 0 and 1 are never laid out), then six sets of four: the toggle
    // folded, the toggle's second place, the zoom-out and zoom-in buttons of the 3D point view,
    // point options without a route, the via button zoomed out.
    SKIN_POINT_MAP_571,
    SKIN_POINT_MAP_572,
    SKIN_POINT_MAP_573,
    SKIN_POINT_MAP_574,
    SKIN_POINT_MAP_575,
    SKIN_POINT_MAP_576,
    SKIN_POINT_MAP_577,
    // The plug-in layer's point icons: the flat view and bird's-eye zone 0, zones 1 and 2.
    SKIN_PLUGIN_POI_ICONS,
    // The address-book groups (593): its 18 controls (4 each; 7 and 8 are pictures only), the
    // title bar, the alert switch off (4) and on (4). Its list is style 12 (list area D9).
    SKIN_ADDRESS_GROUPS,
    // The address-book entries (594): its 13 controls (4 each), the title bar; list style 13.
    SKIN_ADDRESS_ENTRIES,
    // The group chooser (588): back and map (4 each), the title bar; list style 10.
    SKIN_ADDRESS_GROUP_CHOOSER,
    // The point options (637): its 9 controls (4 each; 2 not laid out, 3 and 6 captions), the
    // title bar, the screen's background (the location code is written black on it).
    SKIN_POINT_OPTIONS,
    // The alert prompts (638): back, map, OK and the five rows (4 each), the title bar; list
    // style 9.
    SKIN_ALERT_PROMPT,
    // The user cameras (595): its 16 controls (4 each; 8 the distance box), the title bar, the
    // alert switch off (4) and on (4); list style 12.
    SKIN_USER_CAMERA_LIST,
    // One user camera (639): its 17 controls (4 each; 3 and 4 not laid out), the title bar.
    SKIN_USER_CAMERA,
    // The frequent destinations (603): its 17 controls (4 each), the title bar.
    SKIN_FREQUENT_PLACES,
    // The common places (605): its 13 controls, the icons of the eight slots (4 each), the
    // title bar; list style 19.
    SKIN_COMMON_PLACES,
    // The location code (648): its 6 controls (4 each), the title bar, the three code boxes.
    SKIN_LOCATION_CODE_CHOICE,
    // The code keyboard (647): its 48 controls (4 each), the title bar.
    SKIN_LOCATION_CODE_ENTRY,
    // The settings menu (598): its ten controls (4 each), then the title bar.
    SKIN_SETTINGS_MENU,
    SKIN_SETTINGS_BACKGROUND, // the background of the six settings pages
    // The voice choice (600): its 12 controls (4 each), a radio button on (4) and off (4), the
    // title bar. (Sets of four start at a multiple of four: the kit draws a picture's state
    // from its index.)
    SKIN_VOICE_CHOICE,
    // The sound page (602): its 11 controls (4 each), a radio button on (4) and off (4), the
    // knob normal, focused and muted, the title bar.
    SKIN_SOUND_SETTINGS,
    // Places (no pictures): the knob's left edge from x (lowest volume) to x + w (highest); the
    // pen's margins on the track from x to x + w.
    SKIN_SOUND_SLIDER_RANGE,
    // The day and night page (601): its 21 controls (4 each), a check box on (4) and off (4), a
    // radio button on (4) and off (4), the title bar.
    SKIN_DAY_NIGHT,
    // The over-speed warning (604): its 19 controls (4 each), a check box on (4) and off (4),
    // the title bar.
    SKIN_SPEED_ALARM,
    // The map content page (599): its 12 controls (4 each), a row's check box on (4) and off
    // (4), the check-all toggle while some are unchecked (4) and when all are (4), the title bar.
    SKIN_MAP_CONTENT,
    // The route options (646): its 15 controls (4 each), a check box on (4) and off (4), the
    // title bar.
    SKIN_ROUTE_PREFERENCE,
    // The gesture screen (567): the pictures of gestures 100..106 by day, then by night; the
    // not-recognised picture by day and by night (each drawn centred on the screen).
    SKIN_GESTURE,
    // The track browse map (569): back to the track list (4), search nearby (4), the fold control
    // while folded (4) at its own place; the other controls take the main map's pictures.
    SKIN_MAP_BROWSE,
    // The route simulation (570): slower (4), the speed display of speeds 1..16 (5), faster (4),
    // pause (4), resume (4), stop (4), repeat (4), zoom out (4), zoom in (4), the demonstration
    // panel's fold control unfolded (4) and folded (4), hide and show the junction panel (4 each);
    // its places are SKIN_ROUTE_SIMULATION_PLACES: the route criterion area, its highway place,
    // the route details, the demonstration places of pause, stop, zoom out, zoom in and fold, the
    // folded fold's second place.
    SKIN_ROUTE_SIMULATION,
    // The road-choice prompt (581): yes (4), no (4), its two decorations.
    SKIN_ROAD_CHOICE,
    // The GPS status screen (589): see hmi/screens/map/gps_status_screen.h.
    SKIN_GPS_STATUS,
    SKIN_ROUTE_SIMULATION_PLACES, // the simulation's places (no pictures), in the order above
    SKIN_ROAD_CHOICE_TEXT,        // the road-choice question's box
    SKIN_GPS_STATUS_PLACES,       // the GPS status lines and bars
    // The tools menu (584): its 11 controls (4 each); the title bar.
    SKIN_TOOLS_MENU,
    // The about screen (597): the picture, back, map (4 each); the picture over the full width
    // from y = 50; the title bar.
    SKIN_ABOUT,
    // The track list (596): its 14 controls (4 each; control 2 with the recording-off looks,
    // the rows 8..13 over the list's rows of style 14); control 2's recording-on looks; the
    // title bar.
    SKIN_TRACK_LIST,
    // The around-POI list (592): back, map (4 each); the title bar. Its list is style 11.
    SKIN_AROUND_POI_LIST,
    // The around-POI display settings (590): its 17 controls (4 each; 2..4 with the looks of a
    // slot switched on); the switched-off looks of 2, 3, 4; the title bar.
    SKIN_AROUND_POI_DISPLAY,
    // The category choice of a slot (591): back, map (4 each); the title bar. Its list is
    // style 10.
    SKIN_AROUND_POI_CATEGORY,
    // The nearby menu (585): its 7 controls (4 each; 4 near the car, 5 the switch on); near the
    // cursor's looks; the switch off; the picture after a map screen, the other picture; the
    // title bar.
    SKIN_NEARBY_MENU,
    // The nearby options (587): its 5 controls; near the cursor's looks; the two pictures; the
    // title bar.
    SKIN_NEARBY_OPTIONS,
    // The engineering screen (586): back, map (4 each); the title bar. Its list is style 15.
    SKIN_ENGINEERING,
    // Places (no pictures) of the debug aids: the screenshot hot spot, the touch counters' box.
    SKIN_DEBUG_AIDS,
    // The demonstration menu (649): back, map, (none), routes, 3D routes, rotation show (4 each);
    // the title bar.
    SKIN_DEMO_MENU,
    // The demonstration routes (610): the picture, back, map, the five routes (4 each); no title
    // bar.
    SKIN_DEMO_ROUTES,
    // The 3D demonstration routes (650): back, map, (none), the four routes (4 each); the title
    // bar.
    SKIN_DEMO_3D_ROUTES,
    // The rotation show's cities (651): back, map, (none), four cities (4 each); the title bar.
    SKIN_ROTATION_CITIES,
    // The rotation show's places of one city (652..655): back, map, (none), the places 3..6
    // (4 each; 654 has three); the title bar.
    SKIN_ROTATION_PLACES_652,
    SKIN_ROTATION_PLACES_653,
    SKIN_ROTATION_PLACES_654,
    SKIN_ROTATION_PLACES_655,
    // The demonstration entry page (607): back, map, (none), five route buttons (4 each); the
    // title bar.
    SKIN_DEMO_ENTRY,
    // The service menu (657): back, map, traffic, one-key call (4 each); the one-key call at the
    // traffic entry's place (4); the title bar.
    SKIN_SERVICE_MENU,
    // The map information page (623): its panel, centred over the dimmed screen.
    SKIN_MAP_INFO,
    // Its text boxes (no pictures): the title, the three lines.
    SKIN_MAP_INFO_PLACES,
    // The title bars of the traffic screen (660) and its settings (661).
    SKIN_TRAFFIC_TITLES,
    SKIN_ELEMENT_COUNT
};

extern const SkinElement g_SkinMap[SKIN_ELEMENT_COUNT];

// Colour words of g_UiColors, in the order the colour schemes store them.
enum UiColor : int32_t {
    UI_COLOR_TEXT,
    UI_COLOR_TEXT_DISABLED,
    UI_COLOR_BACKGROUND,
    UI_COLOR_TITLE_TEXT,
    UI_COLOR_HIGHLIGHT,
    UI_COLOR_PANEL,
    UI_COLOR_PANEL_TEXT,
    UI_COLOR_PROGRESS_TEXT,
    UI_COLOR_TEXT_KIND1,   // text of kind 1 (GetTextColorByKind)
    UI_COLOR_TEXT_KIND3,   // text of kind 3
    UI_COLOR_MESSAGE_TEXT, // the message box's text
    UI_COLOR_TARGET_LINE,  // the line from the car to the target
    UI_COLOR_TARGET_LABEL, // its distance label
    UI_COLOR_BOX_TEXT,     // the road line of the next-manoeuvre box
    UI_COLOR_FACILITY_NAME,
    UI_COLOR_FACILITY_DISTANCE,
    UI_COLOR_MAP_NOTICE,       // texts over the map: dead reckoning, around-POI line
    UI_COLOR_OVERLAY_TEXT,     // the junction panel's names
    UI_COLOR_OVERLAY_DISTANCE, // the junction panel's distance
    UI_COLOR_SIGN_NAME,        // the direction names on a sign picture
    UI_COLOR_INPUT_HINT,       // the input frame's hints
    UI_COLOR_INPUT_TEXT,       // the input frame's text
    UI_COLOR_SPEED_LIMIT_TEXT, // the over-speed page's limits (word 22)
    UI_COLOR_USED_COUNT,       // the rest of the 88 words are free for later screens
    // Words of later screens at the places their schemes keep them.
    UI_COLOR_GPS_STATUS_TEXT = UI_COLOR_FACILITY_NAME, // the GPS status screen's lines (14)
    UI_COLOR_QUESTION_TEXT = 57,                       // the road-choice question
    UI_COLOR_CATEGORY_TEXT = 60                        // the map content page's category names
};

// -1 when no element has that name.
int32_t FindSkinElement(const char* name);
// Picture `index` of a layout element from g_SkinLayout; 1 when it exists, else 0 and *out zero.
int32_t GetSkinPicture(int32_t element, int32_t index, SkinPicture* out);
// The same from any layout block (the kit writes through PutSkinPicture).
int32_t ReadSkinPicture(const uint8_t* layout, int32_t element, int32_t index, SkinPicture* out);
int32_t PutSkinPicture(uint8_t* layout, int32_t element, int32_t index, const SkinPicture& p);
// A point element from g_SkinCoords; 1 when it exists (the values stay as they are if not).
int32_t GetSkinPoint(int32_t element, int16_t* x, int16_t* y);
int32_t GetSkinPointAt(int32_t element, int32_t index, int16_t* x, int16_t* y);
// Row templates of the list styles, in the order of SKIN_LIST_ROWS.
constexpr int32_t LIST_ROW_TEMPLATES = 15;
// Draws picture `index` of a layout element at its place; the DrawBitmap result, or -1.
int32_t DrawSkinPicture(int32_t element, int32_t index, int16_t surface);
// A control from the run of four pictures of a layout element from `first`: its pictures, and
// its rectangle from the first one; enabled, state 0. 0 when the element has no such run.
int32_t PlaceSkinControl(ControlRecord* control, int32_t element, int32_t first);
