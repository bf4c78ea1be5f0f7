// Reading and writing OpenStreetMap files through libosmium: the kit's only object that
// includes it. It reads PBF and XML, no other input format (all of libosmium's inputs cost a
// seventh more compile time).
#include "tools/osmkit/osm_io.h"

#include <osmium/area/assembler.hpp>
#include <osmium/area/multipolygon_manager.hpp>
#include <osmium/builder/osm_object_builder.hpp>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_compression.hpp>
#include <osmium/io/pbf_input.hpp>
#include <osmium/io/pbf_output.hpp>
#include <osmium/io/reader.hpp>
#include <osmium/io/writer.hpp>
#include <osmium/io/xml_input.hpp>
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

// Handler that osmium::apply calls once per object, copying what it keeps into the caller's
// RoadInput, since the objects live in read buffers that are freed as reading goes on.
class Collect : public osmium::handler::Handler {
public:
    explicit Collect(RoadInput* in) : in_(in) {}
    void node(const osmium::Node& n) {
        // A node without a usable location gets no entry, while ways below still list its id, so a
        // way's node id need not be found in nodes.
        if (!n.location().valid()) return;
        OsmNodeIn node{n.id(), n.location().x(), n.location().y(), {}};
        for (const osmium::Tag& t : n.tags())
            node.tags[t.key()] = t.value();
        in_->nodes[n.id()] = std::move(node);
    }
    void way(const osmium::Way& w) {
        OsmWayIn way{w.id(), {}, {}};
        // Only ids are stored here; a way's geometry has to be looked up through the nodes map.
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
        // A missing tag comes back as a null pointer, so both pointers are tested before either is
        // used as a string.
        if (type == nullptr || std::string(type) != "restriction" || restriction == nullptr) return;
        OsmRestrictionIn in{r.id(), restriction};
        // Counts tell a complete restriction from one with repeated members: a second from way
        // overwrites in.from, but leaves from at 2 and the relation is dropped.
        int from = 0, via = 0, to = 0;
        for (const osmium::RelationMember& m : r.members()) {
            std::string role = m.role();
            if (role == "from" && m.type() == osmium::item_type::way)
                in.from = m.ref(), ++from;
            else if (role == "to" && m.type() == osmium::item_type::way)
                in.to = m.ref(), ++to;
            else if (role == "via") {
                // Members of any type with this role are counted, though only a node sets in.via.
                // One via node plus one via way gives 2 and is turned away; a lone via way gives 1
                // but sets no node id, which the test for 0 catches.
                ++via;
                if (m.type() == osmium::item_type::node) in.via = m.ref();
            }
        }
        if (from == 1 && to == 1 && via == 1 && in.via != 0) in_->restrictions.push_back(in);
    }

private:
    RoadInput* in_;
};

// Gives an empty string for a missing tag, so callers can compare or parse the result without a
// null test.
std::string Tag(const osmium::TagList& tags, const char* key) {
    const char* v = tags.get_value_by_key(key);
    return v != nullptr ? v : "";
}

// emplace does not replace an existing key, so the first value of a repeated key stays.
OsmTags TagsOf(const osmium::TagList& tags) {
    OsmTags out;
    for (const osmium::Tag& t : tags)
        out.emplace(t.key(), t.value());
    return out;
}

// A template because way node lists, outer rings and inner rings are different types that all
// iterate as NodeRef. The locations must already be filled in; references without one are dropped,
// so the result can be shorter than the input, or empty.
template <class Refs>
std::vector<OsmPointE7> Located(const Refs& refs) {
    std::vector<OsmPointE7> out;
    for (const osmium::NodeRef& n : refs)
        if (n.location().valid()) out.push_back({n.location().x(), n.location().y()});
    return out;
}

// Fed from two sides in the last pass of ReadOsmBackground: nodes and ways come straight from the
// reader, areas from the buffers that the multipolygon manager hands to its callback.
class BackgroundCollector : public osmium::handler::Handler {
public:
    explicit BackgroundCollector(OsmBackgroundIn* in) : in_(in) {}
    void area(const osmium::Area& a) {
        OsmAreaIn area{TagsOf(a.tags()), {}};
        for (const osmium::OuterRing& outer : a.outer_rings()) {
            OsmAreaRingIn ring{Located(outer), {}};
            // Inner rings are asked for per outer ring, so each hole stays with the outline that
            // encloses it.
            for (const osmium::InnerRing& inner : a.inner_rings(outer))
                ring.inner.push_back(Located(inner));
            area.rings.push_back(std::move(ring));
        }
        in_->areas.push_back(std::move(area));
    }
    void way(const osmium::Way& w) {
        const osmium::TagList& t = w.tags();
        // adminLevels has to be complete before the first way arrives. Its ways are kept even with
        // no tags of their own, because the boundary tags may sit only on the relation.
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

// Adds to what input already holds. On failure the objects read so far stay in it and the ways are
// left unsorted.
bool ReadOsmFile(const std::string& path, RoadInput* input, std::string* error) {
    try {
        osmium::io::Reader reader{path, osmium::osm_entity_bits::node |
                                            osmium::osm_entity_bits::way |
                                            osmium::osm_entity_bits::relation};
        Collect collect(input);
        osmium::apply(reader, collect);
        // Closing explicitly lets a late read error surface as an exception; the destructor would
        // swallow it.
        reader.close();
    } catch (const std::exception& e) {
        if (error != nullptr) *error = e.what();
        return false;
    }
    // Puts ways in id order whatever order the file had.
    std::sort(input->ways.begin(), input->ways.end(),
              [](const OsmWayIn& a, const OsmWayIn& b) { return a.id < b.id; });
    return true;
}

// Copies the file buffer by buffer, changing node longitudes in place. Ways and relations need no
// change to follow along, since they refer to nodes by id.
bool WriteMovedOsm(const std::string& inPath, const std::string& outPath, std::string* error,
                   int64_t lonMoveE7) {
    try {
        osmium::io::Reader reader{inPath};
        // A fresh header, so nothing from the input's header, such as its bounding box, which
        // would no longer fit the moved nodes, is carried over.
        osmium::io::Header header;
        header.set("generator", "navi card kit (longitudes moved by " +
                                    std::to_string(double(lonMoveE7) / 1e7) + " degrees)");
        osmium::io::Writer writer{osmium::io::File{outPath, "pbf"}, header,
                                  osmium::io::overwrite::allow};
        // read() returns an invalid buffer at the end of the input, which ends the loop.
        while (osmium::memory::Buffer buffer = reader.read()) {
            for (osmium::OSMObject& object : buffer.select<osmium::OSMObject>()) {
                if (object.type() != osmium::item_type::node) continue;
                auto& node = static_cast<osmium::Node&>(object);
                osmium::Location l = node.location();
                // The move is in 1e-7 degrees: x = 134000000 (13.4 degrees) with a move of
                // -100000000 becomes 34000000 (3.4 degrees). An undefined location is marked by a
                // special coordinate value, so adding to it would produce a false position.
                if (l.valid())
                    node.set_location(osmium::Location{l.x() + int32_t(lonMoveE7), l.y()});
            }
            writer(std::move(buffer));
        }
        // Closing flushes what is still queued and throws if writing failed, so success is
        // returned only after the output is finished.
        writer.close();
        reader.close();
    } catch (const std::exception& e) {
        if (error != nullptr) *error = e.what();
        return false;
    }
    return true;
}

// The order of the passes matters: the first fills adminLevels, the second tells the manager which
// ways its multipolygons need, and the third delivers nodes and ways to everything that waits for
// them.
bool ReadOsmBackground(const std::string& path, const std::vector<std::string>& areaKeys,
                       OsmBackgroundIn* in, std::string* error) {
    try {
        {
            osmium::io::Reader reader{path, osmium::osm_entity_bits::relation};
            while (osmium::memory::Buffer buffer = reader.read())
                for (const osmium::Relation& r : buffer.select<osmium::Relation>()) {
                    if (Tag(r.tags(), "boundary") != "administrative") continue;
                    // atoi gives 0 for a missing or non-numeric level, which the next test drops,
                    // and stops at the first non-digit, so "8;9" counts as 8.
                    int level = std::atoi(Tag(r.tags(), "admin_level").c_str());
                    if (level != 2 && level != 8) continue;
                    for (const osmium::RelationMember& m : r.members())
                        if (m.type() == osmium::item_type::way) {
                            // operator[] creates a new entry as 0, which here means not seen yet.
                            // A way met first at level 8 and then at level 2 goes 0, 8, 2; without
                            // the test for 0 the minimum would stay 0.
                            int& l = in->adminLevels[m.ref()];
                            l = l == 0 ? level : std::min(l, level);
                        }
                }
            reader.close();
        }
        osmium::area::Assembler::config_type config;
        // False is the answer when no rule matches, so only objects with one of areaKeys, whatever
        // its value, become areas.
        osmium::TagsFilter filter{false};
        for (const std::string& key : areaKeys)
            filter.add_rule(true, osmium::TagMatcher{key});
        osmium::area::MultipolygonManager<osmium::area::Assembler> manager{config, filter};
        // Must finish before the handler below runs, as the manager has to know the member ways
        // before they stream past.
        osmium::relations::read_relations(osmium::io::File{path}, manager);
        using Index =
            osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
        Index index;
        osmium::handler::NodeLocationsForWays<Index> locations{index};
        // Without this, a way that refers to a node absent from the file, as is common in cut-out
        // extracts, would end the pass with an exception. Now such a reference stays without a
        // location and Located leaves it out.
        locations.ignore_errors();
        BackgroundCollector collect(in);
        osmium::io::Reader reader{path};
        // Handlers run in this order for every object: locations first writes node positions into
        // a way, so that collect and the manager then see its geometry. This relies on nodes
        // coming before ways in the file. Finished areas arrive through the callback and go to the
        // same collector.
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

namespace {

// A list rather than a map, so repeated keys survive as well as the order.
OsmTagList TagListOf(const osmium::TagList& tags) {
    OsmTagList out;
    for (const osmium::Tag& t : tags)
        out.emplace_back(t.key(), t.value());
    return out;
}

char MemberType(osmium::item_type type) {
    return type == osmium::item_type::node ? 'n' : type == osmium::item_type::way ? 'w' : 'r';
}

} // namespace

bool ReadOsmObjects(const std::string& path, OsmObjects* out, std::string* error) {
    try {
        osmium::io::Reader reader{path};
        const osmium::io::Header header = reader.header();
        const osmium::Box box = header.box();
        // A header without a box yields an invalid one; hasBox and box are then left as the caller
        // passed them.
        if (box.valid()) {
            out->hasBox = true;
            out->box[0] = box.bottom_left().x();
            out->box[1] = box.bottom_left().y();
            out->box[2] = box.top_right().x();
            out->box[3] = box.top_right().y();
        }
        while (osmium::memory::Buffer buffer = reader.read()) {
            for (const osmium::OSMObject& object : buffer.select<osmium::OSMObject>()) {
                if (object.type() == osmium::item_type::node) {
                    const auto& n = static_cast<const osmium::Node&>(object);
                    // Nodes without a location are skipped, but ways and relations that name them
                    // keep the reference.
                    if (!n.location().valid()) continue;
                    out->nodes.push_back(
                        {n.id(), n.location().x(), n.location().y(), TagListOf(n.tags())});
                } else if (object.type() == osmium::item_type::way) {
                    const auto& w = static_cast<const osmium::Way&>(object);
                    OsmWayRecord way{w.id(), {}, TagListOf(w.tags())};
                    for (const osmium::NodeRef& r : w.nodes())
                        way.nodes.push_back(r.ref());
                    out->ways.push_back(std::move(way));
                } else if (object.type() == osmium::item_type::relation) {
                    const auto& r = static_cast<const osmium::Relation&>(object);
                    OsmRelationRecord relation{r.id(), {}, TagListOf(r.tags())};
                    for (const osmium::RelationMember& m : r.members())
                        relation.members.push_back({MemberType(m.type()), m.ref(), m.role()});
                    out->relations.push_back(std::move(relation));
                }
            }
        }
        reader.close();
    } catch (const std::exception& e) {
        if (error != nullptr) *error = e.what();
        return false;
    }
    return true;
}

// Objects are built one after another in a memory buffer and go to the writer in batches, which
// keeps memory use bounded and avoids a handover per object.
struct OsmFileWriter::Impl {
    static constexpr size_t kFlushBytes = 8u << 20;
    std::unique_ptr<osmium::io::Writer> writer;
    // The extra 1 MiB over the flush limit leaves room for the object that crosses it; a larger
    // one makes the buffer grow.
    osmium::memory::Buffer buffer{kFlushBytes + (1u << 20), osmium::memory::Buffer::auto_grow::yes};
    // The first failure, kept until Close reports it, because Node, Way and Relation return
    // nothing.
    std::string error;

    void Tags(osmium::builder::Builder& parent, const OsmTagList& tags) {
        // Without tags no tag list is written at all; readers treat that as an empty list.
        if (tags.empty()) return;
        osmium::builder::TagListBuilder t{parent};
        for (const auto& [key, value] : tags)
            t.add_tag(key, value);
    }
    // Call only after the object's builders are destroyed, since their destructors complete the
    // sizes and padding that commit relies on. Until Open has made a writer, objects simply gather
    // in the buffer.
    void Commit() {
        buffer.commit();
        if (buffer.committed() < kFlushBytes || !writer) return;
        try {
            (*writer)(std::move(buffer));
        } catch (const std::exception& e) {
            if (error.empty()) error = e.what();
        }
        // The old buffer was moved away and cannot be filled again. It is replaced after a failure
        // too, so later calls still have somewhere to build.
        buffer = osmium::memory::Buffer{kFlushBytes + (1u << 20),
                                        osmium::memory::Buffer::auto_grow::yes};
    }
};

OsmFileWriter::OsmFileWriter() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, as unique_ptr needs that to delete it. Objects still in
// the buffer are not written by destruction, only by Close.
OsmFileWriter::~OsmFileWriter() = default;

bool OsmFileWriter::Open(const std::string& path, const std::string& generator,
                         const int32_t box[4], std::string* error) {
    try {
        osmium::io::Header header;
        header.set("generator", generator);
        // box holds x0, y0, x1, y1 in 1e-7 degrees, the same layout ReadOsmObjects fills.
        header.add_box(
            osmium::Box{osmium::Location{box[0], box[1]}, osmium::Location{box[2], box[3]}});
        impl_->writer = std::make_unique<osmium::io::Writer>(osmium::io::File{path, "pbf"}, header,
                                                             osmium::io::overwrite::allow);
    } catch (const std::exception& e) {
        if (error != nullptr) *error = e.what();
        return false;
    }
    return true;
}

void OsmFileWriter::Node(const OsmNodeRecord& node) {
    {
        // The inner block ends the builder's life before Commit runs.
        osmium::builder::NodeBuilder b{impl_->buffer};
        // The records carry no version, so every object is written as version 1 and visible.
        b.set_id(node.id).set_version(1).set_visible(true).set_location(
            osmium::Location{node.x, node.y});
        impl_->Tags(b, node.tags);
    }
    impl_->Commit();
}

void OsmFileWriter::Way(const OsmWayRecord& way) {
    {
        osmium::builder::WayBuilder b{impl_->buffer};
        b.set_id(way.id).set_version(1).set_visible(true);
        {
            // The node list sits in its own block because sub-items are laid out one after
            // another: it must be closed before the tag list is begun.
            osmium::builder::WayNodeListBuilder refs{b};
            for (int64_t n : way.nodes)
                refs.add_node_ref(n);
        }
        impl_->Tags(b, way.tags);
    }
    impl_->Commit();
}

void OsmFileWriter::Relation(const OsmRelationRecord& relation) {
    {
        osmium::builder::RelationBuilder b{impl_->buffer};
        b.set_id(relation.id).set_version(1).set_visible(true);
        {
            osmium::builder::RelationMemberListBuilder members{b};
            // The reverse of MemberType: any letter other than 'n' or 'w' is written as a
            // relation.
            for (const OsmMemberRecord& m : relation.members)
                members.add_member(m.type == 'n'   ? osmium::item_type::node
                                   : m.type == 'w' ? osmium::item_type::way
                                                   : osmium::item_type::relation,
                                   m.ref, m.role);
        }
        impl_->Tags(b, relation.tags);
    }
    impl_->Commit();
}

// Has to be the last call, since the remaining batch is moved out and no new buffer is made.
// Errors from earlier batches are reported here, ahead of any from closing.
bool OsmFileWriter::Close(std::string* error) {
    try {
        if (impl_->writer) {
            if (impl_->buffer.committed() > 0) (*impl_->writer)(std::move(impl_->buffer));
            impl_->writer->close();
        }
    } catch (const std::exception& e) {
        if (impl_->error.empty()) impl_->error = e.what();
    }
    // With the writer gone, a second Close writes nothing and returns the same result again.
    impl_->writer.reset();
    if (!impl_->error.empty()) {
        if (error != nullptr) *error = impl_->error;
        return false;
    }
    return true;
}
