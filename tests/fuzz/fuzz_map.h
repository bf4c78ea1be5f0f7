// The map side of the fuzz targets: the map database and the map view started over the map
// and style files of the scratch card as start-up starts them, frames in the three view modes,
// the road queries around a point, and the kit's files for the seeds.
#pragma once

#include "tests/fuzz/fuzz_support.h"
#include "tools/mapkit/map_writer.h"

#include <cstdint>
#include <string>
#include <vector>

// Vaduz, the sample card's default position.
constexpr int32_t kFuzzVaduzX = 419475240;
constexpr int32_t kFuzzVaduzY = 169707600;

struct NavContext;

// Writes the kit's map (FuzzKitLayerFiles) into the scratch card.
void FuzzPutKitMap();
// Starts the map database and the map view (which opens the map and reads the style files)
// over the scratch card; the previous start is undone first. False when the database did not
// start.
bool FuzzMapStart();
void FuzzMapStop();
// For a target that writes new map files for every input: the first call starts as
// FuzzMapStart; later ones keep the database's memory and the view, and read the data set
// again as its open reads it (header, checks, layer files) with the unit cache and the labels
// laid out from it emptied, so that nothing of one input is read by the next.
bool FuzzMapReopen();
// At the end of such an input: a view still holding a unit is a reader's leak (it pins the unit
// for the rest of the session), reported, and the run stops; the units go, the files close.
void FuzzMapInputDone();
// The context the map database and view were started with.
NavContext* FuzzNav();
// One frame each north-up, turned and bird's-eye through MapViewDraw at (x, y), and the
// screens' road and place questions against the first.
void FuzzMapFrames(int32_t x, int32_t y, int32_t scale);
// One of them (mode 0 north-up, 1 turned, 2 bird's-eye) with the questions against it.
void FuzzMapFrame(int32_t x, int32_t y, int32_t scale, int32_t mode);
// Every layer of the cell through the unit cache with its records walked, then the road
// queries of the cell's links and nodes and those around (x, y); the nearest-link searches at
// levels 1, 2 and 4, or at nearLevel alone.
void FuzzCellQueries(int32_t cell, int32_t x, int32_t y, int32_t nearLevel = -1);

// The kit's map around Vaduz: roads, areas, lines, named points, POIs and point objects in
// the layer files of roles 0, 1, 2 and 4, as the render tests build them.
const std::vector<KitMapFile>& FuzzKitLayerFiles();
// The sample card's map files (NAVIMAP.PXD first), empty when the card has no map.
std::vector<KitMapFile> FuzzCardMapFiles(const std::string& card);
