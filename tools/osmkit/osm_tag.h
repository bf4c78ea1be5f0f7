// Card kit: the value of an OpenStreetMap tag, empty when the object has none.
#pragma once

#include <map>
#include <string>

inline std::string OsmTagValue(const std::map<std::string, std::string>& tags, const char* key) {
    auto it = tags.find(key);
    return it == tags.end() ? std::string() : it->second;
}
