#pragma once
// The search screens' result row (the name search, the district and region POI searches, the
// around search): the name with the typed text highlighted, a second line (district or address),
// a direction icon and the distance, each in its place of the screen's own skin element.
#include "search/result_table.h"

#include <cstdint>

struct ControlRecord;

// Places of a result row's skin element, in this order on every screen that has one.
enum ResultRowPlaceIndex : int32_t {
    RESULT_ROW_NAME = 0,
    RESULT_ROW_SECOND_LINE = 1,
    RESULT_ROW_ICON = 2,
    RESULT_ROW_DISTANCE = 3,
};

// What one row shows; every field is the screen's own choice.
struct ResultRowContent {
    int32_t element = 0; // the skin element holding the row's places
    int32_t nameFont = 0, distanceFont = 0;
    const SearchResultRecord* result = nullptr;
    const char16_t* secondLine = nullptr; // null: none drawn
    bool selected = false;                // the second line in the selected colour
    uint32_t icon = 0;                    // 0: none
    int32_t iconPlace = RESULT_ROW_ICON;
    int32_t iconDy = 0;                 // added to the icon's place's top
    const char16_t* distance = nullptr; // null: none drawn
};

void PaintResultRow(const ResultRowContent& row, const ControlRecord* rowControl);

// The result table's distance text (number, then unit) into out (capacity with the
// terminator); false when the row has none.
bool ResultDistanceText(int32_t originMode, SearchResultRecord* result, char16_t* out,
                        int32_t capacity);
