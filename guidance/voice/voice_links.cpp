/*
 * Holds the table of calls that voice output makes into the layers above it, filled at load with
 * defaults that find nothing, so each pointer can be called before start-up installs the real
 * handlers.
 */
#include "guidance/voice/voice_links.h"

namespace {

double NoRoute(int32_t, int32_t, int32_t) {
    return 99999999999.0;
}
int32_t NothingSaved(uint32_t) {
    return -1;
}
// Guidance composes no sentence until it is built.
int32_t NoSentence(NavContext*, int32_t, PromptItem*, int32_t count, int32_t, int32_t* slot) {
    if (slot != nullptr) *slot = 0;
    return count;
}
int32_t NoManeuver(NavContext*, int16_t, ManeuverInfo*) {
    return -1;
}
void NoUserCamera() {}

} // namespace

const VoiceLinks g_DefaultVoiceLinks = {NoRoute, NothingSaved, NoSentence, NoManeuver,
                                        NoUserCamera};
VoiceLinks g_VoiceLinks = g_DefaultVoiceLinks;
