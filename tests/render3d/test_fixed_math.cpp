// The 16.16 maths: the edge cases, seeded inputs against double precision (each bound derived
// from the truncating steps of the operation), and Mesa's own OpenGL ES 1.1 matrix stack as the
// outside truth for rotation, translation, scale and the perspective frustum.
#include "render3d/fixed/fixed_math.h"

#include "core/navcontext.h"
#include "render3d/model3d_context.h"
#include "port/win_library.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

namespace test_fixed_math {

// One in 16.16 is 65536 raw units. A double holds every 32-bit raw value exactly, so going from
// fixed to double loses nothing and the errors measured below come from the operation under test.
constexpr double kOne = 65536.0;

// The maths finds its float factor through the engine context, as in the program.
class FixedMathTest : public ::testing::Test {
protected:
    // The maths reaches the scene through g_NavContext, then model3d, then gl.state, so all three
    // links are set before a test calls it. The factor 1/65536 is a power of two and therefore
    // exact in float. The previous global is kept for TearDown.
    void SetUp() override {
        ctx_ = std::make_unique<Model3DContext>();
        ctx_->gl.state = &ctx_->scene;
        ctx_->scene.fixedToFloat = 1.0f / 65536.0f;
        nav_ = std::make_unique<NavContext>();
        nav_->model3d = ctx_.get();
        saved_ = g_NavContext;
        g_NavContext = nav_.get();
    }
    // The global is put back while the contexts still exist; they go with the fixture afterwards,
    // so g_NavContext does not keep pointing at a destroyed object.
    void TearDown() override { g_NavContext = saved_; }
    std::unique_ptr<Model3DContext> ctx_;
    std::unique_ptr<NavContext> nav_;
    NavContext* saved_ = nullptr;
};

// Truncates toward zero, unlike FixedMul, whose shift rounds toward minus infinity: F(0.6) is
// 39321 from 39321.6, and F(-0.00001) is 0. The scaled value must fit in a Fixed.
Fixed F(double v) {
    return Fixed(std::trunc(v * kOne));
}
double D(Fixed v) {
    return double(v) / kOne;
}

// Column-major double matrices.
struct M4 {
    // Column c, row r is at 4 * c + r, the layout of the fixed matrices and of GL, so a
    // translation sits in elements 12 to 14.
    double m[16];
};
// Returns a times b, so on a column vector b acts first. The result starts from zero because the
// inner loop adds into it.
M4 Mul(const M4& a, const M4& b) {
    M4 r{};
    for (int k = 0; k < 4; ++k)
        for (int row = 0; row < 4; ++row)
            for (int j = 0; j < 4; ++j)
                r.m[4 * k + row] += a.m[4 * j + row] * b.m[4 * k + j];
    return r;
}
M4 Identity() {
    M4 r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
}
M4 FromFixed(const Fixed* f) {
    M4 r;
    for (int i = 0; i < 16; ++i)
        r.m[i] = D(f[i]);
    return r;
}

// Largest difference in raw units.
double RawError(const Fixed* got, const M4& want) {
    // The wanted value is scaled to raw units and not rounded, so a result of 1.0 means one unit
    // in the last place of 16.16.
    double worst = 0;
    for (int i = 0; i < 16; ++i)
        worst = std::max(worst, std::abs(double(got[i]) - want.m[i] * kOne));
    return worst;
}

TEST_F(FixedMathTest, TheEdgeCases) {
    // The arithmetic shift rounds toward minus infinity.
    EXPECT_EQ(FixedMul(-1, FIXED_ONE / 2), -1);
    // The product 32768 shifts down to 0 while -32768 above shifts down to -1, so the same
    // magnitudes give different results by sign.
    EXPECT_EQ(FixedMul(1, FIXED_ONE / 2), 0);
    // The product of the raw values is -3221225472, which does not fit in 32 bits, so this also
    // needs a 64-bit intermediate. Its low 16 bits are zero, so the result is exact.
    EXPECT_EQ(FixedMul(3 * FIXED_ONE, -FIXED_ONE / 4), -3 * FIXED_ONE / 4);

    Fixed a[16], b[16];
    MatIdentity(a);
    MatIdentity(b);
    const Vec3 x1 = {FIXED_ONE, 0, 0}, y2 = {0, 2 * FIXED_ONE, 0};
    MatTranslate(&x1, a);
    MatTranslate(&y2, b);
    // The result replaces the second argument. Two translations commute, so this shows only where
    // the result goes; the seeded test below fixes the order of the factors.
    MatMultiply(a, b);
    EXPECT_EQ(b[12], FIXED_ONE);
    EXPECT_EQ(b[13], 2 * FIXED_ONE);
    EXPECT_EQ(b[14], 0);
    EXPECT_EQ(b[15], FIXED_ONE);

    Fixed r[16];
    MatIdentity(r);
    MatRotate(90.0f, 0, 0, FIXED_ONE, r);
    const Vec4 ex = {FIXED_ONE, 0, 0, FIXED_ONE};
    Vec4 out{};
    MatTransformVec4(r, &ex, &out);
    EXPECT_LE(std::abs(out.x), 1);
    EXPECT_NEAR(out.y, FIXED_ONE, 1);

    // A vector too short to normalise becomes the unit axis of its largest signed component, the
    // first one on a tie: (-5, 3, 1) gives y although -5 is larger in size. The -400 row has a
    // square of 160000, more than 16.16 can hold.
    struct Normalise {
        Vec3 in, out;
    } cases[] = {
        {{0, 0, 0}, {FIXED_ONE, 0, 0}},
        {{0, -1, -1}, {FIXED_ONE, 0, 0}}, // too short; 0 is the largest component
        {{0, 0, -1}, {FIXED_ONE, 0, 0}},
        {{-5, 3, 1}, {0, FIXED_ONE, 0}},
        {{-5, 1, 3}, {0, 0, FIXED_ONE}},
        {{0, 0, -400 * FIXED_ONE}, {0, 0, -FIXED_ONE}},
        {{3 * FIXED_ONE, 4 * FIXED_ONE, 0}, {F(0.6), F(0.8), 0}},
    };
    for (const Normalise& c : cases) {
        Vec3 v = c.in;
        VecNormalize(&v);
        EXPECT_NEAR(v.x, c.out.x, 1) << c.in.x << " " << c.in.y << " " << c.in.z;
        EXPECT_NEAR(v.y, c.out.y, 1);
        EXPECT_NEAR(v.z, c.out.z, 1);
    }

    Fixed p[16];
    // A marker value fills the matrix so that a write by a refused call shows. Equal near and far
    // planes would divide by zero, and so would the tangent of a zero field of view.
    for (Fixed& e : p)
        e = 12345;
    MatPerspective(p, 60.0f, 1.5f, 10.0f, 10.0f);
    for (Fixed e : p)
        EXPECT_EQ(e, 12345);
    MatPerspective(p, 0.0f, 1.5f, 10.0f, 20.0f);
    EXPECT_EQ(p[0], 12345);
    MatRotate(30.0f, 0, 0, 0, p); // no axis
    EXPECT_EQ(p[5], 12345);
}

TEST_F(FixedMathTest, WithoutA3DContextTheFloatStepsDoNothing) {
    // TearDown restores the saved global, so the null does not reach the next test.
    g_NavContext = nullptr;
    Fixed m[16];
    MatIdentity(m);
    MatRotate(90.0f, 0, 0, FIXED_ONE, m);
    // A quarter turn that had been carried out would leave about 0 here, so FIXED_ONE shows that
    // the matrix was not touched.
    EXPECT_EQ(m[0], FIXED_ONE);
    Vec3 v = {3 * FIXED_ONE, 0, 0};
    EXPECT_EQ(VecLength(&v), 0);
    VecNormalize(&v);
    EXPECT_EQ(v.x, 3 * FIXED_ONE);
}

// Seeded inputs against double precision. Each fixed multiply truncates once, losing under one
// raw unit; a sum of n of them is off by under n.
TEST_F(FixedMathTest, SeededInputsStayWithinTheirTruncationBounds) {
    // The fixed seed repeats the same inputs on every run, so a failing round can be reproduced.
    // Values within 8 keep a sum of four products within 256, far inside the 16.16 range.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> value(-8.0, 8.0), angle(-360.0, 360.0);
    for (int round = 0; round < 200; ++round) {
        Fixed a[16], b[16];
        for (int i = 0; i < 16; ++i) {
            a[i] = F(value(random));
            b[i] = F(value(random));
        }
        // Both copies are taken before the call, because MatMultiply overwrites b. The expected
        // product is b times a.
        const M4 da = FromFixed(a), db = FromFixed(b);
        MatMultiply(a, b);
        EXPECT_LT(RawError(b, Mul(db, da)), 4.0); // four products an element

        const Vec4 v = {F(value(random)), F(value(random)), F(value(random)), F(value(random))};
        Vec4 out{};
        MatTransformVec4(a, &v, &out);
        // Only the y row is worked out, from elements 1, 5, 9 and 13. Its four truncated products
        // give the same bound of 4.
        const double want =
            da.m[1] * D(v.x) + da.m[5] * D(v.y) + da.m[9] * D(v.z) + da.m[13] * D(v.w);
        EXPECT_LT(std::abs(out.y - want * kOne), 4.0);

        // The translation adds three products to each of the first three rows.
        Fixed t[16];
        MatCopy(a, t);
        const Vec3 move = {F(value(random)), F(value(random)), F(value(random))};
        MatTranslate(&move, t);
        M4 dt = Identity();
        dt.m[12] = D(move.x);
        dt.m[13] = D(move.y);
        dt.m[14] = D(move.z);
        M4 wantT = Mul(da, dt);
        // The matrix is random, so its bottom row is not 0, 0, 0, 1 and the full product would
        // change element 15. The reference puts the old value back to match.
        wantT.m[15] = da.m[15]; // element 15 is left as it was
        EXPECT_LT(RawError(t, wantT), 3.0);

        // A rotation matrix element is two truncating products plus the truncated axis, cosine
        // and sine (each under one raw unit, times factors of at most 1): under six.
        const float deg = float(angle(random));
        Vec3 axis = {F(value(random)), F(value(random)), F(value(random))};
        Fixed r[16];
        MatIdentity(r);
        MatRotate(deg, axis.x, axis.y, axis.z, r);
        const double len =
            std::sqrt(D(axis.x) * D(axis.x) + D(axis.y) * D(axis.y) + D(axis.z) * D(axis.z));
        const double x = D(axis.x) / len, y = D(axis.y) / len, z = D(axis.z) / len;
        const double c = std::cos(double(deg) * M_PI / 180), s = std::sin(double(deg) * M_PI / 180);
        // The axis-angle rotation matrix, written column by column. MatRotate gets the axis at its
        // full length, so its own normalising is covered too; multiplying onto the identity adds
        // no further rounding.
        const M4 wantR = {{x * x * (1 - c) + c, x * y * (1 - c) + z * s, x * z * (1 - c) - y * s, 0,
                           x * y * (1 - c) - z * s, y * y * (1 - c) + c, y * z * (1 - c) + x * s, 0,
                           x * z * (1 - c) + y * s, y * z * (1 - c) - x * s, z * z * (1 - c) + c, 0,
                           0, 0, 0, 1}};
        EXPECT_LT(RawError(r, wantR), 6.0) << deg;

        // The length goes through float: one rounding of 24 bits and the truncation.
        const Fixed length = VecLength(&axis);
        // For a length of 8 the float term is 524288 / 8388608 = 0.0625 raw units, so nearly all
        // of the bound is the constant 2.
        EXPECT_LT(std::abs(length - len * kOne), 2.0 + len * kOne / (1 << 23));
        Vec3 n = axis;
        VecNormalize(&n);
        EXPECT_LT(std::abs(n.x - x * kOne), 2.0);
        EXPECT_LT(std::abs(n.z - z * kOne), 2.0);
    }
}

// The reference formulas of gluLookAt and gluPerspective in double precision.
M4 LookAt(double ex, double ey, double ez, double cx, double cy, double cz, double ux, double uy,
          double uz) {
    // f is the unit vector from the eye to the centre. The two points must differ, or the division
    // below has a zero length.
    double f[3] = {cx - ex, cy - ey, cz - ez};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f)
        v /= fl;
    // s is f cross up. It needs its own normalising because f and up are seldom perpendicular, and
    // it vanishes when the view runs along up.
    double s[3] = {f[1] * uz - f[2] * uy, f[2] * ux - f[0] * uz, f[0] * uy - f[1] * ux};
    const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (double& v : s)
        v /= sl;
    // s and f are perpendicular unit vectors, so u already has length 1.
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2],
                         s[0] * f[1] - s[1] * f[0]};
    M4 r = Identity();
    for (int k = 0; k < 3; ++k) {
        r.m[4 * k + 0] = s[k];
        r.m[4 * k + 1] = u[k];
        r.m[4 * k + 2] = -f[k];
    }
    M4 t = Identity();
    t.m[12] = -ex;
    t.m[13] = -ey;
    t.m[14] = -ez;
    // The eye is moved to the origin first and the axes are turned afterwards, hence the
    // translation on the right.
    return Mul(r, t);
}

TEST_F(FixedMathTest, LookAtAndPerspectiveFollowTheReferenceFormulas) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coord(-100.0, 100.0);
    for (int round = 0; round < 100; ++round) {
        const Vec3 eye = {F(coord(random)), F(coord(random)), F(coord(random))};
        const Vec3 centre = {F(coord(random)), F(coord(random)), F(coord(random))};
        const Vec3 up = {0, FIXED_ONE, 0};
        Fixed m[16];
        MatIdentity(m);
        MatLookAt(m, &eye, &centre, &up);
        const M4 want =
            LookAt(D(eye.x), D(eye.y), D(eye.z), D(centre.x), D(centre.y), D(centre.z), 0, 1, 0);
        // The rotation: f and s normalised (2 raw units each), u from two cross products of
        // them (about 6); the translation: each row times the eye, so scaled by its size.
        double worstRotation = 0, worstTranslation = 0;
        for (int i = 0; i < 12; ++i)
            worstRotation = std::max(worstRotation, std::abs(m[i] - want.m[i] * kOne));
        for (int i = 12; i < 15; ++i)
            worstTranslation = std::max(worstTranslation, std::abs(m[i] - want.m[i] * kOne));
        // A rotation error is multiplied by the eye's coordinates. An eye at (100, 100, 100) has
        // size 300, which allows 2403 raw units, about 0.037.
        const double eyeSize = std::abs(D(eye.x)) + std::abs(D(eye.y)) + std::abs(D(eye.z));
        EXPECT_LT(worstRotation, 8.0);
        EXPECT_LT(worstTranslation, 8.0 * eyeSize + 3.0);
    }
    // gluPerspective: f = cot(fov / 2).
    struct Case {
        float fov, aspect, nearZ, farZ;
    } cases[] = {{90, 1, 20, 5000}, {60, 800.0f / 480, 1, 100}, {30, 0.6f, 0.5f, 10}};
    for (const Case& c : cases) {
        Fixed p[16];
        MatPerspective(p, c.fov, c.aspect, c.nearZ, c.farZ);
        // Degrees to radians and the halving are one factor, pi / 360, so 90 degrees gives f = 1.
        const double f = 1.0 / std::tan(double(c.fov) * M_PI / 360);
        M4 want{};
        want.m[0] = f / c.aspect;
        want.m[5] = f;
        want.m[10] = (double(c.farZ) + c.nearZ) / (double(c.nearZ) - c.farZ);
        // With near 20 and far 5000 this is 5020 / -4980, about -1.008, and element 14 is about
        // -40.16.
        want.m[11] = -1;
        want.m[14] = 2.0 * c.farZ * c.nearZ / (double(c.nearZ) - c.farZ);
        // One float evaluation and one truncation an element.
        EXPECT_LT(RawError(p, want), 2.0) << c.fov;
    }
}

// Mesa's ES 1.1 matrix stack, read back with glGetFloatv.
class MesaMatrixStack : public FixedMathTest {
protected:
    void SetUp() override {
        FixedMathTest::SetUp();
        // The last argument 0 keeps a value already set in the environment; otherwise Mesa renders
        // in software and no GPU is needed.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        display_ = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                         reinterpret_cast<void*>(EGL_DEFAULT_DISPLAY), nullptr);
        // A skip leaves SetUp and the test body does not run, but TearDown still does, so it has
        // to cope with handles that were never filled.
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr))
            GTEST_SKIP() << "no EGL";
        const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        eglChooseConfig(display_, attributes, &config, 1, &count);
        // The API is bound before the context is created, since it decides which kind of context
        // eglCreateContext makes. Version 1 is asked for because ES 2 has no matrix stack.
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, version);
        ASSERT_TRUE(eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_));
        port::KeepSystemLibrariesLoaded();
        auto get = [](const char* n) { return eglGetProcAddress(n); };
        matrixMode_ = reinterpret_cast<void (*)(GlEnum)>(get("glMatrixMode"));
        loadIdentity_ = reinterpret_cast<void (*)()>(get("glLoadIdentity"));
        rotate_ = reinterpret_cast<void (*)(float, float, float, float)>(get("glRotatef"));
        translate_ = reinterpret_cast<void (*)(float, float, float)>(get("glTranslatef"));
        scale_ = reinterpret_cast<void (*)(float, float, float)>(get("glScalef"));
        frustum_ =
            reinterpret_cast<void (*)(float, float, float, float, float, float)>(get("glFrustumf"));
        getFloat_ = reinterpret_cast<void (*)(GlEnum, float*)>(get("glGetFloatv"));
    }
    void TearDown() override {
        // The context is released from the thread before it is destroyed, as EGL puts off
        // destroying a current one. The base fixture is taken down last, the reverse of SetUp.
        if (display_ != EGL_NO_DISPLAY) {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
            eglTerminate(display_);
            eglReleaseThread();
        }
        FixedMathTest::TearDown();
    }
    // GL returns the matrix column by column, the layout of M4, so the values are copied straight
    // across.
    M4 Read(GlEnum which) {
        float values[16];
        getFloat_(which, values);
        M4 r;
        for (int i = 0; i < 16; ++i)
            r.m[i] = values[i];
        return r;
    }
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    void (*matrixMode_)(GlEnum) = nullptr;
    void (*loadIdentity_)() = nullptr;
    void (*rotate_)(float, float, float, float) = nullptr;
    void (*translate_)(float, float, float) = nullptr;
    void (*scale_)(float, float, float) = nullptr;
    void (*frustum_)(float, float, float, float, float, float) = nullptr;
    void (*getFloat_)(GlEnum, float*) = nullptr;
};

TEST_F(MesaMatrixStack, RotateTranslateScaleAndFrustumAgreeWithOurs) {
    constexpr GlEnum kModelView = 0x1700, kProjection = 0x1701;
    constexpr GlEnum kModelViewMatrix = 0x0BA6, kProjectionMatrix = 0x0BA7;
    std::mt19937 random(99);
    std::uniform_real_distribution<float> value(-4.0f, 4.0f), angle(-180.0f, 180.0f);
    for (int round = 0; round < 50; ++round) {
        const float deg = angle(random), ax = value(random), ay = value(random), az = value(random);
        const float tx = value(random), ty = value(random), tz = value(random);
        const float sx = value(random), sy = value(random), sz = value(random);
        // Both sides apply translate, rotate, scale in that order, each multiplied on the right,
        // so a vertex is scaled first. Another order on one side would give a different matrix.
        matrixMode_(kModelView);
        loadIdentity_();
        translate_(tx, ty, tz);
        rotate_(deg, ax, ay, az);
        scale_(sx, sy, sz);
        const M4 mesa = Read(kModelViewMatrix);
        Fixed m[16];
        MatIdentity(m);
        const Vec3 t = {F(tx), F(ty), F(tz)}, s = {F(sx), F(sy), F(sz)};
        MatTranslate(&t, m);
        MatRotate(deg, F(ax), F(ay), F(az), m);
        MatScale(&s, m);
        // Our inputs are truncated to 16.16 first (under one raw unit, times the scale of up
        // to 4), the rotation is within six raw units, and Mesa works in float.
        EXPECT_LT(RawError(m, mesa), 40.0) << round;
    }
    // The transition's projection: 90 degrees, aspect 1, near 20, far 5000.
    const double top = 20.0 * std::tan(M_PI / 4);
    matrixMode_(kProjection);
    loadIdentity_();
    // Aspect 1 makes the sides equal to the top, which is 20 x tan 45 degrees = 20.
    frustum_(-float(top), float(top), -float(top), float(top), 20.0f, 5000.0f);
    const M4 mesa = Read(kProjectionMatrix);
    Fixed p[16];
    MatPerspective(p, 90.0f, 1.0f, 20.0f, 5000.0f);
    EXPECT_LT(RawError(p, mesa), 3.0);
}

} // namespace test_fixed_math
