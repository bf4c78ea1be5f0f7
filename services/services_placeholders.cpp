/*
 * Does nothing for the one-key service: commands return at once, and both queries answer 0, not
 * registered and no call placed.
 */
#include "services/services_placeholders.h"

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
