// The notice that the card cannot be written. The start-up's write test always shows it; a
// failed save shows it only when the session has not been told yet, so a driver learns once
// that changes are not being kept, and is not asked to dismiss it at every save.
#pragma once

#include <cstdint>

extern const char16_t kCardNotWritableText[];

// Shows the notice over the foreground window and marks the session told.
void ShowCardNotWritableNotice();
// Shows it unless this session was told already; 1 when shown.
int32_t ShowCardNotWritableNoticeOnce();
// A new session (start-up) has not been told.
void ResetCardNotice();
