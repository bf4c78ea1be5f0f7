// Per-test scratch folders and small file helpers for the stand-in's tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace portsys_test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end.
struct TempDir {
    std::string path;
    // mkdtemp writes the final name over the X's, so it needs the string's own writable buffer. An
    // empty TMPDIR counts as unset.
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && base[0] != 0 ? base : "/tmp") + "/portsys-XXXXXX";
        char* made = mkdtemp(pattern.data());
        path = made != nullptr ? made : "";
    }
    // The error_code form keeps a failed removal from throwing out of a destructor.
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string operator/(std::string_view name) const { return path + "/" + std::string(name); }
};

// Makes missing parent folders first, as ofstream does not. Existing content is replaced, and the
// stream closes on return, so the test can read the file at once.
inline void WriteHostFile(const std::string& path, std::string_view bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as "", the same as an empty one.
inline std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads from the current position, not from the start, and leaves closing to the caller.
inline std::string ReadStream(FILE* stream) {
    std::string data;
    char buffer[256];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), stream)) > 0)
        data.append(buffer, got);
    return data;
}

} // namespace portsys_test
