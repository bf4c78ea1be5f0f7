// The built-in model: the card kit's trained blob (hwr/model/hwr_model.bin) assembled into the
// library's read-only data. HWR_MODEL_PATH and HWR_MODEL_SHA256 come from hwr/CMakeLists.txt;
// the digest is part of the source the compiler cache sees, so a retrained blob is never served
// from an old object.
#ifndef HWR_MODEL_PATH
#error "hwr/CMakeLists.txt names the model blob"
#endif

extern "C" const char g_HwrModelDigest[] __attribute__((visibility("hidden"))) = HWR_MODEL_SHA256;

__asm__(".pushsection .rodata.hwr_model, \"a\"\n"
        ".balign 16\n"
        ".globl g_HwrModelBlobStart\n"
        ".hidden g_HwrModelBlobStart\n"
        "g_HwrModelBlobStart:\n"
        ".incbin \"" HWR_MODEL_PATH "\"\n"
        ".globl g_HwrModelBlobEnd\n"
        ".hidden g_HwrModelBlobEnd\n"
        "g_HwrModelBlobEnd:\n"
        ".byte 0\n"
        ".popsection\n");
