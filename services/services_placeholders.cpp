#include "services/services_placeholders.h"

void LoadFmLibrary() {}
void UnloadFmLibrary() {}

void VksInit() {}
void VksShutdown() {}
void VksShowProgress(int32_t) {}
void VksRegister(uint32_t, int32_t) {}
int32_t VksIsRegistered() {
    return 0;
}
void VksPostRegister(uint16_t) {}
void VksRetryGuide(uint32_t) {}
void VksOnDownloadDone() {}
void VksOnPhoneState(int32_t) {}
int32_t VksIsCallPlaced() {
    return 0;
}
void VksCallService() {}

int32_t g_FmPanelRequest;
void CloseFmPanel() {}
void FmApplyFrequency(int32_t) {}
