// The sample card's named map views: a text file beside the card ("CARD.views.txt") that only
// tests and benchmarks read, one view a line: name, centre x, centre y (map units), scale,
// angle (degrees), bird's-eye flag, tilt, perspective (degrees). Lines starting with # are
// comments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NamedView {
    std::string name;
    int32_t centreX = 0;
    int32_t centreY = 0;
    int32_t scale = 0;
    int16_t angle = 0;
    uint32_t birdsEye = 0;
    int16_t tilt = 0;
    int16_t perspective = 0;
};

bool WriteNamedViews(const std::string& path, const std::vector<NamedView>& views);
// False when the file cannot be read or a line is not a view.
bool ReadNamedViews(const std::string& path, std::vector<NamedView>* views);
// The view of that name, or null.
const NamedView* FindNamedView(const std::vector<NamedView>& views, const std::string& name);
