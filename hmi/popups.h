// Popup layers: panels drawn over the current screen that see input before it (the list
// control, the keyboards and candidate strip of the text entry, the FM panel). Layers stack,
// at most 20, first pushed first to see input and first to paint; the stack belongs to one
// owner screen and empties itself when another screen becomes current. Each panel's module
// owns its PopupLayer record; the stack only points to it.
#pragma once

#include <cstdint>

struct InputEvent;

struct PopupLayer {
    uint32_t active; // an inactive layer stays stacked but neither sees input nor paints
    // Next screen id, 0 when the layer does not handle the event.
    int32_t (*OnInput)(InputEvent* event, PopupLayer* layer);
    void (*Paint)(); // draws the panel without presenting
};

constexpr int32_t POPUP_LAYER_LIMIT = 20;
extern PopupLayer* g_PopupLayers[POPUP_LAYER_LIMIT];
extern int32_t g_PopupCount;
extern int32_t g_PopupOwner;
extern int32_t g_PopupSavedOwner;
extern int32_t g_PopupSavedCount;

void ResetPopupLayers(int32_t owner);
void PushPopupLayer(PopupLayer* layer);
void SavePopupStack();
void RestorePopupStack();
int32_t RestorePopupsAndRedraw(int32_t value);
void PaintPopupLayers();
// Offers the event to the active layers in stack order: the first non-zero answer, else 0.
int32_t OfferToPopupLayers(InputEvent* event);
int32_t FindInputFrameLayerState();
