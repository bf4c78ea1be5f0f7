// The platform stand-in, all of it. System code includes this (or one of the parts below).
#pragma once

#include "port/wintypes.h"
#include "port/win_time.h"
#include "port/win_window.h"
#include "port/win_thread.h"
#include "port/win_file.h"
#include "port/win_memory.h"
#include "port/win_library.h"
#include "port/win_display.h"
#include "port/win_sound.h"
#include "port/win_text.h"
#include "port/win_instance.h"
