// The screen table: one row per screen, its routines and its name.
#include "hmi/screens/map/map_popups.h"
#include "hmi/screens/map/startup_notice.h"
#include "hmi/screens/search/around_search_screen.h"
#include "hmi/screens/search/category_browser_screen.h"
#include "hmi/screens/search/input_popups.h"
#include "hmi/screens/services/vks_menu_screens.h"
#include "hmi/screens/services/vks_screens.h"
#include "hmi/screens/search/district_browse_screen.h"
#include "hmi/screens/search/district_name_search_screen.h"
#include "hmi/screens/search/name_search_screen.h"
#include "hmi/screens/search/region_poi_search_screen.h"
#include "hmi/screens/search/search_region_screen.h"
#include "hmi/screens/search/crossroad_screen.h"
#include "hmi/screens/search/pick_screens.h"
#include "hmi/screens/search/query_history_popup.h"

#include "hmi/bitmap_draw.h"
#include "gfx/gfx_surface.h"
#include "gfx/gfx_text.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/focus.h"
#include "hmi/keybind.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/menus/demo/demo_screens.h"
#include "hmi/screens/menus/help/help_screen.h"
#include "hmi/screens/menus/help/map_info.h"
#include "hmi/screens/menus/locationcode/location_code_screens.h"
#include "hmi/screens/menus/name_edit_screen.h"
#include "hmi/screens/menus/places/address_entries_screen.h"
#include "hmi/screens/menus/places/address_groups_screen.h"
#include "hmi/screens/menus/places/common_places.h"
#include "hmi/screens/menus/places/group_chooser_screen.h"
#include "hmi/screens/menus/places/point_options.h"
#include "hmi/screens/menus/places/user_camera_screens.h"
#include "hmi/screens/menus/settings/around_poi_display_screen.h"
#include "hmi/screens/menus/settings/around_poi_list_screen.h"
#include "hmi/screens/menus/settings/nearby_menus.h"
#include "hmi/screens/menus/tools/engineering_screen.h"
#include "hmi/screens/menus/tools/service_menu_screen.h"
#include "hmi/screens/menus/tools/tools_menu_screen.h"
#include "hmi/screens/menus/tracks/track_list_screen.h"
#include "hmi/screens/menus/route/route_criterion_screen.h"
#include "hmi/screens/menus/route/route_details.h"
#include "hmi/screens/menus/route/route_menu_screen.h"
#include "hmi/screens/menus/route/route_plans_screen.h"
#include "hmi/screens/menus/route/route_points_screen.h"
#include "hmi/screens/menus/settings/day_night_screen.h"
#include "hmi/screens/menus/settings/map_content_screen.h"
#include "hmi/screens/menus/settings/route_preference_screen.h"
#include "hmi/screens/menus/settings/settings_menu_screen.h"
#include "hmi/screens/menus/settings/sound_screens.h"
#include "hmi/screens/menus/settings/speed_alarm_screen.h"
#include "hmi/screens/map/point_map_screens.h"
#include "hmi/screens/route/route_alternatives.h"
#include "hmi/screens/services/traffic_screens.h"
#include "hmi/screens/map/gesture_screen.h"
#include "hmi/screens/map/gps_status_screen.h"
#include "hmi/screens/map/map_browse_screen.h"
#include "hmi/screens/map/road_choice_prompt.h"
#include "hmi/screens/map/rotating_map_screen.h"
#include "hmi/screens/map/route_simulation_screen.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "render3d/transitions/screen_transitions.h"

namespace {

// Names are kept apart from ScreenRecord, so a test table installed with UseScreenTable does not
// change what ScreenNameOf returns. The price is that a new screen needs an entry in both lists.
struct ScreenNameRow {
    // The same number as the id of the screen's row in ScreenTable. It is signed here and unsigned
    // there, which is why FindScreenRecord casts before comparing and ScreenNameOf does not.
    int32_t id;
    // Points at a string literal, so it stays valid for the whole run and nobody frees it.
    const char* name;
};

// The ids have gaps, such as 608, 611, 612 and 640 to 645, so a name cannot be found by
// subtracting 567 from the id; it has to be searched for. Names are not unique either: 571 to 577
// share one, and so do 652 to 655, so a name does not lead back to a single screen. Some also
// differ from the routines of their row: 583 is DateComparePopup here but runs the DateReminder
// routines, and 635 is RouteOptionListScreen but paints with PaintRoutePlansScreen. Search by id
// when going from a logged name to the code.
const ScreenNameRow kScreenNames[] = {
    {567, "GestureScreen"},
    {568, "MainMapScreen"},
    {569, "MapBrowseScreen"},
    {570, "RouteSimulationScreen"},
    {571, "PointOnMapScreen"},
    {572, "PointOnMapScreen"},
    {573, "PointOnMapScreen"},
    {574, "PointOnMapScreen"},
    {575, "PointOnMapScreen"},
    {576, "PointOnMapScreen"},
    {577, "PointOnMapScreen"},
    {578, "RouteAlternativesScreen"},
    {579, "RouteOverviewScreen"},
    {580, "RotatingMapScreen"},
    {581, "RoadChoicePrompt"},
    {582, "TimedConfirmPopup"},
    {583, "DateComparePopup"},
    {584, "ToolsMenuScreen"},
    {585, "NearbyMenuScreen"},
    {586, "EngineeringScreen"},
    {587, "NearbyOptionsScreen"},
    {588, "AddressGroupChooserScreen"},
    {589, "GpsStatusScreen"},
    {590, "AroundPoiDisplayScreen"},
    {591, "AroundPoiCategoryScreen"},
    {592, "AroundPoiListScreen"},
    {593, "AddressGroupsScreen"},
    {594, "AddressEntriesScreen"},
    {595, "UserCameraListScreen"},
    {596, "TrackListScreen"},
    {597, "AboutScreen"},
    {598, "SettingsMenuScreen"},
    {599, "MapContentScreen"},
    {600, "VoiceChoiceScreen"},
    {601, "DayNightTimesScreen"},
    {602, "SoundSettingsScreen"},
    {603, "FrequentPlacesScreen"},
    {604, "SpeedAlarmScreen"},
    {605, "CommonPlacesScreen"},
    {606, "RouteCriterionScreen"},
    {607, "DemoEntryScreen"},
    {609, "HelpScreen"},
    {610, "DemoRouteScreen"},
    {613, "MessageBox"},
    {614, "SearchMenuScreen"},
    {615, "NameSearchScreen"},
    {616, "SearchRegionScreen"},
    {617, "OldDestinationPickScreen"},
    {618, "AddressBookPickScreen"},
    {619, "CrossroadSearchScreen"},
    {620, "DistrictBrowseScreen"},
    {621, "DistrictNameSearchScreen"},
    {622, "RegionPoiSearchScreen"},
    {623, "MapInfoScreen"},
    {624, "AroundSearchScreen"},
    {626, "AroundResultScreen"},
    {627, "PoiSubCategoryScreen"},
    {628, "NameEditScreen"},
    {629, "InputMethodPopupScreen"},
    {630, "SortOptionPopupScreen"},
    {632, "StartupNoticeScreen"},
    {633, "RouteMenuScreen"},
    {634, "RoutePointsScreen"},
    {635, "RouteOptionListScreen"},
    {636, "RouteDetailScreen"},
    {637, "PointOptionsScreen"},
    {638, "AlertPromptScreen"},
    {639, "UserCameraScreen"},
    {646, "RoutePreferenceScreen"},
    {647, "LocationCodeEntryScreen"},
    {648, "LocationCodeChoiceScreen"},
    {649, "DemoMenuScreen"},
    {650, "Demo3DRouteScreen"},
    {651, "RotationShowCityScreen"},
    {652, "RotationShowPlaceScreen"},
    {653, "RotationShowPlaceScreen"},
    {654, "RotationShowPlaceScreen"},
    {655, "RotationShowPlaceScreen"},
    {657, "ServiceMenuScreen"},
    {660, "TrafficScreen"},
    {661, "TrafficOptionsScreen"},
    {664, "QueryHistoryPopupScreen"},
    {665, "CategorySearchScreen"},
    {666, "VksMainScreen"},
    {667, "VksAccountScreen"},
    {668, "VksNumbersScreen"},
    {670, "VksCallScreen"},
};

// The pop-ups keep their focus when a screen they opened returns to them.
void KeepPopupOnEnter(int32_t) {}

// Menus whose Enter lays them out again as Create does.
template <void (*Create)()>
void EnterAsCreate(int32_t) {
    // Adapts a routine without parameters to the signature of Enter, one instance per Create
    // function, and drops the id of the screen it came from. Rows 585, 586, 587 and 597 use it. An
    // empty Enter would give the same result in SwitchScreen, which then runs Create itself, but
    // not in ReenterCurrentScreen, which skips a row without Enter. With this wrapper, both calls
    // lay the menu out again.
    Create();
}

} // namespace

// Fields are filled by position, in the order of ScreenRecord. Paint, Draw and Create share one
// signature, so swapping them in a row still compiles and goes wrong only at run time. The rows
// need not be sorted, but FindScreenIndex returns positions, which shift when a row is inserted.
// Rows 599, 604 and 670 leave Enter empty, so SwitchScreen runs their Create. Row 580 has no
// Create, and its Enter does nothing, so switching to it merely makes it current. Rows 571 to 577
// repeat their id as the template argument, and the two must agree.
const ScreenRecord ScreenTable[] = {
    {567, PaintGestureScreen, DrawGestureScreen, OnGestureInput, InitGestureScreen,
     OpenGestureScreen, EnterGestureScreen, nullptr, nullptr, nullptr},
    {568, PaintMainMapScreen, DrawMainMapScreen, OnMainMapInput, InitMainMapScreen,
     OpenMainMapScreen, EnterMainMapScreen, nullptr, nullptr, nullptr},
    {569, PaintMapBrowseScreen, DrawMapBrowseScreen, OnMapBrowseInput, InitMapBrowseScreen,
     OpenMapBrowseScreen, EnterMapBrowseScreen, nullptr, nullptr, nullptr},
    {570, PaintRouteSimulationScreen, DrawRouteSimulationScreen, OnRouteSimulationInput,
     InitRouteSimulationScreen, OpenRouteSimulationScreen, EnterRouteSimulationScreen, nullptr,
     nullptr, nullptr},
    {571, PaintPointMapScreen<571>, DrawPointMapScreen<571>, OnPointMapInput<571>,
     CreatePointMapScreen<571>, OpenPointMapScreen571, EnterPointMapScreen<571>, nullptr, nullptr,
     nullptr},
    {572, PaintPointMapScreen<572>, DrawPointMapScreen<572>, OnPointMapInput<572>,
     CreatePointMapScreen<572>, OpenPointMapScreen572, EnterPointMapScreen<572>, nullptr, nullptr,
     nullptr},
    {573, PaintPointMapScreen<573>, DrawPointMapScreen<573>, OnPointMapInput<573>,
     CreatePointMapScreen<573>, OpenPointMapScreen573, EnterPointMapScreen<573>, nullptr, nullptr,
     nullptr},
    {574, PaintPointMapScreen<574>, DrawPointMapScreen<574>, OnPointMapInput<574>,
     CreatePointMapScreen<574>, OpenPointMapScreen574, EnterPointMapScreen<574>, nullptr, nullptr,
     nullptr},
    {575, PaintPointMapScreen<575>, DrawPointMapScreen<575>, OnPointMapInput<575>,
     CreatePointMapScreen<575>, OpenPointMapScreen575, EnterPointMapScreen<575>, nullptr, nullptr,
     nullptr},
    {576, PaintPointMapScreen<576>, DrawPointMapScreen<576>, OnPointMapInput<576>,
     CreatePointMapScreen<576>, OpenPointMapScreen576, EnterPointMapScreen<576>, nullptr, nullptr,
     nullptr},
    {577, PaintPointMapScreen<577>, DrawPointMapScreen<577>, OnPointMapInput<577>,
     CreatePointMapScreen<577>, OpenPointMapScreen577, EnterPointMapScreen<577>, nullptr, nullptr,
     nullptr},
    {578, PaintRouteAlternativesScreen, DrawRouteAlternativesScreen, OnRouteAlternativesInput,
     CreateRouteAlternativesScreen, OpenRouteAlternativesRow, EnterRouteAlternativesScreen, nullptr,
     nullptr, nullptr},
    {579, PaintRouteOverviewScreen, DrawRouteOverviewScreen, OnRouteOverviewInput,
     CreateRouteOverviewScreen, OpenRouteOverviewRow, EnterRouteOverviewScreen, nullptr, nullptr,
     nullptr},
    {580, PaintRotatingMapScreen, DrawRotatingMapScreen, OnRotatingMapInput, nullptr,
     OpenRotatingMapScreen, KeepPopupOnEnter, nullptr, nullptr, nullptr},
    {581, PaintRoadChoicePrompt, DrawRoadChoicePrompt, OnRoadChoiceInput, CreateRoadChoicePrompt,
     OpenRoadChoicePrompt, EnterRoadChoicePrompt, nullptr, nullptr, nullptr},
    {582, PaintTimedConfirm, DrawTimedConfirm, HandleTimedConfirmInput, CreateTimedConfirm,
     OpenTimedConfirm, KeepPopupOnEnter, nullptr, nullptr, nullptr},
    {583, PaintDateReminder, DrawDateReminder, HandleDateReminderInput, CreateDateReminder,
     OpenDateReminder, KeepPopupOnEnter, nullptr, nullptr, nullptr},
    {584, PaintToolsMenuScreen, DrawToolsMenuScreen, OnToolsMenuInput, CreateToolsMenuScreen,
     OpenToolsMenuScreen, EnterToolsMenuScreen, nullptr, nullptr, nullptr},
    {585, PaintNearbyMenuScreen, DrawNearbyMenuScreen, OnNearbyMenuInput, CreateNearbyMenuScreen,
     OpenNearbyMenuScreen, EnterAsCreate<CreateNearbyMenuScreen>, nullptr, nullptr, nullptr},
    {586, PaintEngineeringScreen, DrawEngineeringScreen, OnEngineeringInput,
     CreateEngineeringScreen, OpenEngineeringScreen, EnterAsCreate<CreateEngineeringScreen>,
     nullptr, nullptr, nullptr},
    {587, PaintNearbyOptionsScreen, DrawNearbyOptionsScreen, OnNearbyOptionsInput,
     CreateNearbyOptionsScreen, OpenNearbyOptionsScreen, EnterAsCreate<CreateNearbyOptionsScreen>,
     nullptr, nullptr, nullptr},
    {588, PaintAddressGroupChooser, DrawAddressGroupChooser, OnAddressGroupChooserInput,
     CreateAddressGroupChooser, OpenAddressGroupChooser, EnterAddressGroupChooser, nullptr, nullptr,
     nullptr},
    {589, PaintGpsStatusScreen, DrawGpsStatusScreen, OnGpsStatusInput, CreateGpsStatusScreen,
     OpenGpsStatusScreen, EnterGpsStatusScreen, nullptr, nullptr, nullptr},
    {590, PaintAroundPoiDisplayScreen, DrawAroundPoiDisplayScreen, OnAroundPoiDisplayInput,
     CreateAroundPoiDisplayScreen, OpenAroundPoiDisplayScreen, EnterAroundPoiDisplayScreen, nullptr,
     nullptr, nullptr},
    {591, PaintAroundPoiCategoryScreen, DrawAroundPoiCategoryScreen, OnAroundPoiCategoryInput,
     CreateAroundPoiCategoryScreen, OpenAroundPoiCategoryScreen, EnterAroundPoiCategoryScreen,
     nullptr, nullptr, nullptr},
    {592, PaintAroundPoiListScreen, DrawAroundPoiListScreen, OnAroundPoiListInput,
     CreateAroundPoiListScreen, OpenAroundPoiListScreen, EnterAroundPoiListScreen, nullptr, nullptr,
     nullptr},
    {593, PaintAddressGroupsScreen, DrawAddressGroupsScreen, OnAddressGroupsInput,
     CreateAddressGroupsScreen, OpenAddressGroupsScreen, EnterAddressGroupsScreen, nullptr, nullptr,
     nullptr},
    {594, PaintAddressEntriesScreen, DrawAddressEntriesScreen, OnAddressEntriesInput,
     CreateAddressEntriesScreen, OpenAddressEntriesScreen, EnterAddressEntriesScreen, nullptr,
     nullptr, nullptr},
    {595, PaintUserCameraListScreen, DrawUserCameraListScreen, OnUserCameraListInput,
     CreateUserCameraListScreen, OpenUserCameraListScreen, EnterUserCameraListScreen, nullptr,
     nullptr, nullptr},
    {596, PaintTrackListScreen, DrawTrackListScreen, OnTrackListInput, CreateTrackListScreen,
     OpenTrackListScreen, EnterTrackListScreen, nullptr, nullptr, nullptr},
    {597, PaintAboutScreen, DrawAboutScreen, OnAboutInput, CreateAboutScreen, OpenAboutScreen,
     EnterAsCreate<CreateAboutScreen>, nullptr, nullptr, nullptr},
    {598, PaintSettingsMenuScreen, DrawSettingsMenuScreen, OnSettingsMenuInput,
     CreateSettingsMenuScreen, OpenSettingsMenuScreen, EnterSettingsMenuScreen, nullptr, nullptr,
     nullptr},
    {599, PaintMapContentScreen, DrawMapContentScreen, OnMapContentInput, CreateMapContentScreen,
     OpenMapContentScreen, nullptr, nullptr, nullptr, nullptr},
    {600, PaintVoiceChoiceScreen, DrawVoiceChoiceScreen, OnVoiceChoiceInput,
     CreateVoiceChoiceScreen, OpenVoiceChoiceScreen, EnterVoiceChoiceScreen, nullptr, nullptr,
     nullptr},
    {601, PaintDayNightScreen, DrawDayNightScreen, OnDayNightInput, CreateDayNightScreen,
     OpenDayNightScreen, EnterDayNightScreen, nullptr, nullptr, nullptr},
    {602, PaintSoundSettingsScreen, DrawSoundSettingsScreen, OnSoundSettingsInput,
     CreateSoundSettingsScreen, OpenSoundSettingsScreen, EnterSoundSettingsScreen, nullptr, nullptr,
     nullptr},
    {603, PaintFrequentPlacesScreen, DrawFrequentPlacesScreen, OnFrequentPlacesInput,
     CreateFrequentPlacesScreen, OpenFrequentPlacesScreen, EnterFrequentPlacesScreen, nullptr,
     nullptr, nullptr},
    {604, PaintSpeedAlarmScreen, DrawSpeedAlarmScreen, OnSpeedAlarmInput, CreateSpeedAlarmScreen,
     OpenSpeedAlarmScreen, nullptr, nullptr, nullptr, nullptr},
    {605, PaintCommonPlacesScreen, DrawCommonPlacesScreen, OnCommonPlacesInput,
     CreateCommonPlacesScreen, OpenCommonPlacesScreen, EnterCommonPlacesScreen, nullptr, nullptr,
     nullptr},
    {606, PaintRouteCriterionScreen, DrawRouteCriterionScreen, OnRouteCriterionInput,
     CreateRouteCriterionScreen, OpenRouteCriterionScreen, EnterRouteCriterionScreen, nullptr,
     nullptr, nullptr},
    DEMO_SCREEN_ROW(607),
    {609, PaintHelpScreen, DrawHelpScreen, OnHelpInput, CreateHelpScreen, OpenHelpScreen,
     EnterHelpScreen, nullptr, nullptr, nullptr},
    DEMO_SCREEN_ROW(610),
    {613, MessageBoxPaint, MessageBoxDraw, MessageBoxOnInput, MessageBoxCreate, MessageBoxOpen,
     MessageBoxEnter, nullptr, nullptr, nullptr},
    {614, PaintSearchMenuScreen, DrawSearchMenuScreen, HandleSearchMenuScreenInput,
     CreateSearchMenuScreen, OpenSearchMenuScreen, EnterSearchMenuScreen, nullptr, nullptr,
     nullptr},
    {615, PaintNameSearchScreen, DrawNameSearchScreen, HandleNameSearchScreenInput,
     CreateNameSearchScreen, OpenNameSearchScreen, EnterNameSearchScreen, nullptr, nullptr,
     nullptr},
    {616, PaintSearchRegionScreen, DrawSearchRegionScreen, HandleSearchRegionScreenInput,
     CreateSearchRegionScreen, OpenSearchRegionScreen, EnterSearchRegionScreen, nullptr, nullptr,
     nullptr},
    {617, PaintOldDestinationPickScreen, DrawOldDestinationPickScreen,
     HandleOldDestinationPickScreenInput, CreateOldDestinationPickScreen,
     OpenOldDestinationPickScreen, EnterOldDestinationPickScreen, nullptr, nullptr, nullptr},
    {618, PaintAddressBookPickScreen, DrawAddressBookPickScreen, HandleAddressBookPickScreenInput,
     CreateAddressBookPickScreen, OpenAddressBookPickScreen, EnterAddressBookPickScreen, nullptr,
     nullptr, nullptr},
    {619, PaintCrossroadSearchScreen, DrawCrossroadSearchScreen, HandleCrossroadSearchScreenInput,
     CreateCrossroadSearchScreen, OpenCrossroadSearchScreen, EnterCrossroadSearchScreen, nullptr,
     nullptr, nullptr},
    {620, PaintDistrictBrowseScreen, DrawDistrictBrowseScreen, HandleDistrictBrowseScreenInput,
     CreateDistrictBrowseScreen, OpenDistrictBrowseScreen, EnterDistrictBrowseScreen, nullptr,
     nullptr, nullptr},
    {621, PaintDistrictNameSearchScreen, DrawDistrictNameSearchScreen,
     HandleDistrictNameSearchScreenInput, CreateDistrictNameSearchScreen,
     OpenDistrictNameSearchScreen, EnterDistrictNameSearchScreen, nullptr, nullptr, nullptr},
    {622, PaintRegionPoiSearchScreen, DrawRegionPoiSearchScreen, HandleRegionPoiSearchScreenInput,
     CreateRegionPoiSearchScreen, OpenRegionPoiSearchScreen, EnterRegionPoiSearchScreen, nullptr,
     nullptr, nullptr},
    {623, PaintMapInfoScreen, DrawMapInfoScreen, OnMapInfoInput, CreateMapInfoScreen,
     OpenMapInfoScreen, EnterMapInfoScreen, nullptr, nullptr, nullptr},
    {624, PaintAroundSearchScreen, DrawAroundSearchScreen, HandleAroundSearchScreenInput,
     CreateAroundSearchScreen, OpenAroundSearchScreen, EnterAroundSearchScreen, nullptr, nullptr,
     nullptr},
    {626, PaintAroundResultScreen, DrawAroundResultScreen, HandleAroundResultScreenInput,
     CreateAroundResultScreen, OpenAroundResultScreen, EnterAroundResultScreen, nullptr, nullptr,
     nullptr},
    {627, PaintPoiSubCategoryScreen, DrawPoiSubCategoryScreen, HandlePoiSubCategoryScreenInput,
     CreatePoiSubCategoryScreen, OpenPoiSubCategoryScreen, EnterPoiSubCategoryScreen, nullptr,
     nullptr, nullptr},
    {628, PaintNameEditScreen, DrawNameEditScreen, OnNameEditInput, CreateNameEditScreen,
     OpenNameEditScreen, EnterNameEditScreen, nullptr, nullptr, nullptr},
    {629, PaintInputMethodPopupScreen, DrawInputMethodPopupScreen,
     HandleInputMethodPopupScreenInput, CreateInputMethodPopupScreen, OpenInputMethodPopupScreen,
     EnterInputMethodPopupScreen, nullptr, nullptr, nullptr},
    {630, PaintSortOptionPopupScreen, DrawSortOptionPopupScreen, HandleSortOptionPopupScreenInput,
     CreateSortOptionPopupScreen, OpenSortOptionPopupScreen, EnterSortOptionPopupScreen, nullptr,
     nullptr, nullptr},
    {632, PaintStartupNotice, DrawStartupNotice, HandleStartupNoticeInput,
     CreateStartupNoticeScreen, OpenStartupNotice, EnterStartupNotice, nullptr, nullptr, nullptr},
    {633, PaintRouteMenuScreen, DrawRouteMenuScreen, OnRouteMenuInput, CreateRouteMenuScreen,
     OpenRouteMenuScreen, EnterRouteMenuScreen, nullptr, nullptr, nullptr},
    {634, PaintRoutePointsScreen, DrawRoutePointsScreen, OnRoutePointsInput,
     CreateRoutePointsScreen, OpenRoutePointsScreen, EnterRoutePointsScreen, nullptr, nullptr,
     nullptr},
    {635, PaintRoutePlansScreen, DrawRoutePlansScreen, OnRoutePlansInput, CreateRoutePlansScreen,
     OpenRouteOptionListScreen, EnterRoutePlansScreen, nullptr, nullptr, nullptr},
    {636, PaintRouteDetailScreen, DrawRouteDetailScreen, OnRouteDetailInput,
     CreateRouteDetailScreen, OpenRouteDetailScreen, EnterRouteDetailScreen, nullptr, nullptr,
     nullptr},
    {637, PaintPointOptionsScreen, DrawPointOptionsScreen, OnPointOptionsInput,
     CreatePointOptionsScreen, OpenPointOptionsScreen, EnterPointOptionsScreen, nullptr, nullptr,
     nullptr},
    {638, PaintAlertPromptScreen, DrawAlertPromptScreen, OnAlertPromptInput,
     CreateAlertPromptScreen, OpenAlertPromptScreen, EnterAlertPromptScreen, nullptr, nullptr,
     nullptr},
    {639, PaintUserCameraScreen, DrawUserCameraScreen, OnUserCameraInput, CreateUserCameraScreen,
     OpenUserCameraScreen, EnterUserCameraScreen, nullptr, nullptr, nullptr},
    {646, PaintRoutePreferenceScreen, DrawRoutePreferenceScreen, OnRoutePreferenceInput,
     CreateRoutePreferenceScreen, OpenRoutePreferenceScreen, EnterRoutePreferenceScreen, nullptr,
     nullptr, nullptr},
    {647, PaintLocationCodeEntryScreen, DrawLocationCodeEntryScreen, OnLocationCodeEntryInput,
     CreateLocationCodeEntryScreen, OpenLocationCodeEntryScreen, EnterLocationCodeEntryScreen,
     nullptr, nullptr, nullptr},
    {648, PaintLocationCodeChoiceScreen, DrawLocationCodeChoiceScreen, OnLocationCodeChoiceInput,
     CreateLocationCodeChoiceScreen, OpenLocationCodeChoiceScreen, EnterLocationCodeChoiceScreen,
     nullptr, nullptr, nullptr},
    DEMO_SCREEN_ROW(649),
    DEMO_SCREEN_ROW(650),
    DEMO_SCREEN_ROW(651),
    DEMO_SCREEN_ROW(652),
    DEMO_SCREEN_ROW(653),
    DEMO_SCREEN_ROW(654),
    DEMO_SCREEN_ROW(655),
    {657, PaintServiceMenuScreen, DrawServiceMenuScreen, OnServiceMenuInput,
     CreateServiceMenuScreen, OpenServiceMenuScreen, EnterServiceMenuScreen, nullptr, nullptr,
     nullptr},
    {660, PaintTrafficScreen, DrawTrafficScreen, OnTrafficScreenInput, CreateTrafficScreen,
     OpenTrafficScreen, EnterTrafficScreen, nullptr, nullptr, nullptr},
    {661, PaintTrafficOptionsScreen, DrawTrafficOptionsScreen, OnTrafficOptionsInput,
     CreateTrafficOptionsScreen, OpenTrafficOptionsScreen, EnterTrafficOptionsScreen, nullptr,
     nullptr, nullptr},
    {664, PaintQueryHistoryPopupScreen, DrawQueryHistoryPopupScreen,
     HandleQueryHistoryPopupScreenInput, CreateQueryHistoryPopupScreen, OpenQueryHistoryPopupScreen,
     EnterQueryHistoryPopupScreen, nullptr, nullptr, nullptr},
    {665, PaintCategorySearchScreen, DrawCategorySearchScreen, HandleCategorySearchScreenInput,
     CreateCategorySearchScreen, OpenCategorySearchScreen, EnterCategorySearchScreen, nullptr,
     nullptr, nullptr},
    {666, PaintVksMainScreen, DrawVksMainScreen, OnVksMainInput, CreateVksMainScreen,
     OpenVksMainScreen, EnterVksMainScreen, nullptr, nullptr, nullptr},
    {667, PaintVksAccountScreen, DrawVksAccountScreen, OnVksAccountInput, CreateVksAccountScreen,
     OpenVksAccountScreen, EnterVksAccountScreen, nullptr, nullptr, nullptr},
    {668, PaintVksNumbersScreen, DrawVksNumbersScreen, OnVksNumbersInput, CreateVksNumbersScreen,
     OpenVksNumbersScreen, EnterVksNumbersScreen, nullptr, nullptr, nullptr},
    {670, PaintVksCallScreen, DrawVksCallScreen, OnVksCallInput, CreateVksCallScreen,
     OpenVksCallScreen, nullptr, nullptr, nullptr, nullptr},
};
// The count has to be taken here, where the array's length is known; the header declares
// ScreenTable without a size, so sizeof would not compile elsewhere. It follows the rows by itself
// when one is added or removed. The header must stay included above: its extern declarations give
// these two constants external linkage, which a const at namespace scope would otherwise lack, and
// the screen manager could not link to them. The value is fixed at compile time, so
// g_ScreenRowCount can copy it during start-up whatever order the files are initialised in.
const int32_t ScreenTableRows = int32_t(sizeof ScreenTable / sizeof ScreenTable[0]);

// Works for any id, not just the current screen's, and does not look at the installed table. The
// result is never null, so it can go straight into a text or a log line; ScreenNameOf(568) gives
// "MainMapScreen".
const char* ScreenNameOf(int32_t id) {
    // A plain walk from the first entry, so the cost grows with the list and the first entry with
    // a matching id would win over a later duplicate.
    for (const ScreenNameRow& n : kScreenNames)
        if (n.id == id) return n.name;
    // Reached for ids in the gaps, such as 608, and for -1, which an input handler returns to
    // leave the program. A caller that must tell an unknown id from a known one can test for the
    // empty string, since no entry has an empty name.
    return "";
}

// Lets an input handler open the name search and give its result in one statement: the id returned
// is what OnInput must report once another screen has been entered. The history is not touched
// here, so a caller that wants to come back through PopScreenHistory has to push its own id.
int32_t GoToNameSearch(int32_t from, int32_t param) {
    // Calls the screen's Open routine directly instead of going through the table, because
    // SwitchScreen has no way to hand over a parameter: it runs Enter or Create and never Open.
    OpenNameSearchScreen(from, param);
    // Must stay equal to the id of the row that holds OpenNameSearchScreen. RedrawScreen and
    // ServeNameSearchRequests compare with the same number, so changing it means changing them
    // too.
    return 615;
}
