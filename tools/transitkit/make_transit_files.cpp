// make_transit_files CARD NETWORK_TSV: writes ptdata.pxd and the city files into the card from
// the network that make_network.py drew (names stored as pools, the name-pool version), and
// adds the network's line to the card's attribution file.
#include "port/win_text.h"
#include "tools/transitkit/transit_writer.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace transitkit;

// Empty parts in the middle are kept, but one after a final separator is not: "a,,b," gives "a",
// "" and "b". A record whose last field is empty therefore comes out one field short and fails the
// size checks in Read, while an empty field further left passes.
std::vector<std::string> Split(const std::string& s, char by) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, by))
        out.push_back(part);
    return out;
}

// Empty parts are skipped, so an empty field gives an empty list. Text that is no number makes
// stoll throw, which Read turns into its error message.
std::vector<int64_t> Numbers(const std::string& s) {
    std::vector<int64_t> out;
    for (const std::string& p : Split(s, ','))
        if (!p.empty()) out.push_back(std::stoll(p));
    return out;
}

// Records belong to the city line above them, so the order of lines matters. The first bad line
// stops the reading with path, line number and reason in error; cities read before it stay in the
// list, and main then writes none of them.
bool Read(const std::string& path, std::vector<City>* cities, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank lines are counted too, so that the number in an error matches the line in the
        // file.
        ++number;
        std::vector<std::string> f = Split(line, '\t');
        if (f.empty()) continue;
        try {
            // This test stands before the check for a city, since a city line is the one record
            // that may come first.
            if (f[0] == "city" && f.size() == 4) {
                City c;
                c.code = uint32_t(std::stoul(f[1]));
                c.fileName = f[2];
                c.name = port::Utf8ToUtf16(f[3]);
                cities->push_back(c);
                continue;
            }
            if (cities->empty()) throw std::invalid_argument("no city yet");
            // The reference is taken afresh for each record, because adding a city may move the
            // vector's elements.
            City& c = cities->back();
            if (f[0] == "station" && f.size() == 6) {
                Station s;
                s.kind = int16_t(std::stoi(f[1]));
                s.at = {int32_t(std::stol(f[2])), int32_t(std::stol(f[3]))};
                // The list field may be empty: "4,5" gives stops 4 and 5, an empty one a station
                // without stops.
                for (int64_t v : Numbers(f[4]))
                    s.stops.push_back(uint16_t(v));
                s.name = port::Utf8ToUtf16(f[5]);
                c.stations.push_back(s);
            } else if (f[0] == "stop" && f.size() == 6) {
                Stop s;
                s.station = uint16_t(std::stoi(f[1]));
                s.at = {int32_t(std::stol(f[2])), int32_t(std::stol(f[3]))};
                for (int64_t v : Numbers(f[4]))
                    s.lines.push_back(uint16_t(v));
                s.name = port::Utf8ToUtf16(f[5]);
                c.stops.push_back(s);
            } else if (f[0] == "link" && f.size() == 4) {
                Link l;
                l.node0 = uint16_t(std::stoi(f[1]));
                l.node1 = uint16_t(std::stoi(f[2]));
                // Points are parted by semicolons and coordinates by commas: "10,20;30,40" gives
                // two points. A piece without exactly two numbers is left out and raises no error.
                for (const std::string& p : Split(f[3], ';')) {
                    std::vector<int64_t> xy = Numbers(p);
                    if (xy.size() == 2) l.shape.push_back({int32_t(xy[0]), int32_t(xy[1])});
                }
                c.links.push_back(l);
            } else if (f[0] == "line" && f.size() == 6) {
                Line l;
                l.kind = int16_t(std::stoi(f[1]));
                l.pair = int16_t(std::stoi(f[2]));
                l.name = port::Utf8ToUtf16(f[3]);
                for (const std::string& p : Split(f[4], ';')) {
                    std::vector<int64_t> u = Numbers(p);
                    if (u.size() == 2) l.links.push_back({uint16_t(u[0]), uint16_t(u[1])});
                }
                for (const std::string& p : Split(f[5], ';')) {
                    std::vector<int64_t> it = Numbers(p);
                    // Four numbers make one item: "2,5,100,200" becomes 2, 5, the point (100, 200)
                    // and a last member that is 1 for each item. Pieces of another length are
                    // passed over.
                    if (it.size() == 4)
                        l.items.push_back({uint16_t(it[0]),
                                           uint16_t(it[1]),
                                           {int32_t(it[2]), int32_t(it[3])},
                                           1});
                }
                c.lines.push_back(l);
            } else if (f[0] == "place" && f.size() == 3) {
                Place p;
                p.a = uint16_t(std::stoi(f[1]));
                p.name = port::Utf8ToUtf16(f[2]);
                c.places.push_back(p);
            } else if (f[0] == "aux" && f.size() == 3) {
                Aux a;
                a.word = uint16_t(std::stoi(f[1]));
                a.text = port::Utf8ToUtf16(f[2]);
                c.aux.push_back(a);
            } else if (f[0] == "pair" && f.size() == 3) {
                c.pairs.push_back({uint16_t(std::stoi(f[1])), uint16_t(std::stoi(f[2]))});
            } else {
                // A known record name with the wrong number of fields ends here too. The throw is
                // caught just below, which adds the path and line number.
                throw std::invalid_argument("unknown record");
            }
        } catch (const std::exception& e) {
            *error = path + ":" + std::to_string(number) + ": " + e.what();
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_transit_files CARD NETWORK_TSV\n");
        return 2;
    }
    std::vector<City> cities;
    std::string error;
    // The whole network is parsed before anything is written, so a faulty table leaves the card
    // untouched.
    if (!Read(argv[2], &cities, &error)) {
        std::fprintf(stderr, "make_transit_files: %s\n", error.c_str());
        return 1;
    }
    if (!WriteTransitFiles(argv[1], cities, kPoolVersion)) {
        std::fprintf(stderr, "make_transit_files: cannot write the files into %s\n", argv[1]);
        return 1;
    }
    const std::string path = std::string(argv[1]) + "/MAPDATA-ATTRIBUTION.TXT";
    // The search below looks for this exact text. If the wording changes, a card that holds the
    // former line gets the new one added beside it.
    const char* line = "The public-transport network (ptdata.pxd and its city files) is synthetic: "
                       "its stations stand at the card's bus-stop POIs and its lines follow "
                       "shortest paths over the card's roads and railway; no real line or "
                       "timetable is kept.\n";
    // A missing file reads as empty text, so the line is not found and opening for append creates
    // the file. What other tools wrote there stays in place.
    std::ifstream old(path);
    const std::string text((std::istreambuf_iterator<char>(old)), {});
    if (text.find(line) == std::string::npos) { // a card made again keeps one line
        std::FILE* notice = std::fopen(path.c_str(), "a");
        if (notice != nullptr) {
            std::fputs(line, notice);
            std::fclose(notice);
        }
    }
    return 0;
}
