// The group chooser (588): in which group a new address-book point is filed. A chosen group,
// and also leaving the screen (filed under "其它"), appends the edited entry to the book.
// Main thread.
#pragma once

#include <cstdint>

struct ControlRecord;
struct InputEvent;
struct ScreenRecord;

constexpr int32_t ADDRESS_GROUP_CHOOSER_SCREEN = 588;
constexpr int32_t GROUP_CHOOSER_CONTROLS = 2;
constexpr int32_t GROUP_CHOOSER_LIST_STYLE = 10;
constexpr int32_t GC_PICTURE_TITLE = 4 * GROUP_CHOOSER_CONTROLS;
constexpr uint16_t OTHER_GROUP_ID = 7; // "其它"

void OpenAddressGroupChooser(int32_t from, int32_t param);
void CreateAddressGroupChooser();
void EnterAddressGroupChooser(int32_t from);
void DrawAddressGroupChooser();
void PaintAddressGroupChooser();
int32_t OnAddressGroupChooserInput(InputEvent* event, const ScreenRecord* record);
int32_t AddressGroupChooserCommand(int32_t index);
void PaintChooserRow(int32_t row, ControlRecord* rect);
int32_t ChooseChooserRow(int32_t row);
