#include "hmi/hmi_placeholders.h"

void LoadMapInfoFile() {}
int32_t IsMapInfoLoaded() {
    return 0;
}
