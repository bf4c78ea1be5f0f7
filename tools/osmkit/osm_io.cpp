// Reading and writing OpenStreetMap files through libosmium: the kit's only object that
// includes it.
#include "tools/osmkit/osm_io.h"

#include <osmium/area/assembler.hpp>
#include <osmium/area/multipolygon_manager.hpp>
#include <osmium/builder/osm_object_builder.hpp>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/io/pbf_output.hpp>
#include <osmium/io/reader.hpp>
#include <osmium/io/writer.hpp>
#include <osmium/memory/buffer.hpp>
#include <osmium/osm/area.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/osm/relation.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/relations/manager_util.hpp>
#include <osmium/tags/tags_filter.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <cstdlib>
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

std::string Tag(const osmium::TagList& tags, const char* key) {
    const char* v = tags.get_value_by_key(key);
    return v != nullptr ? v : "";
}

OsmTags TagsOf(const osmium::TagList& tags) {
    OsmTags out;
    for (const osmium::Tag& t : tags)
        out.emplace(t.key(), t.value());
    return out;
}

template <class Refs>
std::vector<OsmPointE7> Located(const Refs& refs) {
    std::vector<OsmPointE7> out;
    for (const osmium::NodeRef& n : refs)
        if (n.location().valid()) out.push_back({n.location().x(), n.location().y()});
    return out;
}

class BackgroundCollector : public osmium::handler::Handler {
public:
    explicit BackgroundCollector(OsmBackgroundIn* in) : in_(in) {}
    void area(const osmium::Area& a) {
        OsmAreaIn area{TagsOf(a.tags()), {}};
        for (const osmium::OuterRing& outer : a.outer_rings()) {
            OsmAreaRingIn ring{Located(outer), {}};
            for (const osmium::InnerRing& inner : a.inner_rings(outer))
                ring.inner.push_back(Located(inner));
            area.rings.push_back(std::move(ring));
        }
        in_->areas.push_back(std::move(area));
    }
    void way(const osmium::Way& w) {
        const osmium::TagList& t = w.tags();
        if (!in_->adminLevels.count(w.id()) && !t.has_key("waterway") && !t.has_key("railway") &&
            !t.has_key("boundary"))
            return;
        in_->lines.push_back({w.id(), TagsOf(t), Located(w.nodes())});
    }
    void node(const osmium::Node& n) {
        if (!n.tags().has_key("place") || !n.location().valid()) return;
        in_->places.push_back({n.id(), TagsOf(n.tags()), {n.location().x(), n.location().y()}});
    }

private:
    OsmBackgroundIn* in_;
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

bool ReadOsmBackground(const std::string& path, const std::vector<std::string>& areaKeys,
                       OsmBackgroundIn* in, std::string* error) {
    try {
        {
            osmium::io::Reader reader{path, osmium::osm_entity_bits::relation};
            while (osmium::memory::Buffer buffer = reader.read())
                for (const osmium::Relation& r : buffer.select<osmium::Relation>()) {
                    if (Tag(r.tags(), "boundary") != "administrative") continue;
                    int level = std::atoi(Tag(r.tags(), "admin_level").c_str());
                    if (level != 2 && level != 8) continue;
                    for (const osmium::RelationMember& m : r.members())
                        if (m.type() == osmium::item_type::way) {
                            int& l = in->adminLevels[m.ref()];
                            l = l == 0 ? level : std::min(l, level);
                        }
                }
            reader.close();
        }
        osmium::area::Assembler::config_type config;
        osmium::TagsFilter filter{false};
        for (const std::string& key : areaKeys)
            filter.add_rule(true, osmium::TagMatcher{key});
        osmium::area::MultipolygonManager<osmium::area::Assembler> manager{config, filter};
        osmium::relations::read_relations(osmium::io::File{path}, manager);
        using Index =
            osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
        Index index;
        osmium::handler::NodeLocationsForWays<Index> locations{index};
        locations.ignore_errors();
        BackgroundCollector collect(in);
        osmium::io::Reader reader{path};
        osmium::apply(reader, locations, collect,
                      manager.handler([&collect](osmium::memory::Buffer&& buffer) {
                          osmium::apply(buffer, collect);
                      }));
        reader.close();
    } catch (const std::exception& e) {
        if (error != nullptr) *error = e.what();
        return false;
    }
    return true;
}
