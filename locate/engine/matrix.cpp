#include "locate/engine/matrix.h"

#include <cmath>
#include <cstring>

void MatInvertArray(const double* a, double* b, int16_t n, uint16_t* singular, uint16_t* work) {
    if (n < 1) return;
    for (int j = 0; j < n; ++j)
        work[j] = 0;
    int lo = 0;
    int hi = n - 1;
    for (int round = 0; round < n; ++round) {
        double best = 0.0;
        int p = lo;
        for (int j = lo; j <= hi; ++j) {
            if (work[j] != 0) continue;
            double s = a[j * n + j];
            for (int k = 0; k < n; ++k)
                if (work[k] != 0) s += a[k * n + j] * b[j * n + k];
            if (std::fabs(s) > std::fabs(best)) {
                best = s;
                p = j;
            }
        }
        if (std::fabs(best) < 1e-99) {
            *singular = 1;
            return;
        }
        *singular = 0;
        double m = -1.0 / best;
        for (int i = 0; i < n; ++i) {
            double t = work[i] != 0 ? 0.0 : a[i * n + p];
            if (i == p) t -= 1.0;
            for (int k = 0; k < n; ++k)
                if (work[k] != 0) t += a[k * n + p] * b[i * n + k];
            b[i * n + p] = m * t;
        }
        b[p * n + p] += 1.0;
        for (int i = 0; i < n; ++i) {
            if (work[i] == 0) continue;
            double y = b[p * n + i];
            for (int k = 0; k < n; ++k)
                b[k * n + i] += b[k * n + p] * y;
            b[p * n + i] -= y;
        }
        work[p] = 1;
        lo = n;
        hi = -1;
        for (int j = 0; j < n; ++j) {
            if (work[j] != 0) continue;
            if (j < lo) lo = j;
            hi = j;
        }
    }
}

namespace {

// c = a b, each element summed over k in order; the rows of b are taken whole, so the loops over
// an output row of known length vectorise without changing any element's sum.
template <int R, int K, int C>
void ProductRows(double* c, const double* a, const double* b) {
    for (int i = 0; i < R; ++i) {
        double s[C];
        for (int j = 0; j < C; ++j)
            s[j] = 0.0;
        for (int k = 0; k < K; ++k)
            for (int j = 0; j < C; ++j)
                s[j] += a[i * K + k] * b[k * C + j];
        for (int j = 0; j < C; ++j)
            c[i * C + j] = s[j];
    }
}

// d = a b c, each element the sum of (c[l][j] b[k][l]) a[i][k] over k, then l: the products in
// brackets do not depend on the row i and are formed once for all rows.
template <int R, int K, int L, int C>
void TripleProductRows(double* d, const double* a, const double* b, const double* c) {
    double cb[K * L * C];
    for (int k = 0; k < K; ++k)
        for (int l = 0; l < L; ++l)
            for (int j = 0; j < C; ++j)
                cb[(k * L + l) * C + j] = c[l * C + j] * b[k * L + l];
    for (int i = 0; i < R; ++i) {
        double s[C];
        for (int j = 0; j < C; ++j)
            s[j] = 0.0;
        for (int k = 0; k < K; ++k)
            for (int l = 0; l < L; ++l)
                for (int j = 0; j < C; ++j)
                    s[j] += cb[(k * L + l) * C + j] * a[i * K + k];
        for (int j = 0; j < C; ++j)
            d[i * C + j] = s[j];
    }
}

} // namespace

void MatMultiplyArray(double* c, const double* a, const double* b, int16_t rowsA, int16_t colsA,
                      int16_t rowsB, int16_t colsB, uint16_t* flag) {
    if (colsA != rowsB) {
        *flag = 1;
        return;
    }
    *flag = 0;
    // The filter's shapes by kernels of known size, the same sums in the same order.
    if (colsA == 6 && colsB == 6 && (rowsA == 6 || rowsA == 1)) {
        if (rowsA == 6)
            ProductRows<6, 6, 6>(c, a, b);
        else
            ProductRows<1, 6, 6>(c, a, b);
        return;
    }
    if (rowsA == 6 && colsA == 6 && colsB == 1) {
        ProductRows<6, 6, 1>(c, a, b);
        return;
    }
    if (rowsA == 6 && colsA == 1 && colsB == 6) {
        ProductRows<6, 1, 6>(c, a, b);
        return;
    }
    for (int i = 0; i < rowsA; ++i)
        for (int j = 0; j < colsB; ++j) {
            double s = 0.0;
            for (int k = 0; k < colsA; ++k)
                s += a[i * colsA + k] * b[k * colsB + j];
            c[i * colsB + j] = s;
        }
}

void MatTripleProductArray(double* d, const double* a, const double* b, const double* c,
                           int16_t rowsA, int16_t colsA, int16_t rowsB, int16_t colsB,
                           int16_t rowsC, int16_t colsC, uint16_t* flag) {
    if (colsA != rowsB || colsB != rowsC) {
        *flag = 1;
        return;
    }
    // The filter's 6 x 6 products by the kernel of known size, the same sums in the same order.
    if (rowsA == 6 && colsA == 6 && colsB == 6 && colsC == 6) {
        TripleProductRows<6, 6, 6, 6>(d, a, b, c);
        *flag = 0;
        return;
    }
    for (int i = 0; i < rowsA; ++i)
        for (int j = 0; j < colsC; ++j) {
            double s = 0.0;
            for (int k = 0; k < colsA; ++k)
                for (int l = 0; l < colsB; ++l)
                    s += (c[l * colsC + j] * b[k * colsB + l]) * a[i * colsA + k];
            d[i * colsC + j] = s;
        }
    *flag = 0;
}

void MatTransposeArray(double* out, const double* in, int16_t rows, int16_t cols) {
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            out[j * rows + i] = in[i * cols + j];
}

void MatAddArray(double* a, const double* b, int16_t rows, int16_t cols) {
    for (int i = 0; i < rows * cols; ++i)
        a[i] = b[i] + a[i];
}

void MatSubtractArray(double* a, const double* b, int16_t rows, int16_t cols) {
    for (int i = 0; i < rows * cols; ++i)
        a[i] = a[i] - b[i];
}

void MatInvert(Matrix6* out, const Matrix6* in, uint16_t* flag) {
    if (in->rows != in->cols) {
        *flag = 1;
        return;
    }
    out->rows = in->rows;
    out->cols = in->cols;
    *flag = 0;
    uint16_t work[36];
    MatInvertArray(in->m, out->m, in->rows, flag, work);
}

void MatMultiply(Matrix6* out, const Matrix6* a, const Matrix6* b, uint16_t* flag) {
    // The product goes through a scratch record: out may be one of the inputs.
    double c[36];
    MatMultiplyArray(c, a->m, b->m, a->rows, a->cols, b->rows, b->cols, flag);
    if (*flag != 0) return;
    std::memcpy(out->m, c, sizeof(double) * size_t(a->rows * b->cols));
    out->rows = a->rows;
    out->cols = b->cols;
}

void MatTripleProduct(Matrix6* out, const Matrix6* a, const Matrix6* b, const Matrix6* c,
                      uint16_t* flag) {
    double d[36];
    MatTripleProductArray(d, a->m, b->m, c->m, a->rows, a->cols, b->rows, b->cols, c->rows, c->cols,
                          flag);
    if (*flag != 0) return;
    std::memcpy(out->m, d, sizeof(double) * size_t(a->rows * c->cols));
    out->rows = a->rows;
    out->cols = c->cols;
}

void MatTranspose(Matrix6* out, const Matrix6* in) {
    double t[36];
    MatTransposeArray(t, in->m, in->rows, in->cols);
    int16_t rows = in->cols;
    int16_t cols = in->rows;
    std::memcpy(out->m, t, sizeof(double) * size_t(rows * cols));
    out->rows = rows;
    out->cols = cols;
}

void MatAdd(Matrix6* a, const Matrix6* b) {
    if (a->rows != b->rows || a->cols != b->cols) return;
    MatAddArray(a->m, b->m, a->rows, a->cols);
}

void MatSubtract(Matrix6* a, const Matrix6* b) {
    if (a->rows != b->rows || a->cols != b->cols) return;
    MatSubtractArray(a->m, b->m, a->rows, a->cols);
}

void MatScale(Matrix6* m, double s) {
    for (int i = 0; i < m->rows * m->cols; ++i)
        m->m[i] *= s;
}

void MatDivide(Matrix6* m, double s) {
    MatScale(m, 1.0 / s);
}

void MatCholesky(Matrix6* m, uint16_t* flag) {
    const int c = m->cols;
    double* a = m->m;
    for (int i = 0; i < m->rows; ++i) {
        for (int k = 0; k < i; ++k)
            a[i * c + i] -= a[i * c + k] * a[i * c + k];
        if (!(a[i * c + i] >= 0.0)) {
            *flag = 1;
            return;
        }
        a[i * c + i] = std::sqrt(a[i * c + i]);
        for (int j = i + 1; j < c; ++j) {
            for (int k = 0; k < i; ++k)
                a[j * c + i] -= a[i * c + k] * a[j * c + k];
            a[j * c + i] = a[i * c + i] == 0.0 ? 0.0 : a[j * c + i] / a[i * c + i];
        }
        for (int j = i + 1; j < c; ++j)
            a[i * c + j] = 0.0;
    }
    *flag = 0;
}

void MatGetRow(const Matrix6* m, int16_t r, Matrix6* out) {
    double row[36];
    for (int j = 0; j < m->cols; ++j)
        row[j] = m->m[r * m->cols + j];
    int16_t cols = m->cols;
    std::memcpy(out->m, row, sizeof(double) * size_t(cols));
    out->rows = 1;
    out->cols = cols;
}

void MatGetColumn(const Matrix6* m, int16_t c, Matrix6* out) {
    double col[36];
    for (int i = 0; i < m->rows; ++i)
        col[i] = m->m[i * m->cols + c];
    int16_t rows = m->rows;
    std::memcpy(out->m, col, sizeof(double) * size_t(rows));
    out->rows = rows;
    out->cols = 1;
}

void MatSetIdentity(Matrix6* m, int16_t rows, int16_t cols) {
    for (double& e : m->m)
        e = 0.0;
    m->rows = rows;
    m->cols = cols;
    for (int i = 0; i < rows; ++i)
        m->m[i * (cols + 1)] = 1.0;
}
