// Until the start-up sequence exists nothing is brought up: the message loop runs over an
// empty first screen. Replaced by the start-up module.
#include "app/system_init.h"

int SystemInit(win::HWND) {
    return 0;
}
