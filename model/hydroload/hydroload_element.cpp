/*
 * Takes a hydrodynamic element from its command lines to the loads at its sections.
 * hydroelement_input fills a table of rows over z, hydroelement_init places sections along the
 * main body's centre line and interpolates the table at their path length, and the two load
 * routines fill the forces and moments of the wet sections, per length and concentrated. The load
 * routines read the global positions, frames and motion stored in the section points, which must
 * be up to date before a call. Section-axis values of the latest section sit in file-scope
 * variables, so load calls must not overlap.
 */
#include "model/hydroload/hydroload_element.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "logging.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/structure_typesnvars.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "string_utils.h"

namespace hydroload_element {

// ---- Input -------------------------------------------------------------------------------

void hydroelement_add(hydro_object_type& object) {
    if (object.nelm < 1) {
        object.nelm = 1;
        object.elm.allocate(1);
        return;
    }
    object.elm.grow(object.nelm + 1);
    ++object.nelm;
}

namespace {

// A section table is made with the rows its "nsec" line announces, up to
// this many; a longer table grows as its rows come (make_room), so that a row
// count far beyond the rows given takes no memory.
constexpr int rows_at_once = 10000;

// The section table in the layout of the element's section type with n
// default rows, the rows of `old` (same layout) kept.
void create_table(hydro_element_input_type& in, int n, const farray<double, 2>& old = {}) {
    farray<double, 2>& t = in.sec_type == 1 ? in.sec : in.sec_gen;
    const int ncol = in.sec_type == 1 ? 13 : 15;
    farray<double, 2> made;
    made.allocate(n, ncol);
    made.fill(0.0);
    // Column 13 starts at 1 in this layout because it becomes the factor c_rot of the sideways
    // force: a shorter row keeps that value, while its other missing fields are zero.
    if (in.sec_type == 1)
        for (int r = 1; r <= n; ++r) made(r, 13) = 1.0;
    if (old.allocated())
        for (int c = 1; c <= std::min(ncol, old.size(2)); ++c)
            for (int r = 1; r <= std::min(n, old.size(1)); ++r) made(r, c) = old(r, c);
    t = made;
}

void create_table(hydro_element_input_type& in) { create_table(in, std::min(std::max(in.nsec, 0), rows_at_once)); }

// Room for row k (at most nsec) of the table, grown by doubling.
void make_room(hydro_element_input_type& in, int k) {
    const farray<double, 2>& t = in.sec_type == 1 ? in.sec : in.sec_gen;
    const int held = t.size(1);
    if (held >= k) return;
    const farray<double, 2> old = t;
    // With nsec = 25000 the table goes from 10000 to 20000 and then to 25000 rows. The product is
    // formed in 64 bits so that doubling a large count cannot overflow.
    create_table(in, std::max(k, static_cast<int>(std::min<long long>(2LL * held, in.nsec))), old);
}

bool table_exists(const hydro_element_input_type& in) {
    return in.sec_type == 1 ? in.sec.allocated() : in.sec_gen.allocated();
}

double row_z(const hydro_element_input_type& in, int r) { return in.sec_type == 1 ? in.sec(r, 1) : in.sec_gen(r, 1); }

}  // namespace

void hydroelement_input(masterfile_type*& masterfile, hydro_element_type& element) {
    hydro_element_input_type& in = element.input;
    // The flags are judged together at the "end" line, so body, sections and table may come in
    // different orders. nsec must still precede the first row, and sec_type must be settled by
    // then, since the layout is fixed when the table is made.
    bool body = false, sections = false, table = false, row_given = false, error = false;
    int k = 0;
    line_type line;
    command_words_type words;
    double v[15];
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        bool end = false;
        if (w1 == "body_name" || w1 == "mbdy_name") {
            element.mbdy_name = input_tools::cut(input_tools::word(words, 2), 256);
            input_tools::log_text("Reading data of hydro element connected to mbdy : " +
                                  std::string(stringutils::trim_trailing_blanks(element.mbdy_name)));
            body = true;
        } else if (w1 == "hydrosections") {
            in.hydrosections = input_tools::cut(input_tools::word(words, 2), 256);
            if (in.hydrosections == "uniform" || in.hydrosections == "auto") {
                genout_tools::get_parameters(words, 3, 1, v, masterfile);
                in.nhydrosec = input_tools::nint(v[0]);
                sections = true;
            } else {
                // Only the two distributions are known; the element gets no
                // sections unless a later line names one of them.
                input_tools::log_at_line(
                    "*** ERROR *** Hydrosections distribution must be uniform or auto. Line number: ", masterfile);
                sections = false;
            }
        } else if (w1 == "nsec") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            if (table) {
                // The table has its rows already.
                input_tools::log_command_line_error(masterfile);
            } else {
                in.nsec = input_tools::nint(v[0]);
                create_table(in);
                table = true;
            }
        } else if (w1 == "sec_type") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            const int st = input_tools::nint(v[0]);
            // Types other than 1 share a layout, so a change among them is accepted even when the
            // table exists.
            if (table && ((st == 1) != (in.sec_type == 1)))
                // The table was created in the layout of the earlier type.
                input_tools::log_command_line_error(masterfile);
            else
                in.sec_type = st;
        } else if (w1 == "sec") {
            const int n = words.nwords - 1;
            const int limit = in.sec_type == 1 ? 13 : 15;
            const int m = std::min(n, limit);
            std::fill(v, v + 15, 0.0);
            if (m > 0) genout_tools::get_parameters(words, 2, m, v, masterfile);
            if (in.sec_type == 1 && n > 13)
                input_tools::log_text("*** WARNING *** More fields than expected was read for hydro_element section");
            if (error) return;
            if (!table) {
                input_tools::log_text(
                    "*** ERROR *** Error in hydroload plyx element data command - ndata not specifyed before data");
                return;
            }
            if (k >= in.nsec) {
                input_tools::log_text("*** ERROR *** More input sections rows than specified in nsec");
                return;
            }
            ++k;
            make_room(in, k);
            // A row of type 1 writes just the fields given, so that the default of column 13
            // survives; the other layout stores all 15, the missing ones as zero.
            if (in.sec_type == 1)
                for (int c = 1; c <= m; ++c) in.sec(k, c) = v[c - 1];
            else
                for (int c = 1; c <= 15; ++c) in.sec_gen(k, c) = v[c - 1];
            if (k == 1) {
                if (v[0] < -0.000001) {
                    input_tools::log_text("*** ERROR *** Z in hydroload plyx element section 1 <0.0 - Error");
                    return;
                }
            } else if (!(v[0] > row_z(in, k - 1))) {
                // Equal z is refused as well, since interpolation needs a distance between two
                // rows. The row stays in the table; hydroelement_init tests the order again and
                // stops the run there.
                input_tools::log_text(
                    "*** ERROR **** Z in hydroload plyx element section data not continously increasing - Error");
                error = true;
            }
            row_given = true;
        } else if (w1 == "buoyancy" || w1 == "update_states" || w1 == "update_kinematics") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            const bool on = input_tools::trunc_int(v[0]) == 1;
            if (w1 == "buoyancy")
                element.buoyancy = on;
            else if (w1 == "update_states")
                element.update_states = on;
            else
                element.update_kinematics = on;
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            // Every row of the table must be given: a missing row would stand at z = 0.
            const bool complete = body && sections && table && row_given && k == in.nsec;
            input_tools::log_text(complete ? "Hydroload element commands read with succes"
                                           : "*** ERROR *** Not all needed hydroload element commands present - error");
            end = true;
        } else if (w1 == "exit") {
            return;
        } else {
            input_tools::log_command_line_error(masterfile);
        }
        if (error) input_tools::log_command_line_error(masterfile);
        if (end) return;
    }
}

// ---- Set-up on the structure -------------------------------------------------------------

namespace {

[[noreturn]] void stop_setup(const hydro_element_type& element, const std::string& why) {
    logging::log_error_c("Hydro element on main body " +
                         std::string(stringutils::trim_trailing_blanks(element.mbdy_name)) + ": " + why);
}

double distance(const vec3& a, const vec3& b) {
    const vec3 d{a(1) - b(1), a(2) - b(2), a(3) - b(3)};
    return utils::vec3_length(d);
}

// Relative positions along the main body of its nodes, from the initial
// global positions of the elements' first nodes.
std::vector<double> node_positions(const topologi_typesnvars::main_body_input_type& mb) {
    // The first node of a body is taken as the place where the previous body ends, so the first
    // nodes alone are measured and the very last element adds its own length r12. Elements 2 and 3
    // long give 0, 2, 5 and, divided by the total, 0, 0.4 and 1. A total of zero leaves the list
    // undivided.
    std::vector<double> t;
    structur_type& strc = *structure_typesnvars::gpstrc;
    vec3 prev{};
    double tt = 0.0;
    const body_element_type* last = nullptr;
    for (int ib = 1; ib <= mb.nbody_nr_vec; ++ib) {
        body_type& b = strc.body(mb.body_nr_vec(ib));
        for (int e = 1; e <= b.nelem; ++e) {
            const body_element_type& el = b.elem(e);
            vec3 pos;
            for (int i = 1; i <= 3; ++i) {
                pos(i) = b.qall(i);
                for (int j = 1; j <= 3; ++j) pos(i) += b.amat(i, j) * el.geometry.r1(j);
            }
            if (last != nullptr) tt += distance(pos, prev);
            t.push_back(tt);
            prev = pos;
            last = &el;
        }
    }
    if (last != nullptr) t.push_back(tt + utils::vec3_length(last->geometry.r12));
    const double total = t.empty() ? 0.0 : t.back();
    if (total > 0.0)
        for (double& x : t) x /= total;
    return t;
}

// Values kept only where they exceed their predecessor in the list by more than 1e-9.
std::vector<double> distinct(const std::vector<double>& v) {
    // Expects ascending values. The comparison is with the neighbour and not with the last value
    // kept, so a run such as 0, 5e-10, 1e-9 keeps just its first value.
    std::vector<double> out;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (i == 0 || v[i] - v[i - 1] > 1e-9) out.push_back(v[i]);
    return out;
}

}  // namespace

void hydroelement_init(hydro_element_type& element) {
    topologi_typesnvars::main_body_input_type& mb =
        topologi_mainbody_typesnvars::get_main_body_input_by_name(element.mbdy_name);
    const hydro_element_input_type& in = element.input;
    // Cleared first so that sections of an earlier set-up do not remain. With an unknown
    // distribution the count stays 0 and the load loops pass over the element.
    element.nsections = 0;
    element.sec = farray<hydro_section_type, 1>{};
    const bool uniform = in.hydrosections == "uniform";
    const bool autodist = in.hydrosections == "auto";
    if (!uniform && !autodist) {
        element.sec.allocate(0);
        return;
    }
    c2def_input_type* c2 = mb.c2def_input.get();
    if (c2 == nullptr) stop_setup(element, "the main body has no c2_def centre line");
    const bool type1 = in.sec_type == 1;
    const int rows = table_exists(in) ? (type1 ? in.sec.size(1) : in.sec_gen.size(1)) : 0;
    // The table may hold fewer rows than nsec announces. Rows announced but not given hold z = 0,
    // so with 3 of 5 rows given, row 4 fails the order test below and the run stops.
    const int nsec = std::min(in.nsec, rows);
    if (nsec < 1) stop_setup(element, "the element has no section rows");
    for (int r = 2; r <= nsec; ++r)
        if (!(row_z(in, r) > row_z(in, r - 1))) stop_setup(element, "the section rows' z is not strictly increasing");

    // Curve parameters of the sections.
    std::vector<double> params;
    if (uniform) {
        const int n = in.nhydrosec;
        // The parameter runs from 0 to 1 along the centre line: 5 sections stand at 0, 0.25, 0.5,
        // 0.75 and 1. A single one stands at 0, which avoids a division by zero.
        for (int i = 1; i <= n; ++i) params.push_back(n == 1 ? 0.0 : (i - 1.0) / (n - 1.0));
    } else {
        const int n = in.nhydrosec;
        if (n < 0) stop_setup(element, "negative number of hydrosections");
        const double zlast = row_z(in, nsec);
        if (zlast == 0.0) stop_setup(element, "the last section row lies at z = 0");
        std::vector<double> all;
        for (int r = 1; r <= nsec; ++r) all.push_back(row_z(in, r) / zlast);
        for (double t : node_positions(mb)) all.push_back(t);
        std::stable_sort(all.begin(), all.end());
        const std::vector<double> b = distinct(all);
        const int nb = static_cast<int>(b.size());
        // Here nhydrosec counts the extra sections between two neighbouring breaks. An interval
        // supplies its lower end and its inner points, and the last break is added afterwards:
        // breaks 0, 0.4, 1 with n = 1 give 0, 0.2, 0.4, 0.7, 1.
        std::vector<double> pos;
        for (int i = 1; i <= nb - 1; ++i)
            for (int j = 0; j <= n; ++j)
                pos.push_back(utils::intpol(j / (n + 1.0), 0.0, 1.0, b[i - 1], b[i]));
        if (nb > 0) pos.push_back(b[nb - 1]);
        params = distinct(pos);
    }
    const int ns = static_cast<int>(params.size());
    element.nsections = ns;
    element.sec.allocate(ns);

    // Points and frames on the centre line, path length.
    for (int i = 1; i <= ns; ++i) {
        aero_section_type& p = element.sec(i).point;
        topologi_c2def::get_body_posnorientation(*c2, params[i - 1], p.pos_b, p.tsb);
        p.tbs = utils::transpose(p.tsb);
    }
    // point.radius is the path length here, not to be confused with the section's own radius
    // further down. It is summed over straight chords, so on a curved centre line it comes out a
    // little short, less so with more sections.
    for (int j = 2; j <= ns; ++j)
        element.sec(j).point.radius =
            element.sec(j - 1).point.radius + distance(element.sec(j).point.pos_b, element.sec(j - 1).point.pos_b);
    const double slast = ns > 0 ? element.sec(ns).point.radius : 0.0;
    for (int j = 1; j <= ns; ++j) element.sec(j).point.radius_rel = slast > 0.0 ? element.sec(j).point.radius / slast : 0.0;

    // Coefficients and geometry, straight lines through the rows at the path length.
    auto value = [&](int r, int c) { return type1 ? in.sec(r, c) : in.sec_gen(r, c); };
    // k is the upper row of the pair used: with z at 0, 10 and 20, x = 12 gives rows 2 and 3.
    // Beyond the last z the final two rows are used, before the first z rows 1 and 2, and a single
    // row gives its value everywhere.
    auto at = [&](double x, int c) {
        if (nsec == 1) return value(1, c);
        int k = nsec;
        for (int r = 1; r <= nsec - 1; ++r)
            if (row_z(in, r) > x) {
                k = r;
                break;
            }
        if (k == 1) k = 2;
        return utils::intpol(x, row_z(in, k - 1), row_z(in, k), value(k - 1, c), value(k, c));
    };
    const double pi = global_vars::global.pi;
    for (int j = 1; j <= ns; ++j) {
        hydro_section_type& s = element.sec(j);
        const double x = s.point.radius;
        if (type1) {
            // One column serves both transverse directions, and the outer area and the second
            // moments are those of a circle. The order matters: radius needs diameter, r_int needs
            // a_int, and the wall terms need thickness.
            s.cm(1) = s.cm(2) = at(x, 2);
            s.cd(1) = s.cd(2) = at(x, 3);
            s.a_fk(1) = s.a_fk(2) = at(x, 4);
            s.a_cm = at(x, 5);
            s.diameter = at(x, 6);
            s.thickness = at(x, 7);
            s.a_int = at(x, 11);
            s.c_torsion = at(x, 12);
            s.c_rot = at(x, 13);
            s.radius = 0.5 * s.diameter;
            s.a_out = pi * s.radius * s.radius;
            s.a_wall = 2.0 * pi * s.radius * s.thickness;
            s.i_wall = pi * s.radius * s.radius * s.radius * s.thickness;
            s.r_int = std::sqrt(s.a_int / pi);
            s.a_wall_int = 2.0 * pi * s.r_int * s.thickness;
            s.i_out(1) = s.i_out(2) = 0.25 * pi * std::pow(s.radius, 4);
            s.i_int(1) = s.i_int(2) = 0.25 * pi * std::pow(s.r_int, 4);
        } else {
            s.a_out = at(x, 2);
            const double rx = at(x, 3), ry = at(x, 4);
            s.i_out(1) = s.a_out * rx * rx;
            s.i_out(2) = s.a_out * ry * ry;
            s.cm(1) = at(x, 5);
            s.cm(2) = at(x, 6);
            s.cd(1) = at(x, 7);
            s.cd(2) = at(x, 8);
            s.a_fk(1) = at(x, 9);
            s.a_fk(2) = at(x, 10);
            s.a_cm = at(x, 11);
            s.diameter = at(x, 12);
            // This layout has no columns for a wall or an inner area; the zeros make the wall and
            // inner terms of section_loads drop out.
            s.thickness = s.radius = s.a_wall = s.i_wall = s.r_int = s.a_int = s.a_wall_int = 0.0;
            s.i_int(1) = s.i_int(2) = 0.0;
        }
    }

    // Point values on the section nearest to each row.
    const int c0 = type1 ? 8 : 13;
    // A row lands on one section: with sections at 0, 5 and 10, a row at z = 7 goes to the one at
    // 5. On a tie the lower number wins, and when two rows share a section the later one replaces
    // the earlier. A row of three zeros is passed over and so erases nothing.
    for (int r = 1; r <= nsec && ns > 0; ++r) {
        const double a = value(r, c0), b = value(r, c0 + 1), c = value(r, c0 + 2);
        if (a == 0.0 && b == 0.0 && c == 0.0) continue;
        int best = 1;
        for (int j = 2; j <= ns; ++j)
            if (std::abs(row_z(in, r) - element.sec(j).point.radius) < std::abs(row_z(in, r) - element.sec(best).point.radius))
                best = j;
        element.sec(best).cd_axial = a;
        element.sec(best).cm_axial = b;
        element.sec(best).cl_axial = c;
    }
}

// ---- Loads -------------------------------------------------------------------------------

namespace {

// Section-axis intermediate values of the latest section.
vec3 wac_local, wacr_local, wsp_local, omega_local;
double mz_fric = 0.0;

// The water motion is cleared along with the loads, so that a section that is dry now shows no
// values of an earlier evaluation.
void zero_dry(hydro_section_type& s) {
    s.wvel = 0.0;
    s.wacc = 0.0;
    s.wpres = 0.0;
    for (vec3* v : {&s.fm, &s.fd, &s.fb, &s.mb, &s.fdyn, &s.cfb, &s.cmb, &s.cfdyn, &s.cfdrag, &s.cfm,
                    &s.point.force_sec, &s.point.moment_sec, &s.point.fconc, &s.point.mconc})
        *v = 0.0;
}

vec3 sub(const vec3& a, const vec3& b) { return vec3{a(1) - b(1), a(2) - b(2), a(3) - b(3)}; }

// The loads of a wet section k of n; with still true the initial loads in
// still water (no dynamic pressure, quadratic axial damping only).
void section_loads(const hydro_element_type& element, hydro_section_type& s, const hydro_section_type& next, int k,
                   int n, const water_properties_type& water, bool still) {
    const aero_section_type& p = s.point;
    const mat33& t = p.tgs;
    const mat33& bm = p.tsg;
    const double pi = global_vars::global.pi;
    const double rho = water.rho;
    const double rg = water.rho * water.gravity;
    const double d = p.pos_g(3) - water.mwl;
    const double dd = s.diameter;
    const double r = s.radius, ri = s.r_int;
    const double a = s.a_out, ai = s.a_int;
    const bool first = k == 1;
    const bool last = k == n && n >= 2;

    if (still) {
        wac_local = 0.0;
        const vec3 acc = utils::matmul(t, p.acc_g);
        const vec3 vel = utils::matmul(t, p.vel_g);
        for (int i = 1; i <= 3; ++i) {
            wacr_local(i) = -acc(i);
            wsp_local(i) = -vel(i);
        }
    } else {
        wac_local = utils::matmul(t, s.wacc);
        wacr_local = utils::matmul(t, sub(s.wacc, p.acc_g));
        wsp_local = utils::matmul(t, sub(s.wvel, p.vel_g));
    }
    omega_local = utils::matmul(t, p.omega_g);
    const vec3& aw = wac_local;
    // With addedmass set, the structure's own acceleration acts through the body matrices built by
    // hydroload_addedmass_init, so the water's acceleration alone is used here. Taking the
    // relative acceleration in that case too would count the same inertia twice.
    const vec3& am = element.addedmass ? wac_local : wacr_local;
    const vec3& w = wsp_local;
    const double om3 = omega_local(3);

    // Inertia on the Froude-Krylov area and the added mass.
    for (int j = 1; j <= 2; ++j) s.fm(j) = rho * (s.a_fk(j) - ai) * aw(j) + rho * (s.cm(j) * s.a_cm + ai) * am(j);
    s.fm(3) = 0.0;
    // Skin friction at the rim speed om3 * r: (rho / 2) * c * (om3 * r)^2 over the circumference 2
    // pi r with arm r gives rho pi c om3^2 r^4, and r^4 is dd^4 / 16. The product om3 * |om3|
    // keeps the moment against the rotation.
    mz_fric = -rho * pi * std::pow(dd, 4) / 16.0 * s.c_torsion * om3 * std::abs(om3);
    // Drag on the relative velocity across the section.
    s.fd = 0.0;
    if (s.cd(1) != 0.0 || s.cd(2) != 0.0) {
        // q holds the speed weighted by the coefficients, so with equal coefficients the force
        // lies along the flow: rho 1000, dd 2, both cd 1 and w = (3, 4) give q = 5000 and a force
        // of (15000, 20000).
        const double q = (rho / 2.0) * dd * std::sqrt(std::pow(s.cd(1) * w(1), 2) + std::pow(s.cd(2) * w(2), 2));
        s.fd(1) = q * w(1);
        s.fd(2) = q * w(2);
    }
    // Transverse force of the section's rotation in the flow.
    if (s.c_rot != 0.0) {
        // The force along (w2, -w1) stands at right angles to the flow and is added to the drag,
        // so s.fd must be set before this step.
        const double c = 2.0 * rho * (pi * dd * dd / 4.0) * s.c_rot * om3;
        s.fd(1) += c * w(2);
        s.fd(2) -= c * w(1);
    }
    // Dynamic wave pressure along the wall and on the end faces.
    if (!still) {
        s.fdyn = vec3{0.0, 0.0, s.wpres * s.a_wall};
        // The pressure pushes the first face along the positive section axis and the last one
        // against it; sections in between have no end face.
        const double e = first ? (a - ai) * s.wpres : last ? -(a - ai) * s.wpres : 0.0;
        s.cfdyn = vec3{0.0, 0.0, e};
    }
    // Buoyancy along the element and on its ends and area steps.
    if (element.buoyancy) {
        // Global z parts of section axes 1 and 2. Both are zero for an upright section, which then
        // has no transverse buoyancy; the minus signs in fb point upwards because z grows
        // downwards.
        const double b31 = bm(3, 1), b32 = bm(3, 2);
        s.fb = vec3{-rg * (a - ai) * b31, -rg * (a - ai) * b32, rg * d * (s.a_wall - s.a_wall_int)};
        const double m = pi * s.thickness * (r * r * r - ri * ri * ri);
        s.mb = vec3{rg * m * b32, -rg * m * b31, 0.0};
        if (first || last) {
            const double sg = first ? 1.0 : -1.0;
            s.cfb = vec3{0.0, 0.0, sg * rg * d * (a - ai)};
            s.cmb = vec3{sg * rg * b32 * (s.i_out(1) - s.i_int(1)), -sg * rg * b31 * (s.i_out(2) - s.i_int(2)), 0.0};
        } else {
            s.cmb = 0.0;
            const double an = next.a_out, ain = next.a_int;
            // A jump in area towards the next section gives a face under pressure: from 3 to 1 the
            // step is -2 * rg * d. It is left out where thickness exceeds 1e-6, because a_wall
            // then carries the axial pressure in fb(3).
            double step = 0.0;
            if ((std::abs(a - an) > 1e-6 || std::abs(ai - ain) > 1e-6) && std::abs(s.thickness) <= 1e-6)
                step = rg * d * ((an - ain) - (a - ai));
            s.cfb = vec3{0.0, 0.0, step};
        }
    } else {
        s.fb = 0.0;
        s.mb = 0.0;
        s.cfb = 0.0;
        s.cmb = 0.0;
    }
    // Axial damping and axial added mass at the point.
    s.cfdrag = 0.0;
    if (s.cd_axial != 0.0 || (!still && s.cl_axial != 0.0)) {
        const double lin = still ? 0.0 : s.cl_axial * w(3);
        s.cfdrag(3) = (rho / 2.0) * a * (s.cd_axial * w(3) * std::abs(w(3)) + lin);
    }
    s.cfm = 0.0;
    if (s.cm_axial != 0.0) s.cfm(3) = (rho / 2.0) * (pi / 6.0) * dd * dd * dd * s.cm_axial * am(3);
    // Totals.
    aero_section_type& q = s.point;
    // With still set, fdyn and cfdyn are not written above and may hold values of another call,
    // hence the zeros in their place.
    for (int i = 1; i <= 3; ++i) {
        q.force_sec(i) = s.fm(i) + s.fd(i) + s.fb(i) + (still ? 0.0 : s.fdyn(i));
        q.moment_sec(i) = s.mb(i);
        q.fconc(i) = s.cfm(i) + s.cfdrag(i) + s.cfb(i) + (still ? 0.0 : s.cfdyn(i));
        q.mconc(i) = s.cmb(i);
    }
    q.moment_sec(3) += mz_fric;
}

}  // namespace

void hydroelement_getload(hydro_element_type& element, hydro_object_type& object, bool first) {
    water_properties_type& water = object.water;
    hydroload_water::water_setnewtime(water, global_vars::global.time);
    const int n = element.nsections;
    for (int k = 1; k <= n; ++k) {
        hydro_section_type& s = element.sec(k);
        const double z = s.point.pos_g(3);
        const double surface = hydroload_water::get_water_surface(s.point.pos_g, water);
        // z grows downwards: wet means below the surface by more than 1e-6 and above the mud level
        // by at least that much.
        if (!(z - surface > 1e-6 && z <= water.mudlevel - 1e-6)) {
            zero_dry(s);
            continue;
        }
        // Without update_kinematics the water motion of the first evaluation serves the whole
        // step; a section that was dry then still holds the zeros of zero_dry.
        if (element.update_kinematics || first)
            hydroload_water::get_water_vel_acc(s.point.pos_g, water, s.wvel, s.wacc, s.wpres);
        // The last section passes itself as its neighbour, which is not read because an end
        // section takes the other buoyancy branch.
        section_loads(element, s, element.sec(k < n ? k + 1 : k), k, n, water, false);
    }
}

void hydroelement_getload_ini(hydro_element_type& element, hydro_object_type& object) {
    water_properties_type& water = object.water;
    const int n = element.nsections;
    for (int k = 1; k <= n; ++k) {
        hydro_section_type& s = element.sec(k);
        const double z = s.point.pos_g(3);
        const double surface = hydroload_water::get_water_surface(s.point.pos_g, water);
        if (!(surface < z && z < water.mudlevel)) {
            for (vec3* v : {&s.fm, &s.fd, &s.fb, &s.cfdrag, &s.cfm, &s.point.force_sec, &s.point.moment_sec,
                            &s.point.fconc, &s.point.mconc})
                *v = 0.0;
            continue;
        }
        s.wvel = 0.0;
        s.wacc = 0.0;
        section_loads(element, s, element.sec(k < n ? k + 1 : k), k, n, water, true);
    }
}

}  // namespace hydroload_element
