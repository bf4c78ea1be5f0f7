// The clone's and the build tree's folders, for tests, benchmarks and the card kit's programs that
// run the kit or read files of the source tree. They live in one small generated object
// (build_paths.cpp.in): a path in any other object's compile command would keep that object out of
// the compiler cache in every other clone.
#pragma once

#include <algorithm>
#include <string>

std::string NaviSourceDir(); // no trailing slash
std::string NaviBinaryDir();

// The Python modules of the tests' oracles that /usr/bin/python3 imported when the tree was
// configured (CMakeLists.txt), each between spaces.
std::string NaviPythonModules();
// Whether it imports every module of the list ("numpy PIL"): a test whose oracle needs one it
// lacks skips. A module the configure did not ask about counts as missing.
inline bool PythonHas(const std::string& modules) {
    const std::string found = NaviPythonModules();
    size_t i = 0;
    while (i < modules.size()) {
        const size_t end = std::min(modules.find(' ', i), modules.size());
        if (end > i && found.find(" " + modules.substr(i, end - i) + " ") == std::string::npos)
            return false;
        i = end + 1;
    }
    return true;
}

// The start of a command that runs a test oracle, a Python script of the tree (its path from the
// root), through the oracle cache (tests/harness/oracle_cache.py): a question asked before of the
// same script, modules, inputs, arguments and interpreter is answered as it was, without running
// the script again. The script's arguments and the shell's redirections follow.
inline std::string OracleCommand(const std::string& script) {
    return "/usr/bin/python3 -S '" + NaviSourceDir() + "/tests/harness/oracle_cache.py' '" +
           NaviSourceDir() + "/" + script + "'";
}

// Built libraries the tests load, by their place in the build tree.
// The shipped library, and its test twin with the end-to-end tests' probes that the harness starts.
inline std::string NaviLibraryPath() {
    return NaviBinaryDir() + "/entry/libnavi.so";
}
inline std::string NaviProbedLibraryPath() {
    return NaviBinaryDir() + "/tests/harness/libnavi_probed.so";
}
inline std::string CustomerStandInPath() {
    return NaviBinaryDir() + "/host/standins/customer/libcusstandin.so";
}
// The render library stand-in: "" the card's, else a broken test build ("noenable", ...).
inline std::string GlStandInPath(const std::string& variant = "") {
    return NaviBinaryDir() + "/host/standins/render/libglstandin" +
           (variant.empty() ? "" : "_" + variant) + ".so";
}
inline std::string SchemeStandInPath() {
    return NaviBinaryDir() + "/host/standins/scheme/librivirezid.so";
}

// The brands table of the source tree that the card kit's POI writers read.
inline std::string KitBrandsPath() {
    return NaviSourceDir() + "/tools/osmkit/brands/brands_cn.tsv";
}
