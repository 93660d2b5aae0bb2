// Centre-line input, splines and queries of a main body.
#include "model/topologi/topologi_c2def.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "imsl.h"
#include "imsl_cs.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_input_checks.h"
#include "utils/io/logging.h"
#include "utils/utils/string_utils.h"

namespace topologi_c2def {

// Centre-line slope from the latest get_body_posnorientation call, overwritten by each one. It is
// taken with respect to the normalised curve position, so it is not a unit vector;
// get_orientation_thetaz normalises its own copy.
vec3 tangent;

namespace {


vec3 section_point(const c2def_section_type& s) { return vec3{s.x, s.y, s.z}; }

double distance(const c2def_section_type& a, const c2def_section_type& b) {
    const vec3 d{b.x - a.x, b.y - a.y, b.z - a.z};
    return utils::vec_length(std::span<const double>(d.data(), 3));
}

// Curve length at each section, s(1) = 0, divided by the total so that the
// last holds exactly 1 (the total is taken before the division starts).
std::vector<double> normalised_curve_lengths(const c2def_input_type& c2def) {
    // The vector counts from 0 and sec from 1, so s[i] belongs to sec(i + 1). Lengths are straight
    // chords between sections: sections at distances 0, 2 and 8 along the line give 0, 0.25 and 1.
    // The division needs a total above zero, which both callers check beforehand.
    std::vector<double> s(static_cast<std::size_t>(std::max(c2def.nsec, 0)), 0.0);
    for (int i = 1; i < c2def.nsec; ++i)
        s[static_cast<std::size_t>(i)] = s[static_cast<std::size_t>(i - 1)] + distance(c2def.sec(i), c2def.sec(i + 1));
    if (c2def.nsec >= 1) {
        const double total = s.back();
        for (double& v : s) v = v / total;
    }
    return s;
}

// Akima fit of one field of the spline points.
void fit(int ns, const std::vector<double>& s, const std::vector<double>& f, farray<double, 1>& br,
         farray<double, 2>& co) {
    // One break point and four cubic coefficients per data point. The evaluation reads them with
    // nintervals, which akima_init sets to the number of points less one.
    br.allocate(ns);
    co.allocate(4, ns);
    imsl_cs::dcsakm(ns, s.data(), f.data(), br.data(), co.data());
    if (imsl::iercd() != 0)
        logging::log_error_c("The centre line cannot be splined: its curve positions do not increase");
}

// Positions beyond either end take the value at that end, so the splines are not extrapolated. A
// NaN passes through unchanged.
double clamp01(double s) { return std::min(std::max(s, 0.0), 1.0); }

void build_on_demand(c2def_input_type& c2def) {
    // Once the flag is set, later changes to the sections do not reach the splines unless
    // akima_init is called again.
    if (!c2def.splines_built) akima_init(c2def);
}

double spline_value(const c2def_input_type& c2def, double s, const farray<double, 1>& br, const farray<double, 2>& co) {
    return imsl_cs::dcsval(s, c2def.nintervals, br.data(), co.data());
}

// First derivative with respect to the normalised position, so per unit of s from 0 to 1 and not
// per metre.
double spline_slope(const c2def_input_type& c2def, double s, const farray<double, 1>& br, const farray<double, 2>& co) {
    return imsl_cs::dcsder(1, s, c2def.nintervals, br.data(), co.data());
}

}  // namespace

// ---- Input -------------------------------------------------------------------------

void c2_def_input(masterfile_type*& masterfile, c2def_input_type& c2def, std::string_view mbdy_name) {
    // Collects the sub-block line by line into a map, then checks that it is complete, copies it
    // into the table and tests the geometry. The splines are not built here but at the first
    // query.
    line_type line;
    command_words_type words;
    bool nsec_read = false;
    // The sections by number as their lines come; the table is sized from
    // them once the sub-block is read, so that a count that the lines do not
    // fill takes no memory.
    std::map<int, c2def_section_type> rows;
    topologi_input_checks::count_line nsec_line;
    const std::string body = main_body_label(mbdy_name);
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "nsec") {
            double v = 0.0;
            genout_tools::get_parameters(words, 2, 1, &v, masterfile);
            // A new nsec line starts the table again.
            c2def.nsec = input_tools::nint(v);
            rows.clear();
            nsec_read = true;
            if (c2def.nsec < 2) {
                input_tools::log_text("*** ERROR *** Number of c2_def sections less than 2, line not defined!");
                input_tools::log_error_in_command_line(masterfile);
                input_tools::stop_run();
            }
            // The lines that can still follow bound the sections: a count
            // beyond them is named when the sub-block turns out incomplete.
            nsec_line = topologi_input_checks::model_count(masterfile, c2def.nsec);
        } else if (w1 == "sec") {
            // Section number, x, y, z and twist in degrees, read together as doubles; hence the
            // rounding of the number below.
            fixed_array<double, 5> v;
            genout_tools::get_parameters(words, 2, 5, v, masterfile);
            if (!nsec_read) {
                input_tools::log_text("*** ERROR ***  in topologi_c2_input command - nsec not specifyed before sec");
                input_tools::log_text("*** ERROR *** In c2_def of " + body + ", a sec line before the nsec line, " +
                                      topologi_input_checks::where(masterfile));
                input_tools::stop_run();
            }
            // Sections may come in any order, but each number must lie in 1..nsec. The
            // completeness test after the loop counts entries only, and so relies on these two
            // range checks.
            const int n = input_tools::nint(v(1));
            if (n > c2def.nsec) {
                input_tools::log_line(ffmt::line() << "*** ERROR *** In c2_def, more sections defined than nsec="
                                                   << c2def.nsec);
                input_tools::log_error_in_command_line(masterfile);
                input_tools::stop_run();
            }
            if (n < 1) {
                input_tools::log_line(ffmt::line() << "*** ERROR *** In c2_def, section number less than 1:" << n);
                input_tools::log_error_in_command_line(masterfile);
                input_tools::stop_run();
            }
            // A repeated section number overwrites the earlier line and leaves the count of rows
            // unchanged.
            c2def_section_type& row = rows[n];
            row.x = v(2);
            row.y = v(3);
            row.z = v(4);
            // The twist is kept in radians from here on, as the rotations in
            // get_orientation_thetaz take it.
            row.twist = v(5) * global_vars::global.deg2rad;
            row.defined = true;
        } else if (topologi_input_checks::end_of_sub_block(w1, masterfile, "c2_def sub-block of " + body,
                                                           "nsec, sec or end")) {
            break;
        }
    }

    // Every number in rows lies in 1..nsec: all are there when their count is nsec.
    const bool complete = nsec_read && static_cast<long>(rows.size()) == static_cast<long>(c2def.nsec);
    if (!complete) {
        // When the count was larger than the remaining lines could fill, the count itself is
        // reported, and the search for a missing section below is skipped.
        if (nsec_line.beyond_lines())
            topologi_input_checks::log_beyond_lines(nsec_line, "In c2_def of " + body + ", nsec",
                                                    "one sec line per section");
        input_tools::log_text("*** ERROR *** Not all needed topologi_c2def_input commands present - error");
        if (!nsec_read) {
            input_tools::log_text("*** ERROR *** In c2_def of " + body + ", no nsec line, sub-block ending at " +
                                  topologi_input_checks::where(masterfile));
        } else if (!nsec_line.beyond_lines()) {
            // Finds the lowest number without a line: with sections 1, 2 and 4 of 4 it stops at 3.
            // A gap within 1..nsec must exist here, since fewer than nsec distinct numbers were
            // read.
            int missing = 1;
            while (rows.count(missing) != 0) ++missing;
            input_tools::log_text("*** ERROR *** In c2_def of " + body + ", " + std::to_string(rows.size()) +
                                  " of nsec=" + std::to_string(c2def.nsec) + " sections defined, sec " +
                                  std::to_string(missing) + " missing, sub-block ending at " +
                                  topologi_input_checks::where(masterfile));
        }
        input_tools::stop_run();
    }
    c2def.sec.allocate(c2def.nsec);
    for (const auto& [n, row] : rows) c2def.sec(n) = row;
    // This must come before the normalisation below, which divides by the total length.
    if (get_mbdy_total_length(c2def) < 1.0e-7) {
        input_tools::log_line(ffmt::line() << "*** ERROR *** In c2_def, length of structure less than " << 1.0e-7
                                           << " - error?");
        input_tools::stop_run();
    }
    // The splines are laid over the curve length: two sections at one point
    // would give them two equal abscissae.
    const std::vector<double> s = normalised_curve_lengths(c2def);
    for (int i = 2; i <= c2def.nsec; ++i) {
        // s[i - 1] is the position of section i. The test is negated so that a NaN fails it too,
        // and it also catches sections so close together that rounding makes their positions
        // equal.
        if (!(s[static_cast<std::size_t>(i - 1)] > s[static_cast<std::size_t>(i - 2)])) {
            input_tools::log_line(ffmt::line() << "*** ERROR *** In c2_def of " << body << ", section" << i
                                               << " lies at the point of section" << i - 1);
            input_tools::log_error_in_command_line(masterfile);
            input_tools::stop_run();
        }
    }
    input_tools::log_text("topologi_c2def_inputs read with succes");
}

std::string main_body_label(std::string_view mbdy_name) {
    const std::string_view name = stringutils::trim_blanks_and_tabs(mbdy_name);
    if (name.empty()) return "main body (blank name: no name line before this sub-block)";
    return "main body " + std::string(name);
}

double get_mbdy_total_length(const c2def_input_type& c2def) {
    // Sum of the chords between neighbouring sections, not the arc length of the splines; 0 with
    // fewer than two sections.
    double s = 0.0;
    for (int i = 2; i <= c2def.nsec; ++i) s += distance(c2def.sec(i - 1), c2def.sec(i));
    return s;
}

// ---- Splines -----------------------------------------------------------------------

c2def_section_type intpol_sec(double s, double s1, double s2, const c2def_section_type& sec1,
                              const c2def_section_type& sec2) {
    // Makes an intermediate section at position s between sec1 at s1 and sec2 at s2, with the
    // twist interpolated like the coordinates. It is marked as not defined because no sec line
    // gave it.
    const vec3 p1 = section_point(sec1);
    const vec3 p2 = section_point(sec2);
    const farray<double, 1> p = utils::intpol_v(s, s1, s2, std::span<const double>(p1.data(), 3),
                                                std::span<const double>(p2.data(), 3));
    c2def_section_type out;
    out.x = p(1);
    out.y = p(2);
    out.z = p(3);
    out.twist = utils::intpol(s, s1, s2, sec1.twist, sec2.twist);
    out.defined = false;
    return out;
}

void akima_init(c2def_input_type& c2def) {
    if (c2def.nsec < 2 || !c2def.sec.allocated() || c2def.sec.size(1) < c2def.nsec)
        logging::log_error_c("The centre line cannot be splined: it has fewer than two sections");
    if (get_mbdy_total_length(c2def) <= 0.0)
        logging::log_error_c("The centre line cannot be splined: its length is zero");
    c2def.splines_built = true;

    // The Akima fit needs at least four points, so two or three sections are filled up with
    // interpolated ones, while four or more are used as they are.
    const std::vector<double> s = normalised_curve_lengths(c2def);
    std::vector<c2def_section_type> pts;
    std::vector<double> s_vec;
    const int nsec = c2def.nsec;
    if (nsec >= 4) {
        for (int i = 1; i <= nsec; ++i) pts.push_back(c2def.sec(i));
        s_vec = s;
    } else if (nsec == 2) {
        // Points at one and two thirds of the chord keep a two-section body straight.
        const c2def_section_type& a = c2def.sec(1);
        const c2def_section_type& b = c2def.sec(2);
        pts = {a, intpol_sec(1.0 / 3.0, 0.0, 1.0, a, b), intpol_sec(2.0 / 3.0, 0.0, 1.0, a, b), b};
        s_vec = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};
    } else {
        // A midpoint is added in each of the two spans, giving five points. With the middle
        // section at 0.25 the positions become 0, 0.125, 0.25, 0.625 and 1.
        const double m1 = (s[0] + s[1]) * 0.5;
        const double m2 = (s[1] + s[2]) * 0.5;
        pts = {c2def.sec(1), intpol_sec(m1, s[0], s[1], c2def.sec(1), c2def.sec(2)), c2def.sec(2),
               intpol_sec(m2, s[1], s[2], c2def.sec(2), c2def.sec(3)), c2def.sec(3)};
        s_vec = {0.0, m1, s[1], m2, 1.0};
    }
    const int ns = static_cast<int>(pts.size());
    // Counted from the fitted points and not from the sections: 3 for two sections, 4 for three.
    c2def.nintervals = ns - 1;

    std::vector<double> f(static_cast<std::size_t>(ns));
    // Picks one field out of all points through a member pointer. The buffer f is reused, and each
    // call returns a copy of it.
    auto gather = [&](double c2def_section_type::*field) {
        for (int i = 0; i < ns; ++i) f[static_cast<std::size_t>(i)] = pts[static_cast<std::size_t>(i)].*field;
        return f;
    };
    fit(ns, s_vec, gather(&c2def_section_type::x), c2def.x_s_break, c2def.x_s_coef);
    fit(ns, s_vec, gather(&c2def_section_type::y), c2def.y_s_break, c2def.y_s_coef);
    fit(ns, s_vec, gather(&c2def_section_type::z), c2def.z_s_break, c2def.z_s_coef);
    fit(ns, s_vec, gather(&c2def_section_type::twist), c2def.tw_s_break, c2def.tw_s_coef);
}

// ---- Queries -----------------------------------------------------------------------

void get_body_pos(c2def_input_type& c2def, double& s, vec3& pos) {
    build_on_demand(c2def);
    // The clamped position is also handed back to the caller through s.
    s = clamp01(s);
    pos(1) = spline_value(c2def, s, c2def.x_s_break, c2def.x_s_coef);
    pos(2) = spline_value(c2def, s, c2def.y_s_break, c2def.y_s_coef);
    pos(3) = spline_value(c2def, s, c2def.z_s_break, c2def.z_s_coef);
}

void get_body_twist(c2def_input_type& c2def, double s, double& twist) {
    build_on_demand(c2def);
    const double sc = clamp01(s);
    twist = spline_value(c2def, sc, c2def.tw_s_break, c2def.tw_s_coef);
}

void get_body_posnorientation(c2def_input_type& c2def, double s, vec3& pos, mat33& tsb) {
    // Works on a copy because get_body_pos writes to its argument; the clamping thus stays inside,
    // and position, twist and slope all belong to the same point.
    double sc = clamp01(s);
    build_on_demand(c2def);
    get_body_pos(c2def, sc, pos);
    double twist = 0.0;
    get_body_twist(c2def, sc, twist);
    // The slope points towards increasing section numbers, which sets the direction of the
    // section's z axis.
    tangent(1) = spline_slope(c2def, sc, c2def.x_s_break, c2def.x_s_coef);
    tangent(2) = spline_slope(c2def, sc, c2def.y_s_break, c2def.y_s_coef);
    tangent(3) = spline_slope(c2def, sc, c2def.z_s_break, c2def.z_s_coef);
    get_orientation_thetaz(tangent, twist, tsb);
}

void get_orientation_thetaz(const vec3& tangent_vec, double thetaz, mat33& tsb) {
    // Builds the section axes in the main-body frame: z along the tangent, y0 perpendicular to it
    // without an x component, x0 from both, then x0 and y0 turned about z by thetaz (radians).
    vec3 n = utils::vec_norm(tangent_vec);
    vec3 y0;
    // Within about 0.08 degrees of an axis the tangent is snapped onto it. For y, the chosen y0 is
    // what the general formula gives at exactly that direction with n(3) zero.
    if (n(2) >= 0.999999) {
        n = vec3{0.0, 1.0, 0.0};
        y0 = vec3{0.0, 0.0, -1.0};
    } else if (n(2) <= -0.999999) {
        n = vec3{0.0, -1.0, 0.0};
        y0 = vec3{0.0, 0.0, 1.0};
    } else if (n(1) >= 0.999999) {
        n = vec3{1.0, 0.0, 0.0};
        y0 = vec3{0.0, 1.0, 0.0};
    } else if (n(1) <= -0.999999) {
        n = vec3{-1.0, 0.0, 0.0};
        y0 = vec3{0.0, 1.0, 0.0};
    } else {
        // Length of the tangent's projection on the yz plane, which makes y0 a unit vector. The
        // negated test below also catches NaN.
        const double v = std::sqrt(n(2) * n(2) + n(3) * n(3));
        if (!(v > 0.0)) {
            // A tangent without direction (a centre line of no length): the
            // main-body frame turned by the twist.
            n = vec3{0.0, 0.0, 1.0};
            y0 = vec3{0.0, 1.0, 0.0};
        } else if (n(3) >= 0.0) {
            // The two branches differ in sign so that y0 never points towards negative y. For n =
            // (0, 0.6, 0.8) y0 is (0, 0.8, -0.6) and x0 is (1, 0, 0); for n = (0, 0.6, -0.8) y0 is
            // (0, 0.8, 0.6) and x0 is (-1, 0, 0).
            y0 = vec3{0.0, n(3) / v, -n(2) / v};
        } else {
            y0 = vec3{0.0, -n(3) / v, n(2) / v};
        }
    }
    // The order y0 times n makes x, y, z right-handed; swapping the factors would reverse x.
    const vec3 x0 = utils::crossprod(y0, n);
    const vec3 x1 = utils::rotate(x0, n, thetaz);
    const vec3 y1 = utils::rotate(y0, n, thetaz);
    // The columns are the section axes in main-body coordinates, so tsb times a vector in section
    // coordinates gives it in the main-body frame.
    for (int i = 1; i <= 3; ++i) {
        tsb(i, 1) = x1(i);
        tsb(i, 2) = y1(i);
        tsb(i, 3) = n(i);
    }
}

}  // namespace topologi_c2def
