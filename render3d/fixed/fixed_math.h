// 16.16 fixed-point vectors and 4 x 4 matrices in the OpenGL layout (column-major: row r of
// column k at 4k + r), and the camera and projection builders. Products are fixed multiplies
// throughout, so the fixed-function library takes the matrices as they are; square roots,
// reciprocals and sines go through float. The float conversions use the scene state's factor
// (reached through GetNavContext): without a 3D context the operations that need it do nothing
// or return 0.
#pragma once

#include <cstdint>

using Fixed = int32_t;
constexpr Fixed FIXED_ONE = 65536;

struct Vec3 {
    Fixed x, y, z;
};
struct Vec4 {
    Fixed x, y, z, w;
};

// The 64-bit product shifted right arithmetically by 16, truncated to 32 bits: the raw -1
// times 0.5 stays -1 (the shift rounds toward minus infinity).
inline Fixed FixedMul(Fixed a, Fixed b) {
    return static_cast<Fixed>(static_cast<uint32_t>(
        static_cast<uint64_t>((static_cast<int64_t>(a) * static_cast<int64_t>(b)) >> 16)));
}
// float x 65536, truncated toward zero (saturated at the ends of the range).
Fixed FloatToFixed(float value);
// The scene's fixed-to-float factor, 0 without a 3D context.
float FixedToFloatFactor();

void MatZero(Fixed* m);
void MatIdentity(Fixed* m);
void MatCopy(const Fixed* source, Fixed* target);
void MatToFloat(const Fixed* source, float* target);
// b = b x a (b multiplied on the right by a, as glMultMatrix does).
void MatMultiply(const Fixed* a, Fixed* b);
// m = m x T(t); element 15 unchanged.
void MatTranslate(const Vec3* t, Fixed* m);
// m = m x S(s).
void MatScale(const Vec3* s, Fixed* m);
// m = m x R: counter-clockwise by angle degrees about the axis (16.16), normalised in float;
// an axis of squared length below 1e-7 changes nothing.
void MatRotate(float angleDeg, Fixed x, Fixed y, Fixed z, Fixed* m);
// m = m x (rows s, u, -f) x T(-eye).
void MatLookAt(Fixed* m, const Vec3* eye, const Vec3* centre, const Vec3* up);
// m = the perspective matrix; unchanged when far - near, sin(fov / 2) or aspect is 0.
void MatPerspective(Fixed* m, float fieldOfViewDeg, float aspect, float nearDistance,
                    float farDistance);
void MatTransformVec4(const Fixed* m, const Vec4* v, Vec4* out);

void VecSub(const Vec3* a, const Vec3* b, Vec3* out);
void VecCross(const Vec3* a, const Vec3* b, Vec3* out);
Fixed VecLength(const Vec3* v);
// Below a squared length of 1e-7 the vector becomes the unit axis of its largest component (signed
// comparison, x before y before z).
void VecNormalize(Vec3* v);
