// Fixed-width fields of the system's text files, with the behaviour of the
// classic edit descriptors:
//   a(s, w)     Aw:   right-aligned in w, or the first w characters
//   i(v, w)     Iw:   right-aligned integer
//   f(x, w, d)  Fw.d: fixed point, d decimals, "0." dropped to ".5" when tight
//   e(x, w, d)  Ew.d: 0.ddddE+xx (three-digit exponents as +xxx)
//   es(x, w, d) ESw.d: d.dddE+xx
// A value that does not fit its field gives w asterisks.
// Free-form lines (list output) begin with one blank; texts follow without
// separators; an integer stands right-aligned in 12 characters; one blank
// separates a number from a text that follows it.
#pragma once

#include <string>
#include <string_view>

namespace ffmt {

std::string a(std::string_view s, int w);
std::string i(long long v, int w, int m = 0);
std::string f(double x, int w, int d);
// exp_digits 0: two digits, or three without the letter when needed.
std::string e(double x, int w, int d, int exp_digits = 0);
std::string es(double x, int w, int d, int exp_digits = 0);
// Gw.d: F form when 0.1 <= |x| < 10**d (with 4 trailing blanks), else Ew.d.
std::string g(double x, int w, int d, int exp_digits = 0);
// A logical as Lw: T or F right-aligned.
std::string l(bool v, int w);

// Free-form (list-directed) line builder.
class line {
public:
    line& operator<<(std::string_view s);
    line& operator<<(const char* s) { return *this << std::string_view(s); }
    line& operator<<(const std::string& s) { return *this << std::string_view(s); }
    line& operator<<(int v);
    line& operator<<(long long v);
    line& operator<<(double x);
    line& operator<<(bool v);
    const std::string& str() const { return s_; }
    operator const std::string&() const { return s_; }

private:
    std::string s_ = " ";
    bool after_number_ = false;
};

// Text of a real number in list output: 15 significant digits, fixed point
// for 0.1 <= |x| < 1e15 ("1.50000000000000", "100000000000000."), else
// exponent form with 16 significant digits ("1.000000000000000E-003").
std::string list_real(double x);

}  // namespace ffmt
