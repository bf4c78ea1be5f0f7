// Placeholder of the route line until it lands: it draws nothing and says so (-1).
#include "render/frame/frame_placeholders.h"

int32_t DrawRouteLine(NavContext*, RouteSectionList*, ViewTransform*, int16_t, int32_t) {
    return -1;
}
