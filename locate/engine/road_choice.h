// The driver's choice among roads running close together: up to five roads around the car with
// their names for a map screen, and the choice that moves the car onto one of them and widens
// the matching thresholds until the next step has taken it in.
#pragma once

#include <cstdint>

struct NavContext;
struct RoadChoice;

constexpr int32_t CANDIDATE_NAME_CHARS = 32;

// One road offered to the screen.
struct CandidateEntry {
    uint32_t cell;
    char16_t name[CANDIDATE_NAME_CHARS]; // at most 19 characters, 0-terminated
    int32_t link;
    uint8_t classNibble;
    uint8_t roadKind;
    uint8_t directionCode;
    uint8_t linkKind;
    uint16_t index; // in the road-choice list
};

struct CandidateList {
    CandidateEntry entries[5];
    int32_t count;
};

// Entries filled; 0 for a null list or with nothing to offer (only while a road is followed).
int32_t CollectMatchCandidates(NavContext* nav, CandidateList* list);
// enable 0 restores the thresholds; otherwise the car moves onto the entry's road (index 1..4;
// 0, the road it is on, only widens). 1, or 0 with enable set and no entry.
int32_t ChooseMatchCandidate(NavContext* nav, uint16_t enable, const CandidateEntry* entry);
// The road-choice list, nearest first with the current road at the front; its count.
int32_t BuildRoadChoiceList(NavContext* nav, const RoadChoice** list);
int32_t CollectRoadChoices(NavContext* nav, int32_t heading, int32_t x, int32_t y);
// Map names of two link records: -1, 0 or 1.
int32_t CompareLinkNames(const uint8_t* a, const uint8_t* b);
// By distance: -1 for a null a, 1 for a null b, 1 when a is not nearer, else -1.
int32_t CompareByDistance(const RoadChoice* a, const RoadChoice* b);
