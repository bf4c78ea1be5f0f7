// Road stretches: a road link merged with the short links that simply continue it (a ramp's
// pieces, a link cut at a cell border) into one stretch with one length and one pair of
// headings, as the driver sees the road leave a junction. BuildJunctionInfo fills the caller's
// cleared record; nothing is allocated.
#pragma once

#include <cstdint>

constexpr int32_t STRETCH_PIECES = 6;

struct StretchPiece {
    uint32_t cell;
    uint16_t link;
    uint16_t lengthDirection; // bits 0..14 metres, bit 15 travel direction
    int16_t heading0, heading1;
};

struct StretchNode {
    uint32_t cell;
    uint32_t node; // low 16 bits
};

struct RoadStretchInfo {
    // bits 0..15 attributes (topology w0 bits 16..31), 16..19 attrLow, 20..23 w0 bits 10..13,
    // 24..27 topology attribute bits 0..3, 28..31 bits 8..11
    uint32_t wordA;
    uint32_t wordB; // bits 0..3 kind, 4..22 metres, 23..30 km/h (0 read as 60), 31 fixed class
    // bits 0..2 w0 bits 14..16, 3..4 one-way code, 7 travel direction of the first link,
    // 8..10 speed class, 11..16 dominant piece, 17..26 branch number (0 none)
    uint32_t wordC;
    uint32_t roadExtra;
    int16_t sign1, sign0;
    int16_t heading0, heading1; // degrees
    int16_t pieceCount;         // 1..6
    StretchPiece pieces[STRETCH_PIECES];
    // The far ends: for a first direction of 1, end1Node is where the stretch ends and end0Node
    // the first link's end node; for 0 the other way round.
    StretchNode end1Node, end0Node;
};

inline uint32_t StretchKind(const RoadStretchInfo& s) {
    return s.wordB & 0xFu;
}
inline uint32_t StretchLength(const RoadStretchInfo& s) {
    return (s.wordB >> 4) & 0x7FFFFu;
}
inline uint32_t StretchSpeed(const RoadStretchInfo& s) {
    return (s.wordB >> 23) & 0xFFu;
}
inline uint32_t StretchFixedClass(const RoadStretchInfo& s) {
    return s.wordB >> 31;
}
inline uint32_t StretchAttrLow(const RoadStretchInfo& s) {
    return (s.wordA >> 16) & 0xFu;
}
inline uint32_t StretchOneWay(const RoadStretchInfo& s) {
    return (s.wordC >> 3) & 3u;
}
inline uint32_t StretchDirection(const RoadStretchInfo& s) {
    return (s.wordC >> 7) & 1u;
}
inline uint32_t StretchDominant(const RoadStretchInfo& s) {
    return (s.wordC >> 11) & 0x3Fu;
}
inline uint32_t StretchBranchNumber(const RoadStretchInfo& s) {
    return (s.wordC >> 17) & 0x3FFu;
}
inline uint32_t PieceLength(const StretchPiece& p) {
    return p.lengthDirection & 0x7FFFu;
}
inline uint32_t PieceDirection(const StretchPiece& p) {
    return p.lengthDirection >> 15;
}
// The signed shortest turn from heading a to heading b, -180..180 degrees.
int32_t SignedHeadingDifference(int32_t a, int32_t b);
// The road class: 3 for the fixed class, else by the speed.
int32_t StretchRoadClass(const RoadStretchInfo& s);

// Builds (or, when the record's length is not 0, continues) the stretch that starts with the
// link travelled in `direction`. 0; -1 for a null record or a link or node number outside the
// cell; a load error of the map database unchanged. `endNode` (may be null) receives the node
// at which the stretch ends.
int32_t BuildJunctionInfo(RoadStretchInfo* s, uint32_t cell, int32_t link, int32_t direction,
                          StretchNode* endNode);
// The stretch's headings from its pieces: each later run of pieces in one cell pulls them
// toward its own, weighted by its length, along the shorter arc.
void CombineStretchHeadings(RoadStretchInfo* s);
