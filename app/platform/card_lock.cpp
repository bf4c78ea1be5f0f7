#include "app/platform/card_lock.h"

#include "port/win_thread.h"

namespace {

// A port lock, so that a thread waiting for it counts as waiting on the virtual clock.
win::CRITICAL_SECTION* Section() {
    static win::CRITICAL_SECTION* section = [] {
        static win::CRITICAL_SECTION cs;
        win::InitializeCriticalSection(&cs);
        return &cs;
    }();
    return section;
}

} // namespace

void LockCardFiles() {
    win::EnterCriticalSection(Section());
}

void UnlockCardFiles() {
    win::LeaveCriticalSection(Section());
}
