#include "ffmt.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

namespace ffmt {
namespace {

std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

std::string right(const std::string& s, int w) {
    if (static_cast<int>(s.size()) > w) return stars(w);
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// Texts of values that are not finite, right-aligned, or asterisks.
bool nonfinite(double x, int w, std::string& out) {
    if (std::isnan(x)) {
        out = w >= 3 ? right("NaN", w) : stars(w);
        return true;
    }
    if (std::isinf(x)) {
        std::string s;
        if (w >= 9 || (w >= 8 && x > 0))
            s = x < 0 ? "-Infinity" : "Infinity";
        else if (w >= 4 || (w >= 3 && x > 0))
            s = x < 0 ? "-Inf" : "Inf";
        else
            s = "";
        out = s.empty() ? stars(w) : right(s, w);
        return true;
    }
    return false;
}

// Rounds a digit string to `keep` digits, half away from zero (a value at or
// above the half-way point rounds up). Returns true when the carry added a
// leading digit (the result then has keep + 1 digits, "1000...").
bool round_digits(std::string& digits, std::size_t keep) {
    bool up = digits.size() > keep && digits[keep] >= '5';
    digits.resize(keep, '0');
    if (!up) return false;
    for (std::size_t k = keep; k-- > 0;) {
        if (digits[k] == '9') {
            digits[k] = '0';
        } else {
            ++digits[k];
            return false;
        }
    }
    digits.insert(digits.begin(), '1');
    return true;
}

// Extra digits printed before rounding by hand: enough that a value just
// above a half-way point is never taken for one below it.
constexpr int guard_digits = 30;
// Guard digits of the first, short print of sig_digits.
constexpr int quick_guard_digits = 4;

// Decimal digits and exponent of |x| rounded to n significant digits:
// |x| = 0.d1d2...dn * 10**exp10. For x == 0 the digits are zeros, exp10 0.
void sig_digits(double x, int n, std::string& digits, int& exp10) {
    if (x == 0.0) {
        digits.assign(static_cast<std::size_t>(n), '0');
        exp10 = 0;
        return;
    }
    // A few guard digits are printed first: the digit after the n-th is then
    // the exact one unless the printer's own rounding carried into it, which
    // can only have happened when the guard digits after it read all zeros;
    // then the many guard digits decide.
    char buf[128];
    std::string s;
    for (const int g : {quick_guard_digits, guard_digits}) {
        // Exact decimal digits of the binary value, as printf gives them.
        const std::to_chars_result r =
            std::to_chars(buf, buf + sizeof buf - 1, std::fabs(x), std::chars_format::scientific, n - 1 + g);
        if (r.ec == std::errc{})
            *r.ptr = '\0';
        else
            std::snprintf(buf, sizeof buf, "%.*e", n - 1 + g, std::fabs(x));
        s = buf;
        if (g == guard_digits) break;
        const std::size_t after = static_cast<std::size_t>(n) + 2;  // second guard digit, past the point
        bool zeros = true;
        for (std::size_t k = after; k < after + static_cast<std::size_t>(g) - 1; ++k) zeros = zeros && s[k] == '0';
        if (!zeros) break;
    }
    auto epos = s.find('e');
    digits.clear();
    for (std::size_t k = 0; k < epos; ++k)
        if (s[k] != '.') digits.push_back(s[k]);
    exp10 = std::atoi(s.c_str() + epos + 1) + 1;
    if (round_digits(digits, static_cast<std::size_t>(n))) {
        digits.pop_back();
        ++exp10;
    }
}

// |x| in fixed point with d decimals, rounded half away from zero.
std::string fixed_digits(double x, int d) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", d + guard_digits, std::fabs(x));
    std::string s(buf);
    auto dot = s.find('.');
    std::string digits = s.substr(0, dot) + s.substr(dot + 1);
    std::size_t int_len = dot;
    if (round_digits(digits, int_len + static_cast<std::size_t>(d))) ++int_len;
    return digits.substr(0, int_len) + "." + digits.substr(int_len);
}

// Exponent field: "E+xx", "+xxx" for three digits, or with a fixed digit count "E+xxx".
bool exponent_field(int ex, int exp_digits, std::string& out) {
    char sign = ex < 0 ? '-' : '+';
    int a = std::abs(ex);
    std::string num = std::to_string(a);
    if (exp_digits <= 0) {
        if (a <= 99) {
            out = std::string("E") + sign + (a < 10 ? "0" : "") + num;
            return true;
        }
        if (a <= 999) {
            out = std::string(1, sign) + num;
            return true;
        }
        return false;
    }
    if (static_cast<int>(num.size()) > exp_digits) return false;
    out = std::string("E") + sign + std::string(static_cast<std::size_t>(exp_digits) - num.size(), '0') + num;
    return true;
}

}  // namespace

std::string a(std::string_view s, int w) {
    if (static_cast<int>(s.size()) >= w) return std::string(s.substr(0, static_cast<std::size_t>(w)));
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + std::string(s);
}

std::string i(long long v, int w, int m) {
    unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    std::string digits = std::to_string(u);
    if (m > 0 && static_cast<int>(digits.size()) < m) digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
    if (v < 0) digits.insert(0, "-");
    return right(digits, w);
}

std::string f(double x, int w, int d) {
    std::string out;
    if (nonfinite(x, w, out)) return out;
    std::string s = fixed_digits(x, d);
    const bool neg = x < 0;
    std::string sign = neg ? "-" : "";
    std::string full = sign + s;
    if (static_cast<int>(full.size()) > w && s.size() > 1 && s[0] == '0' && s[1] == '.') full = sign + s.substr(1);
    return right(full, w);
}

std::string e(double x, int w, int d, int exp_digits) {
    std::string out;
    if (nonfinite(x, w, out)) return out;
    std::string digits;
    int ex;
    sig_digits(x, d > 0 ? d : 1, digits, ex);
    if (d <= 0) digits.clear();
    std::string ef;
    if (!exponent_field(ex, exp_digits, ef)) return stars(w);
    std::string sign = x < 0 ? "-" : "";
    std::string full = sign + "0." + digits + ef;
    if (static_cast<int>(full.size()) > w) full = sign + "." + digits + ef;
    return right(full, w);
}

std::string es(double x, int w, int d, int exp_digits) {
    std::string out;
    if (nonfinite(x, w, out)) return out;
    std::string digits;
    int ex;
    sig_digits(x, d + 1, digits, ex);
    std::string ef;
    if (!exponent_field(x == 0.0 ? 0 : ex - 1, exp_digits, ef)) return stars(w);
    std::string sign = x < 0 ? "-" : "";
    return right(sign + digits.substr(0, 1) + "." + digits.substr(1) + ef, w);
}

std::string g(double x, int w, int d, int exp_digits) {
    std::string out;
    if (nonfinite(x, w, out)) return out;
    const int n = exp_digits > 0 ? exp_digits + 2 : 4;
    if (x == 0.0) return f(x, w - n, d > 0 ? d - 1 : 0) + std::string(static_cast<std::size_t>(n), ' ');
    std::string digits;
    int k;
    sig_digits(x, d > 0 ? d : 1, digits, k);
    if (k >= 0 && k <= d) return f(x, w - n, d - k) + std::string(static_cast<std::size_t>(n), ' ');
    return e(x, w, d, exp_digits);
}

std::string l(bool v, int w) { return right(v ? "T" : "F", w); }

std::string list_real(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
    std::string sign = x < 0 ? "-" : "";
    std::string digits;
    int ex = 0;
    if (x != 0.0) {
        sig_digits(x, 15, digits, ex);
        // 0.1 <= |x| < 1e15 after rounding: fixed point with 15 significant digits.
        if (ex >= 0 && ex <= 15) {
            if (ex == 0) return sign + "0." + digits;
            return sign + digits.substr(0, static_cast<std::size_t>(ex)) + "." + digits.substr(static_cast<std::size_t>(ex));
        }
    }
    sig_digits(x, 16, digits, ex);
    int e10 = x == 0.0 ? 0 : ex - 1;
    std::string num = std::to_string(std::abs(e10));
    num.insert(0, 3 - std::min<std::size_t>(3, num.size()), '0');
    return sign + digits.substr(0, 1) + "." + digits.substr(1) + "E" + (e10 < 0 ? "-" : "+") + num;
}

line& line::operator<<(std::string_view s) {
    if (after_number_) s_ += ' ';
    s_ += s;
    after_number_ = false;
    return *this;
}

line& line::operator<<(int v) { return *this << static_cast<long long>(v); }

line& line::operator<<(long long v) {
    // Field of 12, which holds every 4-byte integer with a blank in front;
    // a longer integer widens its field rather than turning into asterisks.
    const int digits = static_cast<int>(std::to_string(v).size());
    s_ += i(v, std::max(12, digits + 1));
    after_number_ = true;
    return *this;
}

line& line::operator<<(double x) {
    if (s_.back() != ' ') s_ += ' ';
    s_ += list_real(x);
    after_number_ = true;
    return *this;
}

line& line::operator<<(bool v) {
    s_ += v ? " T" : " F";
    after_number_ = true;
    return *this;
}

}  // namespace ffmt
