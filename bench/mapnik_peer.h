// The benchmark's peer: Mapnik's C++ API behind plain types, in a translation unit of its own
// (built with the language standard and flags Mapnik's headers need).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MapnikPeer;

struct PeerLine {
    std::vector<double> lonLat; // x, y pairs in degrees
    int32_t style;              // index into the layer's styles
};
struct PeerPolygon {
    std::vector<double> lonLat; // one ring
    int32_t style;
};
// A line style: casing (drawn under every line of the layer) and line, colours 0x00RRGGBB.
struct PeerLineStyle {
    uint32_t colour;
    double width;
    uint32_t casingColour;
    double casingWidth; // 0: none
    // Dashes along the line (dash 0: solid), the pattern starting offset pixels in; the casing
    // dashed with it or solid.
    double dash = 0, gap = 0, offset = 0;
    bool dashedCasing = false;
};
struct PeerAreaStyle {
    uint32_t fill;
    uint32_t line;
    double width;
};

// A name: at a point (one lon, lat pair: place names) or along a line (road names).
struct PeerText {
    std::vector<double> lonLat;
    std::string utf8;
    int32_t style;
};
struct PeerTextStyle {
    std::string face; // a face of the registered font file
    double size;      // pixels
    uint32_t colour, halo;
    double haloRadius;
    bool alongLines; // line placement, else at the point
};

MapnikPeer* MapnikPeerCreate(int32_t width, int32_t height, uint32_t background);
void MapnikPeerDestroy(MapnikPeer* peer);
// Layers are drawn in the order they are added.
void MapnikPeerAddAreaLayer(MapnikPeer* peer, const std::vector<PeerPolygon>& polygons,
                            const std::vector<PeerAreaStyle>& styles);
void MapnikPeerAddLineLayer(MapnikPeer* peer, const std::vector<PeerLine>& lines,
                            const std::vector<PeerLineStyle>& styles);
// Names with text symbolizers, no two overlapping; the font file is registered once.
void MapnikPeerAddTextLayer(MapnikPeer* peer, const std::vector<PeerText>& texts,
                            const std::vector<PeerTextStyle>& styles, const std::string& fontFile);
// The layers added last, removed (a frame without them).
void MapnikPeerRemoveLastLayer(MapnikPeer* peer);
void MapnikPeerSetExtent(MapnikPeer* peer, double minLon, double minLat, double maxLon,
                         double maxLat);
// Renders one frame; rgba gets width x height pixels (r, g, b, a bytes).
void MapnikPeerRender(MapnikPeer* peer, std::vector<uint8_t>* rgba);
// The same frame through Mapnik's cairo renderer into a 16-bit RGB565 cairo image surface with
// anti-aliasing off, as ours draws; pixels gets width x height words.
void MapnikPeerRenderCairo565(MapnikPeer* peer, std::vector<uint16_t>* pixels);
// The texts of the boxes a frame's labels took in Mapnik's collision detector (one entry per
// box: a name along a line takes one per glyph), from a frame drawn for it: through cairo into
// RGB565, or as it comes (AGG).
std::vector<std::string> MapnikPeerPlacedTexts(MapnikPeer* peer, bool cairo565);
