// User-sample store files of the handwriting kit: a writer and a reader of their own (field by
// field, not the recogniser's code), and the mapping the recogniser is handed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct UserSampleRecord {
    uint8_t hits = 0, misses = 0, merges = 0, pushes = 0;
    uint16_t code = 0, kind = 0, mode = 8;
    uint8_t features[96] = {};
};

struct UserSampleStoreImage {
    char magic[6] = {'A', 'I', '9', '0', 'G', 'B'};
    uint16_t count = 0; // as written in the header
    uint16_t bytes = 0; //
    std::vector<UserSampleRecord> records;
};

// The store's bytes (always HWR_USER_STORE_BYTES long): the header as given, then the records.
// count and bytes are written as they stand, so a test can write a damaged header.
std::vector<uint8_t> WriteUserSampleStore(const UserSampleStoreImage& image);
// Reads the header and min(count, 600) records (as far as the bytes hold); false when fewer than
// 10 bytes are given.
bool ReadUserSampleStore(const uint8_t* data, size_t size, UserSampleStoreImage* image);
// The image with count and bytes set from its records.
UserSampleStoreImage CountedUserSampleStore(std::vector<UserSampleRecord> records);

// Maps a store file for the recogniser, grown to HWR_USER_STORE_BYTES first when shorter;
// null on failure. UnmapUserSampleStore releases it.
void* MapUserSampleStore(const std::string& path);
void UnmapUserSampleStore(void* store);
