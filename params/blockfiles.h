// Files that each keep one block: the search history (QueryHistory.pxd), the one-key service
// record (VKS.pxd), the previous destinations (OldDest.pxd), the traffic settings (TMC.pxd)
// and the alternative routes (MutiRoutes.pxd).
#pragma once

#include <cstdint>

constexpr uint32_t QUERY_HISTORY_SIZE = 5040;
constexpr uint32_t BLOCK_FILE_HEADER_SIZE = 88;
constexpr uint32_t OLD_DEST_HEADER_SIZE = 84;
constexpr uint32_t OLD_DEST_RECORD_SIZE = 52;
constexpr int32_t OLD_DEST_CAPACITY = 100;
constexpr uint32_t OLD_DEST_OLD_MAGIC = 2010062501;
constexpr uint32_t TMC_VERSION = 20101213;
constexpr uint32_t TMC_VERSION_NO_DIGEST = 20101112; // reserved bytes, no digest
constexpr uint32_t TMC_VERSION_FIRST = 20100916;     // record right after the head
constexpr const char* TMC_TITLE = "Peltrino Navi TMC";
constexpr uint32_t TMC_RECORD_OFFSET = 128;
constexpr const char* MULTI_ROUTES_TITLE = "Peltrino Navi MutiRoutes";
constexpr uint32_t MULTI_ROUTES_VERSION = 20080901;
constexpr uint32_t MULTI_ROUTES_SET_OFFSET = 48;
constexpr uint32_t MULTI_ROUTES_BUFFERS_OFFSET = 180;

// The search screens' keyword history (owned by text entry; kept here until it exists).
uint8_t* GetQueryHistoryBlock();
uint32_t GetQueryHistorySize();

int32_t SaveQueryHistory();
int32_t SaveQueryHistoryAlias();
void LoadQueryHistory();
void LoadQueryHistoryAlias();
void ClearQueryHistory();
void CloseQueryHistoryFile();

int32_t SaveOldDestinations();
void LoadOldDestinations();

// Nothing (and 1) while the one-key service is not configured.
int32_t SaveVksFile();
void LoadVksFile();

// Nothing (and 1) while the traffic service is not configured.
void ResetTrafficSettings();
int32_t OpenTrafficStateFile();
int32_t SaveTrafficState();
void LoadTrafficState();
void CloseTrafficStateFile();

int32_t OpenMultiRoutesFile();
int32_t SaveMultiRoutes();
void LoadMultiRoutes();
void CloseMultiRoutesFile();
