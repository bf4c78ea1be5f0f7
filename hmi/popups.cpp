/*
 * Keeps one array of borrowed layer pointers with a count and an owner, and walks it from the
 * first layer pushed, both to paint and to offer input. Saving records just the owner and the
 * count, so a restore relies on the array slots still holding the same pointers.
 */
#include "hmi/popups.h"
#include "hmi/handwriting_panel.h"
#include "hmi/input_frame.h"

#include "hmi/controls.h"

PopupLayer* g_PopupLayers[POPUP_LAYER_LIMIT];
int32_t g_PopupCount;
int32_t g_PopupOwner = -1;
int32_t g_PopupSavedOwner = -1;
int32_t g_PopupSavedCount;

void ResetPopupLayers(int32_t owner) {
    g_PopupOwner = owner;
    g_PopupCount = 0;
}

void PushPopupLayer(PopupLayer* layer) {
    if (g_PopupCount < POPUP_LAYER_LIMIT) g_PopupLayers[g_PopupCount++] = layer;
}

void SavePopupStack() {
    g_PopupSavedOwner = g_PopupOwner;
    g_PopupSavedCount = g_PopupCount;
}

void RestorePopupStack() {
    g_PopupOwner = g_PopupSavedOwner;
    g_PopupCount = g_PopupSavedCount;
}

int32_t RestorePopupsAndRedraw(int32_t value) {
    RestorePopupStack();
    SetRedrawMode(1);
    return value;
}

void PaintPopupLayers() {
    for (int32_t i = 0; i < g_PopupCount && i < POPUP_LAYER_LIMIT; ++i) {
        PopupLayer* layer = g_PopupLayers[i];
        // The index follows the stack position, so a skipped layer still uses up its number: the
        // third slot gets 3 even when the second is inactive.
        SetPaintLayerIndex(int16_t(i + 1));
        if (layer != nullptr && layer->active != 0 && layer->Paint != nullptr) layer->Paint();
    }
}

int32_t OfferToPopupLayers(InputEvent* event) {
    for (int32_t i = 0; i < g_PopupCount && i < POPUP_LAYER_LIMIT; ++i) {
        PopupLayer* layer = g_PopupLayers[i];
        if (layer == nullptr || layer->active == 0 || layer->OnInput == nullptr) continue;
        int32_t r = layer->OnInput(event, layer);
        if (r != 0) return r;
    }
    return 0;
}

// The layer is recognised by its Paint function, whether or not it is active.
int32_t FindInputFrameLayerState() {
    for (int32_t i = 0; i < g_PopupCount && i < POPUP_LAYER_LIMIT; ++i)
        if (g_PopupLayers[i] != nullptr && g_PopupLayers[i]->Paint == PaintHandwritingCandidates)
            return IsHandwritingActive();
    return 0;
}
