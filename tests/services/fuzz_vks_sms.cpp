// libFuzzer target of the one-key service's SMS readers: the input is an SMS text (UTF-16,
// little-endian byte pairs) as the network library keeps it (at most 70 units), read as a
// destination message, whose codes and name become route points, and as an enrolment reply.
#include "core/mainsettings.h"
#include "services/net_library.h"
#include "services/onekey/vks_service.h"

#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_support.h"

void FuzzWriteSeeds(const std::string&) {
    FuzzNoCardSeeds("the texts come from the network library's SMS, not from a card");
    FuzzSeed("tnc_full", FuzzUtf16Bytes(u"(TNC,002,3,88998j12g,终点,78866a5b3,7885aa123,A,H)"));
    FuzzSeed("tnc_empty_name", FuzzUtf16Bytes(u"(TNC,002,2,88998j12g,,,,A,H)"));
    FuzzSeed("reg_ok", FuzzUtf16Bytes(u"(REG,8,VKS13900000001)"));
    FuzzSeed("reg_error", FuzzUtf16Bytes(u"(REG,0,VKS12)"));
    FuzzSeed("reg_open", FuzzUtf16Bytes(u"(REG,9,VKS77,"));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char16_t text[NET_TEXT_CHARS + 1] = {};
    const size_t units = std::min<size_t>(size / 2, NET_TEXT_CHARS);
    for (size_t i = 0; i < units; ++i)
        text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    char16_t copy[NET_TEXT_CHARS + 1];
    std::memcpy(copy, text, sizeof copy);
    char destination[10], via[10], avoid[10];
    const char16_t* name = nullptr;
    int32_t option = 0;
    if (VksParseTncMessage(text, destination, via, avoid, &name, &option) == 1) {
        RoutePoint point{};
        SetRoutePointFromCode(destination, name, &point);
        if (via[0] != 0) SetRoutePointFromCode(via, nullptr, &point);
        if (avoid[0] != 0) SetRoutePointFromCode(avoid, nullptr, &point);
    }
    char user[VKS_NUMBER_UNITS] = {};
    VksParseEnrolmentReply(copy, user);
    return 0;
}
