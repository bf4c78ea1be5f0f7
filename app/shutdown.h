// The ordered shut-down run on WM_CLOSE: threads stop before the data they read goes away, the
// GPS port closes before the contexts its receiver writes into are freed.
#pragma once

// Returns after the customer library has been released.
void SystemShutdown();
