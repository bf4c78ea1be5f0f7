// The search request of the settings (core/mainsettings.h SearchRequest) as every search starts
// from it, and the configuration's search options.
#pragma once

#include <cstdint>

struct SearchRequest;

// 0 until the first ResetSearchRequest of the process has cleared the record.
extern int32_t g_SearchRequestPrepared;
// Scope 10000, 200 results and the default options; the first call in the process also clears
// the record and, when the search configuration asks for the worker, stores the worker's
// callbacks and the pause between groups.
void ResetSearchRequest(SearchRequest* request);

// The digits of NaviConfig.SearchOptions: the units digit 1 answers Chinese keywords from the
// character index; the tens digit runs the name search in the worker; the hundreds digit greys
// the letter keys no name can follow; thousands to hundred-thousands the pause in ms.
bool SearchUsesCharIndex();
bool SearchWorkerConfigured();
bool SearchInitialsMaskOn();
uint32_t SearchPauseMs();
