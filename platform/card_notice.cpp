/*
 * Shows the card-write warning and remembers in one flag that it was shown.
 */
#include "platform/card_notice.h"

#include "port/win_display.h"
#include "port/win_window.h"

#include <atomic>

const char16_t kCardNotWritableText[] = u"卡写保护,文件不能正常保存!";

namespace {
std::atomic<bool> s_Told{false};
} // namespace

void ShowCardNotWritableNotice() {
    s_Told = true;
    win::MessageBoxW(win::GetForegroundWindow(), kCardNotWritableText, nullptr, win::MB_OK);
}

int32_t ShowCardNotWritableNoticeOnce() {
    // exchange sets the flag and returns its old value in one step, so two saves failing together
    // show one box.
    if (s_Told.exchange(true)) return 0;
    win::MessageBoxW(win::GetForegroundWindow(), kCardNotWritableText, nullptr, win::MB_OK);
    return 1;
}

void ResetCardNotice() {
    s_Told = false;
}
