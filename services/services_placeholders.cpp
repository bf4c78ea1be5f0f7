#include "services/services_placeholders.h"

void LoadFmLibrary() {}
void UnloadFmLibrary() {}

int32_t g_FmPanelRequest;
void CloseFmPanel() {}
void FmApplyFrequency(int32_t) {}
