#!/usr/bin/env python3
"""Trains the handwriting model's projection from the raw features make_hwr_model recorded.

    train_hwr_model.py FEATURES LAYOUT TRAINED [--check N]

Linear discriminant analysis of the 960 raw features to 96 dimensions, strongest first (the
coarse stage sees only the first 16): within- and between-class scatter of the training
renderings, the within-class scatter whitened (Cholesky, a small ridge), the eigenvectors of the
whitened between-class scatter. Each dimension is scaled so that a class's writings spread over
about SPREAD byte values and no dimension's classes spread past the byte range; the weights (in
1/256 of a byte per counter) are quantised to a sorted codebook of 256 values by 1-D k-means
from quantile seeds, which give the byte-code matrices and the product table's first row. The
bias maps the training mean to 128. Deterministic: fixed seeds, no random start, and numpy is
run single-threaded (OMP_NUM_THREADS=1) by retrain_hwr_model.sh.

TRAINED: "HWRPROJ1", 96 i32 bias, 256 i16 codebook, 960 x 96 u8 codes, little-endian.
--check N: also prints the nearest-template top-1 of N held-back renderings per class on a
float model of the same scaling (a quick look before the real test).
"""
import sys
import time

import numpy as np

RAW, DIMS, RECORD = 960, 96, 968
WITHIN = 18.0   # a class's writings: within-class standard deviation in byte values
TOTAL = 42.0    # at most this standard deviation over all classes (the byte range is +-128)
RIDGE = 1e-3


def load(path):
    blob = np.fromfile(path, dtype=np.uint8)
    assert bytes(blob[:8]) == b"HWRFEAT1", "not a features file"
    n = int(blob[8:12].view("<u4")[0])
    rec = blob[12:].reshape(n, RECORD)
    cls = rec[:, 0].astype(np.int32) | (rec[:, 1].astype(np.int32) << 8)
    ok = rec[:, 4] == 1
    return cls[ok], rec[ok, 8:]


def kmeans_1d(values, k, iterations=40):
    v = np.sort(values)
    centres = np.quantile(v, (np.arange(k) + 0.5) / k)
    for _ in range(iterations):
        edges = (centres[1:] + centres[:-1]) / 2
        idx = np.searchsorted(edges, v)
        sums = np.bincount(idx, weights=v, minlength=k)
        counts = np.bincount(idx, minlength=k)
        moved = np.where(counts > 0, sums / np.maximum(counts, 1), centres)
        if np.allclose(moved, centres):
            break
        centres = np.sort(moved)
    return centres


def main():
    features, layout, out = sys.argv[1], sys.argv[2], sys.argv[3]
    check = int(sys.argv[5]) if len(sys.argv) > 5 and sys.argv[4] == "--check" else 0
    t0 = time.time()
    cls, x = load(features)
    classes, inverse, counts = np.unique(cls, return_inverse=True, return_counts=True)
    n = len(cls)
    print(f"train_hwr_model: {n} renderings of {len(classes)} classes")

    order = np.argsort(inverse, kind="stable")
    x, inverse, cls = x[order], inverse[order], cls[order]
    starts = np.concatenate([[0], np.cumsum(counts)[:-1]])
    sums = np.add.reduceat(x.astype(np.int64), starts, axis=0).astype(np.float64)
    means = sums / counts[:, None]
    mean = sums.sum(axis=0) / n
    # Blocks of 8,192 writings keep every product sum below 2^24: exact in float32.
    scatter = np.zeros((RAW, RAW))
    for i in range(0, n, 8192):
        c = x[i:i + 8192].astype(np.float32)
        scatter += (c.T @ c).astype(np.float64)
    within = scatter - (means * counts[:, None]).T @ means
    total = scatter - n * np.outer(mean, mean)
    between = total - within
    within /= n
    between /= n
    within += RIDGE * np.trace(within) / RAW * np.eye(RAW)
    print(f"train_hwr_model: scatter in {time.time() - t0:.0f} s")

    chol = np.linalg.cholesky(within)
    inv = np.linalg.inv(chol)
    m = inv @ between @ inv.T
    m = (m + m.T) / 2
    eigval, eigvec = np.linalg.eigh(m)
    order = np.argsort(eigval)[::-1][:DIMS]
    eigval, eigvec = eigval[order], eigvec[:, order]
    w = inv.T @ eigvec                       # y = w^T (x - mean): within-class variance 1
    # A fixed sign: the larger end of each direction's weights positive.
    flip = np.sign(w[np.argmax(np.abs(w), axis=0), np.arange(DIMS)])
    w *= flip
    scale = np.minimum(WITHIN, TOTAL / np.sqrt(1 + eigval))
    w = w * scale                            # byte values per counter
    print("train_hwr_model: Fisher ratios " +
          " ".join(f"{v:.1f}" for v in eigval[:8]) + " ... " + f"{eigval[-1]:.2f}")

    weights = (w * 256).ravel()
    # 256 distinct sorted integers within +-2,047, so that 16 times any fits an i16.
    codebook = np.clip(np.round(kmeans_1d(weights, 256)), -2047, 2047).astype(np.int64)
    for i in range(1, 256):
        codebook[i] = max(codebook[i], codebook[i - 1] + 1)
    for i in range(255, -1, -1):
        codebook[i] = min(codebook[i], 2047 - (255 - i))
    codebook = codebook.astype(np.float64)
    edges = (codebook[1:] + codebook[:-1]) / 2
    codes = np.searchsorted(edges, weights).astype(np.uint8).reshape(RAW, DIMS)
    quantised = codebook[codes]              # weights as the product table sees them
    bias = -np.round(mean @ quantised).astype(np.int64)

    with open(out, "wb") as f:
        f.write(b"HWRPROJ1")
        f.write(bias.astype("<i4").tobytes())
        f.write(codebook.astype("<i2").tobytes())
        f.write(codes.tobytes())
    print(f"train_hwr_model: codebook {codebook[0]:.0f}..{codebook[-1]:.0f}, "
          f"trained in {time.time() - t0:.0f} s")

    if check:
        proj = np.clip((x.astype(np.float64) @ quantised + bias) / 256, -128, 127) + 128
        nib = np.floor(proj / 16)
        templ = np.add.reduceat(proj, starts, axis=0)
        templ = np.floor(np.round(templ / counts[:, None]) / 16)
        pick = np.concatenate([np.where(inverse == k)[0][-check:] for k in range(0, len(classes), 7)])
        hits = 0
        for i in range(0, len(pick), 256):
            q = nib[pick[i:i + 256]]
            d = np.abs(q[:, None, :] - templ[None, :, :]).sum(axis=2)
            hits += int((np.argmin(d, axis=1) == inverse[pick[i:i + 256]]).sum())
        print(f"train_hwr_model: check on training renderings: top-1 {hits / len(pick):.3f}")


if __name__ == "__main__":
    main()
