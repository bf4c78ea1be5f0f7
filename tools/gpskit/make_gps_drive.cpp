// make_gps_drive CARD: writes the sample drive's NMEA replay and "GPSPORT.TXT" naming it.
#include "tools/gpskit/sample_drive.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_gps_drive CARD\n");
        return 2;
    }
    std::string card = argv[1];
    gpskit::DriveSpec spec = gpskit::SampleCardDrive();
    std::string text = gpskit::DriveNmea(gpskit::MakeDrive(spec), spec);
    std::ofstream drive(card + "/" + gpskit::SAMPLE_DRIVE_FILE, std::ios::binary);
    drive << text;
    std::ofstream port(card + "/GPSPORT.TXT", std::ios::binary);
    port << "COMMPORT=FILE:" << gpskit::SAMPLE_DRIVE_FILE << "\r\nBAUDRATE=4800\r\n";
    if (!drive || !port) {
        std::fprintf(stderr, "make_gps_drive: cannot write into %s\n", card.c_str());
        return 1;
    }
    return 0;
}
