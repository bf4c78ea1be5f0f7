#include "hwr/hwr_placeholders.h"

#include "hwr/hwr_state.h"
#include "platform/placeholder_log.h"

void HwrFewStrokeRules(HandwritingState*) {}

void HwrLookAlikeFirstSet(HandwritingState*) {}
void HwrLookAlikeSecondSet(HandwritingState*) {}
void HwrOrderCaseAndScript(HandwritingState*) {}

void HwrAttachUserSampleStore(HandwritingState* state, void* store) {
    if (store != nullptr) NotePlaceholderCall("HwrAttachUserSampleStore");
    state->store = nullptr;
    state->storeCount = 0;
    state->storeBytes = 0;
}

void HwrMatchUserSamples(HandwritingState*) {}
