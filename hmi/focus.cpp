/*
 * Moves a single focus between controls by direction, across the registered control groups.
 * RegisterControlGroup fills a table of borrowed pointers; MoveFocus picks the nearest control
 * lying the asked way and writes its index into the focus variable of the group that holds it.
 * g_FocusMoved lets one move through and holds back later ones until it is cleared.
 * SetFocusControl is a separate step that turns an index into the records' state.
 */
#include "hmi/focus.h"

#include <cmath>

FocusGroupTable g_FocusGroupTable;
int16_t g_FocusMoved;

namespace {

GroupShownFn s_GroupShown[8];

// A kind that needs a test counts as hidden until one is set, so its controls can't take the focus
// before then.
bool GroupScanned(int32_t kind) {
    if (kind == FOCUS_LIST || (kind >= FOCUS_SYMBOL_KEYBOARD && kind <= FOCUS_STROKE_PANEL))
        return s_GroupShown[kind] != nullptr && s_GroupShown[kind]() != 0;
    return true;
}

bool IsStraight(int32_t direction) {
    return direction >= DIR_UP && direction <= DIR_RIGHT;
}

} // namespace

void SetFocusGroupShownTest(int32_t kind, GroupShownFn shown) {
    if (kind >= 0 && kind < 8) s_GroupShown[kind] = shown;
}

bool FocusGroupShown(int32_t kind) {
    return GroupScanned(kind);
}

// Only the pointers are kept, so the focus variable and the list must outlive their table entry.
// The result is the new count, one more than the group's number for SetGroupFocusIndex: the first
// group returns 1 and is group 0.
int32_t RegisterControlGroup(uint16_t* focus, int32_t kind, ControlList* list) {
    if (focus == nullptr) return 0;
    if (kind == FOCUS_SCREEN) g_FocusGroupTable.count = 0;
    if (g_FocusGroupTable.count >= FOCUS_GROUP_LIMIT) return FOCUS_GROUP_LIMIT;
    uint16_t n = g_FocusGroupTable.count++;
    g_FocusGroupTable.focus[n] = focus;
    g_FocusGroupTable.kind[n] = kind;
    g_FocusGroupTable.list[n] = list;
    return g_FocusGroupTable.count;
}

void ResetGroupFocus() {
    for (uint16_t i = 0; i < g_FocusGroupTable.count; ++i)
        *g_FocusGroupTable.focus[i] = NO_FOCUS;
}

void SetFocusMoved(int16_t moved) {
    g_FocusMoved = moved;
}

void SetGroupFocusIndex(int32_t group, uint16_t index) {
    if (group >= 0 && group < g_FocusGroupTable.count) *g_FocusGroupTable.focus[group] = index;
}

bool AnyGroupFocused() {
    for (uint16_t i = 0; i < g_FocusGroupTable.count; ++i)
        if (*g_FocusGroupTable.focus[i] != NO_FOCUS) return true;
    return false;
}

int32_t SplitDirection(int32_t direction, int32_t* out) {
    switch (direction) {
    case DIR_UP:
        out[0] = DIR_UP_LEFT, out[1] = DIR_UP_RIGHT;
        return 2;
    case DIR_DOWN:
        out[0] = DIR_DOWN_LEFT, out[1] = DIR_DOWN_RIGHT;
        return 2;
    case DIR_LEFT:
        out[0] = DIR_UP_LEFT, out[1] = DIR_DOWN_LEFT;
        return 2;
    case DIR_RIGHT:
        out[0] = DIR_UP_RIGHT, out[1] = DIR_DOWN_RIGHT;
        return 2;
    default:
        return 0;
    }
}

// Under the overlap rule, controls sharing a column are up or down of each other and those sharing
// a row are left or right, with the column tested first. With no overlap, or without the rule, the
// angle between the centres decides.
int32_t DirectionBetween(const ControlRecord& cur, const ControlRecord& cand, bool overlapRule) {
    if (overlapRule) {
        if (cur.left <= cand.right && cur.right >= cand.left)
            return cur.top >= cand.bottom ? DIR_UP : DIR_DOWN;
        if (cur.top <= cand.bottom && cur.bottom >= cand.top)
            return cur.right <= cand.left ? DIR_RIGHT : DIR_LEFT;
    }
    double dx = (cand.left + cand.right) / 2 - (cur.left + cur.right) / 2;
    double dy = (cand.top + cand.bottom) / 2 - (cur.top + cur.bottom) / 2;
    // Screen y grows downward, so 90 degrees is down. Straight directions get sectors of 30
    // degrees and diagonals 60: a centre 30 right and 30 below gives 45, down-right, while 30
    // right and 5 below gives about 9, right.
    double theta = std::atan2(dy, dx) * 180.0 / M_PI;
    if (theta < 0) theta += 360.0;
    if (theta <= 15 || theta > 345) return DIR_RIGHT;
    if (theta <= 75) return DIR_DOWN_RIGHT;
    if (theta <= 105) return DIR_DOWN;
    if (theta <= 165) return DIR_DOWN_LEFT;
    if (theta <= 195) return DIR_LEFT;
    if (theta <= 255) return DIR_UP_LEFT;
    if (theta <= 285) return DIR_UP;
    return DIR_UP_RIGHT;
}

// Returns the index found in the group of the same kind, -1 when the focus went to another kind,
// and -2 when nothing qualified or the start was not valid. A find rewrites the whole table's
// focus variables; -2 leaves them alone.
int32_t FindFocusCandidate(int32_t kind, int32_t index, int32_t direction, FocusGroupTable* table,
                           double* distance) {
    int32_t own = -1;
    for (int32_t g = 0; g < table->count; ++g)
        if (table->kind[g] == kind) own = g;
    if (own < 0 || table->list[own] == nullptr || index < 0 || index >= table->list[own]->count)
        return -2;
    const ControlRecord& current = table->list[own]->first[index];
    double best = 1000000.0;
    int32_t bestGroup = -1, bestIndex = -2;
    bool straight = IsStraight(direction);
    for (int32_t g = 0; g < table->count; ++g) {
        ControlList* list = table->list[g];
        if (list == nullptr || list->first == nullptr || list->count <= 0) continue;
        if (!GroupScanned(table->kind[g])) continue;
        for (int32_t i = 0; i < list->count; ++i) {
            if (g == own && i == index) continue;
            if (table->kind[g] == FOCUS_LIST && (i == 2 || i == 3)) continue;
            const ControlRecord& c = list->first[i];
            if (c.enabled == 0 || c.state == 3 || c.left == c.right || c.top == c.bottom) continue;
            if (DirectionBetween(current, c, straight) != direction) continue;
            double dx = (c.left + c.right) / 2 - (current.left + current.right) / 2;
            double dy = (c.top + c.bottom) / 2 - (current.top + current.bottom) / 2;
            double d = std::sqrt(dx * dx + dy * dy);
            // Strictly nearer, so at equal distance the earlier group, then the lower index, wins.
            if (d < best) {
                best = d;
                bestGroup = g;
                bestIndex = i;
            }
        }
    }
    if (distance != nullptr) *distance = best;
    if (bestGroup < 0) return -2;
    for (int32_t g = 0; g < table->count; ++g)
        *table->focus[g] = NO_FOCUS;
    *table->focus[bestGroup] = uint16_t(bestIndex);
    return table->kind[bestGroup] == kind ? bestIndex : -1;
}

int32_t MoveFocus(int32_t kind, int32_t index, int32_t direction, FocusGroupTable* table) {
    if (g_FocusMoved != 0) return -1;
    double d = 0;
    int32_t r = FindFocusCandidate(kind, index, direction, table, &d);
    // A straight move that finds nothing is retried along its two neighbouring diagonals. If those
    // fail too, the result is -1 and the move counts as made, while a failed diagonal move returns
    // -2 and leaves g_FocusMoved clear.
    if (r == -2 && IsStraight(direction)) {
        int32_t sides[2];
        int32_t n = SplitDirection(direction, sides);
        int32_t kept = -2;
        double keptDistance = 0;
        r = -1;
        // Each try moves the focus when it finds something; the nearer one is tried last so
        // that the table ends up holding it.
        double dist[2] = {0, 0};
        int32_t found[2] = {-2, -2};
        for (int32_t s = 0; s < n; ++s) {
            uint16_t saved[FOCUS_GROUP_LIMIT];
            // FindFocusCandidate overwrites the focus variables when it succeeds, so they are
            // saved to undo a farther second find: with up-left at 50 and up-right at 80, the
            // second is rolled back and the first stays.
            for (int32_t g = 0; g < table->count; ++g)
                saved[g] = *table->focus[g];
            found[s] = FindFocusCandidate(kind, index, sides[s], table, &dist[s]);
            if (found[s] == -1) {
                g_FocusMoved = 1;
                return -1;
            }
            if (found[s] >= 0 && (kept == -2 || dist[s] < keptDistance)) {
                kept = found[s];
                keptDistance = dist[s];
            } else {
                for (int32_t g = 0; g < table->count; ++g)
                    *table->focus[g] = saved[g];
            }
        }
        if (kept >= 0) r = kept;
    }
    if (r >= -1) g_FocusMoved = 1;
    return r;
}

void SetFocusControl(ControlList* list, int32_t index, int16_t) {
    if (list == nullptr || list->first == nullptr) return;
    for (int32_t i = 0; i < list->count; ++i) {
        ControlRecord& c = list->first[i];
        if (c.enabled == 0 || c.state == 3) continue;
        // A pressed control stays pressed while the focus goes to an index; a negative index
        // resets pressed ones too.
        if (index < 0 || c.state != 1) c.state = 0;
    }
    if (index < 0 || index >= list->count) return;
    ControlRecord& c = list->first[index];
    if (c.enabled != 0 && c.state != 1 && c.state != 3) c.state = 2;
}
