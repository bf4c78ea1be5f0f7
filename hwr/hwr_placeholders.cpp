/*
 * Empty rule hooks: calling them leaves the candidates and the state unchanged.
 */
#include "hwr/hwr_placeholders.h"

#include "hwr/hwr_state.h"

void HwrFewStrokeRules(HandwritingState*) {}

void HwrLookAlikeFirstSet(HandwritingState*) {}
void HwrLookAlikeSecondSet(HandwritingState*) {}
void HwrOrderCaseAndScript(HandwritingState*) {}

