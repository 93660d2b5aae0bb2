/*
 * Turns blade-layout and profile tables into section loads. At set-up get_aeroloads_normal_init
 * gives each section its own profdata, and get_ae_data fills it with coefficients resampled on an
 * even grid of angles starting at -pi. get_aeroloads_post_init then corrects those tables in
 * place, sets up the stall models and writes the file, in that order. In a load evaluation
 * calc_alfavrel comes first; cl, cd and cm must then be set for each section before
 * get_aeroloads_normal turns them into forces and moments.
 */
#include "model/aeroload/aeroload_calcforces.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_dynstall_ateflap.h"
#include "model/aeroload/aeroload_dynstall_so.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools2.h"
#include "model/modules/utils.h"
#include "model/windturb/windturb_typesnvars.h"
#include "string_utils.h"
#include "units.h"

namespace aeroload_calcforces {

fixed_array<int, 2> sectag{};
std::string dyn_stall_message;
vec3 pos_nonr{};
const double pwd1 = 0.25;
std::string cl_slope_warning_message;

namespace {

using aeroload_tools::intpol_r8;

std::string trimmed(const std::string& s) { return std::string(stringutils::trim_trailing_blanks(s)); }

// First index k of col(1..n) with x <= col(k): the pair (1, 2) for k = 1,
// else (k - 1, k); 0 when no entry is at or above x.
int bracket_upper(double x, const farray<double, 1>& col, int n) {
    // With col = 0, 10, 20 an x of 0 or 10 gives 2, an x of 15 gives 3 and an x of 25 gives 0. The
    // result is the upper row, so callers use rows k - 1 and k. A NaN fails each comparison and
    // also gives 0.
    for (int k = 1; k <= n; ++k)
        if (x <= col(k)) return k == 1 ? 2 : k;
    return 0;
}

// The rows of one profile bracketing angles that only grow (the grid runs
// upwards), so the search goes on from where it stopped.
struct row_cursor {
    const profile_table_type* p = nullptr;
    int k = 1;  // first row not below the angle searched last
    // Returns the upper row of the interval. k does not move back, so angles must come in rising
    // order; a cursor used for a second sweep has to start again at row 1.
    int upper(double alfa) {
        while (k <= p->nrows && !(alfa <= p->alfa(k))) ++k;
        // Profiles end at 180 degrees (checked); an angle past the last row
        // by rounding takes the last interval.
        const int kk = std::min(k, p->nrows);
        // Row 1 has no row below it, so an angle at or under the first row uses rows 1 and 2.
        return kk == 1 ? 2 : kk;
    }
};

// The two profiles of one pc set that bracket a thickness, with their row cursors.
struct set_pair {
    int p1 = 1;
    int p2 = 1;  // equal to p1 for a set of one profile
    row_cursor c1;
    row_cursor c2;
};

// Row m is the upper one of the interval, so m must be at least 2.
double at_alfa(const profile_table_type& p, int m, double alfa, const farray<double, 1>& col) {
    return intpol_r8(alfa, p.alfa(m - 1), p.alfa(m), col(m - 1), col(m));
}

// Interpolates in angle within each profile first and in thickness between the two results
// afterwards. The call advances the cursors in sp, which ties one set_pair to one rising sweep
// over the angles.
void triple(set_pair& sp, const pc_set_type& set, double alfa, double t, double& cl, double& cd, double& cm) {
    const profile_table_type& a = set.sec(sp.p1);
    const int m1 = sp.c1.upper(alfa);
    const double cl1 = at_alfa(a, m1, alfa, a.cl), cd1 = at_alfa(a, m1, alfa, a.cd), cm1 = at_alfa(a, m1, alfa, a.cm);
    // A single profile spans no thickness interval, so its values are taken as they are instead of
    // interpolating over a width of zero.
    if (sp.p2 == sp.p1) {
        cl = cl1;
        cd = cd1;
        cm = cm1;
        return;
    }
    const profile_table_type& b = set.sec(sp.p2);
    // The second profile has a cursor of its own because its angle rows need not match those of
    // the first.
    const int m2 = sp.c2.upper(alfa);
    const double cl2 = at_alfa(b, m2, alfa, b.cl), cd2 = at_alfa(b, m2, alfa, b.cd), cm2 = at_alfa(b, m2, alfa, b.cm);
    cl = intpol_r8(t, a.rel_thickness, b.rel_thickness, cl1, cl2);
    cd = intpol_r8(t, a.rel_thickness, b.rel_thickness, cd1, cd2);
    cm = intpol_r8(t, a.rel_thickness, b.rel_thickness, cm1, cm2);
}

// A profile the tables can be built from: two rows at least, up to 180 degrees.
void check_profile(const aeinp_type& aeinp, int iset, int iprof, const profile_table_type& p) {
    const std::string where = " of pc set " + std::to_string(iset) + " in pc file " + trimmed(aeinp.pc_filename) +
                              " (aero rotor " + aeroload_tools::shown_name(aeinp.name) + ")";
    // Tested before the last angle is read, since an empty profile has no row nrows.
    if (p.nrows < 2) logging::log_error_c("Profile " + std::to_string(iprof) + where + " has fewer than two rows");
    // The margin of 1e-9 rad lets a last row of 180 degrees pass after its conversion to radians.
    if (p.alfa(p.nrows) < global_vars::global.pi - 1.0e-9)
        logging::log_error_c("Profile " + std::to_string(iprof) + where + " ends below 180 degrees");
}

// Finds the profiles around thickness t, relying on the set being ordered from thin to thick. For
// profiles of 18, 24 and 30, t = 21 stops at the second and gives the pair (1, 2), t = 27 gives
// (2, 3), and t = 15 falls back on (1, 2). A t above 30 ends the run.
set_pair profile_pair(const aeinp_type& aeinp, const pc_data_type& pc, int iset, double t) {
    if (iset < 1 || iset > pc.nset)
        logging::log_error_c("Pc set number " + std::to_string(iset) + " not found in pc file " +
                             trimmed(aeinp.pc_filename) + " (aero rotor " + aeroload_tools::shown_name(aeinp.name) +
                             ")");
    const pc_set_type& set = pc.set(iset);
    int k = 0;
    // The margin of 0.0001 accepts a section that interpolation made a hair thicker than the
    // thickest profile, such as 24.00005 against 24.
    for (int j = 1; j <= set.nprof; ++j)
        if (set.sec(j).rel_thickness >= t - 0.0001) {
            k = j;
            break;
        }
    if (k == 0) {
        const std::string msg = "Error finding thickness " + ffmt::list_real(t) + " in profile coefficient file";
        // An empty set has no last profile to name, so the message shows 0.
        const double thickest = set.nprof >= 1 ? set.sec(set.nprof).rel_thickness : 0.0;
        logging::log_error_c(msg.substr(0, 256) + " " + trimmed(aeinp.pc_filename) + ": pc set " +
                             std::to_string(iset) + " holds " + std::to_string(set.nprof) +
                             " profiles, its last of thickness " + ffmt::list_real(thickest) + " (aero rotor " +
                             aeroload_tools::shown_name(aeinp.name) + ")");
    }
    set_pair sp;
    if (set.nprof == 1) {
        sp.p1 = sp.p2 = 1;
    } else {
        sp.p1 = k == 1 ? 1 : k - 1;
        sp.p2 = k == 1 ? 2 : k;
    }
    check_profile(aeinp, iset, sp.p1, set.sec(sp.p1));
    check_profile(aeinp, iset, sp.p2, set.sec(sp.p2));
    // The cursors point into the pc data, so the returned pair must not be used after those sets
    // are released.
    sp.c1.p = &set.sec(sp.p1);
    sp.c2.p = &set.sec(sp.p2);
    return sp;
}

// The sine and cosine of an angle of attack changed after its relative
// velocity was formed. Out of line, so that the compiler cannot evaluate them
// for every section ahead of the test and drop those the section keeps.
[[gnu::noinline, gnu::cold]] void angle_sin_cos(double a, double& s, double& c) {
    s = std::sin(a);
    c = std::cos(a);
}

}  // namespace

// For each section the radius picks two rows of the ae set, which give chord, thickness, stall
// model and pc set number. The coefficients are then built at each grid angle by interpolating in
// angle, in thickness and, where the two rows name different pc sets, in radius.
void get_ae_data(const aeinp_type& aeinp, rotor_blade_type& blade, const ae_data_type& ae_data,
                 const pc_data_type& pc_data) {
    if (ae_data.nset < blade.ae_set)
        logging::log_error_c("Requested blade _ae set number not found in _ae file " + trimmed(aeinp.ae_filename) +
                             ": set " + std::to_string(blade.ae_set) + ", the file holds " +
                             std::to_string(ae_data.nset) + " sets (aero rotor " +
                             aeroload_tools::shown_name(aeinp.name) + ")");
    if (blade.ae_set < 1)
        logging::log_error_c("Blade _ae set number " + std::to_string(blade.ae_set) + " below 1 for _ae file " +
                             trimmed(aeinp.ae_filename) + " (aero rotor " + aeroload_tools::shown_name(aeinp.name) +
                             ")");
    const ae_set_type& s = ae_data.set(blade.ae_set);
    if (s.nrows < 2)
        logging::log_error_c("_ae set " + std::to_string(blade.ae_set) + " of _ae file " + trimmed(aeinp.ae_filename) +
                             " has fewer than two rows (aero rotor " + aeroload_tools::shown_name(aeinp.name) + ")");
    const double pi = global_vars::global.pi;
    const int n = blade.nsec;
    for (int i = 1; i <= n; ++i) {
        aero_section_type& sec = blade.sec(i);
        profdata_type& pd = *sec.profdata;
        // The radius is relative to the blade's last section, so 30 m on a 60 m blade looks up
        // 0.5. The radii of the ae set have to be on this same scale.
        const double r = sec.radius / blade.sec(n).radius;
        const int k = bracket_upper(r, s.radius, s.nrows);
        if (k == 0) logging::log_error_c("Error related to blade radius aerodynamic module - contact Tarvik2 programmer");
        const int i1 = k - 1, i2 = k;
        const double r1 = s.radius(i1), r2 = s.radius(i2);
        pd.chord = intpol_r8(r, r1, r2, s.chord(i1), s.chord(i2));
        pd.thickness = intpol_r8(r, r1, r2, s.thickness(i1), s.thickness(i2));
        const double t = pd.thickness;
        // Without this column the section's stall_model stays empty, which get_aeroloads_post_init
        // takes as the sign to use one method for the whole rotor. The interpolated value is
        // rounded, because the model number must be whole.
        if (s.stall_model.allocated())
            pd.stall_model = input_tools::nint(intpol_r8(r, r1, r2, s.stall_model(i1), s.stall_model(i2)));
        // An arm of half a chord along the section's first axis; get_aeroloads_normal turns it
        // into an extra moment. Induction method 3 works without this arm.
        pd.force_offset = vec3{pd.chord * 0.5, 0.0, 0.0};
        if (aeinp.induction_method == 3) pd.force_offset = vec3{0.0, 0.0, 0.0};
        const int pc1 = s.pc_set(i1), pc2 = s.pc_set(i2);
        pd.cl.allocate(pd.nalfa);
        pd.cd.allocate(pd.nalfa);
        pd.cm.allocate(pd.nalfa);
        // Built anew for each section, since the thickness changes along the blade and the row
        // cursors have to start again at the lowest angle.
        set_pair sp1 = profile_pair(aeinp, pc_data, pc1, t);
        set_pair sp2 = pc1 != pc2 ? profile_pair(aeinp, pc_data, pc2, t) : set_pair{};
        for (int j = 1; j <= pd.nalfa; ++j) {
            // Row 1 is -pi and each row adds dalfa. The look-ups and the file writer rebuild the
            // angle from the row number in the same way, so the grid must stay even.
            const double alfa = static_cast<double>(j - 1) * pd.dalfa - pi;
            double cl1 = 0.0, cd1 = 0.0, cm1 = 0.0;
            triple(sp1, pc_data.set(pc1), alfa, t, cl1, cd1, cm1);
            // Rows that share a pc set already have the final values, because the thickness used
            // was interpolated between the two rows.
            if (pc1 != pc2) {
                double cl2 = 0.0, cd2 = 0.0, cm2 = 0.0;
                triple(sp2, pc_data.set(pc2), alfa, t, cl2, cd2, cm2);
                pd.cl(j) = intpol_r8(r, r1, r2, cl1, cl2);
                pd.cd(j) = intpol_r8(r, r1, r2, cd1, cd2);
                pd.cm(j) = intpol_r8(r, r1, r2, cm1, cm2);
            } else {
                pd.cl(j) = cl1;
                pd.cd(j) = cd1;
                pd.cm(j) = cm1;
            }
        }
    }
}

void get_aeroloads_normal_init(rotor_type& rotor, aeinp_type& aeinp, ae_data_type& ae_data) {
    // Each section gets a separate record, so that the lift correction of one section cannot
    // change the table of another.
    for (int b = 1; b <= rotor.nblades; ++b)
        for (int s = 1; s <= rotor.blade(b).nsec; ++s) rotor.blade(b).sec(s).profdata = std::make_shared<profdata_type>();
    pc_data_type pc;
    if (aeroload_tools::read_pc_data_from_file(pc, aeinp.pc_filename) != aeroload_tools::read_ok)
        logging::log_error_c("Profile coefficient file " + trimmed(aeinp.pc_filename) + " of aero rotor " +
                             aeroload_tools::shown_name(rotor.name) + " not read whole");
    for (int b = 1; b <= rotor.nblades; ++b) get_ae_data(aeinp, rotor.blade(b), ae_data, pc);
    // The source tables are no longer needed once each section holds its resampled copy. The ae
    // data belongs to the caller, who finds it empty afterwards.
    ae_data.set.deallocate();
    pc.set.deallocate();
}

// Shifts each lift value by a fraction fac of its distance to the straight line cl0 + slope *
// alfa, the lift without stall. The fraction grows towards the root, where the chord is large
// against the radius. The table is changed in place, so a second call would correct it twice.
void pc_3d_correct_snel(rotor_type& rotor, rotor_blade_type& blade) {
    const global_vars::global_type& g = global_vars::global;
    for (int i = 1; i <= blade.nsec; ++i) {
        profdata_type& pd = *blade.sec(i).profdata;
        vec3 d;
        for (int c = 1; c <= 3; ++c) d(c) = rotor.blade(1).sec(i).pos_g(c) - rotor.center_g(c);
        pos_nonr = utils::matmul(rotor.tgr, d);
        // Component 2 lies along the rotor axis and is left out, which makes rr the distance from
        // the axis.
        const double rr = std::sqrt(pos_nonr(1) * pos_nonr(1) + pos_nonr(3) * pos_nonr(3));
        // A section on the axis would otherwise divide the chord by zero.
        const double r = std::max(rr, 0.001);
        double cl0 = 0.0, clp = 0.0, clm = 0.0, cd = 0.0, cm = 0.0;
        aeroload_tools::interpolate_profcoef(pd, 0.0, cl0, cd, cm);
        aeroload_tools::interpolate_profcoef(pd, 5.0 * g.deg2rad, clp, cd, cm);
        aeroload_tools::interpolate_profcoef(pd, -5.0 * g.deg2rad, clm, cd, cm);
        // The difference over the 10 degrees around zero gives the slope per radian. Thin-aerofoil
        // theory gives 2 pi, so the limit below asks for at least a quarter of it.
        const double slope = (clp - clm) / (10.0 * g.deg2rad);
        if (slope < 0.5 * g.pi) {
            cl_slope_warning_message = "*** INFO *** Cl slope (-5:5deg) is very low or negative at radius " +
                                       ffmt::f(rr, 6, 2) + " 3D corrections bypassed!";
            logging::log_info_c(stringutils::trim_trailing_blanks(cl_slope_warning_message));
            // Leaves just this section's table as read; the sections after it are still corrected.
            continue;
        }
        // A chord of 3 m at a radius of 10 m gives 3 * 0.09 = 0.27, so 27 percent of the distance
        // to the line is added.
        const double fac = 3.0 * (pd.chord / r) * (pd.chord / r);
        const double a45 = 45.0 * g.deg2rad, a25 = 25.0 * g.deg2rad;
        for (int k = 1; k <= pd.nalfa; ++k) {
            const double alfa = static_cast<double>(k - 1) * pd.dalfa - g.pi;
            const double c2 = pd.cl(k);
            const double c3 = c2 + fac * (cl0 + slope * alfa - c2);
            // The allowed change falls from 0.25 at 25 degrees to 0 at 45 degrees, so the
            // corrected curve joins the unchanged one without a jump. It is applied in that band
            // alone.
            const double w = intpol_r8(std::abs(alfa) * g.rad2deg, 25.0, 45.0, pwd1, 0.0);
            // At positive angles the limit caps the rise in lift, at negative angles the fall.
            // With c2 = 1.0, a line value of 2.2 and fac = 0.27 at 20 degrees, c3 is 1.324 and the
            // result is held at 1.25. Beyond 45 degrees on either side the value stays as it was.
            double c = c2;
            if (alfa < -a45)
                c = c2;
            else if (alfa < -a25)
                c = std::max(c3, c2 - w);
            else if (alfa < 0.0)
                c = std::max(c3, c2 - pwd1);
            else if (alfa < a25)
                c = std::min(c3, c2 + pwd1);
            else if (alfa < a45)
                c = std::min(c3, c2 + w);
            pd.cl(k) = c;
        }
    }
}

namespace {

void log_ateflap_constants(const dsateflap_input_type& in) {
    const auto v = [](double x) { return ffmt::f(x, 10, 6); };
    const auto put = [](const std::string& s) {
        dyn_stall_message = s;
        logging::log_info_c(stringutils::trim_trailing_blanks(dyn_stall_message));
    };
    put("   ... Unified dynamic stall model time constants");
    put("   ... Attached flow A1 = " + v(in.ais(1)) + ", A2 = " + v(in.ais(2)) + ", A3 = " + v(in.ais(3)));
    put("   ... Attached flow B1 = " + v(in.bis(1)) + ", B2 = " + v(in.bis(2)) + ", B3 = " + v(in.bis(3)));
    put("   ... Stalled flow taupre = " + v(in.taupre) + ",  taubly = " + v(in.taubly));
}

// Creates the record on first use, so a model without the matching sub-block runs on the record's
// initial values, while one filled by the input is kept.
dsso_input_type& so_input(aeinp_type& aeinp) {
    if (!aeinp.dsso_input) aeinp.dsso_input = std::make_shared<dsso_input_type>();
    return *aeinp.dsso_input;
}

dsateflap_input_type& ateflap_input(aeinp_type& aeinp) {
    if (!aeinp.dsateflap_input) aeinp.dsateflap_input = std::make_shared<dsateflap_input_type>();
    return *aeinp.dsateflap_input;
}

void ateflap_init(aeinp_type& aeinp, int b, int s, aero_section_type& sec) {
    // The tag is set before each call, so that the set-up is given the section it is working on.
    sectag(1) = b;
    sectag(2) = s;
    aeroload_dynstall_ateflap::dynstall_ateflap_init(sec, ateflap_input(aeinp), sectag);
}

// A real of the profile-coefficient file: one blank and ES12.5.
std::string pc_real(double x) {
    std::string field(1, ' ');
    field += ffmt::es(x, 12, 5);
    return field;
}

void write_prof_coef_file(const rotor_type& rotor, const aeinp_type& aeinp) {
    const std::string name(stringutils::trim_trailing_blanks(*aeinp.output_prof_coef_filename));
    // The folders have to exist before the file can be opened for writing.
    genout_tools2::create_dirs_of_model_path(name);
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, name, units::action::write) != 0)
        logging::log_error_c("Error opening out output profile coefficients file " + aeroload_tools::shown_name(name));
    const double pi = global_vars::global.pi;
    units::write_line(unit, "Version ID : " + std::string(stringutils::trim_trailing_blanks(global_vars::global.version)));
    if (aeinp.correct_3d_method == 1) units::write_line(unit, "Profile coefficients have been 3D corrected inside Tarvik2");
    for (int b = 1; b <= rotor.nblades; ++b) {
        const rotor_blade_type& bl = rotor.blade(b);
        const int n = bl.nsec;
        if (n < 1) continue;
        // The angle column comes from the blade's first section, so all sections of a blade must
        // share the same nalfa and dalfa.
        const profdata_type& pd1 = *bl.sec(1).profdata;
        for (int tab = 1; tab <= 3; ++tab) {
            units::write_line(unit, std::string(120, '_'));
            units::write_line(unit, "Blade number: " + ffmt::i(b, 4));
            units::write_line(unit, tab == 1 ? "# Cl-static" : tab == 2 ? "# Cd-static" : "# Cm-static");
            units::write_line(unit, "# r [m]");
            std::string l = " alfa[r]-r[m]";
            for (int s = 1; s <= n; ++s) l += pc_real(bl.sec(s).radius);
            units::write_line(unit, l);
            l.clear();
            // Numbers the columns from 0, the angle column, to n, the last section.
            for (int s = 0; s <= n; ++s) {
                l += ' ';
                l += ffmt::i(s, 12);
            }
            units::write_line(unit, l);
            for (int k = 1; k <= pd1.nalfa; ++k) {
                l = pc_real(static_cast<double>(k - 1) * pd1.dalfa - pi);
                for (int s = 1; s <= n; ++s) {
                    const profdata_type& pd = *bl.sec(s).profdata;
                    const farray<double, 1>& t = tab == 1 ? pd.cl : tab == 2 ? pd.cd : pd.cm;
                    l += pc_real(t(k));
                }
                units::write_line(unit, l);
            }
        }
    }
    units::close(unit);
}

}  // namespace

// The lift correction runs first, so that the stall set-up and the written file both work with the
// corrected tables. Since it edits them in place, this function may run just once per rotor.
void get_aeroloads_post_init(rotor_type& rotor, aeinp_type& aeinp) {
    if (aeinp.correct_3d_method == 1)
        for (int b = 1; b <= rotor.nblades; ++b) pc_3d_correct_snel(rotor, rotor.blade(b));

    // The first section of the first blade decides for the whole rotor. The value -1 then tells
    // the load evaluation to take the model number from each section.
    if (rotor.blade(1).sec(1).profdata->stall_model.has_value()) {
        aeinp.dynstall_method = -1;
        logging::log_info_c("Dyn. stall method defined in _ae file used for entire rotor");
    } else {
        logging::log_info_c("Dynamic stall method: " + logging::int2str(aeinp.dynstall_method) +
                            " used for entire rotor");
    }

    switch (aeinp.dynstall_method) {
        case -1: {
            bool missing = false;
            for (int b = 1; b <= rotor.nblades; ++b)
                for (int s = 1; s <= rotor.blade(b).nsec; ++s) {
                    aero_section_type& sec = rotor.blade(b).sec(s);
                    if (!sec.profdata->stall_model.has_value()) {
                        missing = true;
                        continue;
                    }
                    const int m = *sec.profdata->stall_model;
                    if (m == 1)
                        aeroload_dynstall_so::dynstall_so_init(sec, so_input(aeinp), fixed_array<int, 2>{b, s});
                    else if (m == 2 || m == 3)
                        ateflap_init(aeinp, b, s, sec);
                }
            if (missing)
                logging::log_warning_c("Aero rotor " + aeroload_tools::shown_name(rotor.name) +
                                       ": sections without a stall model in the _ae file run on their static profile coefficients");
            if (aeinp.dsateflap_input) log_ateflap_constants(*aeinp.dsateflap_input);
            break;
        }
        case 1:
            // Makes sure the record exists before the loop dereferences it.
            so_input(aeinp);
            for (int b = 1; b <= rotor.nblades; ++b)
                for (int s = 1; s <= rotor.blade(b).nsec; ++s)
                    aeroload_dynstall_so::dynstall_so_init(rotor.blade(b).sec(s), *aeinp.dsso_input,
                                                           fixed_array<int, 2>{b, s});
            break;
        case 2:
        case 3: {
            logging::log_info_c("   ... initialization of unified dynamic stall model.");
            dsateflap_input_type& in = ateflap_input(aeinp);
            // Method 2 brings its own constants when the input gave neither set. If the A or the B
            // values were given, both sets stay as they are in the record.
            if (aeinp.dynstall_method == 2 && !in.ais_given && !in.bis_given) {
                in.ais = fixed_array<double, 3>{0.165, 0.335, 0.0};
                in.bis = fixed_array<double, 3>{0.0455, 0.3, 0.3};
            }
            log_ateflap_constants(in);
            for (int b = 1; b <= rotor.nblades; ++b)
                for (int s = 1; s <= rotor.blade(b).nsec; ++s) ateflap_init(aeinp, b, s, rotor.blade(b).sec(s));
            break;
        }
        default:
            break;
    }

    // The pointer is set when the input names a file; without it nothing is written.
    if (aeinp.output_prof_coef_filename) write_prof_coef_file(rotor, aeinp);
}

// The air speed seen by a section is the free wind plus both induced velocities minus the
// section's own velocity, turned into section axes. Induction must therefore be up to date before
// this call.
void calc_alfavrel(rotor_type& rotor) {
    for (int i = 1; i <= rotor.nblades; ++i) {
        rotor_blade_type& bl = rotor.blade(i);
        for (int j = 1; j <= bl.nsec; ++j) {
            aero_section_type& s = bl.sec(j);
            vec3 v;
            for (int c = 1; c <= 3; ++c) v(c) = s.wsp_g(c) + s.induc_g(c) + s.induc_nw_g(c) - s.vel_g(c);
            vec3 vl;
            for (int k = 1; k <= 3; ++k) vl(k) = s.tgs(k, 1) * v(1) + s.tgs(k, 2) * v(2) + s.tgs(k, 3) * v(3);
            // The component along the span is left out, as it plays no part in the section's lift
            // and drag.
            s.vrel = std::sqrt(vl(1) * vl(1) + vl(2) * vl(2));
            // Flow along the negative first axis is zero angle. For vl = (-50, 5) the angle is
            // atan2(5, 50), about 5.7 degrees, and the speed is 50.2.
            s.alfa = std::atan2(vl(2), -vl(1));
            // Records which angle the stored sine and cosine belong to, so that a later change of
            // alfa can be noticed.
            s.alfa_trig = s.alfa;
            aeroload_tools::direction_sin_cos(vl(2), -vl(1), s.vrel, s.sin_alfa, s.cos_alfa);
        }
    }
}

void get_aeroloads_normal(rotor_type& rotor, bool startseq) {
    const global_vars::global_type& g = global_vars::global;
    const double t0_startseq = 200.0 * g.deltat;
    const double t1_startseq = 400.0 * g.deltat;
    double f = 1.0;
    // The load is held at zero for 200 time steps and then rises as a squared sine until step 400,
    // which starts and ends without a kink. At step 300 the sine is that of 45 degrees, so f is
    // 0.5. Without startseq the full load acts from the start.
    if (startseq) {
        if (g.time < t0_startseq) {
            f = 0.0;
        } else if (g.time < t1_startseq) {
            const double x = std::sin(g.pi / 2.0 * (g.time - t0_startseq) / (t1_startseq - t0_startseq));
            f = x * x;
        }
    }
    for (int i = 1; i <= rotor.nblades; ++i) {
        rotor_blade_type& bl = rotor.blade(i);
        const double h = 0.5 * windturb_typesnvars::gwsd.density;
        for (int j = 1; j <= bl.nsec; ++j) {
            aero_section_type& s = bl.sec(j);
            const double c = s.profdata->chord;
            // Dynamic pressure; times chord it gives force per unit span, and times chord squared
            // moment per unit span.
            const double q = h * s.vrel * s.vrel;
            s.lift = q * c * s.cl;
            s.drag = q * c * s.cd;
            s.moment = q * c * c * s.cm;
            double sa = s.sin_alfa, ca = s.cos_alfa;
            // A stall model may have changed alfa after calc_alfavrel; the stored sine and cosine
            // would then turn the force by the old angle.
            if (!(s.alfa_trig == s.alfa)) angle_sin_cos(s.alfa, sa, ca);
            // Lift acts across the relative flow and drag along it, so at zero angle the force is
            // (-drag, lift, 0). The factor f enters here, while s.lift and s.drag keep their full
            // values.
            s.force_sec = vec3{f * (s.lift * sa - s.drag * ca), f * (s.lift * ca + s.drag * sa), 0.0};
            s.moment_sec = vec3{0.0, 0.0, f * s.moment};
        }
        for (int j = 1; j <= bl.nsec; ++j) {
            aero_section_type& s = bl.sec(j);
            // Adds the moment of the section force acting at its offset. An arm of 1.5 m and a
            // second force component of 1000 N/m add 1500 Nm/m about the third axis. The force
            // already holds f, so it must not be applied again.
            const vec3 m = utils::crossprod(s.profdata->force_offset, s.force_sec);
            for (int c = 1; c <= 3; ++c) s.moment_sec(c) += m(c);
        }
    }
}

}  // namespace aeroload_calcforces
