// The application message on the main thread: what the worker threads, the demo drive and the
// service libraries hand over (core/frame_state.h names the message and its codes).
#pragma once

#include "port/wintypes.h"

#include <cstdint>

void OnServiceMessage(uint32_t code, win::LPARAM lParam);
