#include "hmi/hmi_placeholders.h"
#include "hmi/screens/search/list_screens.h"

#include "locate/gps/demo_drive.h"
#include "platform/osadapt.h"
#include "hmi/screen_manager.h"
#include "port/win_window.h"

void PaintHandwritingCandidates() {}
int32_t IsHandwritingActive() {
    return 0;
}

void SetUpHandwritingPanel(int32_t) {}
void SetHandwritingPanelShown(uint32_t) {}
void ResetHandwritingInk() {}
void OfferAssociationOfLastChar() {}
void StopRecognitionTimer() {}
void HideInputPanel(int32_t) {}
void CreateInputPanel() {}

// No help resource is loaded: no item exists.
const uint8_t* GetHelpPicture(uint32_t, uint16_t*, uint16_t*, uint32_t*) {
    return nullptr;
}
int32_t HelpResourceExists() {
    return 0;
}
int32_t LoadHelpResource() {
    return -1;
}

void FlushInputPanelPaint() {}
void LoadMapInfoFile() {}
int32_t IsMapInfoLoaded() {
    return 0;
}

