// libFuzzer target of the route export block's reader. The first byte of the input: bit 0 reads
// in mode 2 (links grouped by cell) instead of mode 1, bit 1 makes the header's size word and sum
// match the bytes (so that the counts behind them are reached), bits 2-7 the output's room in
// 64-byte steps; the rest is the block. Every read must stay inside the block and the output and
// report no more items than the output holds.
#include "platform/le_bytes.h"
#include "routeplan/route_export.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A block of legs with these record counts, written field by field as the format lays it out.
FuzzBytes Block(const std::vector<uint32_t>& counts) {
    FuzzBytes b(52, 0);
    PutLe32(b.data() + 36, uint32_t(counts.size()));
    PutLe32(b.data() + 40, 1);
    uint32_t link = 1;
    for (uint32_t q : counts) {
        const size_t at = b.size();
        b.resize(at + 72 + 24 * q, 0);
        PutLe32(b.data() + at + 64, 1u | q << 18);
        PutLe32(b.data() + at + 68, uint32_t(at + 72));
        for (uint32_t k = 0; k < q; ++k, ++link) {
            uint8_t* r = b.data() + at + 72 + 24 * k;
            PutLe16(r, uint16_t(link));
            PutLe32(r + 4, 2u | 40u << 5);
            PutLe32(r + 8, (k & 1u) << 16 | 1u << 19);
            PutLe32(r + 20, 76202733u + k / 3);
        }
    }
    ExportHeader h;
    RoutePlan_InitExportHeader(b.data() + 36, uint32_t(b.size() - 36), &h);
    std::memcpy(b.data(), h.bytes, 36);
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t control = data[0];
    std::vector<uint32_t> block((size - 1) / 4 + 1, 0);
    auto* b = reinterpret_cast<uint8_t*>(block.data());
    std::memcpy(b, data + 1, size - 1);
    const uint32_t n = uint32_t(size - 1);
    if (FuzzFixDigests((control & 2) != 0) && n >= 36) {
        PutLe32(b + 12, n);
        PutLe32(b + 16, RoutePlan_ExportChecksum(b + 36, n - 36));
    }
    const uint32_t room = uint32_t(control >> 2) * 64;
    std::vector<uint32_t> out(room / 4 + 1, 0xA5A5A5A5u);
    uint32_t count = 0;
    const int32_t mode = (control & 1) ? 2 : 1;
    const int32_t rc = RoutePlan_ReadExportBlock(
        nullptr, b, n, mode, reinterpret_cast<uint8_t*>(out.data()), room, &count);
    if (rc != 0 && count != 0) std::abort(); // a refused block reported items
    if (rc == 0 && mode == 1 && uint64_t(count) * 8 > room) std::abort();
    if (out[room / 4] != 0xA5A5A5A5u) std::abort(); // written past the room
    return 0;
}

void FuzzWriteSeeds(const std::string&) {
    FuzzNoCardSeeds("the export block is made in memory for the services, not kept on a card");
    int seed = 0;
    for (const auto& counts : std::vector<std::vector<uint32_t>>{{3}, {2, 5}, {1, 1, 7}, {0}}) {
        const FuzzBytes b = Block(counts);
        for (uint8_t control : {uint8_t(0xFC), uint8_t(0xFD), uint8_t(0x06), uint8_t(0x17)}) {
            FuzzBytes input{control};
            input.insert(input.end(), b.begin(), b.end());
            FuzzSeed("block" + std::to_string(seed++), input);
        }
    }
}
