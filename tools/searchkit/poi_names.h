// Card kit: the POIs' synthetic names and their letter keys. Names are GB 2312 Chinese only;
// a letter key holds the upper-case pinyin initials a driver types for the name, its
// alternatives TAB between them, the likeliest first (tools/searchkit/letter_key.h).
#pragma once

#include "tools/searchkit/letter_key.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The districts' narrow search names: their names' letter keys, every alternative (inline after
// the name where the record has room, else at the file's end).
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
