#include "platform/card_lock.h"

#include "port/win_thread.h"

namespace {

// A port lock, so that a thread waiting for it counts as waiting on the virtual clock; given
// back when the library goes, so that no start leaves it behind.
struct CardSection {
    win::CRITICAL_SECTION cs{};
    CardSection() { win::InitializeCriticalSection(&cs); }
    ~CardSection() { win::DeleteCriticalSection(&cs); }
};

win::CRITICAL_SECTION* Section() {
    static CardSection section;
    return &section.cs;
}

} // namespace

void LockCardFiles() {
    win::EnterCriticalSection(Section());
}

void UnlockCardFiles() {
    win::LeaveCriticalSection(Section());
}
