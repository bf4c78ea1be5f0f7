/*
 * Keeps the noted lines in one unlocked list, handed out by reference.
 */
#include "platform/placeholder_log.h"

namespace {
std::vector<std::string> s_Log;
}

void NotePlaceholderCall(std::string line) {
    s_Log.push_back(std::move(line));
}

const std::vector<std::string>& PlaceholderLog() {
    return s_Log;
}

void ClearPlaceholderLog() {
    s_Log.clear();
}
