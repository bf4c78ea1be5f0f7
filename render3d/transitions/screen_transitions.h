// Animated screen changes. A screen handler about to leave its screen arms a transition while
// the back buffer still shows the old screen (which is copied away); the next PresentFrame
// plays it between the two frames. Kinds 1-5 are 2D effects on the RGB565 back buffer, paced
// by presenting each step; kind 6 is the 3D cube. Nothing is armed without the 3D set-up, with
// the setting off or with transitions blocked. Main thread only.
#pragma once

#include <cstdint>

enum TransitionKind : int32_t {
    TRANSITION_NONE = 0,
    TRANSITION_SLIDE_IN_LEFT = 1,  // the new frame slides in from the left edge
    TRANSITION_SLIDE_OUT_LEFT = 2, // the old frame moves out to the left over the new one
    TRANSITION_CROSS_FADE = 3,
    TRANSITION_SLIDE_IN_TOP = 4,  // the new frame slides in from the top edge
    TRANSITION_SLIDE_OUT_TOP = 5, // the old frame moves out upwards over the new one
    TRANSITION_CUBE = 6,
};

// The kind armed for the next present (0 none).
extern int32_t g_PendingTransition;

// 0 cancels an armed transition; 1..6 arm one (the old frame is saved now).
void RequestScreenTransition(int32_t kind);
// From PresentFrame: plays the armed transition once.
void PlayPendingTransition();
// One 2D effect between the saved old frame and the back buffer's new one (kinds 1-5).
void Play2DTransition(int32_t kind);
