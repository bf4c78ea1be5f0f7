// The library the shell loads when no other is named: this build's libnavi.so. On its own so
// that the build's path, which differs in every clone, keeps only this small object out of the
// compiler cache.
#include "host/host_shell.h"

const char* HostShellDefaultLibrary() {
    return NAVI_LIBRARY_PATH;
}
