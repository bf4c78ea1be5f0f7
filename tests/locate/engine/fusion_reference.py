#!/usr/bin/env python3
"""Reference filters in numpy for the fusion filter's tests, written from the model (not from
the C++ code): the linear Kalman filter in covariance form, the unscented filter with the
model's sigma points and weights, and the information-form fusion of two estimates.

    fusion_reference.py linear|unscented|federated INPUT OUTPUT

Input and output are whitespace-separated numbers, one record a line (see each mode)."""
import math
import sys

import numpy as np

K_MANOEUVRE = (4 - math.pi) / math.pi


def blocks(b):
    m = np.zeros((6, 6))
    m[0:3, 0:3] = b
    m[3:6, 3:6] = b
    return m


def models(T):
    e = math.exp(-T)
    phi_cov = blocks(np.array([[1, T, T - 1 + e], [0, 1, 1 - e], [0, 0, e]]))
    phi_state = blocks(np.array([[1, T, T * T / 2], [0, 1, T], [0, 0, 1]]))
    q0 = blocks(np.array([[T**5 / 20, T**4 / 8, T**3 / 6],
                          [T**4 / 8, T**3 / 3, T**2 / 2],
                          [T**3 / 6, T**2 / 2, T]]))
    return phi_cov, phi_state, q0


def process_noise(q0, alpha, ax, ay, ux, uy):
    """Current-statistical model: the acceleration's spread from its distance to 10 m/s^2."""
    def sigma2(a, u):
        amax = 10 * u
        if 0 < a <= amax:
            s = K_MANOEUVRE * (amax - a) ** 2
        elif -amax <= a < 0:
            s = K_MANOEUVRE * (a + amax) ** 2
        else:
            s = K_MANOEUVRE * a * a
        return max(s, 0.0)
    q = q0.copy()
    q[0:3, :] *= alpha * 2 * sigma2(ax, ux)
    q[3:6, :] *= alpha * 2 * sigma2(ay, uy)
    return q


def linear(lines, out):
    # Line 1: x0 (6), ux, uy, T. Then per fix: satellites, heading (whole degrees), z (4).
    head = [float(v) for v in lines[0].split()]
    x = np.array(head[0:6])
    ux, uy, T = head[6], head[7], head[8]
    P = np.eye(6) * 30.0
    phi_cov, phi_state, q0 = models(T)
    H = np.zeros((4, 6))
    H[0, 0] = H[1, 1] = H[2, 3] = H[3, 4] = 1
    previous, countdown = None, 0
    for line in lines[1:]:
        v = [float(t) for t in line.split()]
        sats, h, z = v[0], int(v[1]), np.array(v[2:6])
        alpha, r = 16.0, 0.5
        if sats >= 4:
            turn = False
            if previous is not None and abs(h - previous) >= 15:
                countdown, turn = 5, True
            elif countdown >= 1:
                countdown, turn = countdown - 1, True
            if turn:
                alpha, r = 32.0, 0.25
            previous = h
        R = np.diag([100 * r * ux * ux, 0.01 * r * ux * ux, 100 * r * uy * uy, 0.01 * r * uy * uy])
        xp = phi_state @ x
        Q = process_noise(q0, alpha, xp[2], xp[5], ux, uy)
        Pp = phi_cov @ P @ phi_cov.T + Q
        S = H @ Pp @ H.T + R
        K = Pp @ H.T @ np.linalg.inv(S)
        x = xp + K @ (z - H @ xp)
        IKH = np.eye(6) - K @ H
        P = IKH @ Pp @ IKH.T + K @ R @ K.T
        out.write(" ".join(repr(float(t)) for t in list(x) + list(P.flatten())) + "\n")


def heading_of(vx, vy):
    a = math.atan2(abs(vy), abs(vx))
    if vx > 0:
        r = a if vy >= 0 else 2 * math.pi - a
    else:
        r = a + math.pi if vy < 0 else math.pi - a
    return math.degrees(r)


def unscented(lines, out):
    # Line 1: x (6), P (36), Q0-scale alpha, noise scale r, ux, uy, T.
    # Then per step: z (2).
    head = [float(v) for v in lines[0].split()]
    x = np.array(head[0:6])
    P = np.array(head[6:42]).reshape(6, 6)
    alpha, r, ux, uy, T = head[42:47]
    n = 6
    lam = 0.01 ** 2 * n - n
    wm = np.full(2 * n + 1, 0.5 / (lam + n))
    wc = wm.copy()
    wm[0] = lam / (lam + n)
    wc[0] = wm[0] + (1 - 0.01 ** 2 + 2)
    phi_cov, phi_state, q0 = models(T)
    u = (int(ux) + int(uy)) // 2
    R = np.diag([0.04 * r, u * u * r])
    for line in lines[1:]:
        z = np.array([float(t) for t in line.split()])
        reference = heading_of(x[1] / ux, x[4] / uy)
        xp = phi_state @ x
        Q = process_noise(q0, alpha, xp[2], xp[5], ux, uy)
        Pp = phi_cov @ P @ phi_cov.T + Q
        L = np.linalg.cholesky((n + lam) * Pp)
        chi = [xp] + [xp + L[:, i] for i in range(n)] + [xp - L[:, i] for i in range(n)]

        def measure(c):
            ss = c[1] ** 2 + c[4] ** 2
            if not ss > 0:
                return np.zeros(2)
            d = heading_of(c[1] / ux, c[4] / uy) - reference
            if abs(d) > 180:
                d += 360 if d < 0 else -360
            return np.array([d, T * math.sqrt(ss)])
        gamma = [measure(c) for c in chi]
        zhat = sum(w * g for w, g in zip(wm, gamma))
        Pzz = R + sum(w * np.outer(g - zhat, g - zhat) for w, g in zip(wc, gamma))
        Pxz = sum(w * np.outer(c - xp, g - zhat) for w, c, g in zip(wc, chi, gamma))
        K = Pxz @ np.linalg.inv(Pzz)
        P = Pp - K @ Pzz @ K.T
        x = xp + K @ (z - zhat)
        out.write(" ".join(repr(float(t)) for t in list(x) + list(P.flatten())) + "\n")


def federated(lines, out):
    # One line: x1 (6), P1 (36), x2 (6), P2 (36); out: xf (6), Pf (36).
    v = [float(t) for t in lines[0].split()]
    x1, P1 = np.array(v[0:6]), np.array(v[6:42]).reshape(6, 6)
    x2, P2 = np.array(v[42:48]), np.array(v[48:84]).reshape(6, 6)
    I1, I2 = np.linalg.inv(P1), np.linalg.inv(P2)
    Pf = np.linalg.inv(I1 + I2)
    xf = Pf @ (I1 @ x1 + I2 @ x2)
    out.write(" ".join(repr(float(t)) for t in list(xf) + list(Pf.flatten())) + "\n")


def main():
    mode, source, target = sys.argv[1:4]
    with open(source) as f:
        lines = [line for line in f.read().splitlines() if line.strip()]
    with open(target, "w") as out:
        {"linear": linear, "unscented": unscented, "federated": federated}[mode](lines, out)


if __name__ == "__main__":
    main()
