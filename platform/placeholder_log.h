// The placeholder log: placeholders of subsystems not built yet note here what they were asked
// to do, one line each ("PlayPrompt 162", "SpeakNotice GPS信号正常", ...), so that tests can see
// the requests that would have reached the real code. Main thread only.
#pragma once

#include <string>
#include <vector>

void NotePlaceholderCall(std::string line);
// The requests noted so far, oldest first; tests clear it.
const std::vector<std::string>& PlaceholderLog();
void ClearPlaceholderLog();
