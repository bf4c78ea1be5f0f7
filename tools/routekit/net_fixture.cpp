/*
 * Reads a road network drawn as a grid of letters, with its ways, restrictions, routes and
 * pictures, and writes the network as OpenStreetMap XML. Parsing goes line by line through the
 * sections and gives the letters their coordinates only after the last line. The letter is the key
 * throughout: the other sections name nodes by it, and the node map leads from it to an id and a
 * position in 1e-7 degrees. Pictures come last, since they need the compiled network to find their
 * links by those ids.
 */
#include "tools/routekit/net_fixture.h"

#include "tools/osmkit/junction_pictures.h"
#include "tools/osmkit/road_compiler.h"

#include "port/win_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

constexpr double kMetresPerDegreeLat = 110574.0;
constexpr double kMetresPerDegreeLonAtEquator = 111320.0;
constexpr double kUnitsPerDegree = 3600000.0;
// At 3,600,000 units a degree the cell grid starts at -180 degrees of longitude and -80 of
// latitude, and a level-1 cell is 0.03125 degrees wide and about 0.0208 high.
constexpr int64_t kWorldX0 = -648000000, kWorldY0 = -288000000;
constexpr int64_t kCellW = 112500, kCellH = 75000; // level 1

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Empty parts are dropped, so "AB,,CD" gives two parts and an empty string gives none.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep))
        if (!part.empty()) out.push_back(part);
    return out;
}

// A plain letter leaves the second letter 0, which NetPointUnits takes as the node itself.
// "A>B:0.25" is a quarter of the way from A to B, and a fraction outside 0 to 1 is refused.
// Whether the letters are in the grid is not checked here but in NetPointUnits.
bool ParsePoint(const std::string& s, NetPoint* p) {
    if (s.size() == 1 && std::isalpha(static_cast<unsigned char>(s[0]))) {
        *p = NetPoint{s[0], 0, 0};
        return true;
    }
    // A>B:F
    if (s.size() >= 5 && s[1] == '>' && s[3] == ':') {
        *p = NetPoint{s[0], s[2], std::atof(s.c_str() + 4)};
        return p->fraction >= 0 && p->fraction <= 1;
    }
    return false;
}

// A degree of longitude shrinks with the cosine of the latitude, so at 60 degrees, where the
// cosine is 0.5, the same step in metres takes twice the degrees it takes at the equator.
double StepLonDeg(const NetFixture& f) {
    return f.stepM / (kMetresPerDegreeLonAtEquator * std::cos(f.originLat * M_PI / 180.0));
}
double StepLatDeg(const NetFixture& f) {
    return f.stepM / kMetresPerDegreeLat;
}

// Enough for text inside double-quoted attributes, where ">" and the single quote may stand as
// they are.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// The sign is written apart because the whole part alone would lose it: -5000000 has a whole part
// of 0 and must become "-0.5000000".
std::string E7(int64_t v) {
    char b[32];
    std::snprintf(b, sizeof b, "%s%lld.%07lld", v < 0 ? "-" : "",
                  static_cast<long long>(std::llabs(v) / 10000000),
                  static_cast<long long>(std::llabs(v) % 10000000));
    return b;
}

// Places the nodes: the grid from the origin, moved so that the asked borders lie between their
// columns and rows.
void PlaceNodes(NetFixture* f,
                const std::vector<std::pair<char, std::pair<int32_t, int32_t>>>& at) {
    const double sLon = StepLonDeg(*f), sLat = StepLatDeg(*f);
    if (f->meridianAfter >= 0) {
        // The middle between this column and the next is to lie at 116 degrees. With an origin at
        // 10, a step of 0.01 degrees and column 2 the middle is 10.025, so the move is 105.975
        // degrees. It is kept beside the nodes and not added to their longitudes; NetNodeUnits
        // adds it.
        const double lon = f->originLon + (f->meridianAfter + 0.5) * sLon;
        f->lonMoveE7 = std::llround((116.0 - lon) * 1e7);
    }
    const double move = double(f->lonMoveE7) / 1e7;
    for (const auto& [axis, after] : f->borders) {
        if (axis == 'x') {
            // Cell borders belong to the moved map, so the move is added before the nearest border
            // is sought. A middle 30000 units past a border shifts the origin back by 30000; one
            // 60000 past it goes on 52500 to the next, as a cell is 112500 wide. The shift is thus
            // half a cell at most.
            const double x = (f->originLon + (after + 0.5) * sLon + move) * kUnitsPerDegree;
            const double border =
                double(kWorldX0) + std::round((x - double(kWorldX0)) / kCellW) * double(kCellW);
            f->originLon += (border - x) / kUnitsPerDegree;
        } else {
            // Rows count southward, so the latitude falls with the row. The whole grid moves with
            // the origin, and a further border on the same axis moves it again from there.
            const double y = (f->originLat - (after + 0.5) * sLat) * kUnitsPerDegree;
            const double border =
                double(kWorldY0) + std::round((y - double(kWorldY0)) / kCellH) * double(kCellH);
            f->originLat += (border - y) / kUnitsPerDegree;
        }
    }
    int64_t id = 1;
    // Ids follow the order of the letters, not their place in the drawing, so moving a letter in
    // the grid keeps its id. Adding one renumbers those that sort after it.
    std::vector<std::pair<char, std::pair<int32_t, int32_t>>> sorted = at;
    std::sort(sorted.begin(), sorted.end());
    for (const auto& [letter, cr] : sorted) {
        NetLetter n{letter, id++, cr.first, cr.second, 0, 0, {}};
        // The step is worked out again here because a y border may have changed the origin's
        // latitude, on which the width of a column depends.
        n.lonE7 = std::llround((f->originLon + cr.first * StepLonDeg(*f)) * 1e7);
        n.latE7 = std::llround((f->originLat - cr.second * StepLatDeg(*f)) * 1e7);
        f->nodes[letter] = n;
    }
}

} // namespace

bool NetRoute::HasOption(const std::string& o) const {
    return std::find(options.begin(), options.end(), o) != options.end();
}

// The result is cleared first and filled as lines are read, so after a false return it can hold
// part of a network and must not be used. The error then tells the reason.
bool ParseNetFixture(const std::string& text, NetFixture* out, std::string* error) {
    *out = NetFixture{};
    std::istringstream in(text);
    std::string raw, section;
    int32_t lineNo = 0, row = 0;
    std::vector<std::pair<char, std::pair<int32_t, int32_t>>> letters;
    std::vector<std::pair<char, std::pair<std::string, std::string>>> nodeTags;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        // Without a "#" the search gives npos, and substr then takes the whole line.
        std::string line = raw.substr(0, raw.find('#'));
        std::vector<std::string> w = Words(line);
        // In the grid an empty line, or one with only a comment, is a row without nodes and still
        // moves the following rows one step south. Elsewhere such lines are skipped, which is why
        // the sections below can read w[0] unchecked.
        if (section != "grid" && w.empty()) continue;
        // A section name counts only when it stands alone on its line. This is tested before the
        // grid's rows, so a row that spells one of these words would end the grid.
        if (w.size() == 1 && (w[0] == "grid" || w[0] == "ways" || w[0] == "nodes" ||
                              w[0] == "restrictions" || w[0] == "routes" || w[0] == "pictures")) {
            section = w[0];
            continue;
        }
        if (section.empty()) {
            if (w[0] == "origin" && w.size() == 3) {
                out->originLat = std::atof(w[1].c_str());
                out->originLon = std::atof(w[2].c_str());
            } else if (w[0] == "step" && w.size() == 2) {
                out->stepM = std::atof(w[1].c_str());
            } else if (w[0] == "border" && w.size() == 3 && (w[1] == "x" || w[1] == "y")) {
                out->borders.push_back({w[1][0], std::atoi(w[2].c_str())});
            } else if (w[0] == "meridian" && w.size() == 2) {
                out->meridianAfter = std::atoi(w[1].c_str());
            } else {
                return fail("unknown head line");
            }
        } else if (section == "grid") {
            // The column is the character's index in the line, so leading blanks matter, and
            // characters other than letters only keep the distance: "A-B" puts A in column 0 and B
            // in column 2.
            for (size_t c = 0; c < line.size(); ++c)
                if (std::isalpha(static_cast<unsigned char>(line[c]))) {
                    // The letter is the node's key in the map, so a second one would replace the
                    // first.
                    for (const auto& l : letters)
                        if (l.first == line[c])
                            return fail(std::string("letter twice: ") + line[c]);
                    letters.push_back({line[c], {int32_t(c), row}});
                }
            ++row;
        } else if (section == "ways") {
            if (w.size() != 8) return fail("a way has 8 columns");
            // Way ids count from 1 in the order of the lines, which leaves 0 free for NetWayOfLink
            // to mean no way.
            NetWay way{
                int64_t(out->ways.size() + 1), w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
            out->ways.push_back(way);
        } else if (section == "nodes") {
            if (w[0].size() != 1) return fail("a node line begins with its letter");
            for (size_t i = 1; i < w.size(); ++i) {
                // Only the first "=" divides, so "name=a=b" gives the key "name" and the value
                // "a=b".
                const size_t eq = w[i].find('=');
                if (eq == std::string::npos) return fail("a node tag is KEY=VALUE");
                // Tags are held back because the nodes do not exist until PlaceNodes has run after
                // the last line.
                nodeTags.push_back({w[0][0], {w[i].substr(0, eq), w[i].substr(eq + 1)}});
            }
        } else if (section == "restrictions") {
            if (w.size() != 4 || w[1].size() != 2 || w[2].size() != 1 || w[3].size() != 2)
                return fail("a restriction is TYPE FROM VIA TO");
            out->restrictions.push_back({w[0], w[1], w[2], w[3]});
        } else if (section == "pictures") {
            if (w.size() != 4 || w[0].size() != 2)
                return fail("a picture is ENTRY EXITS CODE CAPTION");
            NetPicture p;
            p.entry = w[0];
            p.exits = Split(w[1], ',');
            for (const std::string& e : p.exits)
                if (e.size() != 2) return fail("an exit is two letters");
            // The code is hexadecimal, so "1F" is 31. A "-" keeps the field's default, here and
            // for the caption.
            if (w[2] != "-") p.code = uint32_t(std::strtoul(w[2].c_str(), nullptr, 16));
            if (w[3] != "-") p.caption = w[3];
            // Columns are divided at blanks, so a caption writes its own blanks as underscores.
            std::replace(p.caption.begin(), p.caption.end(), '_', ' ');
            out->pictures.push_back(p);
        } else if (section == "routes") {
            if (w.size() != 7) return fail("a route has 7 columns");
            NetRoute r;
            r.line = lineNo;
            if (!ParsePoint(w[0], &r.from) || !ParsePoint(w[1], &r.to)) return fail("bad point");
            if (w[2] != "-")
                for (const std::string& v : Split(w[2], ',')) {
                    NetPoint p;
                    if (!ParsePoint(v, &p)) return fail("bad via point");
                    r.via.push_back(p);
                }
            r.criterion = uint32_t(std::atoi(w[3].c_str()));
            if (w[4] != "-")
                for (const std::string& a : Split(w[4], ',')) {
                    std::vector<std::string> parts = Split(a, ':');
                    if (parts.empty() || parts[0].size() != 2) return fail("bad avoided link");
                    // Level and direction may be left out from the right: "AB" gives 7 and 2,
                    // "AB:3" gives 3 and 2.
                    NetAvoid avoid{parts[0], 7, 2};
                    if (parts.size() > 1) avoid.level = std::atoi(parts[1].c_str());
                    if (parts.size() > 2) avoid.direction = std::atoi(parts[2].c_str());
                    r.avoid.push_back(avoid);
                }
            if (w[5] != "-") r.options = Split(w[5], ',');
            r.expect = w[6];
            out->routes.push_back(r);
        }
    }
    PlaceNodes(out, letters);
    for (const auto& [letter, tag] : nodeTags) {
        if (!out->nodes.count(letter))
            return fail(std::string("tags of a letter not in the grid: ") + letter);
        out->nodes[letter].tags.push_back(tag);
    }
    // Checked once here, so that NetFixtureOsmXml can look up a way's letters with at(), which
    // throws on a missing key.
    for (const NetWay& way : out->ways)
        for (char c : way.letters)
            if (!out->nodes.count(c)) {
                lineNo = 0;
                return fail(std::string("way ") + way.letters + " names a letter not in the grid");
            }
    return true;
}

bool LoadNetFixture(const std::string& path, NetFixture* out, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return ParseNetFixture(text.str(), out, error);
}

std::string NetFixtureOsmXml(const NetFixture& f) {
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"netkit\">\n";
    // The XML carries the longitudes without the meridian move, while NetNodeUnits includes it, so
    // the two differ when a meridian is set.
    for (const auto& [letter, n] : f.nodes) {
        x += "  <node id=\"" + std::to_string(n.id) + "\" lat=\"" + E7(n.latE7) + "\" lon=\"" +
             E7(n.lonE7) + "\">";
        for (const auto& [k, v] : n.tags)
            x += "<tag k=\"" + Escape(k) + "\" v=\"" + Escape(v) + "\"/>";
        x += "</node>\n";
    }
    for (const NetWay& w : f.ways) {
        x += "  <way id=\"" + std::to_string(w.id) + "\">";
        for (char c : w.letters)
            x += "<nd ref=\"" + std::to_string(f.nodes.at(c).id) + "\"/>";
        // A "-" marks a column without a value and writes no tag.
        auto tag = [&](const char* k, const std::string& v) {
            if (v != "-") x += std::string("<tag k=\"") + k + "\" v=\"" + Escape(v) + "\"/>";
        };
        tag("highway", w.highway);
        tag("oneway", w.oneway);
        tag("junction", w.junction);
        tag("toll", w.toll);
        tag("maxspeed", w.maxspeed);
        tag("name", w.name);
        // The two fixed words hold no "=", so the loop below passes over them and they give no
        // second tag.
        if (w.kit == "nospeed") tag("kit:speed", "0");
        if (w.kit == "kind5") tag("kit:planner_kind", "5");
        // key=value items joined by ",": the compiler's own kit:key tags.
        for (size_t at = 0; at < w.kit.size();) {
            size_t end = w.kit.find(',', at);
            if (end == std::string::npos) end = w.kit.size();
            // An item that starts with "osm." loses that prefix and becomes a plain tag, others
            // get "kit:" in front: "osm.lanes=2,speed=0" writes lanes=2 and kit:speed=0.
            const std::string item = w.kit.substr(at, end - at);
            const size_t eq = item.find('=');
            if (eq != std::string::npos && item.rfind("osm.", 0) == 0)
                tag(item.substr(4, eq - 4).c_str(), item.substr(eq + 1));
            else if (eq != std::string::npos)
                tag(("kit:" + item.substr(0, eq)).c_str(), item.substr(eq + 1));
            at = end + 1;
        }
        x += "</way>\n";
    }
    // Relations count from 1 like nodes and ways, since OpenStreetMap ids are separate for each
    // kind.
    int64_t rel = 1;
    for (const NetRestriction& r : f.restrictions) {
        const int64_t from = NetWayOfLink(f, r.from[0], r.from[1]);
        const int64_t to = NetWayOfLink(f, r.to[0], r.to[1]);
        x += "  <relation id=\"" + std::to_string(rel++) + "\"><member type=\"way\" ref=\"" +
             std::to_string(from) + "\" role=\"from\"/><member type=\"node\" ref=\"" +
             std::to_string(f.nodes.at(r.via[0]).id) +
             "\" role=\"via\"/><member type=\"way\" ref=\"" + std::to_string(to) +
             "\" role=\"to\"/><tag k=\"type\" v=\"restriction\"/><tag k=\"restriction\" v=\"" +
             r.type + "\"/></relation>\n";
    }
    return x + "</osm>\n";
}

void NetNodeUnits(const NetFixture& f, char letter, int32_t* x, int32_t* y) {
    const NetLetter& n = f.nodes.at(letter);
    *x = MapUnitsFromE7(n.lonE7 + f.lonMoveE7);
    *y = MapUnitsFromE7(n.latE7);
}

// False leaves x and y as they were. Otherwise a point between two nodes is worked out in map
// units, each axis by itself: from x 1000 to 2000 a fraction of 0.25 gives 1250. The difference is
// taken in double, so far-apart nodes cannot overflow 32 bits.
bool NetPointUnits(const NetFixture& f, const NetPoint& p, int32_t* x, int32_t* y) {
    if (!f.nodes.count(p.a) || (p.b != 0 && !f.nodes.count(p.b))) return false;
    NetNodeUnits(f, p.a, x, y);
    if (p.b == 0) return true;
    int32_t bx, by;
    NetNodeUnits(f, p.b, &bx, &by);
    *x = int32_t(std::llround(*x + (bx - double(*x)) * p.fraction));
    *y = int32_t(std::llround(*y + (by - double(*y)) * p.fraction));
    return true;
}

// The letters must be neighbours in the way, in either order: "ABC" has the links AB and BC but
// not AC. If several ways share the link, the first in the file is taken.
int64_t NetWayOfLink(const NetFixture& f, char a, char b) {
    for (const NetWay& w : f.ways)
        for (size_t i = 0; i + 1 < w.letters.size(); ++i)
            if ((w.letters[i] == a && w.letters[i + 1] == b) ||
                (w.letters[i] == b && w.letters[i + 1] == a))
                return w.id;
    return 0;
}

// All links are looked up before the network is touched, so a missing one returns false with
// neither the roads nor the result changed by this function.
bool NetFixturePictures(const NetFixture& f, CompiledRoads* roads, KitPicturedCard* out,
                        std::string* error) {
    std::vector<KitPicturedJunction> list;
    // The letters are tested first because at() would throw on one that is not in the grid.
    auto link = [&](const std::string& ab, int32_t* cell, int32_t* number, int32_t* direction) {
        if (!f.nodes.count(ab[0]) || !f.nodes.count(ab[1]) ||
            !FindCompiledLink(*roads, f.nodes.at(ab[0]).id, f.nodes.at(ab[1]).id, cell, number,
                              direction)) {
            *error = "no link " + ab + " in the compiled network";
            return false;
        }
        return true;
    };
    for (const NetPicture& p : f.pictures) {
        KitPicturedJunction j;
        if (!link(p.entry, &j.cell, &j.entryLink, &j.entryDirection)) return false;
        for (const std::string& e : p.exits) {
            // The direction is needed for the call but not kept: only the entry link stores one.
            int32_t cell = 0, number = 0, direction = 0;
            if (!link(e, &cell, &number, &direction)) return false;
            j.exits.push_back({cell, number});
        }
        j.groupWord = p.code;
        j.caption = port::Utf8ToUtf16(p.caption);
        list.push_back(std::move(j));
    }
    *out = AddPicturedJunctions(roads, list);
    return true;
}
