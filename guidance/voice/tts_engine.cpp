#include "guidance/voice/tts_engine.h"

#if NAVI_HAVE_TTSKIT
// The kit's entries, linked into the program as the vendor kit is.
extern "C" {
int32_t TtsKit_Create(void** handleOut, void* heap, uint32_t heapBytes, void* callbackArea,
                      const TtsResourcePack* packs, int32_t packCount);
int32_t TtsKit_SetParam(void* handle, uint32_t id, intptr_t value);
int32_t TtsKit_GetParam(void* handle, uint32_t id, intptr_t* valueOut);
int32_t TtsKit_SynthText(void* handle, const char16_t* text, int32_t length);
int32_t TtsKit_Destroy(void* handle);
}
TtsEngineInterface g_TtsEngine = {TtsKit_Create, TtsKit_SetParam, TtsKit_GetParam, TtsKit_SynthText,
                                  TtsKit_Destroy};
int32_t BuildHasTtsEngine() {
    return 1;
}
#else
TtsEngineInterface g_TtsEngine = {};
int32_t BuildHasTtsEngine() {
    return 0;
}
#endif
