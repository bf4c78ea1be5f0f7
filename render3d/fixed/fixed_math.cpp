/*
 * Builds and composes the camera, projection and model matrices of the 3D scene, and the vector
 * steps they rest on. Rotation and look-at fill a local matrix and hand it to MatMultiply, while
 * translation and scaling edit the target in place; all four act on the right, so the last one
 * applied reaches a vertex first. Lengths and normalising go to float through FixedToFloatFactor
 * and return through FloatToFixed. That factor is read from the shared scene state on each call,
 * so it must be set before these functions are used.
 */
#include "render3d/fixed/fixed_math.h"

#include "core/navcontext.h"
#include "render3d/model3d_context.h"

#include <cmath>
#include <cstring>

namespace {

// Compared with the squared length: the raw (0, -1, -1), about 2e-5 long, counts as too short.
constexpr float kTiny = 1e-7f;

// Element of row r, column k.
inline Fixed& At(Fixed* m, int r, int k) {
    return m[4 * k + r];
}
inline Fixed At(const Fixed* m, int r, int k) {
    return m[4 * k + r];
}

} // namespace

Fixed FloatToFixed(float value) {
    const double scaled = double(value) * 65536.0;
    // The negated test also catches NaN, which fails each comparison and becomes 0. Both limits
    // are tested before the cast, because casting an out-of-range double to an integer is
    // undefined.
    if (!(scaled > -2147483648.0)) return scaled != scaled ? 0 : INT32_MIN;
    if (scaled >= 2147483647.0) return INT32_MAX;
    return static_cast<Fixed>(scaled); // toward zero
}

float FixedToFloatFactor() {
    NavContext* nav = GetNavContext();
    if (nav == nullptr || nav->model3d == nullptr) return 0.0f;
    const Scene3DState* s = nav->model3d->gl.state;
    return s != nullptr ? s->fixedToFloat : 0.0f;
}

void MatZero(Fixed* m) {
    std::memset(m, 0, 16 * sizeof(Fixed));
}

void MatIdentity(Fixed* m) {
    MatZero(m);
    m[0] = m[5] = m[10] = m[15] = FIXED_ONE;
}

void MatCopy(const Fixed* source, Fixed* target) {
    // memmove keeps the copy valid when source and target overlap.
    std::memmove(target, source, 16 * sizeof(Fixed));
}

void MatToFloat(const Fixed* source, float* target) {
    const float factor = FixedToFloatFactor();
    // The target keeps its old contents here, so a caller cannot rely on it being written.
    if (factor == 0.0f) return;
    for (int i = 0; i < 16; ++i)
        target[i] = float(source[i]) * factor;
}

void MatMultiply(const Fixed* a, Fixed* b) {
    // The product is collected apart because b is read until the last column is done; a and b may
    // therefore be the same matrix.
    Fixed out[16];
    for (int k = 0; k < 4; ++k) {
        for (int r = 0; r < 4; ++r) {
            Fixed sum = 0;
            for (int j = 0; j < 4; ++j)
                sum = Fixed(uint32_t(sum) + uint32_t(FixedMul(At(b, r, j), At(a, j, k))));
            out[4 * k + r] = sum;
        }
    }
    MatCopy(out, b);
}

void MatTranslate(const Vec3* t, Fixed* m) {
    for (int r = 0; r < 3; ++r) {
        // Only the last column changes. This equals the full product as long as the first three
        // elements of row 3 are 0, which does not hold for a MatPerspective result (m[11] is -1).
        const int64_t add = int64_t(FixedMul(At(m, r, 0), t->x)) + FixedMul(At(m, r, 1), t->y) +
                            FixedMul(At(m, r, 2), t->z);
        At(m, r, 3) = Fixed(uint32_t(int64_t(At(m, r, 3)) + add));
    }
}

void MatScale(const Vec3* s, Fixed* m) {
    const Fixed f[3] = {s->x, s->y, s->z};
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 4; ++r)
            At(m, r, k) = FixedMul(At(m, r, k), f[k]);
}

void MatRotate(float angleDeg, Fixed x, Fixed y, Fixed z, Fixed* m) {
    const float factor = FixedToFloatFactor();
    if (factor == 0.0f) return;
    float fx = float(x) * factor, fy = float(y) * factor, fz = float(z) * factor;
    const float squared = fx * fx + fy * fy + fz * fz;
    if (squared < kTiny) return;
    const float length = std::sqrt(squared);
    fx /= length;
    fy /= length;
    fz /= length;
    // Axis-angle rotation. For 90 degrees about z, ca is 0 and sa 65536, so element (1, 0) becomes
    // 65536 and (0, 1) -65536: the x axis turns onto y.
    const float radians = angleDeg * float(M_PI) / 180.0f;
    const Fixed ca = FloatToFixed(std::cos(radians));
    const Fixed sa = FloatToFixed(std::sin(radians));
    const Fixed nx = FloatToFixed(fx), ny = FloatToFixed(fy), nz = FloatToFixed(fz);
    const Fixed oneMinus = FIXED_ONE - ca;
    Fixed r[16];
    MatZero(r);
    At(r, 0, 0) = FixedMul(FixedMul(nx, nx), oneMinus) + ca;
    At(r, 1, 0) = FixedMul(FixedMul(nx, ny), oneMinus) + FixedMul(nz, sa);
    At(r, 2, 0) = FixedMul(FixedMul(nx, nz), oneMinus) - FixedMul(ny, sa);
    At(r, 0, 1) = FixedMul(FixedMul(nx, ny), oneMinus) - FixedMul(nz, sa);
    At(r, 1, 1) = FixedMul(FixedMul(ny, ny), oneMinus) + ca;
    At(r, 2, 1) = FixedMul(FixedMul(ny, nz), oneMinus) + FixedMul(nx, sa);
    At(r, 0, 2) = FixedMul(FixedMul(nx, nz), oneMinus) + FixedMul(ny, sa);
    At(r, 1, 2) = FixedMul(FixedMul(ny, nz), oneMinus) - FixedMul(nx, sa);
    At(r, 2, 2) = FixedMul(FixedMul(nz, nz), oneMinus) + ca;
    At(r, 3, 3) = FIXED_ONE;
    MatMultiply(r, m);
}

void MatLookAt(Fixed* m, const Vec3* eye, const Vec3* centre, const Vec3* up) {
    Vec3 f, s, u;
    VecSub(centre, eye, &f);
    VecNormalize(&f);
    // The up vector must not be parallel to f: the cross product would be zero and VecNormalize
    // would put a fixed axis in s. u needs no normalising, being the product of two perpendicular
    // unit vectors.
    VecCross(&f, up, &s);
    VecNormalize(&s);
    VecCross(&s, &f, &u);
    Fixed r[16];
    MatZero(r);
    At(r, 0, 0) = s.x;
    At(r, 0, 1) = s.y;
    At(r, 0, 2) = s.z;
    At(r, 1, 0) = u.x;
    At(r, 1, 1) = u.y;
    At(r, 1, 2) = u.z;
    At(r, 2, 0) = -f.x;
    At(r, 2, 1) = -f.y;
    At(r, 2, 2) = -f.z;
    At(r, 3, 3) = FIXED_ONE;
    MatMultiply(r, m);
    const Vec3 back = {-eye->x, -eye->y, -eye->z};
    // Translating after the rotation is multiplied in means a vertex is first moved by -eye, then
    // turned into camera axes.
    MatTranslate(&back, m);
}

void MatPerspective(Fixed* m, float fieldOfViewDeg, float aspect, float nearDistance,
                    float farDistance) {
    // Half the field of view in radians, hence 360 and not 180.
    const float half = fieldOfViewDeg * float(M_PI) / 360.0f;
    const float depth = farDistance - nearDistance;
    const float sine = std::sin(half);
    if (depth == 0.0f || sine == 0.0f || aspect == 0.0f) return;
    const float cotangent = std::cos(half) / sine;
    // m is replaced, not multiplied. With near 1 and far 3, m[10] is -2 and m[14] is -3: z = -1
    // gives -1 / 1 = -1 and z = -3 gives 3 / 3 = 1, the two ends of the depth range.
    MatIdentity(m);
    m[0] = FloatToFixed(cotangent / aspect);
    m[5] = FloatToFixed(cotangent);
    m[10] = FloatToFixed(-(farDistance + nearDistance) / depth);
    // Puts -z into w, which makes the later division by w shrink distant points.
    m[11] = -FIXED_ONE;
    m[14] = FloatToFixed(-2.0f * nearDistance * farDistance / depth);
    m[15] = 0;
}

void MatTransformVec4(const Fixed* m, const Vec4* v, Vec4* out) {
    // Input and result are held locally, so v and out may be the same vector.
    const Fixed in[4] = {v->x, v->y, v->z, v->w};
    Fixed r[4];
    for (int row = 0; row < 4; ++row) {
        // Unsigned, so that an overflowing sum wraps instead of being undefined.
        uint32_t sum = 0;
        for (int k = 0; k < 4; ++k)
            sum += uint32_t(FixedMul(At(m, row, k), in[k]));
        r[row] = Fixed(sum);
    }
    *out = {r[0], r[1], r[2], r[3]};
}

void VecSub(const Vec3* a, const Vec3* b, Vec3* out) {
    *out = {Fixed(uint32_t(a->x) - uint32_t(b->x)), Fixed(uint32_t(a->y) - uint32_t(b->y)),
            Fixed(uint32_t(a->z) - uint32_t(b->z))};
}

void VecCross(const Vec3* a, const Vec3* b, Vec3* out) {
    // Computed in full before the store, so out may be a or b.
    const Vec3 r = {FixedMul(a->y, b->z) - FixedMul(a->z, b->y),
                    FixedMul(a->z, b->x) - FixedMul(a->x, b->z),
                    FixedMul(a->x, b->y) - FixedMul(a->y, b->x)};
    *out = r;
}

Fixed VecLength(const Vec3* v) {
    const float factor = FixedToFloatFactor();
    // Without a 3D context the result is the same 0 as for a null vector.
    if (factor == 0.0f) return 0;
    const float x = float(v->x) * factor, y = float(v->y) * factor, z = float(v->z) * factor;
    return FloatToFixed(std::sqrt(x * x + y * y + z * z));
}

void VecNormalize(Vec3* v) {
    const float factor = FixedToFloatFactor();
    if (factor == 0.0f) return;
    const float x = float(v->x) * factor, y = float(v->y) * factor, z = float(v->z) * factor;
    const float squared = x * x + y * y + z * z;
    // With a factor of 1/65536, a lone component of raw 20 is too short and 21 is not. The zero
    // vector becomes the x axis; the raw (-1, 0, 0) becomes the y axis, since 0 is larger than -1.
    if (squared < kTiny) {
        if (v->x >= v->y && v->x >= v->z)
            *v = {FIXED_ONE, 0, 0};
        else if (v->y >= v->z)
            *v = {0, FIXED_ONE, 0};
        else
            *v = {0, 0, FIXED_ONE};
        return;
    }
    // The reciprocal stays in float: as 16.16 it keeps only 163 units for a length of 400, and
    // the camera's look direction came out 0.5 % short.
    const float reciprocal = 1.0f / std::sqrt(squared);
    *v = {FloatToFixed(x * reciprocal), FloatToFixed(y * reciprocal), FloatToFixed(z * reciprocal)};
}
