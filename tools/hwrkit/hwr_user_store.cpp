/*
 * Turns a user-sample store image into file bytes and back, and maps a store file into memory. The
 * bytes are a ten-byte header (six magic bytes, then count and bytes as low-byte-first 16-bit
 * words) followed by packed records. The writer and the reader each spell out the same offsets by
 * hand, so a change of layout has to be made in both.
 */
#include "tools/hwrkit/hwr_user_store.h"

#include "hwr/hwr.h"
#include "port/win_memory.h"

#include <algorithm>
#include <cstring>

namespace {
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
// Four counter bytes, three 16-bit words and 96 feature bytes: 4 + 6 + 96 = 106.
constexpr size_t kRecord = 106;
} // namespace

std::vector<uint8_t> WriteUserSampleStore(const UserSampleStoreImage& image) {
    std::vector<uint8_t> b(size_t(HWR_USER_STORE_BYTES), 0);
    std::memcpy(b.data(), image.magic, 6);
    Put16(&b[6], image.count);
    Put16(&b[8], image.bytes);
    // The buffer has a fixed length, so surplus records are dropped here while the header still
    // carries the caller's count.
    size_t n = std::min(image.records.size(), size_t(HWR_USER_SAMPLES));
    for (size_t i = 0; i < n; ++i) {
        const UserSampleRecord& r = image.records[i];
        uint8_t* p = &b[10 + kRecord * i];
        p[0] = r.hits, p[1] = r.misses, p[2] = r.merges, p[3] = r.pushes;
        Put16(p + 4, r.code);
        Put16(p + 6, r.kind);
        Put16(p + 8, r.mode);
        std::memcpy(p + 10, r.features, 96);
    }
    return b;
}

bool ReadUserSampleStore(const uint8_t* data, size_t size, UserSampleStoreImage* image) {
    if (size < 10) return false;
    std::memcpy(image->magic, data, 6);
    image->count = Get16(data + 6);
    image->bytes = Get16(data + 8);
    image->records.clear();
    size_t n = std::min<size_t>(image->count, HWR_USER_SAMPLES);
    // A record is taken when all of it is present: 221 bytes give one record, since the second
    // would end at 222.
    for (size_t i = 0; i < n && 10 + kRecord * (i + 1) <= size; ++i) {
        const uint8_t* p = data + 10 + kRecord * i;
        UserSampleRecord r;
        r.hits = p[0], r.misses = p[1], r.merges = p[2], r.pushes = p[3];
        r.code = Get16(p + 4);
        r.kind = Get16(p + 6);
        r.mode = Get16(p + 8);
        std::memcpy(r.features, p + 10, 96);
        image->records.push_back(r);
    }
    return true;
}

UserSampleStoreImage CountedUserSampleStore(std::vector<UserSampleRecord> records) {
    UserSampleStoreImage image;
    image.records = std::move(records);
    image.count = uint16_t(image.records.size());
    // The 16-bit field holds the product up to 618 records (65508 bytes).
    image.bytes = uint16_t(image.records.size() * kRecord);
    return image;
}

void* MapUserSampleStore(const std::string& path) {
    return port::MapFileView(path.c_str(), size_t(HWR_USER_STORE_BYTES));
}

void UnmapUserSampleStore(void* store) {
    if (store != nullptr) win::UnmapViewOfFile(store);
}
