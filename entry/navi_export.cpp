// The library's one exported entry. It lives outside the module archives because every symbol
// that comes from an archive is kept local to libnavi.so.
#include "app/entry.h"

extern "C" __attribute__((visibility("default"))) int32_t ZEB_DLL_MAIN(HostParamBlock* block) {
    return NaviDllMain(block);
}
