// Mapnik 3.1 as the map benchmark's peer: in-memory datasources, one layer per pass, line and
// polygon symbolizers from our style tables; the AGG renderer into an RGBA image, or the cairo
// renderer into an RGB565 surface without anti-aliasing.
#include "bench/mapnik_peer.h"

#include <mapnik/agg_renderer.hpp>
#include <mapnik/cairo/cairo_context.hpp>
#include <mapnik/cairo/cairo_renderer.hpp>
#include <mapnik/color.hpp>
#include <mapnik/datasource_cache.hpp>
#include <mapnik/expression.hpp>
#include <mapnik/feature.hpp>
#include <mapnik/feature_factory.hpp>
#include <mapnik/feature_type_style.hpp>
#include <mapnik/geometry.hpp>
#include <mapnik/image.hpp>
#include <mapnik/layer.hpp>
#include <mapnik/map.hpp>
#include <mapnik/memory_datasource.hpp>
#include <mapnik/rule.hpp>
#include <mapnik/symbolizer.hpp>
#include <mapnik/unicode.hpp>
#include <mapnik/font_engine_freetype.hpp>
#include <mapnik/label_collision_detector.hpp>
#include <mapnik/text/formatting/text.hpp>
#include <mapnik/text/placements/dummy.hpp>
#include <mapnik/text/text_properties.hpp>

#include <cairo.h>

#include <cstring>
#include <memory>
#include <string>

// Turns plain coordinate and style tables into a Mapnik map and draws it either with AGG into RGBA
// bytes or with cairo into 16-bit pixels. The three functions that add layers share one scheme:
// they build features carrying a style number, one rule per style filtered on that number, and a
// layer tying the two together. The map, the layer counter and the cairo surface live in the peer,
// so a frame can be drawn repeatedly without rebuilding the data. Add layers and set the extent
// before rendering; the caller owns the peer and releases it with MapnikPeerDestroy.
struct MapnikPeer {
    mapnik::Map map;
    // Numbers the next layer and its styles. It counts layers ever added, not layers present,
    // since removal leaves it alone.
    int32_t layers = 0;
    mapnik::cairo_surface_ptr surface565; // made on the first cairo frame, then reused
    // Map and layers name the same longitude/latitude system, so coordinates in degrees need no
    // reprojection.
    MapnikPeer(int32_t w, int32_t h) : map(w, h, "+proj=longlat +datum=WGS84 +no_defs") {}
};

namespace {

// Splits 0x00RRGGBB and ignores the top byte: 0x336699 gives 51, 102, 153. No alpha is passed, so
// the colour is opaque.
mapnik::color Colour(uint32_t rgb) {
    return mapnik::color((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

std::shared_ptr<mapnik::memory_datasource> Source() {
    mapnik::parameters params;
    params["type"] = "memory";
    return std::make_shared<mapnik::memory_datasource>(params);
}

// The context must already hold the name "style", because put throws for a name the context lacks.
mapnik::feature_ptr Feature(mapnik::context_ptr ctx, int64_t id, int32_t style) {
    mapnik::feature_ptr f(mapnik::feature_factory::create(ctx, id));
    f->put("style", mapnik::value_integer(style));
    return f;
}

// Matches the features whose style number is this one: for 3 the filter reads "[style] = 3". A
// feature whose number is outside the style table matches no rule and is not drawn.
mapnik::rule StyleRule(int32_t style) {
    mapnik::rule r;
    r.set_filter(mapnik::parse_expression("[style] = " + std::to_string(style)));
    return r;
}

// The order of the style names is the drawing order: Mapnik runs the layer's features through one
// style before it starts the next. The counter advances here, so callers must build their style
// names from it before this call.
void AddLayer(MapnikPeer* peer, std::shared_ptr<mapnik::memory_datasource> source,
              const std::vector<std::string>& styles) {
    mapnik::layer layer("pass" + std::to_string(peer->layers++),
                        "+proj=longlat +datum=WGS84 +no_defs");
    layer.set_datasource(source);
    for (const std::string& s : styles)
        layer.add_style(s);
    peer->map.add_layer(layer);
}

} // namespace

MapnikPeer* MapnikPeerCreate(int32_t width, int32_t height, uint32_t background) {
    auto* peer = new MapnikPeer(width, height);
    peer->map.set_background(Colour(background));
    // Keeps the requested box as it is, even when its proportions differ from the image's. A box
    // of 2 by 1 degrees on 800 by 480 pixels is then drawn at 400 pixels a degree across and 480
    // down. Other modes would change the box or the image size.
    peer->map.set_aspect_fix_mode(mapnik::Map::RESPECT);
    return peer;
}

void MapnikPeerDestroy(MapnikPeer* peer) {
    delete peer;
}

// Gives each polygon a single outer ring, without holes. A style's number is its index in the
// styles vector, which is what PeerPolygon's style refers to.
void MapnikPeerAddAreaLayer(MapnikPeer* peer, const std::vector<PeerPolygon>& polygons,
                            const std::vector<PeerAreaStyle>& styles) {
    auto source = Source();
    auto ctx = std::make_shared<mapnik::context_type>();
    ctx->push("style");
    int64_t id = 1;
    for (const PeerPolygon& p : polygons) {
        mapnik::geometry::polygon<double> poly;
        mapnik::geometry::linear_ring<double> ring;
        // Testing i + 1 keeps the pair inside the vector; an odd last number is dropped and an
        // empty vector gives an empty ring.
        for (size_t i = 0; i + 1 < p.lonLat.size(); i += 2)
            ring.emplace_back(p.lonLat[i], p.lonLat[i + 1]);
        // Mapnik takes a ring's last point for the closing one and leaves it out.
        if (!ring.empty() && (ring.front().x != ring.back().x || ring.front().y != ring.back().y))
            ring.push_back(ring.front());
        poly.set_exterior_ring(std::move(ring));
        mapnik::feature_ptr f = Feature(ctx, id++, p.style);
        f->set_geometry(std::move(poly));
        source->push(f);
    }
    mapnik::feature_type_style fts;
    for (size_t s = 0; s < styles.size(); ++s) {
        mapnik::rule r = StyleRule(int32_t(s));
        mapnik::polygon_symbolizer fill;
        mapnik::put(fill, mapnik::keys::fill, Colour(styles[s].fill));
        r.append(std::move(fill));
        // The edge is appended after the fill, so it is drawn over it. With width 0 the rule has
        // the fill alone.
        if (styles[s].width > 0) {
            mapnik::line_symbolizer edge;
            mapnik::put(edge, mapnik::keys::stroke, Colour(styles[s].line));
            mapnik::put(edge, mapnik::keys::stroke_width, styles[s].width);
            r.append(std::move(edge));
        }
        fts.add_rule(std::move(r));
    }
    // Uses the number AddLayer is about to give the layer, so the styles of "pass2" are named
    // "areas2".
    const std::string name = "areas" + std::to_string(peer->layers);
    peer->map.insert_style(name, std::move(fts));
    AddLayer(peer, source, {name});
}

// Dashes with flat ends, as ours end.
void Dash(mapnik::line_symbolizer* sym, const PeerLineStyle& style) {
    mapnik::dash_array dashes;
    dashes.emplace_back(style.dash, style.gap);
    mapnik::put(*sym, mapnik::keys::stroke_dasharray, dashes);
    mapnik::put(*sym, mapnik::keys::stroke_dashoffset, style.offset);
    mapnik::put(*sym, mapnik::keys::stroke_linecap, mapnik::BUTT_CAP);
}

// Casings and line bodies go into two styles over the same source, rather than two symbolizers in
// one rule. With one rule, the casing of a later line would cut across the body of an earlier one
// where they meet.
void MapnikPeerAddLineLayer(MapnikPeer* peer, const std::vector<PeerLine>& lines,
                            const std::vector<PeerLineStyle>& styles) {
    auto source = Source();
    auto ctx = std::make_shared<mapnik::context_type>();
    ctx->push("style");
    int64_t id = 1;
    for (const PeerLine& l : lines) {
        mapnik::geometry::line_string<double> line;
        for (size_t i = 0; i + 1 < l.lonLat.size(); i += 2)
            line.emplace_back(l.lonLat[i], l.lonLat[i + 1]);
        mapnik::feature_ptr f = Feature(ctx, id++, l.style);
        f->set_geometry(std::move(line));
        source->push(f);
    }
    mapnik::feature_type_style casings, fills;
    for (size_t s = 0; s < styles.size(); ++s) {
        mapnik::rule c = StyleRule(int32_t(s)), r = StyleRule(int32_t(s));
        // The casing width is the full stroke, not the rim: a casing of 10 under a line of 6 shows
        // 2 pixels on either side. At 0 the casing rule stays without a symbolizer and draws
        // nothing.
        if (styles[s].casingWidth > 0) {
            mapnik::line_symbolizer casing;
            mapnik::put(casing, mapnik::keys::stroke, Colour(styles[s].casingColour));
            mapnik::put(casing, mapnik::keys::stroke_width, styles[s].casingWidth);
            mapnik::put(casing, mapnik::keys::stroke_linecap, mapnik::ROUND_CAP);
            mapnik::put(casing, mapnik::keys::stroke_linejoin, mapnik::ROUND_JOIN);
            // Uses the line's own pattern and offset, so the casing's dashes lie under the line's.
            if (styles[s].dash > 0 && styles[s].dashedCasing) Dash(&casing, styles[s]);
            c.append(std::move(casing));
        }
        mapnik::line_symbolizer line;
        mapnik::put(line, mapnik::keys::stroke, Colour(styles[s].colour));
        mapnik::put(line, mapnik::keys::stroke_width, styles[s].width);
        mapnik::put(line, mapnik::keys::stroke_linecap, mapnik::ROUND_CAP);
        mapnik::put(line, mapnik::keys::stroke_linejoin, mapnik::ROUND_JOIN);
        if (styles[s].dash > 0) Dash(&line, styles[s]);
        r.append(std::move(line));
        casings.add_rule(std::move(c));
        fills.add_rule(std::move(r));
    }
    const std::string base = "lines" + std::to_string(peer->layers);
    peer->map.insert_style(base + "c", std::move(casings));
    peer->map.insert_style(base + "l", std::move(fills));
    // This list puts the casings first; the order of the two insert_style calls has no effect on
    // drawing.
    AddLayer(peer, source, {base + "c", base + "l"});
}

// Names: a text symbolizer per style, placed along the lines (road names) or at the points
// (place names), no overlaps, the face registered from its file.
void MapnikPeerAddTextLayer(MapnikPeer* peer, const std::vector<PeerText>& texts,
                            const std::vector<PeerTextStyle>& styles, const std::string& fontFile) {
    // Shared by all peers in the process. A failed registration is tried again on the next call,
    // but after a success later font files are ignored.
    static bool registered = false;
    if (!registered) registered = mapnik::freetype_engine::register_font(fontFile);
    auto source = Source();
    auto ctx = std::make_shared<mapnik::context_type>();
    // Both names must be in the context before the first feature is made, because a feature takes
    // its number of value slots from the context at creation.
    ctx->push("style");
    ctx->push("name");
    int64_t id = 1;
    for (const PeerText& t : texts) {
        mapnik::feature_ptr f = Feature(ctx, id++, t.style);
        f->put("name",
               mapnik::value_unicode_string(mapnik::value_unicode_string::fromUTF8(t.utf8)));
        // Exactly two numbers make a point; any other count is taken as a line.
        if (t.lonLat.size() == 2) {
            f->set_geometry(mapnik::geometry::point<double>(t.lonLat[0], t.lonLat[1]));
        } else {
            mapnik::geometry::line_string<double> line;
            for (size_t i = 0; i + 1 < t.lonLat.size(); i += 2)
                line.emplace_back(t.lonLat[i], t.lonLat[i + 1]);
            f->set_geometry(std::move(line));
        }
        source->push(f);
    }
    mapnik::feature_type_style fts;
    for (size_t s = 0; s < styles.size(); ++s) {
        mapnik::rule r = StyleRule(int32_t(s));
        mapnik::text_symbolizer text;
        // Offers a single placement with no alternatives, so a name that collides there is left
        // out rather than tried elsewhere.
        auto placements = std::make_shared<mapnik::text_placements_dummy>();
        mapnik::text_symbolizer_properties& p = placements->defaults;
        p.format_defaults.face_name = styles[s].face;
        p.format_defaults.text_size = styles[s].size;
        p.format_defaults.fill = Colour(styles[s].colour);
        p.format_defaults.halo_fill = Colour(styles[s].halo);
        p.format_defaults.halo_radius = styles[s].haloRadius;
        p.expressions.label_placement = mapnik::enumeration_wrapper(
            styles[s].alongLines ? mapnik::LINE_PLACEMENT : mapnik::POINT_PLACEMENT);
        p.expressions.allow_overlap = false;
        p.set_format_tree(
            std::make_shared<mapnik::formatting::text_node>(mapnik::parse_expression("[name]")));
        // The type is spelled out because the property holds the base-class pointer, while
        // placements points to the derived class.
        mapnik::put<mapnik::text_placements_ptr>(text, mapnik::keys::text_placements_, placements);
        r.append(std::move(text));
        fts.add_rule(std::move(r));
    }
    const std::string name = "texts" + std::to_string(peer->layers);
    peer->map.insert_style(name, std::move(fts));
    AddLayer(peer, source, {name});
}

// Takes off one layer per call and does nothing on an empty map. The layer's styles stay in the
// map unused; as the counter is not lowered, a layer added later cannot clash with their names.
void MapnikPeerRemoveLastLayer(MapnikPeer* peer) {
    auto& layers = peer->map.layers();
    if (!layers.empty()) peer->map.remove_layer(layers.size() - 1);
}

void MapnikPeerSetExtent(MapnikPeer* peer, double minLon, double minLat, double maxLon,
                         double maxLat) {
    peer->map.zoom_to_box(mapnik::box2d<double>(minLon, minLat, maxLon, maxLat));
}

void MapnikPeerRender(MapnikPeer* peer, std::vector<uint8_t>* rgba) {
    mapnik::image_rgba8 image(peer->map.width(), peer->map.height());
    mapnik::agg_renderer<mapnik::image_rgba8> renderer(peer->map, image);
    renderer.apply();
    const uint8_t* bytes = image.bytes();
    // The image's size is in bytes, four to a pixel: 800 by 480 gives 1536000.
    rgba->assign(bytes, bytes + image.size());
}

namespace {

// The surface is made once at the map's size, which nothing here changes afterwards. The context
// is new on each call, so the anti-aliasing settings, which belong to the context, must be set
// again each time.
mapnik::cairo_ptr Context565(MapnikPeer* peer) {
    const int w = int(peer->map.width()), h = int(peer->map.height());
    if (!peer->surface565)
        peer->surface565 =
            mapnik::cairo_surface_ptr(cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, w, h),
                                      mapnik::cairo_surface_closer());
    mapnik::cairo_ptr cairo = mapnik::create_context(peer->surface565);
    cairo_set_antialias(cairo.get(), CAIRO_ANTIALIAS_NONE);
    // Glyphs too, as ours draws them from 1-bit fonts.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(cairo.get(), options);
    // Cairo has copied the options into the context, so they can be released here.
    cairo_font_options_destroy(options);
    return cairo;
}

} // namespace

std::vector<std::string> MapnikPeerPlacedTexts(MapnikPeer* peer, bool cairo565) {
    const double w = peer->map.width(), h = peer->map.height(), buffer = peer->map.buffer_size();
    // A detector of our own is handed to the renderer so that its boxes can be read after the
    // frame. It reaches past the image by the map's buffer: a buffer of 64 on 800 by 480 gives
    // -64, -64 to 864, 544.
    auto detector = std::make_shared<mapnik::label_collision_detector4>(
        mapnik::box2d<double>(-buffer, -buffer, w + buffer, h + buffer));
    if (cairo565) {
        mapnik::cairo_ptr cairo = Context565(peer);
        mapnik::cairo_renderer<mapnik::cairo_ptr> renderer(peer->map, cairo, detector);
        renderer.apply();
    } else {
        mapnik::image_rgba8 image(peer->map.width(), peer->map.height());
        mapnik::agg_renderer<mapnik::image_rgba8> renderer(peer->map, image, detector);
        renderer.apply();
    }
    std::vector<std::string> texts;
    for (auto it = detector->begin(); it != detector->end(); ++it) {
        // Must be a fresh string for each box, as toUTF8String appends to what it is given.
        std::string utf8;
        it->get().text.toUTF8String(utf8);
        texts.push_back(utf8);
    }
    return texts;
}

void MapnikPeerRenderCairo565(MapnikPeer* peer, std::vector<uint16_t>* pixels) {
    const int w = int(peer->map.width()), h = int(peer->map.height());
    mapnik::cairo_ptr cairo = Context565(peer);
    mapnik::cairo_renderer<mapnik::cairo_ptr> renderer(peer->map, cairo);
    renderer.apply();
    // Cairo requires a flush before the pixels are read directly, or pending drawing could be
    // missing.
    cairo_surface_flush(peer->surface565.get());
    const int stride = cairo_image_surface_get_stride(peer->surface565.get());
    const unsigned char* data = cairo_image_surface_get_data(peer->surface565.get());
    pixels->resize(size_t(w) * size_t(h));
    // Copies row by row because cairo pads rows to four bytes: at width 801 a row holds 1602 bytes
    // but the stride is 1604, and one block copy would shift each following row.
    for (int y = 0; y < h; ++y)
        std::memcpy(pixels->data() + size_t(y) * size_t(w), data + size_t(y) * size_t(stride),
                    size_t(w) * 2);
}
