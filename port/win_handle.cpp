/*
 * Keeps the addresses of live handles in one mutex-guarded set, which HandleObject's constructor
 * fills; lookups compare addresses and never dereference them.
 */
#include "port/win_handle.h"

#include <mutex>
#include <unordered_set>

namespace port {

namespace {

// Never destroyed: handles may be closed while the process exits.
struct Table {
    std::mutex mutex;
    std::unordered_set<const void*> live;
};

// Built on first use, so handles made during static initialization find it ready.
Table& T() {
    static Table* table = new Table;
    return *table;
}

} // namespace

void HandleAdd(HandleObject* object) {
    std::lock_guard<std::mutex> guard(T().mutex);
    T().live.insert(static_cast<const void*>(object));
}

bool HandleIsLive(const void* handle) {
    std::lock_guard<std::mutex> guard(T().mutex);
    return T().live.count(handle) != 0;
}

size_t LiveHandleCount() {
    std::lock_guard<std::mutex> guard(T().mutex);
    return T().live.size();
}

// Lookup and erase share one lock, so only one of two racing closes gets true; the destructor's
// repeat call after CloseHandle harmlessly gets false.
bool HandleRemove(const void* handle) {
    std::lock_guard<std::mutex> guard(T().mutex);
    return T().live.erase(handle) != 0;
}

} // namespace port
