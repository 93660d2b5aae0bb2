// The fixed-width fields of ffmt against a plain reference of the same edit
// descriptors built on snprintf's exact decimal digits, for random values,
// widths and precisions: half-way points, subnormals, signed zeros, values
// that are not finite and values too wide for their fields among them.
#include "ffmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// ---- Reference ------------------------------------------------------------------

std::string ref_right(const std::string& s, int w) {
    if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*');
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// NaN, Infinity or Inf right-aligned, or asterisks when even Inf does not fit.
bool ref_nonfinite(double x, int w, std::string& out) {
    if (std::isnan(x)) {
        out = ref_right("NaN", w);
        return true;
    }
    if (!std::isinf(x)) return false;
    const std::string full = x < 0 ? "-Infinity" : "Infinity", brief = x < 0 ? "-Inf" : "Inf";
    out = static_cast<int>(full.size()) <= w ? ref_right(full, w) : ref_right(brief, w);
    return true;
}

// Adds one to the decimal digits s; true when a new leading digit is needed.
bool add_one(std::string& s) {
    for (std::size_t k = s.size(); k-- > 0;) {
        if (s[k] == '9') {
            s[k] = '0';
        } else {
            ++s[k];
            return false;
        }
    }
    return true;
}

// |x| rounded half away from zero to n >= 1 significant digits, from all the
// exact digits of the double (at most 767 of them): |x| = 0.digits * 10**e.
void ref_sig(double x, int n, std::string& digits, int& e) {
    if (x == 0.0) {
        digits.assign(static_cast<std::size_t>(n), '0');
        e = 0;
        return;
    }
    static char buf[1200];
    std::snprintf(buf, sizeof buf, "%.800e", std::fabs(x));
    const char* ep = std::strchr(buf, 'e');
    std::string all(1, buf[0]);
    all.append(buf + 2, static_cast<std::size_t>(ep - (buf + 2)));
    e = std::atoi(ep + 1) + 1;
    digits = all.substr(0, static_cast<std::size_t>(n));
    if (all[static_cast<std::size_t>(n)] >= '5' && add_one(digits)) {
        digits = "1" + digits.substr(0, digits.size() - 1);
        ++e;
    }
}

// Exponent part: two digits "E+xx", three "+xxx" without the letter, or with
// a given digit count "E+xxx"; empty when the exponent does not fit.
std::string ref_exponent(int ex, int exp_digits) {
    char b[32];
    const char sign = ex < 0 ? '-' : '+';
    const int a = std::abs(ex);
    if (exp_digits <= 0) {
        if (a <= 99) std::snprintf(b, sizeof b, "E%c%02d", sign, a);
        else if (a <= 999) std::snprintf(b, sizeof b, "%c%03d", sign, a);
        else return "";
        return b;
    }
    std::snprintf(b, sizeof b, "E%c%0*d", sign, exp_digits, a);
    return static_cast<int>(std::strlen(b)) <= exp_digits + 2 ? b : "";
}

std::string ref_e(double x, int w, int d, int exp_digits) {
    std::string out;
    if (ref_nonfinite(x, w, out)) return out;
    std::string digits;
    int e;
    ref_sig(x, d > 0 ? d : 1, digits, e);
    if (d <= 0) digits.clear();
    const std::string ex = ref_exponent(e, exp_digits);
    if (ex.empty()) return std::string(static_cast<std::size_t>(w), '*');
    const std::string sign = x < 0 ? "-" : "";
    std::string s = sign + "0." + digits + ex;
    if (static_cast<int>(s.size()) > w) s = sign + "." + digits + ex;
    return ref_right(s, w);
}

std::string ref_es(double x, int w, int d, int exp_digits) {
    std::string out;
    if (ref_nonfinite(x, w, out)) return out;
    std::string digits;
    int e;
    ref_sig(x, d + 1, digits, e);
    const std::string ex = ref_exponent(x == 0.0 ? 0 : e - 1, exp_digits);
    if (ex.empty()) return std::string(static_cast<std::size_t>(w), '*');
    return ref_right((x < 0 ? "-" : "") + digits.substr(0, 1) + "." + digits.substr(1) + ex, w);
}

std::string ref_f(double x, int w, int d) {
    std::string out;
    if (ref_nonfinite(x, w, out)) return out;
    // Every decimal of a double (at most 1074), then rounded by hand.
    static char buf[1600];
    std::snprintf(buf, sizeof buf, "%.1100f", std::fabs(x));
    std::string s(buf);
    const std::size_t dot = s.find('.');
    std::string kept = s.substr(0, dot) + s.substr(dot + 1, static_cast<std::size_t>(d));
    if (s[dot + 1 + static_cast<std::size_t>(d)] >= '5' && add_one(kept)) kept.insert(0, "1");
    const std::size_t int_len = kept.size() - static_cast<std::size_t>(d);
    std::string t = kept.substr(0, int_len) + "." + kept.substr(int_len);
    const std::string sign = x < 0 ? "-" : "";
    if (static_cast<int>(sign.size() + t.size()) > w && t.compare(0, 2, "0.") == 0) t.erase(0, 1);
    return ref_right(sign + t, w);
}

// Gw.d: the F form in w - n places and n blanks when 0.1 <= |x| < 10**d
// after rounding to d significant digits, else the E form.
std::string ref_g(double x, int w, int d, int exp_digits) {
    std::string out;
    if (ref_nonfinite(x, w, out)) return out;
    const int n = exp_digits > 0 ? exp_digits + 2 : 4;
    const std::string blanks(static_cast<std::size_t>(n), ' ');
    if (x == 0.0) return ref_f(x, w - n, d > 0 ? d - 1 : 0) + blanks;
    std::string digits;
    int e;
    ref_sig(x, d > 0 ? d : 1, digits, e);
    if (e >= 0 && e <= d) return ref_f(x, w - n, d - e) + blanks;
    return ref_e(x, w, d, exp_digits);
}

std::string ref_i(long long v, int w, int m) {
    char b[64];
    const unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    std::snprintf(b, sizeof b, "%s%0*llu", v < 0 ? "-" : "", m > 0 ? m : 1, u);
    return ref_right(b, w);
}

// ---- Values -----------------------------------------------------------------------

double from_bits(std::uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// A value of one of the kinds that test the rounding and the field limits.
double random_value(std::mt19937_64& rng) {
    const auto pick = [&](std::uint64_t n) { return rng() % n; };
    const double sign = pick(2) ? -1.0 : 1.0;
    switch (pick(8)) {
        case 0:  // any bit pattern, not finite ones included
            return from_bits(rng());
        case 1:  // a subnormal
            return sign * from_bits(1 + pick((std::uint64_t{1} << 52) - 1));
        case 2:  // an exact half-way point of a short decimal, 0.125 or 2.5
            return sign * std::ldexp(static_cast<double>(2 * pick(100000) + 1), -static_cast<int>(pick(12)));
        case 3: {  // a decimal half-way point, parsed, then moved a few doubles
            char b[64];
            int p = std::snprintf(b, sizeof b, "%d.", static_cast<int>(1 + pick(9)));
            for (std::uint64_t k = pick(17); k > 0; --k) b[p++] = static_cast<char>('0' + pick(10));
            p += std::snprintf(b + p, sizeof b - static_cast<std::size_t>(p), "5e%d", static_cast<int>(pick(640)) - 320);
            double x = std::strtod(b, nullptr);
            for (int k = static_cast<int>(pick(5)) - 2; k != 0; k += k > 0 ? -1 : 1)
                x = std::nextafter(x, k > 0 ? std::numeric_limits<double>::infinity() : 0.0);
            return sign * x;
        }
        case 4: {  // a power of ten and its neighbours
            const double x = std::pow(10.0, static_cast<double>(pick(60)) - 30.0);
            return sign * (pick(3) == 0 ? x : std::nextafter(x, pick(2) ? 0.0 : 1e300));
        }
        case 5: {  // the edges of the range and the special values
            const double v[] = {0.0,
                                -0.0,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                9.9999999999999999e99,
                                9.9999999999999999e-100,
                                0.5,
                                9.5,
                                0.95,
                                1.0};
            return sign * v[pick(sizeof v / sizeof v[0])];
        }
        case 6:  // engineering sizes
            return sign * std::uniform_real_distribution<double>(0.0, 1.0)(rng) * std::pow(10.0, static_cast<double>(pick(24)) - 12.0);
        default:  // a few digits, scaled
            return sign * static_cast<double>(pick(1000000)) * std::pow(10.0, static_cast<double>(pick(40)) - 20.0);
    }
}

TEST(FfmtEquivalence, FieldsMatchTheirReference) {
    std::mt19937_64 rng(20261218);
    int failures = 0;
    const auto check = [&](const std::string& got, const std::string& want, const char* form, double x, int w, int d,
                           int ed) {
        if (got == want) return;
        ADD_FAILURE() << form << " x=" << std::hexfloat << x << std::defaultfloat << " (" << x << ") w=" << w
                      << " d=" << d << " exponent digits=" << ed << ": \"" << got << "\", reference \"" << want
                      << "\"";
        ++failures;
    };
    for (int t = 0; t < 20000 && failures < 20; ++t) {
        const double x = random_value(rng);
        const int w = 1 + static_cast<int>(rng() % 30), d = static_cast<int>(rng() % 17);
        const int ed = (t % 3 == 0) ? 3 : (t % 3 == 1 ? 0 : 2);
        check(ffmt::e(x, w, d, ed), ref_e(x, w, d, ed), "E", x, w, d, ed);
        check(ffmt::es(x, w, d, ed), ref_es(x, w, d, ed), "ES", x, w, d, ed);
        check(ffmt::f(x, w, d), ref_f(x, w, d), "F", x, w, d, 0);
        check(ffmt::g(x, w, d, ed), ref_g(x, w, d, ed), "G", x, w, d, ed);
        const long long v = static_cast<long long>(rng()) >> (rng() % 64);
        const int m = static_cast<int>(rng() % 12);
        check(ffmt::i(v, w, m), ref_i(v, w, m), "I", static_cast<double>(v), w, m, 0);
    }
}

}  // namespace
