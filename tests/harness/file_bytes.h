// A file's bytes in one read. The stream iterator the tests read files with costs a call per
// byte at the test files' -O0, several times that under the sanitizers: seconds a test for the
// pictures, clips and maps the kit writes.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// The file's bytes; empty when it cannot be read.
template <typename Out = std::vector<uint8_t>>
Out ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
    if (size <= 0) return Out();
    Out bytes(size_t(size), 0);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return Out();
    return bytes;
}
