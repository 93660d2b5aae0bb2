#include "ffread.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "units.h"

namespace ffread {
namespace {

bool is_sep(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\r'; }

// Expands r*value repeats; returns false for a bad repeat count.
bool expand(const std::vector<std::string>& raw, std::vector<std::string>& items) {
    for (const auto& t : raw) {
        auto star = t.find('*');
        if (star != std::string::npos && star > 0 && t.front() != '\'' && t.front() != '"') {
            int r = 0;
            if (!to_int(std::string_view(t).substr(0, star), r) || r < 1) return false;
            for (int k = 0; k < r; ++k) items.push_back(t.substr(star + 1));
        } else {
            items.push_back(t);
        }
    }
    return true;
}

template <class T, class Conv>
int read_values(int unit, int n, std::vector<T>& out, Conv conv) {
    out.assign(static_cast<std::size_t>(n > 0 ? n : 0), T{});
    int got = 0;
    std::string line;
    while (got < n) {
        int st = units::read_line(unit, line);
        if (st != 0) return st;
        std::vector<std::string> raw, items;
        bool more = split(line, raw);
        if (!expand(raw, items)) return EINVAL;
        for (const auto& t : items) {
            if (got >= n) break;
            if (!conv(t, out[static_cast<std::size_t>(got)])) return EINVAL;
            ++got;
        }
        if (!more) break;  // a "/" ends the read; the rest keeps its values
    }
    return 0;
}

template <class T, class Conv>
int values_from(std::string_view line, int n, std::vector<T>& out, Conv conv) {
    out.assign(static_cast<std::size_t>(n > 0 ? n : 0), T{});
    std::vector<std::string> raw, items;
    bool more = split(line, raw);
    if (!expand(raw, items)) return EINVAL;
    int got = 0;
    for (const auto& t : items) {
        if (got >= n) break;
        if (!conv(t, out[static_cast<std::size_t>(got)])) return EINVAL;
        ++got;
    }
    return (got < n && more) ? units::iostat_end : 0;
}

}  // namespace

bool split(std::string_view line, std::vector<std::string>& items) {
    items.clear();
    std::size_t k = 0;
    const std::size_t n = line.size();
    while (k < n) {
        while (k < n && is_sep(line[k])) ++k;
        if (k >= n) break;
        if (line[k] == '/') return false;
        if (line[k] == '\'' || line[k] == '"') {
            char q = line[k++];
            std::string t;
            while (k < n && line[k] != q) t.push_back(line[k++]);
            ++k;
            items.push_back(t);
            continue;
        }
        std::size_t b = k;
        while (k < n && !is_sep(line[k]) && line[k] != '/') ++k;
        items.emplace_back(line.substr(b, k - b));
    }
    return true;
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
    std::string t(text);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long r = std::strtol(t.c_str(), &end, 10);
    if (end == t.c_str() || *end != '\0' || errno == ERANGE || r > 2147483647L || r < -2147483647L - 1) return false;
    v = static_cast<int>(r);
    return true;
}

int read_reals(int unit, int n, std::vector<double>& out) { return read_values(unit, n, out, to_real); }
int read_ints(int unit, int n, std::vector<int>& out) { return read_values(unit, n, out, to_int); }
int reals_from(std::string_view line, int n, std::vector<double>& out) { return values_from(line, n, out, to_real); }
int ints_from(std::string_view line, int n, std::vector<int>& out) { return values_from(line, n, out, to_int); }

}  // namespace ffread
