// The named views file (see named_views.h).
#include "tools/framekit/named_views.h"

#include <fstream>
#include <sstream>

// Values are split by single spaces and nothing is quoted, so a name must not be empty, hold white
// space or begin with '#', or ReadNamedViews will not get the same view back.
bool WriteNamedViews(const std::string& path, const std::vector<NamedView>& views) {
    std::ofstream out(path);
    out << "# name centreX centreY scale angle birdsEye tilt perspective\n";
    for (const NamedView& v : views)
        out << v.name << ' ' << v.centreX << ' ' << v.centreY << ' ' << v.scale << ' ' << v.angle
            << ' ' << v.birdsEye << ' ' << v.tilt << ' ' << v.perspective << '\n';
    return bool(out);
}

// The list is emptied once the file opens; a bad line then ends the reading and leaves the views
// before it in the list.
bool ReadNamedViews(const std::string& path, std::vector<NamedView>* views) {
    std::ifstream in(path);
    if (!in) return false;
    views->clear();
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        NamedView v;
        if (!(fields >> v.name >> v.centreX >> v.centreY >> v.scale >> v.angle >> v.birdsEye >>
              v.tilt >> v.perspective))
            return false;
        views->push_back(v);
    }
    return true;
}

// The pointer leads into the vector and holds only until that changes; of equal names the first
// wins.
const NamedView* FindNamedView(const std::vector<NamedView>& views, const std::string& name) {
    for (const NamedView& v : views)
        if (v.name == name) return &v;
    return nullptr;
}
