/*
 * Keeps a list of boxes and tells whether a rectangle meets one of them. The test answers only
 * between BeginNameObstacles and EndNameObstacles, which set and clear the offset added to the
 * rectangle. NoteFrameObstacles copies the list with its own offset, and FrameObstaclesMoved
 * compares that copy with the current list. All state is shared by the whole process.
 */
#include "render/labels/name_obstacles.h"

#include <cstring>

namespace {

struct Obstacles {
    int32_t count = 0;
    int32_t boxes[NAME_OBSTACLE_CAPACITY][4] = {};
};

Obstacles s_Now;
Obstacles s_Frame; // as the held frame was drawn with them
bool s_FrameNoted = false;
int32_t s_FrameDx = 0, s_FrameDy = 0;
bool s_Active = false;
int32_t s_Dx = 0, s_Dy = 0;
int32_t s_RequestDx = 0, s_RequestDy = 0;

} // namespace

void SetNameObstacles(const int32_t (*boxes)[4], int32_t count) {
    s_Now.count = 0;
    for (int32_t i = 0; boxes != nullptr && i < count && s_Now.count < NAME_OBSTACLE_CAPACITY;
         ++i) {
        // Inverted boxes are dropped and do not count towards the capacity; boxes of zero width or
        // height stay.
        if (boxes[i][2] < boxes[i][0] || boxes[i][3] < boxes[i][1]) continue;
        std::memcpy(s_Now.boxes[s_Now.count++], boxes[i], sizeof boxes[i]);
    }
}

int32_t NameObstacleCount() {
    return s_Now.count;
}

void BeginNameObstacles(int32_t dx, int32_t dy) {
    s_Active = true;
    s_Dx = dx;
    s_Dy = dy;
}

void EndNameObstacles() {
    s_Active = false;
    s_Dx = s_Dy = 0;
}

int32_t MeetsNameObstacle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!s_Active) return 0;
    for (int32_t i = 0; i < s_Now.count; ++i) {
        const int32_t* b = s_Now.boxes[i];
        // Touching edges count as meeting: with an offset of 10, a left edge of 90 meets a box
        // whose right edge is 100.
        if (left + s_Dx <= b[2] && right + s_Dx >= b[0] && top + s_Dy <= b[3] &&
            bottom + s_Dy >= b[1])
            return 1;
    }
    return 0;
}

void NameObstacleOffset(int32_t* dx, int32_t* dy) {
    if (dx != nullptr) *dx = s_Active ? s_Dx : 0;
    if (dy != nullptr) *dy = s_Active ? s_Dy : 0;
}

void NoteFrameObstacles(int32_t dx, int32_t dy) {
    s_Frame = s_Now;
    s_FrameNoted = true;
    s_FrameDx = dx;
    s_FrameDy = dy;
}

void ForgetFrameObstacles() {
    s_FrameNoted = false;
}

int32_t FrameObstaclesMoved(int32_t dx, int32_t dy) {
    if (!s_FrameNoted) return s_Now.count > 0 ? 1 : 0;
    if (s_Frame.count != s_Now.count) return 1;
    // An obstacle at display point p lay at p - offset on the frame.
    for (int32_t i = 0; i < s_Now.count; ++i)
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t shift = (k % 2 == 0) ? dx : dy,
                          was = (k % 2 == 0) ? s_FrameDx : s_FrameDy;
            // A left edge noted at 100 with offset 10 equals one now at 105 with offset 15, both
            // 90. Boxes are compared by index, so a changed order counts as moved.
            if (s_Now.boxes[i][k] - shift != s_Frame.boxes[i][k] - was) return 1;
        }
    return 0;
}

void NoteRequestOffset(int32_t dx, int32_t dy) {
    s_RequestDx = dx;
    s_RequestDy = dy;
}

void RequestOffset(int32_t* dx, int32_t* dy) {
    if (dx != nullptr) *dx = s_RequestDx;
    if (dy != nullptr) *dy = s_RequestDy;
}
