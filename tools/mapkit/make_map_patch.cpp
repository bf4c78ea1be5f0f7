// make_map_patch CARD CHANGED-CARD: writes the first map patch of CARD, the table that makes
// CARD's map answer as CHANGED-CARD's (the same map compiled from a changed extract), into
// CARD/PATCHES/<edition>_01C.
#include "tools/mapkit/patch_builder.h"

#include <cstdio>
#include <filesystem>
#include <string>

// Exit code 2 means wrong arguments, 1 a failure with its reason on stderr, and 0 a written table.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CARD CHANGED-CARD\n", argv[0]);
        return 2;
    }
    std::string error;
    KitCardUnits base, changed;
    // The second card is read only if the first succeeds, so error tells of the one that failed.
    if (!ReadKitCard(argv[1], &base, &error) || !ReadKitCard(argv[2], &changed, &error)) {
        std::fprintf(stderr, "make_map_patch: %s\n", error.c_str());
        return 1;
    }
    // The patch's path is built from the base's edition alone, so both cards must carry the same
    // one.
    if (base.edition != changed.edition) {
        std::fprintf(stderr, "make_map_patch: editions differ (%s, %s)\n", base.edition.c_str(),
                     changed.edition.c_str());
        return 1;
    }
    KitPatchReport report;
    std::vector<KitPatchRecord> records = BuildKitPatch(base, changed, &report);
    std::string path = KitPatchPath(argv[1], base.edition, 1, 'C');
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Tested before writing, so equal cards leave no empty table behind; the same test below picks
    // the message, as both failures share this branch.
    if (records.empty() || !WriteKitPatchTable(path, records)) {
        std::fprintf(stderr, "make_map_patch: %s\n",
                     records.empty() ? "the cards do not differ" : "cannot write the table");
        return 1;
    }
    std::fprintf(stderr,
                 "make_map_patch: %s: %d units changed, %d vanished, %d road units left to the "
                 "fix-up, %d translation units, %d divisions\n",
                 path.c_str(), report.changed, report.vanished, report.translated,
                 report.translations, report.divisions);
    return 0;
}
