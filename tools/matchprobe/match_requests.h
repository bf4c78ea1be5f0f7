// The match probe's requests, one a line, each answered in lines of text: asked of the probe
// program over a card (match_probe) or of the running program on its main thread (the test
// twin's NaviProbeMatch). The requests and their answers are listed in match_probe.cpp.
#pragma once

#include <string>

struct NavContext;

namespace matchkit {

// The answer to one request line, every line ending in a newline; "?\n" for an unknown one.
// Rounds and path searches start from a positioning context as initialisation leaves it.
std::string AnswerMatchRequest(NavContext* nav, const std::string& line);

} // namespace matchkit
