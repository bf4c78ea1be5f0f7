/*
 * Serialises a set of districts and their points into one byte buffer and writes it to disk. The
 * directory is laid out zeroed at full size first, and records are appended behind it, so each
 * directory entry is filled in place while the buffer grows. Numbers go through PutPluginWord,
 * names through PutName.
 */
#include "tools/pluginkit/plugin_writer.h"

#include <algorithm>
#include <fstream>

#include "params/plugin_poi_layer.h"

void PutPluginWord(std::vector<uint8_t>* bytes, uint32_t at, uint32_t value) {
    // A word that would not fit whole is dropped without a sign; the buffer never grows here.
    if (bytes == nullptr || at + 4 > bytes->size()) return;
    // Lowest byte first: 990100 (0x000F1B94) becomes 94 1B 0F 00.
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + i] = uint8_t(value >> (8 * i));
}

namespace {

void PutName(std::vector<uint8_t>* b, size_t at, const std::u16string& name) {
    for (size_t i = 0; i < name.size() && i < size_t(PLUGIN_NAME_UNITS); ++i) {
        (*b)[at + 2 * i] = uint8_t(name[i]);
        (*b)[at + 2 * i + 1] = uint8_t(name[i] >> 8);
    }
}

} // namespace

std::vector<uint8_t> BuildPluginFile(const KitPluginFile& file) {
    std::vector<KitPluginDistrict> districts = file.districts;
    // Sorts the copy, leaving the caller's order alone; equal codes stay separate entries, in no
    // guaranteed order.
    std::sort(
        districts.begin(), districts.end(),
        [](const KitPluginDistrict& a, const KitPluginDistrict& b) { return a.code < b.code; });
    std::vector<uint8_t> out(PLUGIN_DIRECTORY_BYTES, 0);
    out[0] = file.filterSwitch;
    const size_t n = std::min(districts.size(), size_t(PLUGIN_DISTRICT_SLOTS));
    PutPluginWord(&out, PLUGIN_COUNT_OFFSET, uint32_t(n));
    for (size_t d = 0; d < districts.size(); ++d) {
        const KitPluginDistrict& district = districts[d];
        if (d < n) {
            PutPluginWord(&out, PLUGIN_CODES_OFFSET + 4 * uint32_t(d), uint32_t(district.code));
            PutPluginWord(&out, PLUGIN_COUNTS_OFFSET + 4 * uint32_t(d),
                          uint32_t(district.points.size()));
            // Must run before the records are appended: the size now is where this district's
            // first record will start, counted from the start of the file.
            PutPluginWord(&out, PLUGIN_OFFSETS_OFFSET + 4 * uint32_t(d), uint32_t(out.size()));
        }
        for (const KitPluginPoint& p : district.points) {
            const size_t at = out.size();
            // Zero fill pads short names. Resizing may move the buffer, hence the index instead of
            // a pointer.
            out.resize(at + PLUGIN_RECORD_BYTES, 0);
            PutPluginWord(&out, uint32_t(at), uint32_t(p.x));
            PutPluginWord(&out, uint32_t(at + 4), uint32_t(p.y));
            PutPluginWord(&out, uint32_t(at + 12), p.kind);
            PutName(&out, at + PLUGIN_MATCH_NAME_OFFSET, p.match);
            PutName(&out, at + PLUGIN_DISPLAY_NAME_OFFSET, p.display);
        }
    }
    return out;
}

bool WritePluginFile(const std::string& path, const KitPluginFile& file) {
    const std::vector<uint8_t> bytes = BuildPluginFile(file);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}
