/*
 * Converts between pen files and the flat list of x, y pairs used for a writing, mapping the end
 * of a text line to the (-1, -1) mark and back.
 */
#include "tools/hwrkit/pen_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>

// Points are appended without clearing the list, so the caller passes an empty one; after a
// failure it may hold the points read so far.
bool ReadPenFile(const std::string& path, std::vector<int16_t>* points) {
    std::ifstream f(path);
    if (!f) {
        std::fprintf(stderr, "cannot read the pen file %s\n", path.c_str());
        return false;
    }
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string pair;
        bool any = false;
        while (in >> pair) {
            int x, y;
            if (std::sscanf(pair.c_str(), "%d,%d", &x, &y) != 2 || x < 0 || y < 0 || x > 32767 ||
                y > 32767) {
                std::fprintf(stderr, "%s: not a point: \"%s\"\n", path.c_str(), pair.c_str());
                return false;
            }
            points->push_back(int16_t(x));
            points->push_back(int16_t(y));
            any = true;
        }
        // A line of spaces alone adds no end mark, so no empty stroke arises.
        if (any) points->insert(points->end(), {-1, -1});
    }
    points->insert(points->end(), {-2, -2});
    return true;
}

bool WritePenFile(const std::string& path, const std::string& comment,
                  const std::vector<int16_t>& points) {
    std::ofstream f(path);
    f << "# " << comment << "\n";
    bool lineOpen = false;
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        // Anything after the end mark is ignored.
        if (points[i] == -2) break;
        if (points[i] == -1 && points[i + 1] == -1) {
            f << "\n";
            lineOpen = false;
            continue;
        }
        f << (lineOpen ? " " : "") << points[i] << "," << points[i + 1];
        lineOpen = true;
    }
    // Closes the last line when the list ends without a stroke mark.
    if (lineOpen) f << "\n";
    return f.good();
}
