// Reading and writing OpenStreetMap files through libosmium.
#include "tools/osmkit/road_compiler.h"

#include <osmium/builder/osm_object_builder.hpp>
#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/io/pbf_output.hpp>
#include <osmium/io/reader.hpp>
#include <osmium/io/writer.hpp>
#include <osmium/memory/buffer.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/osm/relation.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <exception>
#include <string>

namespace {

class Collect : public osmium::handler::Handler {
public:
    explicit Collect(RoadInput* in) : in_(in) {}
    void node(const osmium::Node& n) {
        if (!n.location().valid()) return;
        OsmNodeIn node{n.id(), n.location().x(), n.location().y(), {}};
        for (const osmium::Tag& t : n.tags())
            node.tags[t.key()] = t.value();
        in_->nodes[n.id()] = std::move(node);
    }
    void way(const osmium::Way& w) {
        OsmWayIn way{w.id(), {}, {}};
        for (const osmium::NodeRef& r : w.nodes())
            way.nodes.push_back(r.ref());
        for (const osmium::Tag& t : w.tags())
            way.tags[t.key()] = t.value();
        in_->ways.push_back(std::move(way));
    }
    // Turn restrictions with one from way, one via node and one to way; others are not kept.
    void relation(const osmium::Relation& r) {
        const char* type = r.tags()["type"];
        const char* restriction = r.tags()["restriction"];
        if (type == nullptr || std::string(type) != "restriction" || restriction == nullptr) return;
        OsmRestrictionIn in{r.id(), restriction};
        int from = 0, via = 0, to = 0;
        for (const osmium::RelationMember& m : r.members()) {
            std::string role = m.role();
            if (role == "from" && m.type() == osmium::item_type::way)
                in.from = m.ref(), ++from;
            else if (role == "to" && m.type() == osmium::item_type::way)
                in.to = m.ref(), ++to;
            else if (role == "via") {
                ++via;
                if (m.type() == osmium::item_type::node) in.via = m.ref();
            }
        }
        if (from == 1 && to == 1 && via == 1 && in.via != 0) in_->restrictions.push_back(in);
    }

private:
    RoadInput* in_;
};

} // namespace

bool ReadOsmFile(const std::string& path, RoadInput* input, std::string* error) {
    try {
        osmium::io::Reader reader{path, osmium::osm_entity_bits::node |
                                            osmium::osm_entity_bits::way |
                                            osmium::osm_entity_bits::relation};
        Collect collect(input);
        osmium::apply(reader, collect);
        reader.close();
    } catch (const std::exception& e) {
        if (error != nullptr) *error = e.what();
        return false;
    }
    std::sort(input->ways.begin(), input->ways.end(),
              [](const OsmWayIn& a, const OsmWayIn& b) { return a.id < b.id; });
    return true;
}

bool WriteMovedOsm(const std::string& inPath, const std::string& outPath, std::string* error,
                   int64_t lonMoveE7) {
    try {
        osmium::io::Reader reader{inPath};
        osmium::io::Header header;
        header.set("generator", "navi card kit (longitudes moved by " +
                                    std::to_string(double(lonMoveE7) / 1e7) + " degrees)");
        osmium::io::Writer writer{osmium::io::File{outPath, "pbf"}, header,
                                  osmium::io::overwrite::allow};
        while (osmium::memory::Buffer buffer = reader.read()) {
            for (osmium::OSMObject& object : buffer.select<osmium::OSMObject>()) {
                if (object.type() != osmium::item_type::node) continue;
                auto& node = static_cast<osmium::Node&>(object);
                osmium::Location l = node.location();
                if (l.valid())
                    node.set_location(osmium::Location{l.x() + int32_t(lonMoveE7), l.y()});
            }
            writer(std::move(buffer));
        }
        writer.close();
        reader.close();
    } catch (const std::exception& e) {
        if (error != nullptr) *error = e.what();
        return false;
    }
    return true;
}
