// The example turbine's result files against the stored reference of the
// same run (tests/data/example_reference, made by
// scripts/make-example-reference.sh): file by file, line by line, column by
// column. Texts must be equal; integers too; every other number may differ by
// a tolerance relative to the largest magnitude of its column in the
// reference (1e-9, 1e-7 in the tables of tracked frequencies and damping
// ratios), so that sums taken in another order pass and a changed result
// does not. A number written with few digits may in addition flip its last
// written digit: a value on a rounding boundary rounds either way.
//
// What rounding decides and no result defines is left free:
// - an eigenvalue file lists first the tracked modes, in the order of the
//   table of tracked modes, then what the tracking gave the modal coordinates
//   beyond them and the remaining solutions. There the aerodynamic states,
//   which hardly move the structure, are matched to the modal coordinates by
//   correlations of rounding-sized shapes, so their places are the
//   rounding's: the lines after the tracked modes count as a set (sorted by
//   imaginary part, equal ones within the tolerance by real part);
// - a root at zero (the free rotation of the rotor) has a real part of the
//   size of the rounding of the largest eigenvalue, so the real parts of the
//   tracked modes share one scale, the largest real part of the table; its
//   damping ratio is +-100 by the sign of that rounding and is compared in
//   size only (in the structural table, which has no real parts, that holds
//   for every root of frequency zero).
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
#include "tests/support/test_data.h"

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

// How the lines of a result file are read: as a plain table, as eigenvalues
// (real part, imaginary part), or as a table of tracked modes (the point,
// then for each mode its frequency, its damping ratio and, in the aeroelastic
// tables, its real part).
enum class layout { plain, eigenvalues, structural_modes, aeroelastic_modes };

namespace detail {

inline bool numeric(const field& f) { return f.number && !f.integer; }

using numbered_line = std::pair<std::vector<field>, std::string>;

inline bool eigenvalue_line(const std::vector<field>& l) { return l.size() == 2 && numeric(l[0]) && numeric(l[1]); }

// The eigenvalue lines from `first` on in a canonical order: by imaginary
// part, and within each run of imaginary parts equal to the run's first
// within `allowed` or their last written digit, by real part. False when a line there is no eigenvalue.
inline bool canonical_order(std::vector<std::vector<field>>& fields, std::vector<std::string>& lines,
                            std::size_t first, double allowed) {
    if (first >= fields.size()) return true;
    std::vector<numbered_line> tail;
    for (std::size_t k = first; k < fields.size(); ++k) {
        if (!eigenvalue_line(fields[k])) return false;
        tail.emplace_back(fields[k], lines[k]);
    }
    std::stable_sort(tail.begin(), tail.end(),
                     [](const numbered_line& a, const numbered_line& b) { return a.first[1].value < b.first[1].value; });
    for (std::size_t i = 0; i < tail.size();) {
        std::size_t e = i + 1;
        while (e < tail.size()) {
            const field& a = tail[i].first[1];
            const field& b = tail[e].first[1];
            if (b.value - a.value > std::max(allowed, (1.0 + 1e-9) * std::max(a.last_digit, b.last_digit))) break;
            ++e;
        }
        std::stable_sort(tail.begin() + static_cast<std::ptrdiff_t>(i), tail.begin() + static_cast<std::ptrdiff_t>(e),
                         [](const numbered_line& a, const numbered_line& b) {
                             return a.first[0].value < b.first[0].value;
                         });
        i = e;
    }
    for (std::size_t k = first; k < fields.size(); ++k) {
        fields[k] = tail[k - first].first;
        lines[k] = tail[k - first].second;
    }
    return true;
}

}  // namespace detail

// The differences of one result file from its reference, one text each
// (at most `max_reported`); empty when the file matches. A column is a field
// position among the lines of the same number of fields.
// In an eigenvalue file the first `tracked` lines are compared in their order,
// the lines after them as a set.
inline std::vector<std::string> differences(const std::string& reference, const std::string& fresh, double rel_tol,
                                            layout kind = layout::plain, std::size_t tracked = 0,
                                            std::size_t max_reported = 20) {
    std::vector<std::string> out;
    auto ref_lines = lines_of(reference), new_lines = lines_of(fresh);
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
    // Modes per line of a table of tracked modes (0 for any other line).
    const std::size_t blocks = kind == layout::aeroelastic_modes ? 3 : (kind == layout::structural_modes ? 2 : 0);
    auto modes_of = [&](std::size_t fields) {
        return blocks > 0 && fields > 1 && (fields - 1) % blocks == 0 ? (fields - 1) / blocks : std::size_t{0};
    };
    // The real parts of the tracked modes share the scale of the largest.
    if (kind == layout::aeroelastic_modes)
        for (auto& [key, m] : column_max) {
            const std::size_t nm = modes_of(key.first);
            if (nm == 0 || key.second < 1 + 2 * nm) continue;
            for (std::size_t j = 1 + 2 * nm; j < key.first; ++j) m = std::max(m, column_max[{key.first, j}]);
        }
    if (kind == layout::eigenvalues) {
        const double allowed = rel_tol * column_max[{2, 1}];
        if (!detail::canonical_order(ref_fields, ref_lines, tracked, allowed) ||
            !detail::canonical_order(new_fields, new_lines, tracked, allowed))
            out.push_back("lines after the tracked modes that are not eigenvalues");
    }
    auto allowance = [&](const std::vector<field>& r, const std::vector<field>& n, std::size_t j) {
        return std::max(rel_tol * column_max[{r.size(), j}],
                        (1.0 + 1e-9) * std::max(r[j].last_digit, n[j].last_digit));
    };
    for (std::size_t i = 0; i < ref_lines.size() && out.size() < max_reported; ++i) {
        const auto& r = ref_fields[i];
        const auto& n = new_fields[i];
        const std::string at = "line " + std::to_string(i + 1);
        if (r.size() != n.size()) {
            out.push_back(at + ": \"" + new_lines[i] + "\" instead of \"" + ref_lines[i] + "\"");
            continue;
        }
        const std::size_t nm = modes_of(r.size());
        for (std::size_t j = 0; j < r.size() && out.size() < max_reported; ++j) {
            const std::string where = at + ", column " + std::to_string(j + 1) + ": ";
            if (!detail::numeric(r[j]) || !detail::numeric(n[j])) {
                if (r[j].text != n[j].text) out.push_back(where + n[j].text + " instead of " + r[j].text);
                continue;
            }
            double a = r[j].value, b = n[j].value;
            if (nm > 0 && j > nm && j <= 2 * nm && r[j - nm].value == 0.0 && n[j - nm].value == 0.0) {
                // The damping ratio of a root of frequency zero: its sign is
                // that of a zero root's rounding (of its real part, where the
                // table has one).
                const std::size_t re = j + nm;
                const bool zero_root = kind == layout::structural_modes ||
                                       (std::abs(r[re].value) <= allowance(r, n, re) &&
                                        std::abs(n[re].value) <= allowance(r, n, re));
                if (zero_root) {
                    a = std::abs(a);
                    b = std::abs(b);
                }
            }
            if (!(std::abs(b - a) <= allowance(r, n, j))) out.push_back(where + n[j].text + " instead of " + r[j].text);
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
    const fs::path reference = fs::path(test_support::test_data_dir()) / "example_reference";
    std::vector<fs::path> files;
    if (fs::is_directory(reference))
        for (const auto& e : fs::directory_iterator(reference))
            if (e.is_regular_file()) files.push_back(e.path());
    ASSERT_FALSE(files.empty()) << "no reference files in " << reference;
    std::sort(files.begin(), files.end());
    // The modes of a table of tracked modes: its columns after the first, over
    // two (frequency, damping) or three (and real part).
    auto tracked_modes = [&](const std::string& table, std::size_t quantities) {
        const auto lines = lines_of(read_whole_file(reference / table));
        return lines.size() < 2 ? std::size_t{0} : (read_fields(lines[1]).size() - 1) / quantities;
    };
    for (const auto& ref : files) {
        const std::string name = ref.filename().string();
        const fs::path fresh = fs::path(work) / name;
        if (!fs::is_regular_file(fresh)) {
            ADD_FAILURE() << name << " was not written";
            continue;
        }
        const bool modes = ref.extension() == ".cmb";
        const layout kind = modes ? (name.find("_struc.cmb") != std::string::npos ? layout::structural_modes
                                                                                 : layout::aeroelastic_modes)
                                  : (name.find("_Eigenvalues") != std::string::npos ? layout::eigenvalues
                                                                                     : layout::plain);
        std::size_t tracked = 0;
        if (kind == layout::eigenvalues) {
            if (name.find("struc_ops") != std::string::npos)
                tracked = tracked_modes("nrel5mw_struc.cmb", 2);
            else if (name.find("_Servo_ops") != std::string::npos)
                tracked = tracked_modes("nrel5mw_Servo.cmb", 3);
            else
                tracked = tracked_modes("nrel5mw.cmb", 3);
            EXPECT_GT(tracked, 0u) << name;
        }
        for (const auto& d :
             differences(read_whole_file(ref), read_whole_file(fresh), modes ? 1e-7 : 1e-9, kind, tracked))
            ADD_FAILURE() << name << ", " << d;
    }
}

}  // namespace example_reference
