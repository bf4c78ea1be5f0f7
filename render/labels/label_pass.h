// The label pass of a frame: for every visible cell its label layout is made sure of and its
// visible labels drawn: road names character by character in reading order, upright; route-number
// shields through the shield painter; point-label texts beside their symbols; the symbols on top.
#pragma once

#include <cstdint>

struct NavContext;
struct ViewTransform;

// 0, or the error of the cell listing.
int32_t DrawRoadNames(NavContext* nav, const ViewTransform* view, int16_t surface);

// What the pass drew, for tests: kind 2 one road-name character (its index in the text), 4 a
// shield, 1 a point label's text, 8 a point symbol; the screen box it covers and the world point
// it belongs to.
struct DrawnLabel {
    int32_t kind;
    uint32_t cell;
    uint32_t classId;
    const char16_t* text;
    int32_t character;
    int32_t box[4];
    int32_t world[2];
};
using LabelDrawObserver = void (*)(const DrawnLabel* label);
void SetLabelDrawObserver(LabelDrawObserver observer);
