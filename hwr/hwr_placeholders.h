// Placeholders of the recogniser's rules, stroke descriptions and user samples, not built yet:
// no rule adds or moves a candidate, no stroke record or direction run is built, no user-sample
// store is attached (a store handed to HwrInit is noted and left alone).
#pragma once

struct HandwritingState;

// Few-stroke rules for inputs of one to three strokes.
void HwrFewStrokeRules(HandwritingState* state);
// Look-alike rules after class to code (first set) and after it (second set).
void HwrLookAlikeFirstSet(HandwritingState* state);
void HwrLookAlikeSecondSet(HandwritingState* state);
// Case and script ordering of the final list.
void HwrOrderCaseAndScript(HandwritingState* state);
// Attaching a user-sample store inside HwrInit.
void HwrAttachUserSampleStore(HandwritingState* state, void* store);
// User-sample candidates of the template stage.
void HwrMatchUserSamples(HandwritingState* state);
