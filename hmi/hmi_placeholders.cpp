#include "hmi/hmi_placeholders.h"

// No help resource is loaded: no item exists.
const uint8_t* GetHelpPicture(uint32_t, uint16_t*, uint16_t*, uint32_t*) {
    return nullptr;
}
int32_t HelpResourceExists() {
    return 0;
}
int32_t LoadHelpResource() {
    return -1;
}
