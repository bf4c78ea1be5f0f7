// Whether a service may put up a message or take over the screen now: not while the message
// box (613), the countdown pop-up (582) or the call screen (670) is current; the service tries
// again later.
#pragma once

#include <cstdint>

// 1 when a service pop-up may interrupt, else 0.
int32_t VksMayInterrupt();
