// libFuzzer target of the one-key service's guide reply: the input is the reply as the network
// library hands it over to the download-done handler, taken as it came and once more with its
// CRC made right (so that the fuzzer reaches the counts and records behind the checksum); good
// records become route points through the location codes and names.
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "services/onekey/vks_service.h"

#include <zlib.h>

#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_support.h"

namespace {

FuzzBytes Record(const char* code, uint8_t kind, uint8_t option, const std::string& name) {
    FuzzBytes r(VKS_GUIDE_RECORD_BYTES, 0);
    std::memcpy(r.data(), code, std::strlen(code));
    r[10] = kind;
    r[11] = option;
    std::memcpy(r.data() + 12, name.data(), std::min<size_t>(name.size(), 38));
    return r;
}

void Seal(FuzzBytes* b) {
    const uint32_t crc = uint32_t(crc32(0, b->data() + 4, uInt(b->size() - 4)));
    for (int i = 0; i < 4; ++i)
        (*b)[size_t(i)] = uint8_t(crc >> (8 * i));
}

FuzzBytes Reply(const std::vector<FuzzBytes>& records) {
    FuzzBytes b(VKS_GUIDE_HEAD_BYTES, 0);
    b[10] = uint8_t(records.size());
    for (const FuzzBytes& r : records)
        b.insert(b.end(), r.begin(), r.end());
    Seal(&b);
    return b;
}

VksSettings s_Record;
MainSettings s_Main;
EngineParams s_Engine;

void Hand(const uint8_t* data, size_t size) {
    VksContext* ctx = g_VksContext;
    const size_t n = size < VKS_REPLY_BYTES ? size : VKS_REPLY_BYTES;
    std::memset(ctx->reply, 0, sizeof ctx->reply);
    std::memcpy(ctx->reply, data, n);
    // The library may claim more than it wrote: the handler must not believe it.
    ctx->replySize = uint32_t(size);
    ctx->result = 1;
    std::memset(&s_Main, 0, sizeof s_Main);
    VksOnDownloadDone();
}

} // namespace

void FuzzWriteSeeds(const std::string&) {
    FuzzNoCardSeeds("the reply comes from the one-key server; the sample card's server keeps "
                    "traffic replies only");
    FuzzSeed("destination_via_avoid",
             Reply({Record("88998j12g", 0, 3, "终点"), Record("88999j12g", 0, 2, "VIA"),
                    Record("88997j12g", 1, 0, "AVOID")}));
    std::vector<FuzzBytes> many;
    for (int i = 0; i < 24; ++i)
        many.push_back(Record("88998j12g", uint8_t(i % 2), 1, std::string(38, 'n')));
    FuzzSeed("many_points", Reply(many));
    FuzzSeed("error_code", FuzzBytes{'0', '0', '1', '2'});
    FuzzSeed("empty_guide", Reply({}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool set = false;
    if (!set) {
        g_VksSettings = &s_Record;
        g_MainSettings = &s_Main;
        g_EngineParams = &s_Engine;
        VksInit();
        set = true;
    }
    Hand(data, size);
    if (size >= 4 && size <= VKS_REPLY_BYTES && FuzzFixDigests(true)) {
        FuzzBytes sealed(data, data + size);
        Seal(&sealed);
        Hand(sealed.data(), sealed.size());
    }
    return 0;
}
