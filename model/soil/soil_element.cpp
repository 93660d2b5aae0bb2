/*
 * Turns tables of soil resistance against depth and deflection into spring and damper loads on
 * sections along a main body. Input reading fills an element with one table per set,
 * pre-initialisation spreads the sections, and post-initialisation stores their undeformed
 * position, orientation and initial stiffness. The load routine measures each section's movement
 * from that stored state and looks up the resistance at the depth of set-up. Separately, the
 * initial slopes of the same tables are lumped into the added stiffness of the bodies. Both paths
 * share one interpolation, which needs table rows sorted by depth.
 */
#include "model/soil/soil_element.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>
#include <algorithm>
#include <string>

#include "logging.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "utils/utils/string_utils.h"
#include "ffmt.h"
#include "ffread.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_tools2.h"
#include "utils/io/path_utils.h"
#include "utils/io/units.h"
#include "utils/portability/filesystem_tools.h"
#include "model/modules/utils.h"
#include "model/modules/body.h"
#include "model/modules/structure_typesnvars.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"

namespace soil_element {

namespace {

const char* const method_unknown =
    "*** ERROR *** Interpolation method not known in soil element table interpolation routine";

// Transposed matrix times vector.
vec3 tmul(const mat33& a, const vec3& v) {
    vec3 r{};
    for (int i = 1; i <= 3; ++i) r(i) = a(1, i) * v(1) + a(2, i) * v(2) + a(3, i) * v(3);
    return r;
}

// The twist about the z axis of the rotation of the Euler parameters e: the
// third component of the rotation vector, axis times angle. The angle is
// taken as 2 atan2(|e2..e4|, e1), the same as 2 acos(e1) but exact also for
// the small twists of the numerical stiffness, where acos loses them.
double twist_of(utils::vec4 e) {
    // At unit length, e(1) and the length of e2..e4 are cosine and sine of half the angle. A
    // quarter turn about z, (0.7071, 0, 0, 0.7071), gives s = 0.7071, an angle of 2 * 0.7854 =
    // 1.5708 and a twist of 1.5708. An all-zero e gives 0.
    const double n = std::sqrt(e(1) * e(1) + e(2) * e(2) + e(3) * e(3) + e(4) * e(4));
    if (n > 0.0)
        for (int i = 1; i <= 4; ++i) e(i) /= n;
    const double s = std::sqrt(e(2) * e(2) + e(3) * e(3) + e(4) * e(4));
    const double angle = 2.0 * std::atan2(s, e(1));
    // Below the smallest angle the axis is e2..e4 as it stands.
    return s < static_cast<double>(1.0e-20f) ? e(4) * angle : e(4) / s * angle;
}

// The model file ended inside a soil block or sub-block.
[[noreturn]] void end_of_file_in_block(const masterfile_type* mf) {
    input_tools::log_error_in_command_line(mf);
    input_tools::stop_run();
}

// One line of the soil data file; a read error or the end of the file is
// fatal with the message of the caller.
void read_data_line(int unit, const std::string& name, std::string& line, int set, bool need_more) {
    const int st = units::read_line(unit, line);
    if (st > 0) logging::log_error_c("Error in reading of file: " + name);
    if (st == units::iostat_end) logging::log_error_cic("End of file before soil set", set, "was found");
    if (need_more) {
        // The line just read was the last one of the file.
        std::FILE* fp = units::file(unit);
        // Peeks at one character to see whether anything follows; ungetc below puts it back so
        // that the next read starts at the true beginning of the line.
        const int c = fp ? std::getc(fp) : EOF;
        if (c == EOF) logging::log_error_cic("End of file before soil set", set, "was found");
        std::ungetc(c, fp);
    }
}

}  // namespace

// The first element is allocated, later ones grow the array. nelm is read back from the array, so
// count and size cannot differ.
void soilelement_add(soil_object_type& obj) {
    if (obj.nelm < 1) {
        obj.elm.allocate(1);
    } else {
        obj.elm.grow(obj.nelm + 1);
    }
    obj.nelm = obj.elm.size(1);
}

void force_input_add(soil_input_type& input) {
    if (input.nfi < 1) {
        input.fi.allocate(1);
    } else {
        input.fi.grow(input.nfi + 1);
    }
    input.nfi = input.fi.size(1);
}

// Reads commands up to the end line. The damping factor is optional, and the order is free except
// that datafile must come before set. Each set line adds one more table, so one element can
// combine lateral, axial and rotation_z springs.
void soilelement_input(masterfile_type*& masterfile, soil_element_type& elm) {
    bool body = false, file = false, sections = false, set = false;
    line_type line;
    command_words_type words;
    double v[1];
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "body_name" || w1 == "mbdy_name") {
            elm.body_name = input_tools::word(words, 2);
            body = true;
        } else if (w1 == "datafile") {
            elm.input.filename = input_tools::word(words, 2);
            file = true;
        } else if (w1 == "set") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            elm.input.set = input_tools::trunc_int(v[0]);
            if (!file) {
                input_tools::log_line(ffmt::line()
                                      << "*** ERROR *** Error in soil element input, filename not specified before set, line"
                                      << masterfile->line_nr);
                return;
            }
            force_input_add(elm.input);
            // The table is read at once, so a later datafile line affects only the set lines after
            // it.
            read_soil_data(elm.input);
            set = true;
        } else if (w1 == "soilsections") {
            if (sections) {
                // The sections are placed once; a second count is refused.
                input_tools::log_error_in_command_line(masterfile);
                continue;
            }
            elm.input.section_distribution = input_tools::word(words, 2);
            if (elm.input.section_distribution != "uniform") return;
            genout_tools::get_parameters(words, 3, 1, v, masterfile);
            // A count above the limit is not stored, and sections stays false, so a later valid
            // line is still accepted.
            if (input_tools::nint(v[0]) > input_tools::max_placed_sections) {
                input_tools::placed_sections_ok(masterfile, 3, input_tools::nint(v[0]), 2);
                continue;
            }
            elm.nsec = input_tools::nint(v[0]);
            // Sections sit at both ends of the body with a spacing of length / (nsec - 1), so a
            // single one would mean a division by zero.
            if (elm.nsec < 2) {
                input_tools::log_text("*** ERROR *** Number of soil sections less than 2 - ERROR");
                input_tools::log_text("*** ERROR *** Number of soil sections is set to 2 - continuing");
                elm.nsec = 2;
            }
            sections = true;
        } else if (w1 == "damping_k_factor") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            elm.input.damping_k_factor = v[0];
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            if (body && file && sections && set)
                input_tools::log_text("Soil element commands read with succes");
            else
                input_tools::log_text("*** ERROR *** Not all needed soil element commands present - ERROR");
            return;
        } else if (w1 == "exit") {
            end_of_file_in_block(masterfile);
        } else {
            input_tools::log_error_in_command_line(masterfile);
        }
    }
}

// Reads one table in file order: the line with the set key, the component name, the counts nz and
// ndefl, the deflections, then the rows. It fills the last entry of fi, so force_input_add must
// have been called before.
void read_soil_data(soil_input_type& input) {
    const std::string name(stringutils::trim_trailing_blanks(input.filename));
    const std::string path(path_utils::fix_path("", name));
    if (!filesystem_tools::file_exists(path))
        logging::log_error_c("Error opening soil data file " + input_tools::shown_name(name));
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, path, units::action::read) != 0)
        logging::log_error_c("Error opening file: " + name);
    input_tools::log_text("Succes opening " + name);
    const int set = input.set;
    // Set 3 is found by a first word equal to "#3"; numbers outside -9999..99999 all share the
    // starred key.
    const std::string key = (set > 99999 || set < -9999) ? "#*****" : "#" + std::to_string(set);
    std::string text;
    command_words_type words;
    for (;;) {
        read_data_line(unit, name, text, set, true);
        genout_tools::getwords2(text, words);
        if (input_tools::word(words, 1) == key) break;
    }
    force_input_type& t = input.fi(input.nfi);
    read_data_line(unit, name, text, set, false);
    genout_tools::getwords2(text, words);
    t.component = input_tools::word(words, 1);
    std::vector<int> counts;
    if (ffread::read_ints(unit, 2, counts) != 0) logging::log_error_c("Error in reading of file: " + name);
    t.nz = counts[0];
    t.ndefl = counts[1];
    // Counts below 2 are logged without stopping the read; interpol_table returns 0 for such a
    // table, so its springs give no load.
    if (t.nz < 2)
        input_tools::log_line(ffmt::line() << "*** ERROR *** In soil data file number of rows too low: nz=" << t.nz);
    if (t.ndefl < 2)
        input_tools::log_line(ffmt::line() << "*** ERROR *** In soil data file number of deflections too low: ndefl="
                                           << t.ndefl);
    const int nz = std::max(t.nz, 0), nd = std::max(t.ndefl, 0);
    // The deflections and nz rows of a depth and nd forces must be in the
    // rest of the file; counts beyond it are named with what the file holds.
    const long long need = nd + static_cast<long long>(nz) * (nd + 1LL);
    const long long left = ffread::values_left(unit, need);
    if (left >= 0 && left < need) {
        input_tools::log_text("*** ERROR *** In soil data file " + name + " the table of nz=" + std::to_string(t.nz) +
                              " rows and ndefl=" + std::to_string(t.ndefl) + " deflections needs " +
                              std::to_string(need) + " values, the file holds " + std::to_string(left) +
                              " after line " + std::to_string(units::lines_read(unit)));
        logging::log_error_c("Error in reading of file: " + name);
    }
    // The table is made once its values are read: counts beyond what the
    // file holds end at its end with the read error, not in an allocation
    // of their size.
    std::vector<double> defls;
    if (nd > 0 && ffread::read_reals(unit, nd, defls) != 0) logging::log_error_c("Error in reading of file: " + name);
    std::vector<std::vector<double>> rows;
    for (int i = 1; i <= nz; ++i) {
        std::vector<double> vals;
        if (ffread::read_reals(unit, nd + 1, vals) != 0) logging::log_error_c("Error in reading of file: " + name);
        rows.push_back(std::move(vals));
    }
    t.defls.allocate(nd);
    t.zlist.allocate(nz);
    t.f.allocate(nz, nd);
    for (int k = 1; k <= nd; ++k) t.defls(k) = defls[static_cast<std::size_t>(k - 1)];
    for (int i = 1; i <= nz; ++i) {
        const std::vector<double>& vals = rows[static_cast<std::size_t>(i - 1)];
        t.zlist(i) = vals[0];
        // kN/m in the file, N/m in the model.
        for (int k = 1; k <= nd; ++k) t.f(i, k) = vals[static_cast<std::size_t>(k)] * 1000.0;
    }
    // Sorts the rows by rising depth, as the cell search of interpol_table requires, and moves the
    // forces with their depth. Depths 5, 2, 3 become 2, 5, 3 after the first pass and 2, 3, 5
    // after the second. The deflections are not sorted, so they have to rise in the file.
    for (int i = 2; i <= nz; ++i)
        for (int j = nz; j >= i; --j)
            if (t.zlist(j - 1) > t.zlist(j)) {
                std::swap(t.zlist(j - 1), t.zlist(j));
                for (int k = 1; k <= nd; ++k) std::swap(t.f(j - 1, k), t.f(j, k));
            }
    units::close(unit);
}

// Looks up the force at depth z and deflection x. The table is taken as odd in x: the search uses
// |x| and the sign is put back at the end, so deflections from zero up are enough. Depths outside
// the table and unknown methods give 0.
double interpol_table(double z, double x, const farray<double, 1>& zlist, const farray<double, 1>& ylist,
                      const farray<double, 2>& f, std::string_view method) {
    const double s = x < 0.0 ? -1.0 : 1.0;
    const double a = std::fabs(x);
    if (stringutils::trim_trailing_blanks(method) != "linear") {
        logging::log_info_c(method_unknown);
        return 0.0;
    }
    const int nz = zlist.allocated() ? zlist.size(1) : 0;
    const int ndefl = ylist.allocated() ? ylist.size(1) : 0;
    // A table of one row or one deflection has no cell to interpolate in.
    if (nz < 2 || ndefl < 2 || !f.allocated() || f.size(1) < nz || f.size(2) < ndefl) return 0.0;
    if (z > zlist(nz) || z < zlist(1)) return 0.0;
    // Stops at the first row not below z in value, then steps back to the start of the cell. With
    // rows 0, 10, 20 and z = 12 it stops at 3 and uses cell 2..3; z = 0 stays at 1. The range
    // check above guarantees that the loop ends.
    int i = 1;
    while (z > zlist(i)) ++i;
    if (i != 1) --i;
    int n;
    // A deflection beyond the last column keeps using the last cell, unlike a depth outside the
    // table, which gives 0.
    if (a > ylist(ndefl)) {
        n = ndefl - 1;
    } else {
        n = 1;
        while (a > ylist(n)) ++n;
        if (n != 1) --n;
    }
    const double z0 = zlist(i), dz = zlist(i + 1) - zlist(i);
    const double y0 = ylist(n), dy = ylist(n + 1) - ylist(n);
    double v;
    if (dz != 0.0 && dy != 0.0) {
        v = aeroload_tools::intpol_area(z, a, z0, y0, dz, dy, f(i, n), f(i + 1, n), f(i + 1, n + 1), f(i, n + 1));
    } else {
        // A cell of no height or width: linear in the direction that has a
        // size, the upper row or column where it has none.
        const double tz = dz != 0.0 ? (z - z0) / dz : 1.0;
        const double ty = dy != 0.0 ? (a - y0) / dy : 1.0;
        // The four weights add up to 1. With dz = 0 and ty = 0.25, tz is 1 and v is 0.75 * f(i +
        // 1, n) + 0.25 * f(i + 1, n + 1).
        v = (1.0 - tz) * (1.0 - ty) * f(i, n) + tz * (1.0 - ty) * f(i + 1, n) + tz * ty * f(i + 1, n + 1) +
            (1.0 - tz) * ty * f(i, n + 1);
    }
    return s * v;
}

// Slope of force over deflection by a forward difference, so at x = 0 it is the initial stiffness
// on the positive side. With forces 0 at 0 and 5000 at 0.01, the look-up at 1e-6 gives 0.5 and the
// slope is 500000.
double interpol_table_d1(double z, double x, const farray<double, 1>& zlist, const farray<double, 1>& ylist,
                         const farray<double, 2>& f, std::string_view method) {
    if (stringutils::trim_trailing_blanks(method) != "linear") {
        logging::log_info_c(method_unknown);
        return 0.0;
    }
    const double h = 1e-6;
    return (interpol_table(z, x + h, zlist, ylist, f, method) - interpol_table(z, x, zlist, ylist, f, method)) / h;
}

// Places the sections evenly from end to end of the centre line: length 30 and nsec = 4 give ds =
// 10 and sections at 0, 10, 20 and 30. The array is sized before the early return, so later loops
// over it find a valid size.
void soilelement_preinit(soil_element_type& elm) {
    auto& mbdy = topologi_mainbody_typesnvars::get_main_body_input_by_name(elm.body_name);
    elm.sec.allocate(std::max(elm.nsec, 0));
    if (stringutils::trim_trailing_blanks(elm.input.section_distribution) != "uniform" || elm.nsec < 2) return;
    auto& c2def = *mbdy.c2def_input;
    const double l = topologi_c2def::get_mbdy_total_length(c2def);
    if (l <= 0.0) {
        // Sections along a centre line of no length have no place of their own.
        logging::log_info_c("*** ERROR *** Soil element on main body " +
                            std::string(stringutils::trim_trailing_blanks(elm.body_name)) +
                            " has a centre line of length 0 - no soil sections");
        quenmarglobals::error_flag = true;
        elm.nsec = 0;
        elm.sec.allocate(0);
        return;
    }
    const double ds = l / (elm.nsec - 1);
    for (int i = 1; i <= elm.nsec; ++i) {
        auto& p = elm.sec(i).point;
        topologi_c2def::get_body_posnorientation(c2def, ((i - 1) * ds) / l, p.pos_b, p.tsb);
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) p.tbs(r, c) = p.tsb(c, r);
        p.radius = (i - 1) * ds;
    }
    // Needs the loop above finished, since it divides by the last section's radius, which is the
    // full length and known to be above 0.
    for (int i = 1; i <= elm.nsec; ++i) elm.sec(i).point.radius_rel = elm.sec(i).point.radius / elm.sec(elm.nsec).point.radius;
}

// Stores the state from which loads are measured, so pos_g and tsg must already hold the initial
// global position and orientation.
void soilelement_postinit(soil_element_type& elm) {
    const int nfi = elm.input.nfi;
    for (int i = 1; i <= elm.sec.size(1); ++i) {
        auto& s = elm.sec(i);
        s.pos_g0 = s.point.pos_g;
        s.amat_g0 = s.point.tsg;
        if (!s.fi_k0.allocated()) {
            s.nfi_k0 = nfi;
            s.fi_k0.allocate(std::max(nfi, 0));
        }
        for (int j = 1; j <= nfi && j <= s.nfi_k0; ++j) {
            const auto& t = elm.input.fi(j);
            // The depth is the section's global z coordinate; the slope at zero deflection is kept
            // as the stiffness behind the damping term.
            s.fi_k0(j) = interpol_table_d1(s.pos_g0(3), 0.0, t.zlist, t.defls, t.f, elm.input.interpolation_method);
        }
    }
}

// Sums the tables' shares into each section's load, expressed in its present axes. Every share is
// the table value plus damping_k_factor times initial stiffness times velocity, both with a minus
// sign. The loads are cleared first because the tables add to them.
void soilelement_getload(soil_element_type& elm) {
    const double c = elm.input.damping_k_factor;
    const std::string& method = elm.input.interpolation_method;
    for (int i = 1; i <= elm.sec.size(1); ++i) {
        elm.sec(i).point.force_sec = vec3{};
        elm.sec(i).point.moment_sec = vec3{};
    }
    for (int j = 1; j <= elm.input.nfi; ++j) {
        const auto& t = elm.input.fi(j);
        const std::string comp(stringutils::trim_trailing_blanks(t.component));
        const bool lateral = comp == "lateral", axial = comp == "axial", rotz = comp == "rotation_z";
        if (!lateral && !axial && !rotz) {
            logging::log_info_c("*** ERROR *** Not known soil spring component - " + comp + " - ERROR");
            continue;
        }
        for (int i = 1; i <= elm.sec.size(1); ++i) {
            auto& s = elm.sec(i);
            auto& p = s.point;
            const double z0 = s.pos_g0(3);
            const double k0 = j <= s.nfi_k0 ? s.fi_k0(j) : 0.0;
            auto table = [&](double x) { return interpol_table(z0, x, t.zlist, t.defls, t.f, method); };
            if (lateral || axial) {
                vec3 def_pos_g{};
                for (int k = 1; k <= 3; ++k) def_pos_g(k) = p.pos_g(k) - s.pos_g0(k);
                // The transpose of tsg turns global vectors into the section's present axes.
                const vec3 def_pos_l = tmul(p.tsg, def_pos_g);
                const vec3 u = tmul(p.tsg, p.vel_g);
                if (lateral) {
                    // The lateral spring acts along the resulting deflection in the section plane.
                    // A deflection of (0.03, 0.04) has length 0.05, cos(phi) = 0.6 and sin(phi) =
                    // 0.8, so the spring force is (-0.6 q, -0.8 q). Without deflection phi is
                    // simply 0.
                    const double phi = std::atan2(def_pos_l(2), def_pos_l(1));
                    const double q = table(std::sqrt(def_pos_l(1) * def_pos_l(1) + def_pos_l(2) * def_pos_l(2)));
                    p.force_sec(1) += -std::cos(phi) * q - k0 * c * u(1);
                    p.force_sec(2) += -std::sin(phi) * q - k0 * c * u(2);
                } else {
                    p.force_sec(3) += -table(def_pos_l(3)) - u(3) * k0 * c;
                }
            } else {
                // Twist since set-up about the section's own z axis.
                mat33 r{};
                // The transposed set-up orientation times the present one is the rotation since
                // set-up; an unturned section gives the identity and no twist.
                for (int a = 1; a <= 3; ++a)
                    for (int b = 1; b <= 3; ++b)
                        r(a, b) = s.amat_g0(1, a) * p.tsg(1, b) + s.amat_g0(2, a) * p.tsg(2, b) +
                                  s.amat_g0(3, a) * p.tsg(3, b);
                utils::vec4 e{};
                utils::amat2euler(r, e);
                const double theta = twist_of(e);
                const vec3 w = tmul(p.tsg, p.omega_g);
                p.moment_sec(3) += -table(theta) - w(3) * k0 * c;
            }
        }
    }
}

}  // namespace soil_element

namespace soil_element {

// Lumps the initial soil stiffness to the element nodes and adds it to kadd of each body. The
// structure is reached through gpstrc, which must already point at it.
void soilelement_update_added_stiff(soil_element_type& elm) {
    if (!elm.added_stiff_pending) return;
    auto& mbdy = topologi_mainbody_typesnvars::get_main_body_input_by_name(elm.body_name);
    structur_type& st = *structure_typesnvars::gpstrc;
    const std::string& method = elm.input.interpolation_method;
    const int nb = std::min(mbdy.nbodies, mbdy.body_nr_vec.allocated() ? mbdy.body_nr_vec.size(1) : 0);
    for (int ib = 1; ib <= nb; ++ib) {
        body_type& b = st.body(mbdy.body_nr_vec(ib));
        // Cleared only once a body is found, so a main body without bodies stays pending, while a
        // repeated call cannot add the stiffness twice.
        elm.added_stiff_pending = false;
        body::body_allocate_additional_stiffness(b);
        for (int e = 1; e <= b.nelem; ++e) {
            const auto& g = b.elem(e).geometry;
            double keq[13][13] = {};
            vec3 p1{}, p2{};
            // Global ends of the element: body origin plus r1, and r1 + r12, turned by amat. Only
            // their z is used, as the table depth.
            for (int i = 1; i <= 3; ++i) {
                double a1 = 0.0, a2 = 0.0;
                for (int k = 1; k <= 3; ++k) {
                    a1 += b.amat(i, k) * g.r1(k);
                    a2 += b.amat(i, k) * g.r12(k);
                }
                p1(i) = b.r(i) + a1;
                p2(i) = p1(i) + a2;
            }
            const double len = std::sqrt(g.r12(1) * g.r12(1) + g.r12(2) * g.r12(2) + g.r12(3) * g.r12(3));
            for (int j = 1; j <= elm.input.nfi; ++j) {
                const auto& t = elm.input.fi(j);
                double kbar = 0.0;
                // Averages the slope over the element. From z = 0 to 10 the samples lie at 0.05,
                // 0.15 and so on to 9.95. Samples outside the table count as 0, so a partly
                // embedded element gets a reduced stiffness.
                for (int i = 0; i < 100; ++i) {
                    // Sample i at the middle of sub-interval i of 100.
                    const double z = len > 0.0 ? p1(3) + (p2(3) - p1(3)) * ((i + 0.5) / 100.0) : p1(3);
                    kbar += interpol_table_d1(z, 0.0, t.zlist, t.defls, t.f, method);
                }
                kbar /= 100.0;
                // Each end node takes half: kbar = 2e6 and a length of 5 give 5e6 per node.
                const double kk = 0.5 * kbar * g.l;
                const std::string comp(stringutils::trim_trailing_blanks(t.component));
                if (comp == "lateral") {
                    for (int d : {1, 2, 7, 8}) keq[d][d] += kk;
                } else if (comp == "axial") {
                    for (int d : {3, 9}) keq[d][d] += kk;
                } else if (comp != "rotation_z") {
                    // rotation_z is a known component that adds no stiffness here, so it passes
                    // without a message.
                    logging::log_info_c("*** ERROR *** Not known soil spring component - " + comp + " - ERROR");
                }
            }
            // Element e covers rows o + 1 to o + 12, so neighbours overlap in the six rows of
            // their shared node and add up there; e = 2 gives rows 7..18. The first element starts
            // at 7, because rows 1..6 take the rigid-body stiffness below.
            const int o = 6 * (e - 1);
            const int first = e == 1 ? 7 : 1;
            for (int c = first; c <= 12; ++c)
                for (int r = first; r <= 12; ++r) b.kadd(o + r, o + c) += keq[r][c];
            // The nodal springs as a rigid-body stiffness about the frame origin.
            const double x1 = g.r1(1), y1 = g.r1(2), z1 = g.r1(3);
            const double x2 = x1 + g.r12(1), y2 = y1 + g.r12(2), z2 = z1 + g.r12(3);
            const double k1x = keq[1][1], k1y = keq[2][2], k1z = keq[3][3];
            const double k2x = keq[7][7], k2y = keq[8][8], k2z = keq[9][9];
            double k6[7][7] = {};
            // A small rotation (a, b, c) about the origin moves point (x, y, z) by (b z - c y, c x
            // - a z, a y - b x), which gives the coupling terms. A spring k1x = 100 at z1 = 2 adds
            // 200 to k6[1][5] and 400 to k6[5][5].
            k6[1][1] = k1x + k2x;
            k6[2][2] = k1y + k2y;
            k6[3][3] = k1z + k2z;
            k6[1][5] = k1x * z1 + k2x * z2;
            k6[1][6] = -(k1x * y1 + k2x * y2);
            k6[2][4] = -(k1y * z1 + k2y * z2);
            k6[2][6] = k1y * x1 + k2y * x2;
            k6[3][4] = k1z * y1 + k2z * y2;
            k6[3][5] = -(k1z * x1 + k2z * x2);
            // The rotational keq entries added here are 0, since the components above fill
            // displacement entries only.
            k6[4][4] = k1y * z1 * z1 + k1z * y1 * y1 + k2y * z2 * z2 + k2z * y2 * y2 + keq[4][4] + keq[10][10];
            k6[5][5] = k1x * z1 * z1 + k1z * x1 * x1 + k2x * z2 * z2 + k2z * x2 * x2 + keq[5][5] + keq[11][11];
            k6[6][6] = k1x * y1 * y1 + k1y * x1 * x1 + k2x * y2 * y2 + k2y * x2 * x2 + keq[6][6] + keq[12][12];
            k6[4][5] = -(k1z * x1 * y1 + k2z * x2 * y2);
            k6[4][6] = -(k1y * x1 * z1 + k2y * x2 * z2);
            k6[5][6] = -(k1x * y1 * z1 + k2x * y2 * z2);
            for (int r = 1; r <= 6; ++r)
                for (int c = 1; c < r; ++c) k6[r][c] = k6[c][r];
            // Added for every element, so rows 1..6 collect the springs of the entire body.
            for (int c = 1; c <= 6; ++c)
                for (int r = 1; r <= 6; ++r) b.kadd(r, c) += k6[r][c];
        }
    }
}

}  // namespace soil_element
