#include "ffmt.h"

#include <cmath>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace ffmt {
namespace {

std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

std::string right(const std::string& s, int w) {
    if (static_cast<int>(s.size()) > w) return stars(w);
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// A field of width w holding a text of len characters right-aligned, which
// put writes at the pointer it is given; asterisks when the text is longer.
template <class Put>
std::string field(int w, std::size_t len, Put&& put) {
    if (w < 0 || len > static_cast<std::size_t>(w)) return stars(w);
    std::string r(static_cast<std::size_t>(w), ' ');
    put(r.data() + (static_cast<std::size_t>(w) - len));
    return r;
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

// Character storage of a field's digits: on the stack for the usual sizes.
class char_buffer {
public:
    explicit char_buffer(std::size_t n) : p_(n <= sizeof small_ ? small_ : (big_.resize(n), big_.data())) {}
    char* get() { return p_; }

private:
    char small_[160];
    std::vector<char> big_;
    char* p_;
};

// Rounds the digits d[0..keep) half away from zero, next being the digit that
// follows them (a value at or above the half-way point rounds up). Returns
// true when the carry ran out of the kept digits: they then all read 0 and
// the value has a new leading digit 1.
bool round_digits(char* d, std::size_t keep, char next) {
    if (next < '5') return false;
    for (std::size_t k = keep; k-- > 0;) {
        if (d[k] == '9') {
            d[k] = '0';
        } else {
            ++d[k];
            return false;
        }
    }
    return true;
}

// Exponent of a printed "...e+xx" or "...e-xxx": the text from the sign
// to end.
int printed_exponent(const char* p, const char* end) {
    const bool neg = *p == '-';
    int v = 0;
    for (++p; p < end; ++p) v = 10 * v + (*p - '0');
    return neg ? -v : v;
}

// Extra digits printed before rounding by hand: enough that a value just
// above a half-way point is never taken for one below it.
constexpr int guard_digits = 30;
// Guard digits of the first, short print of sig_digits.
constexpr int quick_guard_digits = 4;
// Most significant digits rounded from the shortest text of a value: half a
// unit in the 15th digit is larger than half the spacing of doubles next to
// any normal value.
constexpr int shortest_digits = 15;

// Decimal digits and exponent of |x| rounded to n >= 1 significant digits:
// |x| = 0.d1d2...dn * 10**exp10, the n digits written to digits. For x == 0
// the digits are zeros, exp10 0.
void sig_digits(double x, int n, char* digits, int& exp10) {
    const std::size_t nn = static_cast<std::size_t>(n);
    if (x == 0.0) {
        std::memset(digits, '0', nn);
        exp10 = 0;
        return;
    }
    const double ax = std::fabs(x);
    if (n <= shortest_digits && ax >= std::numeric_limits<double>::min()) {
        // The shortest text that reads back as x (at most 17 digits) lies
        // within half the spacing of doubles of it, less than 12 units in its
        // 17th digit. Unless its digits after the n-th lie that close to the
        // half-way point, x and the text round to the same n digits.
        char s[32];
        const std::to_chars_result r = std::to_chars(s, s + sizeof s, ax, std::chars_format::scientific);
        char m[17];
        std::size_t k = 0;
        const char* q = s;
        for (; q < r.ptr && *q != 'e'; ++q)
            if (*q != '.' && k < sizeof m) m[k++] = *q;
        std::memset(m + k, '0', sizeof m - k);
        // The digits after the n-th in units of the 17th, and half a unit of
        // the n-th.
        long long tail = 0, half = 5;
        for (std::size_t j = nn; j < sizeof m; ++j) tail = 10 * tail + (m[j] - '0');
        for (std::size_t j = nn + 1; j < sizeof m; ++j) half *= 10;
        if (tail > half + 16 || tail < half - 16) {
            std::memcpy(digits, m, nn);
            exp10 = printed_exponent(q + 1, r.ptr) + 1;
            if (round_digits(digits, nn, tail > half ? '9' : '0')) {
                digits[0] = '1';
                ++exp10;
            }
            return;
        }
    }
    // A few guard digits are printed first: the digit after the n-th is then
    // the exact one unless the printer's own rounding carried into it, which
    // can only have happened when the guard digits after it read all zeros;
    // then the many guard digits decide.
    char_buffer text(nn + guard_digits + 16);
    char* s = text.get();
    const std::size_t cap = nn + guard_digits + 16;
    std::to_chars_result r{};
    for (const int g : {quick_guard_digits, guard_digits}) {
        // Exact decimal digits of the binary value, as printf gives them.
        r = std::to_chars(s, s + cap, ax, std::chars_format::scientific, n - 1 + g);
        if (g == guard_digits) break;
        // s[k] is the k-th digit for k >= 2 (s[1] is the point).
        const std::size_t after = nn + 2;  // second guard digit
        bool zeros = true;
        for (std::size_t k = after; k < after + static_cast<std::size_t>(g) - 1; ++k) zeros = zeros && s[k] == '0';
        if (!zeros) break;
    }
    const char* e = std::find(s, r.ptr, 'e');
    digits[0] = s[0];
    for (std::size_t k = 1; k < nn; ++k) digits[k] = s[k + 1];
    exp10 = printed_exponent(e + 1, r.ptr) + 1;
    if (round_digits(digits, nn, s[nn + 1])) {
        digits[0] = '1';
        ++exp10;
    }
}

// Exponent field: "E+xx", "+xxx" for three digits, or with a fixed digit
// count "E+xxx". Its length, or -1 when the exponent does not fit.
int exponent_length(int ex, int exp_digits) {
    const int a = std::abs(ex);
    const int nd = a < 10 ? 1 : a < 100 ? 2 : a < 1000 ? 3 : 4;
    if (exp_digits <= 0) return a <= 999 ? 4 : -1;
    if (nd > exp_digits) return -1;
    return 2 + exp_digits;
}

void put_exponent(char* p, int ex, int exp_digits) {
    const char sign = ex < 0 ? '-' : '+';
    int a = std::abs(ex);
    int nd;
    if (exp_digits <= 0) {
        if (a <= 99) {
            *p++ = 'E';
            nd = 2;
        } else {
            nd = 3;
        }
    } else {
        *p++ = 'E';
        nd = exp_digits;
    }
    *p++ = sign;
    for (int k = nd; k-- > 0;) {
        p[k] = static_cast<char>('0' + a % 10);
        a /= 10;
    }
}

// |x| in fixed point with d >= 0 decimals, rounded half away from zero:
// int_len digits, the point, d digits, written to out (room for the text
// of |x| and d + 2 more characters). Returns the length.
std::size_t fixed_digits(double x, int d, char* out) {
    const std::size_t dd = static_cast<std::size_t>(d);
    // Digits of |x| up to 309 before the point, d + guard_digits after it.
    char_buffer text(dd + guard_digits + 330);
    char* s = text.get();
    const std::to_chars_result r =
        std::to_chars(s, s + dd + guard_digits + 330, std::fabs(x), std::chars_format::fixed, d + guard_digits);
    const std::size_t dot = static_cast<std::size_t>(std::find(s, r.ptr, '.') - s);
    // The kept digits behind one spare place for a carry.
    char* digits = out + 1;
    std::memcpy(digits, s, dot);
    std::memcpy(digits + dot, s + dot + 1, dd);
    std::size_t int_len = dot;
    if (round_digits(digits, int_len + dd, s[dot + 1 + dd])) {
        // "999.99" became "000.00": the carry is a new leading digit.
        --digits;
        digits[0] = '1';
        ++int_len;
    }
    // out: the integer digits, the point, the decimals.
    std::memmove(out, digits, int_len);
    std::memmove(out + int_len + 1, digits + int_len, dd);
    out[int_len] = '.';
    return int_len + 1 + dd;
}

}  // namespace

std::string a(std::string_view s, int w) {
    if (static_cast<int>(s.size()) >= w) return std::string(s.substr(0, static_cast<std::size_t>(w)));
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + std::string(s);
}

std::string i(long long v, int w, int m) {
    unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    char digits[24];
    const std::size_t nd = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, u).ptr - digits);
    const std::size_t zeros = m > 0 && static_cast<std::size_t>(m) > nd ? static_cast<std::size_t>(m) - nd : 0;
    const std::size_t neg = v < 0 ? 1 : 0;
    return field(w, neg + zeros + nd, [&](char* p) {
        if (neg) *p++ = '-';
        p = std::fill_n(p, zeros, '0');
        std::memcpy(p, digits, nd);
    });
}

std::string f(double x, int w, int d) {
    std::string out;
    if (nonfinite(x, w, out)) return out;
    if (d < 0) return stars(w);
    char_buffer text(static_cast<std::size_t>(d) + 330);
    char* s = text.get();
    std::size_t len = fixed_digits(x, d, s);
    const std::size_t neg = x < 0 ? 1 : 0;
    // "0." is dropped to "." when the field is too narrow for it.
    if (static_cast<int>(neg + len) > w && s[0] == '0' && s[1] == '.') {
        ++s;
        --len;
    }
    return field(w, neg + len, [&](char* p) {
        if (neg) *p++ = '-';
        std::memcpy(p, s, len);
    });
}

std::string e(double x, int w, int d, int exp_digits) {
    std::string out;
    if (nonfinite(x, w, out)) return out;
    const int n = d > 0 ? d : 1;
    char_buffer buf(static_cast<std::size_t>(n));
    char* digits = buf.get();
    int ex;
    sig_digits(x, n, digits, ex);
    const std::size_t nd = d > 0 ? static_cast<std::size_t>(d) : 0;
    const int el = exponent_length(ex, exp_digits);
    if (el < 0) return stars(w);
    const std::size_t neg = x < 0 ? 1 : 0;
    // "0." dropped to "." when the field is too narrow for it.
    const bool zero = static_cast<int>(neg + 2 + nd) + el <= w;
    return field(w, neg + (zero ? 2 : 1) + nd + static_cast<std::size_t>(el), [&](char* p) {
        if (neg) *p++ = '-';
        if (zero) *p++ = '0';
        *p++ = '.';
        std::memcpy(p, digits, nd);
        put_exponent(p + nd, ex, exp_digits);
    });
}

std::string es(double x, int w, int d, int exp_digits) {
    std::string out;
    if (nonfinite(x, w, out)) return out;
    if (d < 0) return stars(w);
    const std::size_t n = static_cast<std::size_t>(d) + 1;
    char_buffer buf(n);
    char* digits = buf.get();
    int ex;
    sig_digits(x, d + 1, digits, ex);
    const int ex10 = x == 0.0 ? 0 : ex - 1;
    const int el = exponent_length(ex10, exp_digits);
    if (el < 0) return stars(w);
    const std::size_t neg = x < 0 ? 1 : 0;
    return field(w, neg + 1 + n + static_cast<std::size_t>(el), [&](char* p) {
        if (neg) *p++ = '-';
        *p++ = digits[0];
        *p++ = '.';
        std::memcpy(p, digits + 1, n - 1);
        put_exponent(p + n - 1, ex10, exp_digits);
    });
}

std::string g(double x, int w, int d, int exp_digits) {
    std::string out;
    if (nonfinite(x, w, out)) return out;
    const int n = exp_digits > 0 ? exp_digits + 2 : 4;
    if (x == 0.0) return f(x, w - n, d > 0 ? d - 1 : 0) + std::string(static_cast<std::size_t>(n), ' ');
    const int nd = d > 0 ? d : 1;
    char_buffer buf(static_cast<std::size_t>(nd));
    int k;
    sig_digits(x, nd, buf.get(), k);
    if (k >= 0 && k <= d) return f(x, w - n, d - k) + std::string(static_cast<std::size_t>(n), ' ');
    return e(x, w, d, exp_digits);
}

std::string l(bool v, int w) { return right(v ? "T" : "F", w); }

std::string list_real(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
    std::string sign = x < 0 ? "-" : "";
    char digits[16];
    int ex = 0;
    if (x != 0.0) {
        sig_digits(x, 15, digits, ex);
        // 0.1 <= |x| < 1e15 after rounding: fixed point with 15 significant digits.
        if (ex >= 0 && ex <= 15) {
            const std::string_view dv(digits, 15);
            if (ex == 0) return sign + "0." + std::string(dv);
            const std::size_t k = static_cast<std::size_t>(ex);
            return sign + std::string(dv.substr(0, k)) + "." + std::string(dv.substr(k));
        }
    }
    sig_digits(x, 16, digits, ex);
    int e10 = x == 0.0 ? 0 : ex - 1;
    std::string num = std::to_string(std::abs(e10));
    num.insert(0, 3 - std::min<std::size_t>(3, num.size()), '0');
    return sign + digits[0] + "." + std::string(digits + 1, 15) + "E" + (e10 < 0 ? "-" : "+") + num;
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
