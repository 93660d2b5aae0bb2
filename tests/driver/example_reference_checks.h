// The example turbine's result files against the stored reference of the
// same run (tests/data/example_reference, made by
// scripts/make-example-reference.sh): file by file, line by line, column by
// column. Texts must be equal; integers too; every other number may differ by
// a tolerance relative to the largest magnitude of its column in the
// reference (1e-9, 1e-7 in the tables of tracked frequencies and damping
// ratios), so that sums taken in another order pass and a changed result
// does not. A number written with few digits may in addition flip its last
// written digit: a value on a rounding boundary rounds either way.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace example_reference {

// One field of a result line: its text, and its value when it is a number.
struct field {
    std::string text;
    bool number = false;
    bool integer = false;
    double value = 0.0;
    double last_digit = 0.0;  // one unit of the last written digit
};

inline field read_field(const std::string& t) {
    field f;
    f.text = t;
    // The mantissa and the exponent, also in the form without "E" that a
    // three-digit exponent takes ("0.123456-100").
    std::size_t e = t.find_first_of("EeDd");
    if (e == std::string::npos) {
        const std::size_t s = t.find_last_of("+-");
        if (s != std::string::npos && s > 0 && t.find('.') != std::string::npos && t.find('.') < s) e = s;
    }
    const std::string mantissa = t.substr(0, e);
    const std::string exponent = e == std::string::npos ? "" : t.substr(t[e] == '+' || t[e] == '-' ? e : e + 1);
    if (mantissa.empty()) return f;
    std::size_t k = mantissa[0] == '+' || mantissa[0] == '-' ? 1 : 0;
    int digits_after_point = 0;
    bool point = false, digit = false;
    for (; k < mantissa.size(); ++k) {
        const char c = mantissa[k];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digit = true;
            if (point) ++digits_after_point;
        } else {
            return f;
        }
    }
    if (!digit) return f;
    long ex = 0;
    if (!exponent.empty()) {
        char* end = nullptr;
        ex = std::strtol(exponent.c_str(), &end, 10);
        if (end == exponent.c_str() || *end != '\0') return f;
    }
    f.number = true;
    f.integer = !point && exponent.empty();
    f.value = std::strtod(mantissa.c_str(), nullptr) * std::pow(10.0, static_cast<double>(ex));
    f.last_digit = std::pow(10.0, static_cast<double>(ex - digits_after_point));
    return f;
}

inline std::vector<field> read_fields(const std::string& line) {
    std::vector<field> fields;
    std::istringstream s(line);
    for (std::string t; s >> t;) fields.push_back(read_field(t));
    return fields;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    return lines;
}

// The differences of one result file from its reference, one text each
// (at most `max_reported`); empty when the file matches. A column is a field
// position among the lines of the same number of fields.
inline std::vector<std::string> differences(const std::string& reference, const std::string& fresh, double rel_tol,
                                            std::size_t max_reported = 20) {
    std::vector<std::string> out;
    const auto ref_lines = lines_of(reference), new_lines = lines_of(fresh);
    if (ref_lines.size() != new_lines.size()) {
        out.push_back("lines: " + std::to_string(new_lines.size()) + " instead of " +
                      std::to_string(ref_lines.size()));
        return out;
    }
    std::vector<std::vector<field>> ref_fields, new_fields;
    std::map<std::pair<std::size_t, std::size_t>, double> column_max;
    for (std::size_t i = 0; i < ref_lines.size(); ++i) {
        ref_fields.push_back(read_fields(ref_lines[i]));
        new_fields.push_back(read_fields(new_lines[i]));
        const auto& r = ref_fields.back();
        for (std::size_t j = 0; j < r.size(); ++j) {
            if (!r[j].number) continue;
            double& m = column_max[{r.size(), j}];
            m = std::max(m, std::abs(r[j].value));
        }
    }
    for (std::size_t i = 0; i < ref_lines.size() && out.size() < max_reported; ++i) {
        const auto& r = ref_fields[i];
        const auto& n = new_fields[i];
        const std::string at = "line " + std::to_string(i + 1);
        if (r.size() != n.size()) {
            out.push_back(at + ": \"" + new_lines[i] + "\" instead of \"" + ref_lines[i] + "\"");
            continue;
        }
        for (std::size_t j = 0; j < r.size() && out.size() < max_reported; ++j) {
            const std::string where = at + ", column " + std::to_string(j + 1) + ": ";
            if (!r[j].number || !n[j].number || r[j].integer || n[j].integer) {
                if (r[j].text != n[j].text) out.push_back(where + n[j].text + " instead of " + r[j].text);
                continue;
            }
            const double allowed = std::max(rel_tol * column_max[{r.size(), j}],
                                            (1.0 + 1e-9) * std::max(r[j].last_digit, n[j].last_digit));
            if (!(std::abs(n[j].value - r[j].value) <= allowed))
                out.push_back(where + n[j].text + " instead of " + r[j].text);
        }
    }
    return out;
}

inline std::string read_whole_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Every file of the reference against the file of the same name that the run
// in `work` wrote.
inline void check_against_reference(const std::string& work) {
    namespace fs = std::filesystem;
    const fs::path reference = fs::path(TARVIK_TEST_DATA) / "example_reference";
    std::vector<fs::path> files;
    if (fs::is_directory(reference))
        for (const auto& e : fs::directory_iterator(reference))
            if (e.is_regular_file()) files.push_back(e.path());
    ASSERT_FALSE(files.empty()) << "no reference files in " << reference;
    std::sort(files.begin(), files.end());
    for (const auto& ref : files) {
        const std::string name = ref.filename().string();
        const fs::path fresh = fs::path(work) / name;
        if (!fs::is_regular_file(fresh)) {
            ADD_FAILURE() << name << " was not written";
            continue;
        }
        const double tol = ref.extension() == ".cmb" ? 1e-7 : 1e-9;
        for (const auto& d : differences(read_whole_file(ref), read_whole_file(fresh), tol))
            ADD_FAILURE() << name << ", " << d;
    }
}

}  // namespace example_reference
