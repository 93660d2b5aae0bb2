#include "ffread.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "units.h"

namespace ffread {
namespace {

bool is_sep(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\r'; }

enum token_kind { token_end = 0, token_value = 1, token_slash = 2 };

// The next value text of a line from position k on: a quoted text without its
// quotes (quoted = true) or a word up to the next separator or "/".
token_kind next_token(std::string_view line, std::size_t& k, std::string& t, bool& quoted) {
    const std::size_t n = line.size();
    while (k < n && is_sep(line[k])) ++k;
    if (k >= n) return token_end;
    if (line[k] == '/') return token_slash;
    if (line[k] == '\'' || line[k] == '"') {
        const char q = line[k++];
        const std::size_t b = k;
        while (k < n && line[k] != q) ++k;
        t.assign(line.substr(b, k - b));
        if (k < n) ++k;  // the closing quote
        quoted = true;
        return token_value;
    }
    const std::size_t b = k;
    while (k < n && !is_sep(line[k]) && line[k] != '/') ++k;
    t.assign(line.substr(b, k - b));
    quoted = false;
    return token_value;
}

// The values of one line, handed out one at a time. A repeat r*value is
// expanded as its copies are asked for, so that a large repeat count costs
// no more than the values the read takes from it.
class value_cursor {
public:
    enum status { value, end, slash, bad_repeat };
    explicit value_cursor(std::string_view line) : line_(line) {}
    status next(std::string& item) {
        if (repeats_left_ > 0) {
            --repeats_left_;
            item = repeated_;
            return value;
        }
        bool quoted = false;
        switch (next_token(line_, pos_, item, quoted)) {
            case token_end: return end;
            case token_slash: return slash;
            case token_value: break;
        }
        const auto star = item.find('*');
        if (quoted || star == std::string::npos || star == 0) return value;
        int r = 0;
        if (!to_int(std::string_view(item).substr(0, star), r) || r < 1) return bad_repeat;
        repeated_ = item.substr(star + 1);
        repeats_left_ = r - 1;
        item = repeated_;
        return value;
    }

private:
    std::string_view line_;
    std::size_t pos_ = 0;
    std::string repeated_;
    int repeats_left_ = 0;
};

// Takes values from a line into out until it holds n; returns 0 (the line
// ended or n values are there), EINVAL for a text that is not a value or a
// bad repeat count, and sets slash when a "/" ended the values.
template <class T, class Conv>
int take_values(std::string_view line, int n, std::vector<T>& out, Conv conv, bool& slash) {
    value_cursor cur(line);
    std::string item;
    slash = false;
    while (static_cast<long long>(out.size()) < n) {
        switch (cur.next(item)) {
            case value_cursor::end: return 0;
            case value_cursor::slash: slash = true; return 0;
            case value_cursor::bad_repeat: return EINVAL;
            case value_cursor::value: break;
        }
        T x{};
        if (!conv(item, x)) return EINVAL;
        out.push_back(x);
    }
    return 0;
}

// The values are gathered as they are read, so that the vector grows with
// what the file holds, not with the count asked for. A read that succeeds
// fills out up to n elements with zeros (the values a "/" left unread).
template <class T, class Conv>
int read_values(int unit, int n, std::vector<T>& out, Conv conv) {
    out.clear();
    int st = 0;
    std::string line;
    while (static_cast<long long>(out.size()) < n) {
        st = units::read_line(unit, line);
        if (st != 0) break;
        bool slash = false;
        st = take_values(line, n, out, conv, slash);
        if (st != 0 || slash) break;  // a "/" ends the read; the rest keeps its values
    }
    if (st == 0) out.resize(static_cast<std::size_t>(n > 0 ? n : 0), T{});
    return st;
}

template <class T, class Conv>
int values_from(std::string_view line, int n, std::vector<T>& out, Conv conv) {
    out.clear();
    bool slash = false;
    int st = take_values(line, n, out, conv, slash);
    if (st == 0 && !slash && static_cast<long long>(out.size()) < n) st = units::iostat_end;
    if (st == 0) out.resize(static_cast<std::size_t>(n > 0 ? n : 0), T{});
    return st;
}

bool all_digits(const std::string& t, std::size_t from) {
    if (from >= t.size()) return false;
    for (std::size_t k = from; k < t.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(t[k]))) return false;
    return true;
}

}  // namespace

bool split(std::string_view line, std::vector<std::string>& items) {
    items.clear();
    std::size_t k = 0;
    std::string t;
    bool quoted = false;
    for (;;) {
        switch (next_token(line, k, t, quoted)) {
            case token_end: return true;
            case token_slash: return false;
            case token_value: items.push_back(t); break;
        }
    }
}

bool to_real(std::string_view text, double& x) {
    std::string t(text);
    for (char& c : t)
        if (c == 'd' || c == 'D') c = 'e';
    if (t.empty()) return false;
    // Reject hexadecimal floats, inf and nan texts that strtod would accept.
    for (char c : t)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0') return false;
    // A value beyond the largest real is a read error, not infinity.
    if (errno == ERANGE && std::isinf(v)) return false;
    x = v;
    return true;
}

bool to_int(std::string_view text, int& v) {
    const std::string t(text);
    // Digits with an optional sign and nothing else: no blanks or control
    // characters that strtol would pass over, no text after a NUL byte.
    if (!all_digits(t, (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0)) return false;
    char* end = nullptr;
    errno = 0;
    long r = std::strtol(t.c_str(), &end, 10);
    if (end == t.c_str() || *end != '\0' || errno == ERANGE || r > 2147483647L || r < -2147483647L - 1) return false;
    v = static_cast<int>(r);
    return true;
}

long long values_in(std::string_view line, long long limit) {
    long long n = 0;
    std::size_t k = 0;
    std::string t;
    bool quoted = false;
    while (n < limit) {
        if (next_token(line, k, t, quoted) != token_value) break;
        long long r = 1;
        const auto star = t.find('*');
        if (!quoted && star != std::string::npos && star > 0) {
            int c = 0;
            if (to_int(std::string_view(t).substr(0, star), c) && c >= 1) r = c;
        }
        n += std::min(r, limit - n);
    }
    return n;
}

long long values_left(int unit, long long limit) {
    std::FILE* fp = units::file(unit);
    if (fp == nullptr) return -1;
    const long pos = std::ftell(fp);
    if (pos < 0) return -1;
    long long n = 0;
    std::string line;
    int c = 0;
    bool more = true;
    while (more && n < limit) {
        line.clear();
        while ((c = std::fgetc(fp)) != EOF && c != '\n') {
            // A line longer than the line reader takes is counted in pieces
            // of that length; a value is never longer.
            line.push_back(static_cast<char>(c));
            if (line.size() >= units::max_line_length) break;
        }
        more = c != EOF;
        n += values_in(line, limit - n);
    }
    std::clearerr(fp);
    if (std::fseek(fp, pos, SEEK_SET) != 0) return -1;
    return n;
}

int read_reals(int unit, int n, std::vector<double>& out) { return read_values(unit, n, out, to_real); }
int read_ints(int unit, int n, std::vector<int>& out) { return read_values(unit, n, out, to_int); }
int reals_from(std::string_view line, int n, std::vector<double>& out) { return values_from(line, n, out, to_real); }
int ints_from(std::string_view line, int n, std::vector<int>& out) { return values_from(line, n, out, to_int); }

}  // namespace ffread
