// libFuzzer target of the user-sample store: arbitrary bytes as the store's memory (the rest of
// its 63,610 bytes zero), attached, recognised against and learned into. Whatever the bytes,
// the store afterwards holds a sound header whose count the state agrees with.
#include "hwr/hwr.h"
#include "hwr/hwr_state.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/hwrkit/hwr_user_store.h"

#include <cstring>
#include <memory>
#include <vector>

namespace fuzz_hwr_user_store {

// Pen input in the recogniser's form: x, y pairs, with (-1, -1) closing a stroke and (-2, -2)
// ending the list.
std::vector<int16_t> Writing() {
    std::vector<int16_t> p;
    // x runs from 100 to 217, while y wraps within 60 to 149, so this one long stroke jumps back
    // up several times.
    for (int16_t i = 0; i < 40; ++i)
        p.insert(p.end(), {int16_t(100 + i * 3), int16_t(60 + (i * i) % 90)});
    p.insert(p.end(), {-1, -1, 150, 40, 150, 200, -1, -1, -2, -2});
    return p;
}

// Keeps just the first n bytes; the target zeroes whatever a seed leaves out, so the unused tail
// need not be stored.
FuzzBytes Seed(const UserSampleStoreImage& image, size_t n) {
    std::vector<uint8_t> b = WriteUserSampleStore(image);
    return FuzzBytes(b.begin(), b.begin() + long(std::min(n, b.size())));
}

} // namespace fuzz_hwr_user_store

void FuzzWriteSeeds(const std::string&) {
    FuzzNoCardSeeds(
        "the store holds what the user teaches the recogniser; the sample card has none");
    using namespace fuzz_hwr_user_store;
    std::vector<UserSampleRecord> records;
    const uint16_t kinds[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100};
    for (size_t k = 0; k < std::size(kinds); ++k) {
        UserSampleRecord r;
        r.code = uint16_t(0x4E00 + k), r.kind = kinds[k], r.mode = uint16_t(4 * (1 + k % 3));
        r.hits = uint8_t(k), r.misses = uint8_t(k % 7);
        for (int i = 0; i < 96; ++i)
            r.features[i] = uint8_t(i * 3 + k);
        records.push_back(r);
    }
    // A 10-byte header and 106 bytes a record: nine records give 964 bytes.
    FuzzSeed("sound", Seed(CountedUserSampleStore(records), 10 + 106 * records.size()));
    UserSampleStoreImage big =
        CountedUserSampleStore(std::vector<UserSampleRecord>(320, records[0]));
    FuzzSeed("many", Seed(big, 10 + 106 * 320));
    UserSampleStoreImage torn = CountedUserSampleStore(records);
    // One above the 600 records the target accepts. The cut to 400 bytes leaves three whole
    // records and part of a fourth.
    torn.count = 601;
    FuzzSeed("count_601", Seed(torn, 400));
    FuzzSeed("empty", Seed(UserSampleStoreImage{}, 10));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<uint8_t[]> memory(new uint8_t[size_t(HwrStateSize())]);
    static std::vector<uint8_t> store(size_t{HWR_USER_STORE_BYTES}, 0);
    static const std::vector<int16_t> writing = fuzz_hwr_user_store::Writing();
    size_t n = std::min(size, store.size());
    std::memcpy(store.data(), data, n);
    // The buffer is static, so without this the bytes of an earlier, longer input would remain and
    // a crash would not reproduce from its input alone.
    std::memset(store.data() + n, 0, store.size() - n);
    auto* s = reinterpret_cast<HandwritingState*>(memory.get());
    HwrInit(s, store.data(), 0, 0);
    HwrRecognize(s, 0x3BFF, 17, writing.data());
    AddUserSample(s, u'回', 17, writing.data());
    MarkUserSampleHit(s, 0);
    // The count is read after the learning call, so this names the last sample held then, or -1 if
    // there is none.
    PullUserSample(s, s->storeCount - 1, writing.data());
    UserSampleStoreImage image;
    // Reads the store back from its raw bytes, independently of the state. The limit of 600 is
    // what fits: 10 + 106 * 600 = 63,610.
    if (!ReadUserSampleStore(store.data(), store.size(), &image) ||
        !IsUserSampleStoreUsable(store.data()) || image.count != s->storeCount ||
        image.bytes != 106 * image.count || image.count > 600)
        __builtin_trap();
    return 0;
}
