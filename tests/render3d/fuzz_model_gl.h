// The model fuzz targets' GL entry table: entries that draw nothing but read every byte GL would
// read of what they are handed (client arrays through the indices, texture pixels), so that the
// sanitizer sees a read past a unit the scene hands to GL.
#pragma once

#include "render3d/model3d_context.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fuzz_model_gl {

inline volatile uint32_t g_Sink = 0;
inline const uint8_t* g_Vertices = nullptr;

inline void Touch(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    uint32_t s = 0;
    for (size_t i = 0; i < n; ++i)
        s += b[i];
    g_Sink = g_Sink + s;
}

} // namespace fuzz_model_gl

inline void FuzzFillModelGlTable(Model3DContext* c) {
    using namespace fuzz_model_gl;
    GlFunctionTable& t = c->gl;
    c->glVersion = 1; // client arrays: GL reads the unit itself
    t.Enable = [](Model3DContext*, GlEnum) {};
    t.Disable = [](Model3DContext*, GlEnum) {};
    t.BlendFunc = [](Model3DContext*, GlEnum, GlEnum) {};
    t.BindTexture = [](Model3DContext*, GlEnum, GlUint) {};
    t.Color4x = [](Model3DContext*, GlFixed, GlFixed, GlFixed, GlFixed) {};
    t.EnableClientState = [](Model3DContext*, GlEnum) {};
    t.DisableClientState = [](Model3DContext*, GlEnum) {};
    t.VertexPointer = [](Model3DContext*, GlInt, GlEnum, GlSizei, const void* p) {
        g_Vertices = static_cast<const uint8_t*>(p);
    };
    t.TexCoordPointer = [](Model3DContext*, GlInt, GlEnum, GlSizei, const void*) {};
    t.DrawElements = [](Model3DContext*, GlEnum, GlSizei count, GlEnum, const void* p) {
        const auto* indices = static_cast<const uint8_t*>(p);
        for (GlSizei i = 0; i < count; ++i) {
            const uint16_t index = uint16_t(indices[2 * i] | indices[2 * i + 1] << 8);
            Touch(g_Vertices + 32 * size_t(index), 32);
        }
    };
    t.GenTextures = [](Model3DContext*, GlSizei, GlUint* names) {
        static GlUint next = 1;
        names[0] = next++;
    };
    t.DeleteTextures = [](Model3DContext*, GlSizei, const GlUint*) {};
    t.TexParameteri = [](Model3DContext*, GlEnum, GlEnum, GlInt) {};
    t.TexImage2D = [](Model3DContext*, GlEnum, GlInt, GlInt, GlSizei w, GlSizei h, GlInt, GlEnum f,
                      GlEnum type, const void* p) {
        const size_t bpp = type == 0x8363 ? 2 : f == 0x1908 ? 4 : 3;
        Touch(p, ((size_t(w) * bpp + 3) & ~size_t(3)) * size_t(h));
    };
}

// A context whose GL table is the one above, with the scene's texture budget of the sample card.
inline std::unique_ptr<Model3DContext> FuzzModelContext() {
    auto c = std::make_unique<Model3DContext>();
    FuzzFillModelGlTable(c.get());
    c->gl.state = &c->scene;
    c->scene.textureBudget = 20971520;
    return c;
}
