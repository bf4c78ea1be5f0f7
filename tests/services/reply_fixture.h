// Traffic replies for the services' tests: link records the kit writes, and a reply whose CRC is
// made again after a test changed it.
#pragma once

#include "platform/le_bytes.h"
#include "tools/tmckit/traffic_file.h"

#include <zlib.h>

#include <vector>

namespace traffic_reply_fixture {

// n records over three cells, their values spread over the three levels.
inline Bytes Records(uint32_t n) {
    std::vector<KitTrafficRecord> r;
    for (uint32_t i = 0; i < n; ++i)
        r.push_back({100 + i, 7000 + i % 3, uint8_t(i * 37)});
    return BuildTrafficRecords(r);
}

inline Bytes Resealed(Bytes reply) {
    PutLe32(reply.data(), uint32_t(crc32(0, reply.data() + 4, uInt(reply.size() - 4))));
    return reply;
}

} // namespace traffic_reply_fixture
