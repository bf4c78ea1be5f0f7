/*
 * Carries out the moves that the search list screens share: going back to the owner or the map,
 * opening a screen through its table row, and telling the user once that a search listed nothing.
 * A screen notes its row count after a search, and its draw ends with ShowNoResultOnce.
 */
#include "hmi/handwriting_panel.h"
#include "hmi/screens/search/list_screens.h"

#include "core/messages.h"
#include "hmi/input_field.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/search/name_search_screen.h"
#include "render3d/transitions/screen_transitions.h"
#include "search/keyword_search.h"

int32_t ListScreenBack(int32_t screen, int32_t owner) {
    RequestScreenTransition(TRANSITION_CUBE);
    return SwitchScreen(screen, owner);
}

int32_t ListScreenToMap() {
    RequestScreenTransition(TRANSITION_CROSS_FADE);
    return ReturnToMap();
}

int32_t OpenScreenFromList(int32_t id, int32_t from, int32_t param) {
    const ScreenRecord* r = FindScreenRecord(id);
    if (r != nullptr && r->Open != nullptr) r->Open(from, param);
    return id;
}

int32_t OpenPointScreenByCaller(int32_t screen, int32_t row) {
    return OpenScreenFromList(PointScreenForCaller(GetNameSearchCaller()), screen, row);
}

void NoteSearchRows(NoResultFlag* flag, int32_t rows) {
    if (flag != nullptr) flag->rows = rows;
}

int32_t ShowNoResultOnce(NoResultFlag* flag, SearchViewState* view) {
    // At rest (-1) or with a positive count there is no box; only 0 shows one.
    if (flag == nullptr || flag->rows != 0) return 0;
    // Back to rest first: the redraw below runs the same draw again.
    flag->rows = -1;
    ++flag->boxes;
    PaintPopupLayers();
    // Saved while the list screen is still current, since the box takes over next.
    if (view != nullptr) SaveSearchViewState(view);
    SetCurrentScreen(ShowOkBox(g_MsgNoSearchResult));
    RedrawScreen();
    return 1;
}

void LeaveListScreen(int32_t sources) {
    if (sources != 0) CloseSearchSources(sources);
    HideInputPanel(0);
}
