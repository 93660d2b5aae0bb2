/*
 * Reads the centre line of each blade as sections with x, y, z and twist, fits splines through
 * them and evaluates position, twist and orientation along the blade. The input routine must run
 * first, since it sizes the blade records and fills their sections. The splines are fitted on the
 * first evaluation of a blade and kept in its record. Their parameter is the distance along the
 * straight lines between the sections, scaled to run from 0 at the first section to 1 at the last.
 */
#include "model/aeroload/blade_c2_def.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "imsl_cs.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"

namespace blade_c2_def {

blade_c2_def_type bc2_input{};
// Derivative from the latest orientation call, whichever blade that was for; it is not scaled to
// unit length.
vec3 tangent{};

namespace {

void new_sections(blade_c2_input_type& b, int n) {
    // The count is stored as given, while the array size is held at 0 or more; loops from 1 to
    // nsec do nothing for a negative count.
    b.nsec = n;
    b.sec.allocate(std::max(n, 0));
}

// Takes the coordinates from v[1] to v[3]; v[0] is the section number, and the twist comes
// separately because the caller has already converted it to radians.
void set_section(blade_c2_input_type& b, int i, const double* v, double twist) {
    blade_c2_section_type& s = b.sec(i);
    s.x = v[1];
    s.y = v[2];
    s.z = v[3];
    s.twist = twist;
    s.defined = true;
}

}  // namespace

void blade_c2_input(masterfile_type*& masterfile, int nblades) {
    farray<blade_c2_input_type, 1>& c2di = bc2_input.c2di;
    c2di.allocate(std::max(nblades, 0));
    std::vector<bool> blade_control(static_cast<std::size_t>(std::max(nblades, 0)), false);
    // Blade 0 means all blades, so -1 is needed to mark that no blade line was accepted.
    int bladenr = -1;  // no blade line yet
    line_type line;
    command_words_type words;
    double v[5];
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "blade") {
            genout_tools::get_parameters(words, 2, 2, v, masterfile);
            const int b = input_tools::nint(v[0]);
            const int n = input_tools::nint(v[1]);
            if (b < 0 || b > nblades) {
                input_tools::log_command_line_error(masterfile);
                input_tools::log_text("Blade number " + std::to_string(b) + " is not a blade of the rotor (0 for all, 1 to " +
                                      std::to_string(nblades) + ")");
                continue;
            }
            // The count sizes the blade's sections before any is read.
            if (n > aeroload_tools::max_blade_c2_sections) {
                input_tools::log_command_line_error(masterfile);
                input_tools::log_text(std::to_string(n) + " blade_c2_def sections, at most " +
                                      std::to_string(aeroload_tools::max_blade_c2_sections) + " are allowed");
                continue;
            }
            // A short count is only reported; the sections are still sized and read.
            if (n < 4)
                input_tools::log_text(
                    "Number of blade_c2_def sections less than 4, problems with akima splimes will occur!");
            for (int k = 1; k <= nblades; ++k)
                if (b == 0 || k == b) {
                    new_sections(c2di(k), n);
                    blade_control[static_cast<std::size_t>(k - 1)] = true;
                }
            bladenr = b;
        } else if (w1 == "sec") {
            genout_tools::get_parameters(words, 2, 5, v, masterfile);
            if (bladenr < 0) {
                input_tools::log_text(
                    "*** ERROR *** Error in blade_c2_input command - blade command not specifyed before sec");
                return;
            }
            const int i = input_tools::nint(v[0]);
            const double twist = v[4] * global_vars::global.deg2rad;
            // The number must fit each addressed blade before anything is stored: with 5 sections,
            // number 6 is logged and skipped, and no blade is changed.
            bool inside = true;
            for (int k = 1; k <= nblades; ++k)
                if ((bladenr == 0 || k == bladenr) && (i < 1 || i > c2di(k).nsec)) inside = false;
            if (!inside) {
                input_tools::log_command_line_error(masterfile);
                input_tools::log_text("Section number " + std::to_string(i) +
                                      " outside the sections given on the blade line");
                continue;
            }
            for (int k = 1; k <= nblades; ++k)
                if (bladenr == 0 || k == bladenr) set_section(c2di(k), i, v, twist);
        } else if (w1 == "end") {
            // Each blade must have been addressed by a blade line, by its own number or by 0, and
            // each of its sections must have been given. A gap changes only the logged text; the
            // caller gets no status.
            bool complete = true;
            for (int k = 1; k <= nblades; ++k) {
                complete = complete && blade_control[static_cast<std::size_t>(k - 1)];
                for (int i = 1; i <= c2di(k).nsec; ++i) complete = complete && c2di(k).sec(i).defined;
            }
            input_tools::log_text(complete ? "blade_c2_inputs read with succes"
                                           : "*** ERROR *** Not all needed blade_c2_input commands present - error");
            return;
        } else if (w1.empty()) {
        } else {
            input_tools::log_command_line_error(masterfile);
            input_tools::log_text(aeroload_tools::unknown_command_text(w1, "blade_c2_def block", "blade, sec, end"));
            // The model file ended inside the block.
            if (w1 == "exit") return;
        }
    }
}

// Fits the four splines of one blade. The flag is set at once and the fit is not repeated by the
// evaluation routines, so the sections must be final before the first evaluation.
void akima_init(blade_c2_input_type& b) {
    b.splines_ready = true;
    const int n = b.nsec;
    for (farray<double, 1>* a : {&b.x_s_break, &b.y_s_break, &b.z_s_break, &b.tw_s_break}) a->allocate(n);
    for (farray<double, 2>* a : {&b.x_s_coef, &b.y_s_coef, &b.z_s_coef, &b.tw_s_coef}) a->allocate(4, n);
    // An empty blade stops here, because s.back() below needs at least one element.
    if (n < 1) return;
    std::vector<double> s(static_cast<std::size_t>(n), 0.0);
    // Running sum of the distances between neighbours. Points (0,0,0), (0,0,3) and (0,4,3) give 0,
    // 3 and 7, which become 0, 3/7 and 1 after the division. Neighbours must differ in position,
    // or they would share a breakpoint.
    for (int i = 2; i <= n; ++i) {
        const double dx = b.sec(i).x - b.sec(i - 1).x, dy = b.sec(i).y - b.sec(i - 1).y,
                     dz = b.sec(i).z - b.sec(i - 1).z;
        s[static_cast<std::size_t>(i - 1)] = s[static_cast<std::size_t>(i - 2)] + std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    const double total = s.back();
    for (double& x : s) x /= total;
    std::vector<double> f(static_cast<std::size_t>(n));
    // The member pointer selects the quantity to fit. All four use the same s, so one parameter
    // value addresses the same point in each spline.
    const auto build = [&](double blade_c2_section_type::*field, farray<double, 1>& br, farray<double, 2>& co) {
        for (int i = 1; i <= n; ++i) f[static_cast<std::size_t>(i - 1)] = b.sec(i).*field;
        imsl_cs::dcsakm(n, s.data(), f.data(), br.data(), co.data());
    };
    build(&blade_c2_section_type::x, b.x_s_break, b.x_s_coef);
    build(&blade_c2_section_type::y, b.y_s_break, b.y_s_coef);
    build(&blade_c2_section_type::z, b.z_s_break, b.z_s_coef);
    build(&blade_c2_section_type::twist, b.tw_s_break, b.tw_s_coef);
}

void get_blade_pos(blade_c2_input_type& b, double s, vec3& pos) {
    if (!b.splines_ready) akima_init(b);
    // The n breakpoints bound n - 1 polynomial pieces, so 11 sections give 10.
    const int m = b.nsec - 1;
    pos(1) = imsl_cs::dcsval(s, m, b.x_s_break.data(), b.x_s_coef.data());
    pos(2) = imsl_cs::dcsval(s, m, b.y_s_break.data(), b.y_s_coef.data());
    pos(3) = imsl_cs::dcsval(s, m, b.z_s_break.data(), b.z_s_coef.data());
}

void get_blade_twist(blade_c2_input_type& b, double s, double& twist) {
    if (!b.splines_ready) akima_init(b);
    twist = imsl_cs::dcsval(s, b.nsec - 1, b.tw_s_break.data(), b.tw_s_coef.data());
}

// Builds a right-handed frame whose third column is the tangent direction. The second axis starts
// in the y-z plane, at right angles to the tangent, and both cross axes are then turned about the
// tangent by thetaz (rad). The tangent must have a y or z part, since n divides below.
void get_orientation_thetaz(const vec3& tangent_vec, double thetaz, mat33& matrix) {
    const vec3 ez = utils::vec_norm(tangent_vec);
    const double n = std::sqrt(ez(2) * ez(2) + ez(3) * ez(3));
    const double q = ez(3) / n;
    vec3 ey;
    // The sign is chosen so that the y component of ey is not negative. Tangents (0,0,1) and
    // (0,0,-1) both give ey = (0,1,0), while ex becomes (1,0,0) and (-1,0,0).
    if (q >= 0.0 || std::isnan(q))
        ey = vec3{0.0, ez(3) / n, -ez(2) / n};
    else
        ey = vec3{0.0, -ez(3) / n, ez(2) / n};
    const vec3 ex = utils::crossprod(ey, ez);
    const vec3 exr = utils::rotate(ex, ez, thetaz);
    const vec3 eyr = utils::rotate(ey, ez, thetaz);
    for (int i = 1; i <= 3; ++i) {
        matrix(i, 1) = exr(i);
        matrix(i, 2) = eyr(i);
        matrix(i, 3) = ez(i);
    }
}

void get_blade_posnorientation(blade_c2_input_type& b, double s, vec3& pos, mat33& matrix) {
    if (!b.splines_ready) akima_init(b);
    get_blade_pos(b, s, pos);
    double twist = 0.0;
    get_blade_twist(b, s, twist);
    const int m = b.nsec - 1;
    // First derivatives with respect to the scaled parameter; only their direction matters for the
    // frame, which normalises them. They go to the shared tangent, so calls must not overlap.
    tangent(1) = imsl_cs::dcsder(1, s, m, b.x_s_break.data(), b.x_s_coef.data());
    tangent(2) = imsl_cs::dcsder(1, s, m, b.y_s_break.data(), b.y_s_coef.data());
    tangent(3) = imsl_cs::dcsder(1, s, m, b.z_s_break.data(), b.z_s_coef.data());
    get_orientation_thetaz(tangent, twist, matrix);
}

void reset_state() {
    // Replacing the whole record drops the sections together with their fitted splines.
    bc2_input = blade_c2_def_type{};
    tangent = vec3{};
}

}  // namespace blade_c2_def
