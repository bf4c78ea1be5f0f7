// Placeholders for what the screen manager and the resource readers need of modules that are
// not built yet, under the names those modules will have. Each does the least its caller needs,
// and none reports work it did not do. A module's lines go away when the module lands.
#pragma once

#include <cstdint>

#include "hmi/controls.h"

struct InputEvent;
struct NavContext;
struct SearchResultRecord;

// Text entry: the handwriting candidate strip is not built, so it is never active.
void PaintHandwritingCandidates();
int32_t IsHandwritingActive();
// Text entry: the handwriting panel and its input-panel window are not built: they show
// nothing and take no input.
void SetUpHandwritingPanel(int32_t host);
void SetHandwritingPanelShown(uint32_t flag);
void ResetHandwritingInk();
void OfferAssociationOfLastChar();
void StopRecognitionTimer();
void HideInputPanel(int32_t destroy);
void CreateInputPanel();

// Menus, help and overlays: the help resource is not read yet, so there is none and loading
// it fails (non-zero).
int32_t HelpResourceExists();
int32_t LoadHelpResource();
const uint8_t* GetHelpPicture(uint32_t item, uint16_t* width, uint16_t* height,
                              uint32_t* packedSize);
// Screens and text entry at shut-down and start-up: nothing is running to stop or start.
// Text entry: no input panel is painted.
void FlushInputPanelPaint();
// Route, places and settings screens.
void LoadMapInfoFile();
// The map-information file is not read yet, so its page is never offered.
int32_t IsMapInfoLoaded();
