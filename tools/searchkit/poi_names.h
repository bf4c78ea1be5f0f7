// Card kit: the POIs' synthetic names and their letter keys. Names are GB 2312 Chinese only;
// a letter key holds the upper-case pinyin initials of the name's characters from the system's
// own table (platform/pinyin.h), so that what a user types and what the data holds agree: a
// name with characters of several readings gets the alternatives one after another, TAB
// between them (at most four, at most 127 bytes).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

std::string KitLetterKey(const std::u16string& name);
// The districts' narrow search names: the first alternative of their names' letter keys (inline
// after the name where the record has room, else at the file's end).
struct KitDistrict;
struct KitSearchName;
std::map<uint32_t, KitSearchName> KitDistrictSearchNames(const std::vector<KitDistrict>& districts);
// Every character a Chinese character of GB 2312.
bool KitIsGb2312(const std::u16string& text);

// Brands by OpenStreetMap tag ("amenity=fuel" -> 中国石化, ...), from brands_cn.tsv; false with
// a message when the file cannot be read.
bool LoadKitBrands(const std::string& path,
                   std::map<std::string, std::vector<std::u16string>>* brands, std::string* error);
// Words of a tag of jieba's dictionary ("ns" places, "nt" organisations) of 2..4 GB 2312
// characters, in the dictionary's order.
bool LoadJiebaWords(const std::string& path, const std::string& tag,
                    std::vector<std::u16string>* words, std::string* error);

// The word a kind code is named with (加油站 for 1920, ...); the brand category (OSM tag) of a
// kind, empty for none.
std::u16string KitKindWord(uint32_t kind);
std::string KitKindBrandTag(uint32_t kind);

uint64_t KitNameHash(const std::string& text);
