// What map names keep off besides each other: rectangles of the display (pixels, inclusive) that
// the map screens cover with their controls and the car mark, set before each refresh. A name
// whose box meets one is not drawn, as a name whose box meets a name drawn before is not.
// The frame renderer draws the label engine's names into the held frame, which later requests
// copy from at other offsets: that frame is noted with the obstacles as they lay on it, and a
// request under which they lie elsewhere on it has the frame drawn again. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t NAME_OBSTACLE_CAPACITY = 48;

// Replaces the obstacles (at most NAME_OBSTACLE_CAPACITY; empty boxes are left out).
void SetNameObstacles(const int32_t (*boxes)[4], int32_t count);
int32_t NameObstacleCount();
// While drawing a frame (or a copy) whose pixels lie (dx, dy) from the display's: Begin makes
// MeetsNameObstacle answer for it, End stops that (then nothing meets an obstacle).
void BeginNameObstacles(int32_t dx, int32_t dy);
void EndNameObstacles();
// 1 when the box (inclusive, in the pixels of what is being drawn) meets an obstacle.
int32_t MeetsNameObstacle(int32_t left, int32_t top, int32_t right, int32_t bottom);
// The offset of the frame being drawn (display = drawn + offset), 0, 0 outside Begin/End.
void NameObstacleOffset(int32_t* dx, int32_t* dy);
// The held frame was drawn with the obstacles as they are now, its pixels (dx, dy) from the
// display's; Forget drops that note (no obstacles were applied).
void NoteFrameObstacles(int32_t dx, int32_t dy);
void ForgetFrameObstacles();
// 1 when a frame noted with obstacles, shown now (dx, dy) from the display, would have them
// elsewhere on it than where its names kept off them.
int32_t FrameObstaclesMoved(int32_t dx, int32_t dy);
// Where the held frame lay on the display for the request copied last (display = frame +
// offset), as the map view's request notes it.
void NoteRequestOffset(int32_t dx, int32_t dy);
void RequestOffset(int32_t* dx, int32_t* dy);
