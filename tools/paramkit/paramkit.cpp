/*
 * Builds the user's parameter files as byte buffers, with little-endian fields at fixed offsets,
 * and reads route plans and tracks back from such buffers. Record builders return fixed-size
 * records; file builders join them behind a head of counts, offsets and MD5 digests, and WriteFile
 * stores the result. Most current layouts share one checked head: InitChecked fills it, the data's
 * digest follows, and SealChecked comes last because it digests the head itself. The older layouts
 * of plans, tracks and cameras start with PutOldHeader and hold no digest. SealUserFileAgain
 * recomputes the digests of a finished file after its bytes were changed.
 */
#include "tools/paramkit/paramkit.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace paramkit {

namespace {
// Stored at offset 20 by InitChecked; ReadTracksFile and SealUserFileAgain recognise the checked
// head by it.
constexpr uint32_t kMagic = 19860111;
}

// Low byte first: 0x1234 is stored as 34 12. A field past the end grows the buffer with zero
// bytes, so a wrong offset lengthens a fixed-size record instead of failing.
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

// The caller must have checked that four bytes exist at `at`. Each byte is widened to 32 bits
// before its shift, so a top byte of 0x80 or more never reaches a sign bit.
uint32_t Get32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// `units` counts 16-bit units with the terminator: 20 units take 40 bytes and hold at most 19
// characters. Every unit is written, so a shorter text also clears what stood in the field before.
void PutText(Bytes& b, size_t at, const std::u16string& text, size_t units) {
    for (size_t i = 0; i < units; ++i)
        Put16(b, at + 2 * i, i + 1 < units && i < text.size() ? uint16_t(text[i]) : 0);
}

// The same rule as PutText, counted in bytes: a 32-byte field keeps 31 characters and a zero.
void PutNarrow(Bytes& b, size_t at, const std::string& text, size_t bytes) {
    if (b.size() < at + bytes) b.resize(at + bytes);
    for (size_t i = 0; i < bytes; ++i)
        b[at + i] = i < text.size() && i + 1 < bytes ? uint8_t(text[i]) : 0;
}

// `out` may point into the buffer being digested, as SealChecked does, provided its 16 bytes lie
// outside the digested range.
void Md5(const uint8_t* data, size_t size, uint8_t out[16]) {
    unsigned int length = 16;
    EVP_Digest(data, size, out, &length, EVP_md5(), nullptr);
}

// Bytes 0 to 19 are left for SealChecked: the digest, then the sealed size. The title fills 24 to
// 55, and the fields of the particular file start at 64.
void InitChecked(Bytes& b, const std::string& title) {
    if (b.size() < 64) b.resize(64);
    Put32(b, 20, kMagic);
    PutNarrow(b, 24, title, 32);
    Put32(b, 56, 1);
    Put32(b, 60, 0);
}

// The size goes in first because the digest covers bytes 16 to size - 1, the size word included.
// `size` must be at least 16, or the subtraction wraps, and the buffer must hold that many bytes.
// Any later change below `size` invalidates the digest.
void SealChecked(Bytes& b, uint32_t size) {
    Put32(b, 16, size);
    Md5(b.data() + 16, size - 16, b.data());
}

// A 48-byte head. The title field holds 35 characters and a zero, which the address book's title
// in AddrParamsOldFile fills exactly.
void PutOldHeader(Bytes& b, const std::string& title, uint32_t size, uint32_t version) {
    PutNarrow(b, 0, title, 36);
    Put32(b, 36, 0xFFFFFFFFu);
    Put32(b, 40, size);
    Put32(b, 44, version);
}

// Replaces an existing file; the directory must exist already. A failed write can leave a partial
// file behind.
bool WriteFile(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write. It
    // also flushes buffered bytes, so its own failure counts as a failed write.
    return std::fclose(f) == 0 && ok;
}

// ---- AddrParams.pxd ----

Bytes AddrEntry(int32_t x, int32_t y, const std::u16string& name, uint32_t kind, int16_t alert,
                uint16_t group) {
    // The name takes bytes 8 to 47. Bytes 56 and up stay zero here; AddrBooksFixedEntry puts its
    // label there.
    Bytes e(216, 0);
    Put32(e, 0, uint32_t(x));
    Put32(e, 4, uint32_t(y));
    PutText(e, 8, name, 20);
    Put32(e, 48, kind);
    Put16(e, 52, uint16_t(alert));
    Put16(e, 54, group);
    return e;
}

Bytes AddrBooksFile(uint32_t capacity, int32_t count, const std::vector<Bytes>& entries,
                    uint32_t version) {
    Bytes b(52, 0);
    // The size in the head is that of a full book, while the buffer ends after the entries given:
    // with capacity 10 and two entries it says 2212, but 484 bytes are returned.
    PutOldHeader(b, "Peltrino Parameters Address", capacity * 216 + 52, version);
    Put32(b, 48, uint32_t(count));
    for (const Bytes& e : entries)
        b.insert(b.end(), e.begin(), e.end());
    return b;
}

Bytes AddrBooksFixedEntry(int32_t x, int32_t y, const std::u16string& name,
                          const std::u16string& label) {
    Bytes e = AddrEntry(x, y, name, 0xFFFFFFFFu, 0, 0xFFFF);
    PutText(e, 56, label, 20);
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

// Nothing is padded or checked here, so each record must have its type's exact size; one of
// another size would shift all that follow off their stride.
Bytes Joined(const std::vector<Bytes>& records) {
    Bytes all;
    for (const Bytes& r : records)
        all.insert(all.end(), r.begin(), r.end());
    return all;
}

// Overwrites in place and grows the buffer when needed, but never shrinks it. An empty block still
// extends the buffer to `at`; the copy is skipped because an empty vector may have a null data
// pointer.
void PutBlock(Bytes& b, size_t at, const Bytes& block) {
    if (b.size() < at + block.size()) b.resize(at + block.size());
    if (!block.empty()) std::memcpy(b.data() + at, block.data(), block.size());
}

// The digest covers exactly the block passed, so padding that belongs to the digested range must
// be added before the call.
void PutDigest(Bytes& b, size_t at, const Bytes& block) {
    if (b.size() < at + 16) b.resize(at + 16);
    Md5(block.data(), block.size(), b.data() + at);
}

} // namespace

// The entries have room for the whole capacity from 160, then come 880 bytes for 20 groups of 44
// and 704 for 8 places of 88. With capacity 100 the groups start at 21760, the places at 22640,
// and the file has 23344 bytes.
Bytes AddrParamsFile(const AddrBook& book) {
    const uint32_t cap = book.capacity;
    Bytes f(1744 + size_t(cap) * 216, 0);
    InitChecked(f, "Peltrino AddrParams");
    Bytes entries = Joined(book.entries), groups = Joined(book.groups),
          places = Joined(book.places);
    // Padded to eight places before the digest, which covers all 704 bytes. The digests of entries
    // and groups cover just the records present; SealUserFileAgain relies on the same lengths.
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

// Layout A has eight places, B five and any other letter four. Only A and B get a title head;
// otherwise the first 48 bytes stay zero. The sizes in the heads include the places: 84 + 880 + 5
// * 88 = 1404 for B, plus the entries' room.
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
    // This cuts as well as pads: of the eight places in DefaultAddrBook, layout B keeps the first
    // five.
    p.resize(places * 88, 0);
    PutBlock(f, placesAt, p);
    return f;
}

// Gives eight groups with ids 0 to 7, no entries, and eight places that have a label but no name
// and position (0, 0).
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

// ---- record lists ----

Bytes ListFile(const std::string& title, uint32_t capacity, uint32_t count, uint32_t dataOffset,
               uint32_t dataBytes, const Bytes& data) {
    // The data is put at 96 whatever `dataOffset` says; that word is only recorded. TracksFile
    // passes 8140 because its offset names the saved tracks, which follow the current one.
    // `dataBytes` is likewise recorded as the room, not the size of `data`.
    Bytes f(96, 0);
    InitChecked(f, title);
    Put32(f, 64, capacity);
    Put32(f, 68, count);
    Put32(f, 72, dataOffset);
    Put32(f, 76, dataBytes);
    PutDigest(f, 80, data);
    PutBlock(f, 96, data);
    SealChecked(f, 96);
    return f;
}

Bytes RoutePlansFile(uint32_t capacity, const std::vector<Bytes>& plans) {
    // The head names the room for the full capacity, but the buffer ends after the last plan
    // given, unlike RoutePlansOldFile, which allocates all of it.
    return ListFile("Peltrino RPParams", capacity, uint32_t(plans.size()), 96, capacity * 1244,
                    Joined(plans));
}

Bytes RoutePlan(const std::u16string& name, const Bytes& start, const Bytes& destination,
                const std::vector<Bytes>& via, const std::vector<Bytes>& avoid,
                uint32_t criterion) {
    // Ten 52-byte slots for via points fill 80 to 599 and ten for avoid points 708 to 1227, so the
    // third via point lies at 184. Points beyond the tenth are not stored.
    Bytes r(1244, 0);
    PutText(r, 0, name, 40);
    for (size_t k = 0; k < via.size() && k < 10; ++k)
        PutBlock(r, 80 + 52 * k, via[k]);
    Put32(r, 600, uint32_t(via.size()));
    PutBlock(r, 604, start);
    PutBlock(r, 656, destination);
    for (size_t k = 0; k < avoid.size() && k < 10; ++k)
        PutBlock(r, 708 + 52 * k, avoid[k]);
    Put32(r, 1228, uint32_t(avoid.size()));
    Put32(r, 1232, criterion);
    return r;
}

// An empty result can mean a file without plans as well as one too short for its head or its
// counted plans.
std::vector<Bytes> ReadRoutePlans(const Bytes& file) {
    std::vector<Bytes> plans;
    if (file.size() < 96) return plans;
    // Held in 64 bits so that count * 1244 cannot wrap and slip past the bounds check below.
    const uint64_t count = Get32(file, 68), offset = Get32(file, 72);
    if (offset < 96 || offset + count * 1244 > file.size()) return plans;
    for (uint64_t i = 0; i < count; ++i) {
        const auto* at = file.data() + offset + i * 1244;
        plans.emplace_back(at, at + 1244);
    }
    return plans;
}

std::u16string RoutePlanName(const Bytes& plan) {
    std::u16string name;
    // The second condition ends the name at a short buffer: five bytes yield at most two
    // characters.
    for (size_t i = 0; i < 40 && 2 * i + 1 < plan.size(); ++i) {
        const char16_t c = char16_t(plan[2 * i] | plan[2 * i + 1] << 8);
        if (c == 0) break;
        name.push_back(c);
    }
    return name;
}

// `offset` is that of a 52-byte point within the plan: 604 for the start, 656 for the destination,
// 80 + 52 * k for via point k. A point that does not fit in the plan comes back zeroed, thus with
// valid 0.
KitRoutePoint RoutePlanPoint(const Bytes& plan, size_t offset) {
    KitRoutePoint p{};
    if (offset + 52 > plan.size()) return p;
    p.x = int32_t(Get32(plan, offset));
    p.y = int32_t(Get32(plan, offset + 4));
    p.valid = Get32(plan, offset + 48);
    for (size_t i = 0; i < 20; ++i) {
        const char16_t c = char16_t(plan[offset + 8 + 2 * i] | plan[offset + 9 + 2 * i] << 8);
        if (c == 0) break;
        p.name.push_back(c);
    }
    return p;
}

Bytes RoutePlansOldFile(uint32_t capacity, const std::vector<Bytes>& plans) {
    Bytes f(68 + size_t(capacity) * 1244, 0);
    PutOldHeader(f, "Peltrino RPParams", uint32_t(f.size()), 20080901);
    Put32(f, 48, 1);
    Put32(f, 52, capacity);
    Put32(f, 56, uint32_t(plans.size()));
    Put32(f, 60, 68);
    Put32(f, 64, capacity * 1244);
    PutBlock(f, 68, Joined(plans));
    return f;
}

Bytes HistoryTrack(const std::u16string& name,
                   const std::vector<std::pair<int32_t, int32_t>>& points, uint16_t recording) {
    // A 44-byte head and room for 1,000 points of 8 bytes; point 2 has its x at 60 and its y at
    // 64.
    Bytes t(8044, 0);
    Put16(t, 0, uint16_t(points.size()));
    Put16(t, 2, recording);
    PutText(t, 4, name, 20);
    for (size_t i = 0; i < points.size() && i < 1000; ++i) {
        Put32(t, 44 + 8 * i, uint32_t(points[i].first));
        Put32(t, 48 + 8 * i, uint32_t(points[i].second));
    }
    return t;
}

Bytes TracksFile(const Bytes& current, const std::vector<Bytes>& tracks, uint32_t count) {
    // `current` must be exactly 8044 bytes, since the saved tracks are declared to start at 96 +
    // 8044 = 8140.
    Bytes data = current;
    Bytes saved = Joined(tracks);
    data.insert(data.end(), saved.begin(), saved.end());
    Bytes f = ListFile("Peltrino HisTrackParams", 15, count, 8140, 120660, data);
    // Padded to the room of 15 tracks only after ListFile has taken its digests, so these cover
    // the tracks given and not the zeros behind them.
    f.resize(8140 + 120660, 0);
    return f;
}

namespace {

// The caller must have checked that 8044 bytes exist at `at`. pointCount keeps the stored number
// even when it exceeds the 1,000 points that are read.
KitTrack TrackAt(const Bytes& file, size_t at) {
    KitTrack t;
    t.pointCount = uint16_t(file[at] | file[at + 1] << 8);
    t.shown = uint16_t(file[at + 2] | file[at + 3] << 8);
    for (size_t i = 0; i < 20; ++i) {
        const char16_t c = char16_t(file[at + 4 + 2 * i] | file[at + 5 + 2 * i] << 8);
        if (c == 0) break;
        t.name.push_back(c);
    }
    for (size_t i = 0; i < t.pointCount && i < 1000; ++i)
        t.points.emplace_back(int32_t(Get32(file, at + 44 + 8 * i)),
                              int32_t(Get32(file, at + 48 + 8 * i)));
    return t;
}

} // namespace

// Checks the head's digest before using its count and offset, then the data's digest. `out` is not
// touched until every check has passed.
bool ReadTracksFile(const Bytes& file, KitTracks* out) {
    constexpr size_t kHead = 96, kTrack = 8044;
    if (out == nullptr || file.size() < kHead + kTrack || Get32(file, 20) != kMagic) return false;
    const uint32_t sealed = Get32(file, 16);
    uint8_t digest[16];
    if (sealed != kHead) return false;
    Md5(file.data() + 16, kHead - 16, digest);
    if (std::memcmp(digest, file.data(), 16) != 0) return false;
    const uint64_t count = Get32(file, 68), offset = Get32(file, 72);
    // Saved tracks may not start before the end of the current one, which sits directly behind the
    // head.
    if (count > 15 || offset < kHead + kTrack || offset + count * kTrack > file.size())
        return false;
    // Rebuilds the bytes in the order TracksFile digested them: the current track, then the
    // counted tracks without padding.
    Bytes data(file.begin() + kHead, file.begin() + kHead + kTrack);
    data.insert(data.end(), file.begin() + offset, file.begin() + offset + count * kTrack);
    Md5(data.data(), data.size(), digest);
    if (std::memcmp(digest, file.data() + 80, 16) != 0) return false;
    out->current = TrackAt(file, kHead);
    out->tracks.clear();
    for (uint64_t i = 0; i < count; ++i)
        out->tracks.push_back(TrackAt(file, offset + i * kTrack));
    return true;
}

Bytes TracksOldFile(uint32_t capacity, const std::vector<Bytes>& tracks, const Bytes& current) {
    const uint32_t room = capacity * 8044;
    // The 8132 bytes are a 68-byte head, 20 bytes for the second section and the current track.
    // Here the current track comes last: with capacity 15 the room is 120660 and that track starts
    // at 120748.
    Bytes f(8132 + size_t(room), 0);
    PutOldHeader(f, "Peltrino HisTrackParams", uint32_t(f.size()), 20070901);
    Put32(f, 48, 1);
    Put32(f, 52, capacity);
    Put32(f, 56, uint32_t(tracks.size()));
    Put32(f, 60, 68);
    Put32(f, 64, room);
    PutBlock(f, 68, Joined(tracks));
    // The second section and the current track follow the tracks' room.
    Put32(f, 68 + room, 1);
    Put32(f, 72 + room, 1);
    Put32(f, 76 + room, 1);
    Put32(f, 80 + room, 88 + room);
    Put32(f, 84 + room, 8044);
    PutBlock(f, 88 + room, current);
    return f;
}

Bytes UserCamera(uint32_t kind, int32_t x, int32_t y, uint32_t speedLimit,
                 const std::u16string& place, uint32_t alertDistance) {
    Bytes c(100, 0);
    Put32(c, 0, kind);
    Put32(c, 4, uint32_t(x));
    Put32(c, 8, uint32_t(y));
    Put32(c, 20, speedLimit);
    PutText(c, 28, place, 32);
    Put32(c, 96, alertDistance);
    return c;
}

Bytes CamerasFile(const std::vector<Bytes>& cameras, uint32_t count) {
    Bytes f = ListFile("Peltrino CustomCameraParms", 1000, count, 96, 100000, Joined(cameras));
    // Filled up to 1,000 cameras of 100 bytes after sealing; the data digest covers only the
    // cameras passed in.
    f.resize(96 + 100000, 0);
    return f;
}

Bytes CamerasOldFile(uint32_t version, const std::vector<Bytes>& cameras) {
    Bytes f(100068, 0);
    PutOldHeader(f, "Peltrino CustomCameraParms", uint32_t(f.size()), version);
    Put32(f, 48, 1);
    Put32(f, 52, 1000);
    Put32(f, 56, uint32_t(cameras.size()));
    Put32(f, 60, 68);
    Put32(f, 64, 100000);
    PutBlock(f, 68, Joined(cameras));
    return f;
}

// ---- single blocks ----

Bytes BlockFile(const std::string& title, const Bytes& block, uint32_t sizeWord) {
    // The digest at 72 ends the 88-byte head. `sizeWord` is stored as given and is not derived
    // from the block.
    Bytes f(88, 0);
    InitChecked(f, title);
    Put32(f, 64, 88);
    Put32(f, 68, sizeWord);
    PutDigest(f, 72, block);
    PutBlock(f, 88, block);
    SealChecked(f, 88);
    return f;
}

// Position first and a word 1 at 48, the one RoutePlanPoint returns as `valid`.
// PreviousDestination is also 52 bytes but starts with a kind, so its other fields lie four bytes
// later; the two cannot be exchanged.
Bytes OldDestination(int32_t x, int32_t y, const std::u16string& name) {
    Bytes r(52, 0);
    Put32(r, 0, uint32_t(x));
    Put32(r, 4, uint32_t(y));
    PutText(r, 8, name, 20);
    Put32(r, 48, 1);
    return r;
}

Bytes PreviousDestination(uint32_t kind, int32_t x, int32_t y, const std::u16string& name) {
    Bytes r(52, 0);
    Put32(r, 0, kind);
    Put32(r, 4, uint32_t(x));
    Put32(r, 8, uint32_t(y));
    PutText(r, 12, name, 20);
    return r;
}

Bytes RouteTempFile(int32_t carX, int32_t carY, const Bytes& start, const Bytes& via,
                    const Bytes& destination) {
    // Magic, digest of the route bytes (none), car, flag, via and avoid counts, the start,
    // destination, via and avoid points, the route's length, then its avoided links' count.
    Bytes f(256, 0);
    Put32(f, 0, 2011012601);
    const uint8_t none = 0;
    // The route is empty, so this is the digest of zero bytes, matching the length 0 at 248. The
    // local byte only supplies a non-null pointer.
    Md5(&none, 0, f.data() + 8);
    Put32(f, 24, uint32_t(carX));
    Put32(f, 28, uint32_t(carY));
    Put32(f, 32, 1);
    Put16(f, 36, via.empty() ? 0 : 1);
    // std::copy does not grow the buffer and the points lie 52 bytes apart, so a longer block
    // would run into the next point. An empty one leaves its slot zero.
    std::copy(start.begin(), start.end(), f.begin() + 40);
    std::copy(destination.begin(), destination.end(), f.begin() + 92);
    std::copy(via.begin(), via.end(), f.begin() + 144);
    Put32(f, 248, 0);
    Put32(f, 252, 0);
    return f;
}

Bytes OldDestFile(const std::vector<Bytes>& records, uint32_t count) {
    Bytes f(84, 0);
    InitChecked(f, "Peltrino OldDestParams");
    Bytes data = Joined(records);
    Put32(f, 64, count);
    PutDigest(f, 68, data);
    PutBlock(f, 84, data);
    SealChecked(f, 84);
    return f;
}

Bytes OldDestOldFile(const std::vector<Bytes>& records, uint32_t firstWord) {
    Bytes f(12, 0);
    Put32(f, 0, firstWord);
    // The first word selects between two variants: 2010062501 goes with 0 and 100, any other value
    // with 1 and 99.
    Put32(f, 4, firstWord == 2010062501 ? 0 : 1);
    Put16(f, 8, firstWord == 2010062501 ? 100 : 99);
    Put16(f, 10, uint16_t(records.size()));
    PutBlock(f, 12, Joined(records));
    return f;
}

Bytes TrafficSettingsRecord(const std::vector<TrafficKitEntry>& entries, bool useForRouting) {
    // A 24-byte head and 100 entries of 184 bytes, so entry 1 starts at 208. Entries past the
    // hundredth are dropped, and the stored count is limited to match.
    Bytes r(18424, 0);
    Put32(r, 0, 0); // on
    Put32(r, 4, 5); // minutes between polls
    Put32(r, 8, useForRouting ? 1 : 0);
    Put32(r, 12, entries.empty() ? 0 : uint32_t(entries[0].zone));
    Put32(r, 16, uint32_t(std::min<size_t>(entries.size(), 100)));
    // An index: the first entry, or all ones when there is none.
    Put32(r, 20, entries.empty() ? uint32_t(-1) : 0); // the current one
    for (size_t i = 0; i < entries.size() && i < 100; ++i) {
        const size_t at = 24 + 184 * i;
        Put32(r, at, uint32_t(entries[i].zone));
        PutText(r, at + 4, entries[i].zoneName, 32);
        Put32(r, at + 68, uint32_t(entries[i].provider));
        PutText(r, at + 72, entries[i].providerName, 32);
    }
    return r;
}

Bytes TrafficSettingsRecord(int32_t zone, const std::u16string& zoneName, int32_t provider,
                            const std::u16string& providerName) {
    return TrafficSettingsRecord({{zone, zoneName, provider, providerName}}, false);
}

// The version decides where the record starts: 48, 112, or 128 behind a digest at 112. Any version
// other than the two tested takes the last form.
Bytes TrafficFile(uint32_t version, const Bytes& record) {
    Bytes f(48, 0);
    PutOldHeader(f, "Peltrino Navi TMC", 0, version);
    if (version == 20100916) {
        PutBlock(f, 48, record);
        return f;
    }
    f.resize(112, 0);
    if (version == 20101112) {
        PutBlock(f, 112, record);
        return f;
    }
    PutDigest(f, 112, record);
    PutBlock(f, 128, record);
    return f;
}

Bytes MultiRoutesFile(int16_t selected, int16_t count, const std::vector<Bytes>& buffers) {
    Bytes f(180 + 4 * 262144, 0);
    PutOldHeader(f, "Peltrino Navi MutiRoutes", 0, 20080901);
    Put16(f, 48, uint16_t(selected));
    Put16(f, 50, uint16_t(count));
    // Length and time figures are written for all four slots, with or without a buffer: slot 2
    // gets 3000 at 156 and 180 at 172. A buffer must not exceed 262144 bytes, or it runs into the
    // next slot.
    for (size_t i = 0; i < 4; ++i) {
        Put32(f, 48 + 20 + 4 * i, 262144);
        Put32(f, 48 + 100 + 4 * i, uint32_t(1000 * (i + 1)));
        Put32(f, 48 + 116 + 4 * i, uint32_t(60 * (i + 1)));
        if (i < buffers.size()) PutBlock(f, 180 + i * 262144, buffers[i]);
    }
    return f;
}

// ---- update record, backup tip, FM ----

Bytes CheckedRecord(uint32_t size, const std::string& title, const Bytes& content) {
    Bytes f(size, 0);
    InitChecked(f, title);
    PutBlock(f, 64, content);
    // Cuts content longer than size - 64 before sealing. The seal spans the whole record here, so
    // the content needs no digest of its own.
    f.resize(size);
    SealChecked(f, size);
    return f;
}

Bytes UpdateInfoFile(const std::vector<uint16_t>& firstDate, const Bytes& mapInfo16) {
    Bytes content(128, 0);
    for (size_t i = 0; i < firstDate.size() && i < 8; ++i)
        Put16(content, 2 * i, firstDate[i]);
    PutBlock(content, 16, mapInfo16);
    content.resize(128);
    return CheckedRecord(192, "NaviUpdateInfo.pxd", content);
}

Bytes BackupTipFile(uint32_t firstDate, uint32_t secondDate) {
    Bytes content(228, 0);
    // The offsets are written as positions in the file less the 64-byte head that CheckedRecord
    // puts in front.
    Put32(content, 156 - 64, firstDate);
    Put32(content, 160 - 64, secondDate);
    return CheckedRecord(292, "", content);
}

Bytes FmStation(uint32_t district, uint32_t frequency, const std::u16string& name) {
    Bytes r(172, 0);
    Put32(r, 4, district);
    Put32(r, 8, frequency);
    PutText(r, 132, name, 20);
    return r;
}

Bytes RarudiFile(const std::vector<FmDistrict>& districts) {
    Bytes f(60, 0);
    const uint32_t indexAt = 60;
    Put32(f, 52, indexAt);
    // The last index rather than the count: three districts give 2, and an empty list gives
    // 0xFFFFFFFF.
    Put32(f, 56, uint32_t(int32_t(districts.size()) - 1));
    // Station records follow the index of 12 bytes per district. With two districts they start at
    // 84; if the first has three stations of 172 bytes, the second's start at 600.
    uint32_t recordsAt = indexAt + uint32_t(districts.size()) * 12;
    for (size_t i = 0; i < districts.size(); ++i) {
        Put32(f, indexAt + 12 * i, districts[i].code);
        Put32(f, indexAt + 12 * i + 4, uint32_t(districts[i].stations.size()));
        Put32(f, indexAt + 12 * i + 8, recordsAt);
        Bytes all = Joined(districts[i].stations);
        PutBlock(f, recordsAt, all);
        recordsAt += uint32_t(all.size());
    }
    f.resize(std::max<size_t>(f.size(), recordsAt), 0);
    return f;
}

Bytes FmSelectionsFile(const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
    // Four bytes of count and room for 50 pairs of 8 bytes; further pairs are not stored.
    Bytes content(404, 0);
    Put32(content, 0, uint32_t(pairs.size()));
    for (size_t i = 0; i < pairs.size() && i < 50; ++i) {
        Put32(content, 4 + 8 * i, pairs[i].first);
        Put32(content, 8 + 8 * i, pairs[i].second);
    }
    return CheckedRecord(468, "", content);
}
// ---- Every file ----

namespace {

// The digest of `length` bytes from `offset`, as many as the file holds, into the file at `at`.
void DigestAt(Bytes& b, uint64_t offset, uint64_t length, size_t at) {
    // Both ends are clamped to the file in 64-bit arithmetic, so an offset past the end gives the
    // digest of no bytes instead of a read outside the buffer. The 16 bytes at `at` must exist.
    const uint64_t from = std::min<uint64_t>(offset, b.size());
    const uint64_t to = std::min<uint64_t>(from + length, b.size());
    uint8_t digest[16];
    Md5(b.data() + from, size_t(to - from), digest);
    std::memcpy(b.data() + at, digest, 16);
}

// The records a list or block head counts, none past the format's room.
uint64_t Counted(const Bytes& b, size_t at, uint32_t room) {
    // A count above the room is taken as 0, not cut down to the room: 5000 with room for 1000
    // gives 0.
    const uint32_t count = Get32(b, at);
    return count <= room ? count : 0;
}

} // namespace

// Returns false, with the bytes unchanged, for an unknown name, a file too short or a layout it
// does not handle. Data digests are renewed before the head is sealed, because the seal covers
// them.
bool SealUserFileAgain(const std::string& name, Bytes* file) {
    Bytes& b = *file;
    // Tested only after the next three names, whose files carry their digests without the common
    // checked head.
    const bool current = b.size() >= 64 && Get32(b, 20) == kMagic;
    if (name == "NaviParams.pxd") {
        // The directory behind the 128-byte head: the vehicle record's and the settings' digests.
        if (b.size() < 128 + 112) return false;
        // Offsets come from the file's own directory, while the lengths 144 and 22142 are fixed,
        // as NaviParamsFile writes them.
        DigestAt(b, Get32(b, 128 + 8), 144, 128 + 16);
        DigestAt(b, Get32(b, 128 + 32), 22142, 128 + 40);
        return true;
    }
    if (name == "RouteTemp.pxd") {
        if (b.size() < 252) return false;
        DigestAt(b, 252, std::min<uint32_t>(Get32(b, 248), 262144), 8);
        return true;
    }
    if (name == "TMC.pxd") {
        if (b.size() < 128 || Get32(b, 44) != 20101213) return false;
        DigestAt(b, 128, 18424, 112);
        return true;
    }
    if (!current) return false;
    uint32_t head = 0;
    if (name == "AddrParams.pxd") {
        head = 160;
        if (b.size() < head) return false;
        // Each section is located by its offset word and measured by its count. The places are
        // digested as a full eight, as AddrParamsFile pads them.
        DigestAt(b, Get32(b, 72), Counted(b, 64, 2000) * 216, 80);
        DigestAt(b, Get32(b, 104), Counted(b, 96, 20) * 44, 112);
        DigestAt(b, Get32(b, 136), 8 * 88, 144);
    } else if (name == "RPParams.pxd" || name == "CustomCamera.pxd" ||
               name == "HisTrackParams.pxd") {
        head = 96;
        if (b.size() < head) return false;
        if (name == "HisTrackParams.pxd") {
            // The current track behind the head, then the saved tracks.
            const uint64_t count = Counted(b, 68, 15);
            // The current track and the saved ones need not be adjacent, so they are joined in a
            // copy and digested as one run, as ReadTracksFile does.
            Bytes pieces(b.begin() + 96, b.begin() + long(std::min<size_t>(b.size(), 96 + 8044)));
            const uint64_t from = std::min<uint64_t>(Get32(b, 72), b.size());
            const uint64_t to = std::min<uint64_t>(from + count * 8044, b.size());
            if (count > 0)
                pieces.insert(pieces.end(), b.begin() + long(from), b.begin() + long(to));
            uint8_t digest[16];
            Md5(pieces.data(), pieces.size(), digest);
            std::memcpy(b.data() + 80, digest, 16);
        } else {
            // Route plans and cameras alike have room for 1,000.
            DigestAt(b, Get32(b, 72), Counted(b, 68, 1000) * (name == "RPParams.pxd" ? 1244 : 100),
                     80);
        }
    } else if (name == "QueryHistory.pxd" || name == "VKS.pxd") {
        head = 88;
        if (b.size() < head) return false;
        const uint32_t block = name == "VKS.pxd" ? 484 : 5040;
        // The block's size word is rewritten so that it agrees with the length digested next.
        Put32(b, 68, block);
        DigestAt(b, Get32(b, 64), block, 72);
    } else if (name == "OldDest.pxd") {
        head = 84;
        if (b.size() < head) return false;
        DigestAt(b, 84, std::min<uint32_t>(Get32(b, 64), 100) * 52, 68);
    } else if (name == "fmselections.pxd" || name == "NaviUpdateInfo.pxd" ||
               name == "NaviBackupTip.pxd") {
        head = Get32(b, 16);
        // A size word that cannot be right is replaced by the whole file's length; 16 or less
        // would leave SealChecked an empty or wrapped range.
        if (head <= 16 || head > b.size()) head = uint32_t(b.size());
    } else {
        return false;
    }
    SealChecked(b, head);
    return true;
}

} // namespace paramkit
