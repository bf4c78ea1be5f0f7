// Card kit: the 2,048-byte directory header of NAVIMAP.PXD.
#pragma once

#include <cstdint>
#include <string>

struct MapHeaderSpec {
    std::string edition = "KIT01 SAMPLE"; // first 16 characters: the edition code
    int8_t codingMethod = 4;              // block coding method of the whole set
    int32_t defaultX = 410848720;         // default position, map units
    int32_t defaultY = 81360220;
};

// The header with the fields above and an empty directory (no layer files, no check block).
void BuildMapHeader(const MapHeaderSpec& spec, uint8_t out[2048]);
// Writes it as <card>/NAVIMAP.PXD; 0 on success, -1 when the file cannot be written.
int WriteMapHeaderFile(const char* cardFolder, const MapHeaderSpec& spec);
