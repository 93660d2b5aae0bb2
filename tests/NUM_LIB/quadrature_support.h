// Helpers of the quadrature tests: a death-test check of the lines a routine
// writes to standard output before it ends the process, and reference
// Gauss-Legendre and Gauss-Hermite nodes and weights worked out in 113-bit
// arithmetic from the defining polynomials.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace quadtest {

// A regular expression that matches exactly `text`.
inline std::string whole(const std::string& text) {
    std::string re = "^";
    for (char ch : text) {
        if (std::string(".[](){}*+?|^$\\").find(ch) != std::string::npos) re += '\\';
        re += ch;
    }
    return re + "$";
}

using quad = __float128;

inline quad qabs(quad x) { return x < 0 ? -x : x; }

// pi to 113 bits from its double and the remainder.
inline quad qpi() { return quad(3.141592653589793) + quad(1.2246467991473532e-16) + quad(-2.9947698097183397e-33); }

inline quad qsqrt(quad a) {
    quad s = quad(__builtin_sqrt(static_cast<double>(a)));
    for (int k = 0; k < 4; ++k) s = 0.5 * (s + a / s);
    return s;
}

// Legendre P_n and P_(n-1) at x.
inline void legendre_pq(int n, quad x, quad& p, quad& q) {
    quad p0 = 1, p1 = x;
    if (n == 0) {
        p = 1;
        q = 0;
        return;
    }
    for (int k = 2; k <= n; ++k) {
        quad p2 = (quad(2 * k - 1) * x * p1 - quad(k - 1) * p0) / quad(k);
        p0 = p1;
        p1 = p2;
    }
    p = p1;
    q = p0;
}

// The Gauss-Legendre node near x0 and its weight.
inline void legendre_node(int n, double x0, quad& x, quad& w) {
    x = x0;
    quad p, q, dp = 1;
    for (int it = 0; it < 8; ++it) {
        legendre_pq(n, x, p, q);
        dp = quad(n) * (x * p - q) / (x * x - 1);
        x -= p / dp;
    }
    legendre_pq(n, x, p, q);
    dp = quad(n) * (x * p - q) / (x * x - 1);
    w = 2 / ((1 - x * x) * dp * dp);
}

// Physicists' Hermite H_n and H_(n-1) at x.
inline void hermite_hq(int n, quad x, quad& h, quad& q) {
    quad h0 = 1, h1 = 2 * x;
    if (n == 0) {
        h = 1;
        q = 0;
        return;
    }
    for (int k = 1; k < n; ++k) {
        quad h2 = 2 * x * h1 - quad(2 * k) * h0;
        h0 = h1;
        h1 = h2;
    }
    h = h1;
    q = h0;
}

// The Gauss-Hermite node near x0 and its weight
// 2^(n-1) n! sqrt(pi) / (n^2 H_(n-1)(x)^2).
inline void hermite_node(int n, double x0, quad& x, quad& w) {
    x = x0;
    quad h, q;
    for (int it = 0; it < 8; ++it) {
        hermite_hq(n, x, h, q);
        x -= h / (quad(2 * n) * q);  // H_n' = 2n H_(n-1)
    }
    hermite_hq(n, x, h, q);
    quad c = qsqrt(qpi());
    for (int k = 1; k <= n; ++k) c *= quad(k);
    for (int k = 1; k < n; ++k) c *= 2;
    w = c / (quad(n) * quad(n) * q * q);
}

}  // namespace quadtest

// Runs `statement` in a death-test child with standard output sent to
// standard error; the child must end with exit status 1 after writing
// exactly `text` to standard output.
#define QUAD_EXPECT_STOP(statement, text)                                           \
    EXPECT_EXIT(                                                                    \
        {                                                                           \
            std::fflush(stdout);                                                    \
            ::dup2(2, 1);                                                           \
            statement;                                                              \
        },                                                                          \
        ::testing::ExitedWithCode(1), ::quadtest::whole(text))
