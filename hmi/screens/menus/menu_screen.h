// What the menu screens share: their controls laid out from a skin element's runs of four
// pictures, the state rule that enables or disables a control, the plain screen furniture and a
// control's label where the skin's picture carries none. Main thread.
#pragma once

#include <cstdint>

struct ControlRecord;

// Controls 0..count-1 of the shared array from the runs of element (control i at picture 4i);
// a control without pictures has no touch area and never takes the focus.
void LayMenuControls(int32_t element, int32_t count);
// A state rule: a disabled control (3) becomes normal again only by its rule; a pressed or
// focused one is left as it is.
void SetMenuControlEnabled(int32_t index, bool enabled);
bool IsMenuControlDisabled(int32_t index);
// A picture that is only shown: no touch area, the same picture in every state.
void MakeMenuPicture(int32_t index);
// The background (with the title bar picture of `titleElement`'s picture `titleIndex` when it
// has one) as the menu screens draw it before their controls.
void DrawMenuBackground(int32_t titleElement, int32_t titleIndex);
// The same with the screen's own background picture (the element's picture at
// backgroundIndex) where the skin has one.
void DrawMenuBackgroundOwn(int32_t element, int32_t backgroundIndex, int32_t titleIndex);
// A label centred in a control, in the scheme's text colour (greyed when disabled).
void DrawMenuLabel(const ControlRecord& control, const char16_t* text);
