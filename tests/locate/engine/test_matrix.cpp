// The small matrix library: its fixed vectors, the failure flags and untouched outputs, and
// random positive-definite inverses, Cholesky factors and products against Eigen.
#include "locate/engine/matrix.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace test_matrix {

Matrix6 Record(int16_t rows, int16_t cols, std::initializer_list<double> values) {
    Matrix6 m{};
    m.rows = rows;
    m.cols = cols;
    int i = 0;
    for (double v : values)
        m.m[i++] = v;
    return m;
}

// A record filled with a marker, to see what an operation leaves alone.
Matrix6 Marked(int16_t rows, int16_t cols) {
    Matrix6 m;
    for (double& v : m.m)
        v = -7.25;
    m.rows = rows;
    m.cols = cols;
    return m;
}

bool SameRecord(const Matrix6& a, const Matrix6& b) {
    return std::memcmp(a.m, b.m, sizeof a.m) == 0 && a.rows == b.rows && a.cols == b.cols;
}

TEST(Matrix, InverseVectors) {
    const struct {
        const char* name;
        Matrix6 in;
        uint16_t flag;
        std::vector<double> want;
    } cases[] = {
        {"1 x 1", Record(1, 1, {2}), 0, {0.5}},
        {"2 x 2", Record(2, 2, {4, 2, 2, 3}), 0, {0.375, -0.25, -0.25, 0.5}},
        // Only diagonal pivots: an exchange would have inverted it.
        {"swap", Record(2, 2, {0, 1, 1, 0}), 1, {}},
        {"tiny pivot", Record(2, 2, {1e-100, 0, 0, 1}), 1, {}},
        {"small pivot", Record(2, 2, {1e-98, 0, 0, 1}), 0, {1e98, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix6 out{};
        uint16_t flag = 9;
        MatInvert(&out, &c.in, &flag);
        EXPECT_EQ(flag, c.flag);
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_DOUBLE_EQ(out.m[i], c.want[i]) << i;
    }
}

TEST(Matrix, MismatchedShapesLeaveOutputsAlone) {
    Matrix6 out = Marked(3, 3);
    const Matrix6 before = out;
    uint16_t flag = 0;
    Matrix6 wide = Record(2, 3, {1, 2, 3, 4, 5, 6});
    MatInvert(&out, &wide, &flag);
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(SameRecord(out, before));
    // An empty record: flag 0, only the dimensions change.
    Matrix6 empty = Record(0, 0, {});
    flag = 9;
    MatInvert(&out, &empty, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(out.rows, 0);
    EXPECT_EQ(out.cols, 0);
    EXPECT_EQ(std::memcmp(out.m, before.m, sizeof out.m), 0);

    Matrix6 row = Record(1, 6, {1, 2, 3, 4, 5, 6});
    Matrix6 col = Record(6, 1, {1, 1, 1, 1, 1, 1});
    out = Marked(3, 3);
    MatMultiply(&out, &row, &col, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(out.rows, 1);
    EXPECT_EQ(out.cols, 1);
    EXPECT_DOUBLE_EQ(out.m[0], 21);
    out = Marked(3, 3);
    MatMultiply(&out, &row, &row, &flag);
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(SameRecord(out, before));
    MatTripleProduct(&out, &row, &col, &col, &flag);
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(SameRecord(out, before));

    // Add and subtract of mismatched shapes: nothing, and nothing said.
    Matrix6 a = Marked(6, 6);
    Matrix6 b = Marked(6, 1);
    const Matrix6 a0 = a, b0 = b;
    MatAdd(&a, &b);
    MatSubtract(&a, &b);
    EXPECT_TRUE(SameRecord(a, a0));
    EXPECT_TRUE(SameRecord(b, b0));
    // The raw inverse of n < 1 writes nothing, not even the flag.
    double in[1] = {3}, res[1] = {-1};
    uint16_t work[1] = {0};
    flag = 42;
    MatInvertArray(in, res, 0, &flag, work);
    EXPECT_EQ(flag, 42);
    EXPECT_EQ(res[0], -1);
}

TEST(Matrix, CholeskyAndIdentity) {
    Matrix6 m = Record(2, 2, {4, 2, 2, 3});
    uint16_t flag = 9;
    MatCholesky(&m, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_DOUBLE_EQ(m.m[0], 2);
    EXPECT_DOUBLE_EQ(m.m[1], 0);
    EXPECT_DOUBLE_EQ(m.m[2], 1);
    EXPECT_DOUBLE_EQ(m.m[3], std::sqrt(2.0));
    Matrix6 bad = Record(2, 2, {1, 2, 2, 1});
    MatCholesky(&bad, &flag);
    EXPECT_EQ(flag, 1); // fails at the second row, the first already factored
    EXPECT_DOUBLE_EQ(bad.m[0], 1);
    EXPECT_DOUBLE_EQ(bad.m[2], 2);
    // A zero diagonal is taken, its column below becomes 0.
    Matrix6 zero = Record(2, 2, {0, 0, 0, 4});
    MatCholesky(&zero, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_DOUBLE_EQ(zero.m[3], 2);

    Matrix6 id = Marked(1, 1);
    MatSetIdentity(&id, 6, 6);
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(id.m[i], i % 7 == 0 ? 1.0 : 0.0) << i;
    MatSetIdentity(&id, 2, 2);
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(id.m[i], i == 0 || i == 3 ? 1.0 : 0.0) << i;
}

TEST(Matrix, RowsColumnsTransposeScale) {
    Matrix6 m = Record(2, 3, {1, 2, 3, 4, 5, 6});
    Matrix6 out{};
    MatGetRow(&m, 1, &out);
    EXPECT_EQ(out.rows, 1);
    EXPECT_EQ(out.cols, 3);
    EXPECT_EQ(out.m[2], 6);
    MatGetColumn(&m, 2, &out);
    EXPECT_EQ(out.rows, 2);
    EXPECT_EQ(out.cols, 1);
    EXPECT_EQ(out.m[1], 6);
    MatTranspose(&out, &m);
    EXPECT_EQ(out.rows, 3);
    EXPECT_EQ(out.cols, 2);
    EXPECT_EQ(out.m[1], 4); // (0, 1) of the transpose is (1, 0)
    MatDivide(&m, 4);
    EXPECT_EQ(m.m[5], 1.5);
    MatDivide(&m, 0);
    EXPECT_TRUE(std::isinf(m.m[0]));
}

// Relative to the largest element of the reference.
double RelativeError(const double* ours, const double* theirs, int n) {
    double scale = 0, worst = 0;
    for (int i = 0; i < n; ++i) {
        scale = std::max(scale, std::fabs(theirs[i]));
        worst = std::max(worst, std::fabs(ours[i] - theirs[i]));
    }
    return worst / scale;
}

template <int N>
using Mat = Eigen::Matrix<double, N, N, Eigen::RowMajor>;

template <int N>
void CheckAgainstEigen(std::mt19937& random) {
    std::normal_distribution<double> normal(0.0, 3.0);
    Mat<N> g, b, c;
    for (int i = 0; i < N * N; ++i) {
        g.data()[i] = normal(random);
        b.data()[i] = normal(random);
        c.data()[i] = normal(random);
    }
    Mat<N> a = g * g.transpose() + Mat<N>::Identity() * N;
    auto record = [](const Mat<N>& e) {
        Matrix6 m{};
        m.rows = m.cols = N;
        std::memcpy(m.m, e.data(), sizeof(double) * N * N);
        return m;
    };
    Matrix6 ra = record(a), rb = record(b), rc = record(c), out{};
    uint16_t flag = 9;
    MatInvert(&out, &ra, &flag);
    ASSERT_EQ(flag, 0);
    Mat<N> inverse = a.inverse();
    EXPECT_LT(RelativeError(out.m, inverse.data(), N * N), 1e-12);
    Matrix6 l = ra;
    MatCholesky(&l, &flag);
    ASSERT_EQ(flag, 0);
    Mat<N> lower = a.llt().matrixL();
    EXPECT_LT(RelativeError(l.m, lower.data(), N * N), 1e-12);
    MatMultiply(&out, &ra, &rb, &flag);
    Mat<N> product = a * b;
    EXPECT_LT(RelativeError(out.m, product.data(), N * N), 1e-12);
    MatTripleProduct(&out, &ra, &rb, &rc, &flag);
    Mat<N> triple = a * b * c;
    EXPECT_LT(RelativeError(out.m, triple.data(), N * N), 1e-12);
}

TEST(Matrix, RandomPositiveDefiniteAgainstEigen) {
    std::mt19937 random(40);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        CheckAgainstEigen<4>(random);
        CheckAgainstEigen<6>(random);
    }
}

// Products element by element as the filter's numbers have always been formed (each element's
// sum taken in order over k, and over k then l for the triple product's (c b) a): every shape,
// the filter's 6 x 6, 1 x 6, 6 x 1 and outer products among them, gives the same bits, signed
// zeros included.
TEST(Matrix, ProductsKeepEveryElementsSumOrder) {
    std::mt19937 random(41);
    std::uniform_real_distribution<double> value(-1e3, 1e3);
    auto fill = [&](int16_t rows, int16_t cols) {
        Matrix6 m = Record(rows, cols, {});
        for (int i = 0; i < rows * cols; ++i)
            m.m[i] = random() % 7 == 0 ? -0.0 : random() % 7 == 1 ? 0.0 : value(random);
        return m;
    };
    const struct {
        int16_t r, k, l, c; // a: r x k, b: k x l, c: l x c
    } shapes[] = {{6, 6, 6, 6}, {1, 6, 6, 6}, {6, 6, 6, 1}, {6, 1, 1, 6}, {6, 6, 1, 6},
                  {1, 6, 6, 1}, {3, 4, 5, 2}, {2, 6, 6, 6}, {6, 6, 6, 5}};
    for (const auto& s : shapes) {
        SCOPED_TRACE(std::to_string(s.r) + "x" + std::to_string(s.k) + "x" + std::to_string(s.l) +
                     "x" + std::to_string(s.c));
        for (int round = 0; round < 50; ++round) {
            const Matrix6 a = fill(s.r, s.k), b = fill(s.k, s.l), c = fill(s.l, s.c);
            uint16_t flag = 1;
            Matrix6 ab;
            MatMultiply(&ab, &a, &b, &flag);
            ASSERT_EQ(flag, 0);
            for (int i = 0; i < s.r; ++i)
                for (int j = 0; j < s.l; ++j) {
                    double e = 0.0;
                    for (int k = 0; k < s.k; ++k)
                        e += a.m[i * s.k + k] * b.m[k * s.l + j];
                    ASSERT_EQ(std::memcmp(&ab.m[i * s.l + j], &e, sizeof e), 0) << i << "," << j;
                }
            Matrix6 abc;
            MatTripleProduct(&abc, &a, &b, &c, &flag);
            ASSERT_EQ(flag, 0);
            for (int i = 0; i < s.r; ++i)
                for (int j = 0; j < s.c; ++j) {
                    double e = 0.0;
                    for (int k = 0; k < s.k; ++k)
                        for (int l = 0; l < s.l; ++l)
                            e += (c.m[l * s.c + j] * b.m[k * s.l + l]) * a.m[i * s.k + k];
                    ASSERT_EQ(std::memcmp(&abc.m[i * s.c + j], &e, sizeof e), 0) << i << "," << j;
                }
        }
    }
}

} // namespace test_matrix
