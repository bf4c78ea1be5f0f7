/*
 * Reserves the program-wide buffers for message, unit and code texts, resource names and version
 * strings, plus two constant strings. The buffers have static storage and no initialisers, so they
 * begin zeroed and read as empty strings until written. InitInstallPaths fills three of the narrow
 * buffers and has to run before their names are used; it leaves the UTF-16 texts untouched.
 */
#include "core/messages.h"

#include <cstdio>

// Capacity counts char16_t units including the terminator. A copy into one of these arrays must be
// bounded by MESSAGE_TEXT_UNITS, not by sizeof, which yields bytes and so twice that number.
char16_t g_MsgNotice[MESSAGE_TEXT_UNITS];
char16_t g_MsgConfirmShutdown[MESSAGE_TEXT_UNITS];
char16_t g_MsgSetDestination[MESSAGE_TEXT_UNITS];
char16_t g_MsgAddressBookFull[MESSAGE_TEXT_UNITS];
char16_t g_MsgAddressSaved[MESSAGE_TEXT_UNITS];
char16_t g_MsgOverwriteAddressSlot[MESSAGE_TEXT_UNITS];
char16_t g_MsgNameExists[MESSAGE_TEXT_UNITS];
char16_t g_MsgSetStartAndDestination[MESSAGE_TEXT_UNITS];
char16_t g_MsgConfirmFactoryReset[MESSAGE_TEXT_UNITS];
char16_t g_MsgStartNearAvoid[MESSAGE_TEXT_UNITS];
char16_t g_MsgDestinationNearAvoid[MESSAGE_TEXT_UNITS];
char16_t g_MsgWaypointNearAvoid[MESSAGE_TEXT_UNITS];
char16_t g_MsgWaypointNearAvoid2[MESSAGE_TEXT_UNITS];
char16_t g_MsgConfirmDeleteAllHistory[MESSAGE_TEXT_UNITS];
char16_t g_MsgConfirmDeleteHistory[MESSAGE_TEXT_UNITS];
char16_t g_MsgNearSuffix[MESSAGE_TEXT_UNITS];
char16_t g_MsgWaypoint[MESSAGE_TEXT_UNITS];
char16_t g_MsgWaypoint1[MESSAGE_TEXT_UNITS];
char16_t g_MsgWaypoint2[MESSAGE_TEXT_UNITS];
char16_t g_MsgDestination[MESSAGE_TEXT_UNITS];
char16_t g_MsgStartPoint[MESSAGE_TEXT_UNITS];
char16_t g_MsgNone[MESSAGE_TEXT_UNITS];
char16_t g_MsgOutOfMemory[MESSAGE_TEXT_UNITS];
char16_t g_MsgDestinationFarFromRoad[MESSAGE_TEXT_UNITS];
char16_t g_MsgStartFarFromRoad[MESSAGE_TEXT_UNITS];
char16_t g_MsgRouteFailed[MESSAGE_TEXT_UNITS];
char16_t g_MsgRouteRecommended[MESSAGE_TEXT_UNITS];
char16_t g_MsgRouteShortest[MESSAGE_TEXT_UNITS];
char16_t g_MsgRouteExpresswayFirst[MESSAGE_TEXT_UNITS];
char16_t g_MsgRouteLeastToll[MESSAGE_TEXT_UNITS];
char16_t g_MsgUpdatePackLoaded[MESSAGE_TEXT_UNITS];
char16_t g_MsgEnteredDistrictFmt[MESSAGE_TEXT_UNITS];
char16_t g_MsgEntered[MESSAGE_TEXT_UNITS];
char16_t g_MsgConfirmDeleteCamera[MESSAGE_TEXT_UNITS];
char16_t g_MsgConfirmDeleteAllCameras[MESSAGE_TEXT_UNITS];
char16_t g_MsgConfirmDeleteTrack[MESSAGE_TEXT_UNITS];
char16_t g_MsgConfirmDeleteAllTracks[MESSAGE_TEXT_UNITS];
char16_t g_MsgConfirmDeleteTrip[MESSAGE_TEXT_UNITS];
char16_t g_MsgConfirmDeleteAllTrips[MESSAGE_TEXT_UNITS];
char16_t g_MsgNoSearchResult[MESSAGE_TEXT_UNITS];
char16_t g_MsgMute[MESSAGE_TEXT_UNITS];
char16_t g_MsgSynthVoice[MESSAGE_TEXT_UNITS];
char16_t g_MsgRecordedVoice[MESSAGE_TEXT_UNITS];
char16_t g_MsgHome[MESSAGE_TEXT_UNITS];
char16_t g_MsgWork[MESSAGE_TEXT_UNITS];
char16_t g_MsgFrequentPlaces[MESSAGE_TEXT_UNITS];
char16_t g_MsgLifeServices[MESSAGE_TEXT_UNITS];
char16_t g_MsgGroup[MESSAGE_TEXT_UNITS];
char16_t g_MsgLodgingDining[MESSAGE_TEXT_UNITS];
char16_t g_MsgLeisure[MESSAGE_TEXT_UNITS];
char16_t g_MsgShoppingTravel[MESSAGE_TEXT_UNITS];
char16_t g_MsgFinance[MESSAGE_TEXT_UNITS];
char16_t g_MsgOther[MESSAGE_TEXT_UNITS];
char16_t g_MsgAll[MESSAGE_TEXT_UNITS];
char16_t g_MsgCarServices[MESSAGE_TEXT_UNITS];
char16_t g_MsgMaxGroups[MESSAGE_TEXT_UNITS];
char16_t g_MsgConfirmDeleteGroup[MESSAGE_TEXT_UNITS];
char16_t g_MsgConfirmDeleteAddress[MESSAGE_TEXT_UNITS];
char16_t g_MsgConfirmDeleteAllAddresses[MESSAGE_TEXT_UNITS];
char16_t g_MsgRecalcWithDestination[MESSAGE_TEXT_UNITS];
char16_t g_MsgRecalcWithWaypoint[MESSAGE_TEXT_UNITS];
char16_t g_MsgRecalcWithAvoid[MESSAGE_TEXT_UNITS];
char16_t g_MsgCurrentVolume[MESSAGE_TEXT_UNITS];
char16_t g_MsgDeadReckoning[MESSAGE_TEXT_UNITS];
char16_t g_MsgUnnamed[MESSAGE_TEXT_UNITS];
char16_t g_MsgAskOnElevatedRoad[MESSAGE_TEXT_UNITS];
char16_t g_MsgAskOnSideRoad[MESSAGE_TEXT_UNITS];
char16_t g_MsgAskOnMainRoad[MESSAGE_TEXT_UNITS];
char16_t g_MsgAskOnExpressway[MESSAGE_TEXT_UNITS];
char16_t g_MsgServicePhone[MESSAGE_TEXT_UNITS];
char16_t g_MsgVksRegisterPhone[MESSAGE_TEXT_UNITS];
char16_t g_UnitMetre[MESSAGE_TEXT_UNITS];
char16_t g_UnitKm[MESSAGE_TEXT_UNITS];
char16_t g_UnitYard[MESSAGE_TEXT_UNITS];
char16_t g_UnitFeet[MESSAGE_TEXT_UNITS];
char16_t g_HiddenModeCode1[MESSAGE_TEXT_UNITS];
char16_t g_HiddenModeCode2[MESSAGE_TEXT_UNITS];
char16_t g_HiddenModeCode3[MESSAGE_TEXT_UNITS];
char16_t g_HiddenModeCode4[MESSAGE_TEXT_UNITS];
char16_t g_MsgProductTitle[MESSAGE_TEXT_UNITS];
char16_t g_MsgAboutSiteLine[MESSAGE_TEXT_UNITS];
char16_t g_MsgAboutMemberLine[MESSAGE_TEXT_UNITS];

// Must stay an array: InitInstallPaths takes its bound from sizeof, which on a pointer would give
// the pointer's size and cut the name short.
char g_MainResourceFileName[64];
char g_PathSep[4];
char g_VoiceWaveFileName[64];
char g_ProgramVersionText[24];
// Sized in bytes, not UTF-16 units, because this text is narrow.
char g_ParamsVersionText[MESSAGE_TEXT_BYTES];

// A const object at namespace scope has internal linkage unless an earlier declaration says
// extern, so other files can link to these two only through such a declaration.
const char* const g_ServicePhoneNumber = "";
// Eight GBK bytes, two per character, escaped so that the source file's encoding cannot alter
// them. A hex digit typed straight after the last escape would be read as part of it.
const char* const g_BuiltInProductTitle = "\xb3\xb5\xd4\xd8\xb5\xbc\xba\xbd"; // 车载导航

void InitInstallPaths() {
    // snprintf always terminates and cuts an overlong name instead of overrunning; this one needs
    // 21 of the 64 bytes. Repeating the call just rewrites the same text.
    std::snprintf(g_MainResourceFileName, sizeof g_MainResourceFileName, "%s",
                  "PeltrinoNaviMain.dll");
    std::snprintf(g_PathSep, sizeof g_PathSep, "%s", "\\");
    // Carries its own leading slash, so joining it after g_PathSep would give two separators in a
    // row.
    std::snprintf(g_VoiceWaveFileName, sizeof g_VoiceWaveFileName, "%s", "/VOICEWAVE.VPK");
}
