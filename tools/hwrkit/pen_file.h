// Pen files of the handwriting kit: text, one stroke a line, points "x,y" in the writing area's
// pixels separated by spaces, '#' starting a comment line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The panel's point list of a pen file ((-1, -1) after each stroke, (-2, -2) at the end); false
// with a message on stderr when the file is missing or holds something other than points.
bool ReadPenFile(const std::string& path, std::vector<int16_t>* points);
// Writes a point list (the panel's form) as a pen file under a comment line.
bool WritePenFile(const std::string& path, const std::string& comment,
                  const std::vector<int16_t>& points);
