// The shape of the shaped map button, 244 x 125 pixels: a round pad cut by its diagonals into
// four direction zones (3 up, 4 down, 5 left, 6 right) between two wings (1 left, 2 right)
// that turn the map. The build generates the program's zone mask from this description and
// the card kit draws the button's pictures from it, so that picture and zones agree.
#pragma once

#include <cmath>
#include <cstdint>

constexpr int32_t SHAPED_BUTTON_WIDTH = 244;
constexpr int32_t SHAPED_BUTTON_HEIGHT = 125;

// Zone at a point of the button (pixel centres are at +0.5); 0 outside the shape.
inline int32_t ShapedButtonZoneAt(float x, float y) {
    const float cx = 122.0f, cy = 62.5f, pad = 58.0f;
    float dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy <= pad * pad) {
        if (std::fabs(dy) >= std::fabs(dx)) return dy < 0 ? 3 : 4;
        return dx < 0 ? 5 : 6;
    }
    // The wings: rounded bars beside the pad, clear of it by a small gap.
    const float wingTop = 28.0f, wingBottom = 97.0f, r = 14.0f;
    auto inWing = [&](float left, float right) {
        if (x < left || x > right || y < wingTop || y > wingBottom) return false;
        float nx = std::fmin(std::fmax(x, left + r), right - r);
        float ny = std::fmin(std::fmax(y, wingTop + r), wingBottom - r);
        return (x - nx) * (x - nx) + (y - ny) * (y - ny) <= r * r;
    };
    if (inWing(4.0f, 58.0f)) return 1;
    if (inWing(186.0f, 240.0f)) return 2;
    return 0;
}
