// make_gps_drive CARD [--start YYYY-MM-DDTHH:MM:SS]: writes the sample drive's NMEA replay and
// "GPSPORT.TXT" naming it, and beside the card CARD.truth.txt, where the car really was at
// each fix; --start moves the drive to another UTC date and time (its first fix), e.g.
// 2026-06-21T10:58:30 for a drive across 19:00 local time.
#include "tools/gpskit/sample_drive.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    gpskit::DriveSpec spec = gpskit::SampleCardDrive();
    const bool start = argc == 4 && std::string(argv[2]) == "--start";
    if (argc != 2 && !start) {
        std::fprintf(stderr, "usage: make_gps_drive CARD [--start YYYY-MM-DDTHH:MM:SS]\n");
        return 2;
    }
    if (start && !gpskit::SetDriveStart(argv[3], &spec)) {
        std::fprintf(stderr,
                     "make_gps_drive: --start %s is no UTC date and time "
                     "YYYY-MM-DDTHH:MM:SS (1980-2099)\n",
                     argv[3]);
        return 2;
    }
    std::string card = argv[1];
    while (card.size() > 1 && card.back() == '/')
        card.pop_back();
    std::vector<gpskit::DriveFix> fixes = gpskit::MakeDrive(spec);
    std::string text = gpskit::DriveNmea(fixes, spec);
    std::ofstream truth(card + ".truth.txt", std::ios::binary);
    truth << gpskit::DriveTruthText(fixes);
    std::ofstream drive(card + "/" + gpskit::SAMPLE_DRIVE_FILE, std::ios::binary);
    drive << text;
    std::ofstream port(card + "/GPSPORT.TXT", std::ios::binary);
    port << "COMMPORT=FILE:" << gpskit::SAMPLE_DRIVE_FILE << "\r\nBAUDRATE=4800\r\n";
    if (!drive || !port || !truth) {
        std::fprintf(stderr, "make_gps_drive: cannot write into %s\n", card.c_str());
        return 1;
    }
    return 0;
}
