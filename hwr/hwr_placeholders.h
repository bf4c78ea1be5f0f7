// Placeholders of the recogniser's rules, stroke descriptions and user samples, not built yet:
// no rule adds or moves a candidate.
#pragma once

struct HandwritingState;

// Few-stroke rules for inputs of one to three strokes.
void HwrFewStrokeRules(HandwritingState* state);
// Look-alike rules after class to code (first set) and after it (second set).
void HwrLookAlikeFirstSet(HandwritingState* state);
void HwrLookAlikeSecondSet(HandwritingState* state);
// Case and script ordering of the final list.
void HwrOrderCaseAndScript(HandwritingState* state);
