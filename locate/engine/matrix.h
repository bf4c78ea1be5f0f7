// Small dense matrices for the fusion filter: a raw layer over caller arrays of any size
// (row-major, element (i, j) of c columns at i x c + j) and a record layer over Matrix6, a
// fixed record of at most 36 elements whose row stride is its own column count. Nothing
// allocates; failures are a 16-bit flag (0 success, 1 failure) the caller supplies. An output
// that a failure leaves unchanged is not written at all.
#pragma once

#include <cstdint>

struct Matrix6 {
    double m[36];
    int16_t rows;
    int16_t cols;
};

// Raw layer. Dimensions are signed 16-bit counts.
// b = a^-1 by bordering with diagonal pivots only; flag 1 when every remaining diagonal Schur
// complement is below 1e-99 (b holds partial values then). n < 1 writes nothing, not even the
// flag. work holds n words; b must not overlap a.
void MatInvertArray(const double* a, double* b, int16_t n, uint16_t* singular, uint16_t* work);
void MatMultiplyArray(double* c, const double* a, const double* b, int16_t rowsA, int16_t colsA,
                      int16_t rowsB, int16_t colsB, uint16_t* flag);
// d = a x b x c, each element formed directly as the sum of (c x b) x a.
void MatTripleProductArray(double* d, const double* a, const double* b, const double* c,
                           int16_t rowsA, int16_t colsA, int16_t rowsB, int16_t colsB,
                           int16_t rowsC, int16_t colsC, uint16_t* flag);
void MatTransposeArray(double* out, const double* in, int16_t rows, int16_t cols);
// a = b + a; a = a - b.
void MatAddArray(double* a, const double* b, int16_t rows, int16_t cols);
void MatSubtractArray(double* a, const double* b, int16_t rows, int16_t cols);

// Record layer.
void MatInvert(Matrix6* out, const Matrix6* in, uint16_t* flag);
void MatMultiply(Matrix6* out, const Matrix6* a, const Matrix6* b, uint16_t* flag);
void MatTripleProduct(Matrix6* out, const Matrix6* a, const Matrix6* b, const Matrix6* c,
                      uint16_t* flag);
void MatTranspose(Matrix6* out, const Matrix6* in);
// Mismatched dimensions: nothing happens and nothing is reported.
void MatAdd(Matrix6* a, const Matrix6* b);
void MatSubtract(Matrix6* a, const Matrix6* b);
void MatScale(Matrix6* m, double s);
// Multiplies by the reciprocal, formed once; s = 0 gives IEEE infinities or NaN.
void MatDivide(Matrix6* m, double s);
// In place: the lower factor L with m = L L^T, upper triangle cleared. A negative (or NaN)
// diagonal fails with flag 1 and leaves m half-factored; a zero diagonal zeroes its column.
void MatCholesky(Matrix6* m, uint16_t* flag);
// Indices are not checked.
void MatGetRow(const Matrix6* m, int16_t r, Matrix6* out);
void MatGetColumn(const Matrix6* m, int16_t c, Matrix6* out);
// Clears all 36 entries, sets the dimensions and writes ones at stride cols + 1.
void MatSetIdentity(Matrix6* m, int16_t rows, int16_t cols);
