#include "tools/paramkit/paramkit.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>

namespace paramkit {

namespace {
constexpr uint32_t kMagic = 19860111;
}

void Put16(Bytes& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void Put32(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

uint32_t Get32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

void PutText(Bytes& b, size_t at, const std::u16string& text, size_t units) {
    for (size_t i = 0; i < units; ++i)
        Put16(b, at + 2 * i, i + 1 < units && i < text.size() ? uint16_t(text[i]) : 0);
}

void PutNarrow(Bytes& b, size_t at, const std::string& text, size_t bytes) {
    if (b.size() < at + bytes) b.resize(at + bytes);
    for (size_t i = 0; i < bytes; ++i)
        b[at + i] = i < text.size() && i + 1 < bytes ? uint8_t(text[i]) : 0;
}

void Md5(const uint8_t* data, size_t size, uint8_t out[16]) {
    unsigned int length = 16;
    EVP_Digest(data, size, out, &length, EVP_md5(), nullptr);
}

void InitChecked(Bytes& b, const std::string& title) {
    if (b.size() < 64) b.resize(64);
    Put32(b, 20, kMagic);
    PutNarrow(b, 24, title, 32);
    Put32(b, 56, 1);
    Put32(b, 60, 0);
}

void SealChecked(Bytes& b, uint32_t size) {
    Put32(b, 16, size);
    Md5(b.data() + 16, size - 16, b.data());
}

void PutOldHeader(Bytes& b, const std::string& title, uint32_t size, uint32_t version) {
    PutNarrow(b, 0, title, 36);
    Put32(b, 36, 0xFFFFFFFFu);
    Put32(b, 40, size);
    Put32(b, 44, version);
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// ---- AddrParams.pxd ----

Bytes AddrEntry(int32_t x, int32_t y, const std::u16string& name, uint32_t kind, int16_t alert,
                uint16_t group) {
    Bytes e(216, 0);
    Put32(e, 0, uint32_t(x));
    Put32(e, 4, uint32_t(y));
    PutText(e, 8, name, 20);
    Put32(e, 48, kind);
    Put16(e, 52, uint16_t(alert));
    Put16(e, 54, group);
    return e;
}

Bytes AddrGroup(uint32_t id, const std::u16string& name) {
    Bytes g(44, 0);
    Put32(g, 0, id);
    PutText(g, 4, name, 20);
    return g;
}

Bytes FrequentPlace(int32_t x, int32_t y, const std::u16string& name, const std::u16string& label) {
    Bytes p(88, 0);
    Put32(p, 0, uint32_t(x));
    Put32(p, 4, uint32_t(y));
    PutText(p, 8, name, 20);
    PutText(p, 48, label, 20);
    return p;
}

namespace {

Bytes Joined(const std::vector<Bytes>& records) {
    Bytes all;
    for (const Bytes& r : records)
        all.insert(all.end(), r.begin(), r.end());
    return all;
}

void PutBlock(Bytes& b, size_t at, const Bytes& block) {
    if (b.size() < at + block.size()) b.resize(at + block.size());
    std::memcpy(b.data() + at, block.data(), block.size());
}

void PutDigest(Bytes& b, size_t at, const Bytes& block) {
    if (b.size() < at + 16) b.resize(at + 16);
    Md5(block.data(), block.size(), b.data() + at);
}

} // namespace

Bytes AddrParamsFile(const AddrBook& book) {
    const uint32_t cap = book.capacity;
    Bytes f(1744 + size_t(cap) * 216, 0);
    InitChecked(f, "Peltrino AddrParams");
    Bytes entries = Joined(book.entries), groups = Joined(book.groups),
          places = Joined(book.places);
    places.resize(704, 0);
    Put32(f, 64, uint32_t(book.entries.size()));
    Put32(f, 68, cap);
    Put32(f, 72, 160);
    Put32(f, 76, cap * 216);
    PutDigest(f, 80, entries);
    Put32(f, 96, uint32_t(book.groups.size()));
    Put32(f, 100, 20);
    Put32(f, 104, 160 + cap * 216);
    Put32(f, 108, 880);
    PutDigest(f, 112, groups);
    Put32(f, 128, 8);
    Put32(f, 132, 8);
    Put32(f, 136, 1040 + cap * 216);
    Put32(f, 140, 704);
    PutDigest(f, 144, places);
    PutBlock(f, 160, entries);
    PutBlock(f, 160 + cap * 216, groups);
    PutBlock(f, 1040 + cap * 216, places);
    SealChecked(f, 160);
    return f;
}

Bytes AddrParamsOldFile(char layout, const AddrBook& book) {
    const uint32_t cap = book.capacity;
    const size_t places = layout == 'A' ? 8 : layout == 'B' ? 5 : 4;
    const uint32_t entriesAt = 84;
    const uint32_t groupsAt = entriesAt + cap * 216;
    const uint32_t placesAt = groupsAt + 880;
    Bytes f(placesAt + places * 88, 0);
    if (layout == 'A')
        PutOldHeader(f, "Peltrino AddressBook parameter file", 1668 + cap * 216, 20101201);
    if (layout == 'B')
        PutOldHeader(f, "Peltrino AddressBook parameter file", 1404 + cap * 216, 20080912);
    Put32(f, 48, 36);
    Put32(f, 52, uint32_t(book.entries.size()));
    Put32(f, 56, cap);
    Put32(f, 60, entriesAt);
    Put32(f, 64, cap * 216);
    Put32(f, 68, uint32_t(book.groups.size()));
    Put32(f, 72, 20);
    Put32(f, 76, groupsAt);
    Put32(f, 80, 880);
    PutBlock(f, entriesAt, Joined(book.entries));
    PutBlock(f, groupsAt, Joined(book.groups));
    Bytes p = Joined(book.places);
    p.resize(places * 88, 0);
    PutBlock(f, placesAt, p);
    return f;
}

AddrBook DefaultAddrBook(uint32_t capacity) {
    AddrBook book;
    book.capacity = capacity;
    const char16_t* names[8] = {u"全部",     u"住宿餐饮", u"休闲娱乐", u"购物旅游",
                                u"生活服务", u"汽车服务", u"金融",     u"其它"};
    for (uint32_t i = 0; i < 8; ++i)
        book.groups.push_back(AddrGroup(i, names[i]));
    book.places.push_back(FrequentPlace(0, 0, u"", u"家"));
    book.places.push_back(FrequentPlace(0, 0, u"", u"单位"));
    for (int i = 1; i <= 6; ++i)
        book.places.push_back(
            FrequentPlace(0, 0, u"", u"常用地点" + std::u16string(1, char16_t(u'0' + i))));
    return book;
}

} // namespace paramkit
