// Files of the analysis model itself: beam data, blade geometry, profile
// coefficients and aerodynamic points.
#include <algorithm>
#include <string>
#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "analysis/misc_fcn_mod.h"
#include "analysis/model_dynamic_stall_mod.h"
#include "driver/filehandling_detail.h"
#include "driver/filehandling_mod.h"
#include "utils/io/path_utils.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace filehandling_mod {

namespace {

using detail::covers;
using detail::put_line;

// The three substructures of the analysis model with their bodies, the
// elements of every body and their kinematics in the reference state.
bool substructures_complete() {
    // The save routines index substructures 1 to 3 and their bodies without further checks, so
    // every bound they rely on is tested here first. The order matters: each array is tested
    // before an entry of it is read.
    const auto& sub = model_data::substructure;
    if (!sub.allocated() || sub.lbound(1) > 1 || sub.ubound(1) < 3) return false;
    for (int i = 1; i <= 3; ++i) {
        const auto& s = sub(i);
        const int nb = std::max(s.nbodies, 0);
        // A substructure without bodies passes, because the loops over its bodies then run zero
        // times and touch none of its arrays.
        if (nb == 0) continue;
        if (!covers(s.body_data, nb)) return false;
        // State 0 has to lie inside the bounds of opstate, since the element positions and
        // rotations in the table are read from that state.
        if (!s.opstate.allocated() || s.opstate.lbound(1) > 0 || s.opstate.ubound(1) < 0) return false;
        const auto& o = s.opstate(0);
        if (!covers(o.body_kine, nb)) return false;
        for (int j = 1; j <= nb; ++j) {
            const int ne = std::max(s.body_data(j).nelem, 0);
            // The kinematics records are tested next to the element data because both are indexed
            // with the same element number when the table is written. A body with no elements
            // needs neither.
            if (ne > 0 && (!covers(s.body_data(j).element_data, ne) || !covers(o.body_kine(j).element_kine, ne)))
                return false;
        }
    }
    return true;
}

// The blade body (last body of substructure 3), with its reference state
// when `need_state`; false when the model holds less.
bool blade_reference(int& nb, int& n, int& ne, bool need_state) {
    // blade_body has to run first, because blade_states is given the body, element and section
    // numbers it fills in. The short circuit keeps blade_states from running on numbers that were
    // never set.
    return detail::blade_body(nb, n, ne) && (!need_state || detail::blade_states(0, 0, nb, ne, n));
}

const char* const beam_titles[19] = {" # Elem. no.",    "Length [m]",      "Curve s [m]",      "m [kg/m]",
                                     "x_cg_elem [m]",   "y_cg_elem [m]",   "rI about x [m]",   "rI about y [m]",
                                     "Mass pitch [deg]", "x_sh_elem [m]",  "y_sh_elem [m]",    "E-modulus [GPa]",
                                     "G-modulus [GPa]", "I about x [m^4]", "I about y [m^4]",  "K torsion [m^4]",
                                     "k_x shear [-]",   "k_y shear [-]",   "Area [m^2]"};

// The eighteen element values as written.
std::vector<double> element_values(const element_data_type& e) {
    // The callers pick values by position: 0 is the length, 1 the curve length at the element end,
    // and 12 to 14 are the values in m^4. The angle is converted to degrees and the moduli to GPa,
    // so 2.1e11 is written as 210.
    return {e.length,  e.s_end, e.mass_per_length,
            e.x_cg,    e.y_cg,  e.ri_x,
            e.ri_y,    e.inertia_axis_angle * constants::raddeg,
            e.x_sc,    e.y_sc,  e.e_mod * 1.0e-9,
            e.g_mod * 1.0e-9,   e.i_x,
            e.i_y,     e.i_z,   e.k_x,
            e.k_y,     e.area};
}

}  // namespace

// Writes a table under the chosen name and then a plot file beside it. The name and the model are
// checked before the first file is opened, so a refused call writes neither of them.
void savebeamdata_cmdline() {
    if (!file_opened) return;
    const std::string what = "beam data";
    std::string stem;
    if (!detail::stem_within(filename, max_stem_model, what, stem)) return;
    if (!substructures_complete()) {
        detail::report_missing(what, "the analysis model is not complete (model translation missing or failed)");
        return;
    }
    const auto& sub = model_data::substructure;

    int unit = detail::open_write(std::string(stringutils::trim_blanks(filename)));
    for (int i = 1; i <= 3; ++i) {
        put_line(unit, "Bodies of substructure no. " + ffmt::i(i, 2));
        for (int j = 1; j <= sub(i).nbodies; ++j) {
            const auto& b = sub(i).body_data(j);
            put_line(unit, "Elements of body no. " + ffmt::i(j, 2));
            std::string t;
            for (const char* s : beam_titles) t += ffmt::a(s, 18);
            put_line(unit, t);
            for (int e = 1; e <= b.nelem; ++e) {
                const auto v = element_values(b.element_data(e));
                std::string l = ffmt::i(e, 18);
                // Values 12 to 14 are in m^4 and can be tiny: 2.5e-7 would show as 0.000000 with
                // six decimals, so these three columns use the exponent form.
                for (int k = 0; k < 18; ++k) l += (k >= 12 && k <= 14) ? ffmt::e(v[k], 18, 6) : ffmt::f(v[k], 18, 6);
                put_line(unit, l);
            }
        }
    }
    put_line(unit, std::string(81, '-'));
    put_line(unit, "Position and orientation of elements in substructure coordinates (unloaded blade)");
    for (int i = 1; i <= 3; ++i) {
        put_line(unit, "Bodies of substructure no. " + ffmt::i(i, 2));
        for (int j = 1; j <= sub(i).nbodies; ++j) {
            put_line(unit, "Elements of body no. " + ffmt::i(j, 2));
            put_line(unit, ffmt::a(" # Elem. no.", 18) + ffmt::a("Position [m]", 18) + ffmt::a("Vector e1 [-]", 18) +
                               ffmt::a("Vector e2 [-]", 18) + ffmt::a("Vector e3 [-]", 18));
            for (int e = 1; e <= sub(i).body_data(j).nelem; ++e) {
                const auto& ek = sub(i).opstate(0).body_kine(j).element_kine(e);
                // Each element takes three lines, one per coordinate. Line r holds component r of
                // the position and row r of the rotation matrix, so the vectors e1, e2 and e3 read
                // downwards as the columns of that matrix. The element number stands on the first
                // line only.
                for (int r = 1; r <= 3; ++r) {
                    std::string l = r == 1 ? ffmt::i(e, 18) : ffmt::a("", 18);
                    l += ffmt::f(ek.position(r), 18, 6);
                    for (int c = 1; c <= 3; ++c) l += ffmt::f(ek.rotation(r, c), 18, 6);
                    put_line(unit, l);
                }
                std::string dashes;
                for (int c = 0; c < 5; ++c) dashes += ffmt::a("------------------", 18);
                put_line(unit, dashes);
            }
        }
    }
    units::close(unit);

    // The plot file: every property as a step curve along the body.
    unit = detail::open_write(stem + "_plot." + path_utils::extension_of(filename, 3));
    for (int i = 1; i <= 3; ++i) {
        put_line(unit, "# Bodies of substructure no. " + ffmt::i(i, 2));
        for (int j = 1; j <= sub(i).nbodies; ++j) {
            const auto& b = sub(i).body_data(j);
            put_line(unit, "# Elements of body no. " + ffmt::i(j, 2));
            std::string t = ffmt::a(" # Elem. no.", 18) + ffmt::a("Radius [m]", 18) + ffmt::a("Curve s [m]", 18);
            // Starts at title 3 because the first three columns have titles of their own here.
            // Title 3 heads value 2, which is where the value loop below starts too.
            for (int k = 3; k < 19; ++k) t += ffmt::a(beam_titles[k], 18);
            put_line(unit, t);
            for (int e = 1; e <= b.nelem; ++e) {
                const auto v = element_values(b.element_data(e));
                // Two lines per element with the same properties, one at its start and one at its
                // end, draw a constant value as a horizontal step. An element of length 2 that
                // ends at s = 10 gives lines at s = 8 and s = 10.
                for (int end = 0; end < 2; ++end) {
                    std::string l = ffmt::i(e, 18) + ffmt::f(v[0], 18, 6) + ffmt::f(end == 0 ? v[1] - v[0] : v[1], 18, 6);
                    for (int k = 2; k < 18; ++k) l += ffmt::f(v[k], 18, 6);
                    put_line(unit, l);
                }
            }
        }
    }
    units::close(unit);
}

// Writes two files for the last body of substructure 3: one line per aerodynamic section in the
// "_aero" file, and two lines per element in the "_struct" file. Both take their positions from
// state 0, which is why the reference state is demanded below.
void savebladegeometry_cmdline() {
    if (!file_opened) return;
    const std::string what = "blade geometry";
    std::string stem;
    if (!detail::stem_within(filename, max_stem_model, what, stem)) return;
    int nb = 0, n = 0, ne = 0;
    if (!blade_reference(nb, n, ne, true)) {
        detail::report_missing(what, "the analysis model holds no complete blade (model translation missing or failed)");
        return;
    }
    const auto& s3 = model_data::substructure(3);
    const auto& o = s3.opstate(0);
    const std::string ext = path_utils::extension_of(filename, 4);

    int unit = detail::open_write(stem + "_aero." + ext);
    std::string t;
    for (const char* s : {" # LE x [m]", "LE y [m]", "LE z [m]", "TE x [m]", "TE y [m]", "TE z [m]", "AC x [m]",
                          "AC y [m]", "AC z [m]"})
        t += ffmt::a(s, 18);
    put_line(unit, t);
    for (int i = 1; i <= n; ++i) {
        const double c = s3.body_aero_data(nb).aerosec_data(i).chord;
        const auto& st = o.body_aero_state(nb).aerosec_state(i);
        std::string l;
        // The section position is the aerodynamic centre, and column 1 of its rotation points
        // along the chord towards the leading edge. With a chord of 2 m the leading edge lies 0.5
        // m ahead and the trailing edge 1.5 m behind, so the two points are one chord apart.
        for (int d = 1; d <= 3; ++d) l += ffmt::f(st.position(d) + 0.25 * c * st.rotation(d, 1), 18, 6);
        for (int d = 1; d <= 3; ++d) l += ffmt::f(st.position(d) - 0.75 * c * st.rotation(d, 1), 18, 6);
        for (int d = 1; d <= 3; ++d) l += ffmt::f(st.position(d), 18, 6);
        put_line(unit, l);
    }
    units::close(unit);

    unit = detail::open_write(stem + "_struct." + ext);
    t.clear();
    for (const char* s : {" # EA x [m]", "EA y [m]", "EA z [m]", "CG x [m]", "CG y [m]", "CG z [m]", "SH x [m]",
                          "SH y [m]", "SH z [m]"})
        t += ffmt::a(s, 18);
    put_line(unit, t);
    for (int e = 1; e <= ne; ++e) {
        const auto& ed = s3.body_data(nb).element_data(e);
        const auto& ek = o.body_kine(nb).element_kine(e);
        double ea[3], cg[3], sh[3];
        // The elastic axis is the element position itself. The other two points are offsets in the
        // element's own x and y directions, turned into substructure coordinates by columns 1 and
        // 2 of the rotation.
        for (int d = 1; d <= 3; ++d) {
            ea[d - 1] = ek.position(d);
            cg[d - 1] = ek.position(d) + ed.x_cg * ek.rotation(d, 1) + ed.y_cg * ek.rotation(d, 2);
            sh[d - 1] = ek.position(d) + ed.x_sc * ek.rotation(d, 1) + ed.y_sc * ek.rotation(d, 2);
        }
        // The first line holds the three points at the element position, the second the same
        // points moved by the element length along column 3 of the rotation. The offsets therefore
        // stay constant over the element.
        for (int end = 0; end < 2; ++end) {
            std::string l;
            for (const double* p : {ea, cg, sh})
                for (int d = 1; d <= 3; ++d) l += ffmt::f(p[d - 1] + (end ? ed.length * ek.rotation(d, 3) : 0.0), 18, 6);
            put_line(unit, l);
        }
    }
    units::close(unit);
}

std::string profile_file_name(const std::string& stem, int isec, double s, const std::string& ext) {
    // The usual widths, wider where a value does not fit them, so that every
    // section gets its own name.
    std::string curve(stringutils::trim_blanks(ffmt::f(s, 10, 3)));
    // A field of ten characters with three decimals holds values up to 999999.999. At 1000000 the
    // text needs eleven characters and the field is filled with stars, so the value is formatted
    // again with a width of 40. Section 3 at s = 12.5 gives "_3_at_12.500m." after the stem.
    if (curve.find('*') != std::string::npos) curve = std::string(stringutils::trim_blanks(ffmt::f(s, 40, 3)));
    return stem + "_" + std::to_string(isec) + "_at_" + curve + "m." + ext;
}

// Writes one file per aerodynamic section, with the coefficients over the section's range of
// angles of attack. It works through two shared variables: iap, which selects the section for the
// dynamic stall functions, and the error flag, through which a failed evaluation shows.
void saveprofilecoeffs_cmdline() {
    if (!file_opened) return;
    const std::string what = "profile coefficients";
    std::string stem;
    if (!detail::stem_within(filename, max_stem_model, what, stem)) return;
    const std::string ext = path_utils::extension_of(filename, 3);
    int nb = 0, n = 0, ne = 0;
    if (!blade_reference(nb, n, ne, false)) {
        detail::report_missing(what, "the analysis model holds no blade (model translation missing or failed)");
        return;
    }
    // Set before the return for a blade without sections, so that iap is 1 there too. This agrees
    // with the n + 1 left behind after a full run.
    model_dynamic_stall_mod::iap = 1;
    if (n < 1) return;
    const auto& aero = model_data::substructure(3).body_aero_data(nb);
    // The flag is cleared so that an error raised before this call is not taken for a failure of
    // the airfoil functions. The saved value is put back once all sections are written.
    const bool flag_on_entry = quenmarglobals::error_flag;
    quenmarglobals::error_flag = false;
    const char* const titles[13] = {" # ALFA 1", "CL 2",   "CD 3",    "CM 4",      "F 5",        "DF/DA 6",   "CL_FS 7",
                                    "DCL_FS/DA 8", "CLp 9", "CDp 10", "CMp 11", "CL_new 12", "CLp_new 13"};
    for (int i = 1; i <= n; ++i) {
        // The dynamic stall functions take only the angle and find their section through iap,
        // while the misc_fcn_mod functions are given the section number. Both have to name the
        // same section, or one line would mix two profiles.
        model_dynamic_stall_mod::iap = i;
        const auto& sd = aero.aerosec_data(i);
        const std::string name = profile_file_name(stem, i, sd.s, ext);
        const int unit = detail::open_write(name);
        std::string t;
        for (const char* s : titles) t += ffmt::a(s, 14);
        put_line(unit, t);
        for (int k = 0; k <= 1439; ++k) {
            // The range is cut into 1440 steps and k stops at 1439, so the upper limit itself is
            // not written. From -180 to 180 degrees the step is 0.25 and the last line stands at
            // 179.75.
            double alpha = (k * (sd.aoa_max - sd.aoa_min)) / 1440 + sd.aoa_min;
            const double v[13] = {alpha * constants::raddeg,
                                  misc_fcn_mod::cl(i, alpha),
                                  misc_fcn_mod::cd(i, alpha),
                                  misc_fcn_mod::cm(i, alpha),
                                  model_dynamic_stall_mod::f_point(alpha),
                                  model_dynamic_stall_mod::dfda(alpha),
                                  model_dynamic_stall_mod::cl_fullsep(alpha),
                                  model_dynamic_stall_mod::dclfs_da(alpha),
                                  misc_fcn_mod::clp(i, alpha),
                                  misc_fcn_mod::cdp(i, alpha),
                                  misc_fcn_mod::cmp(i, alpha),
                                  model_dynamic_stall_mod::cl_iap(alpha),
                                  model_dynamic_stall_mod::clp_iap(alpha)};
            // The flag is tested once per line, after all thirteen values are formed and before
            // the line is written. On failure the file of this section is deleted, but the files
            // of earlier sections stay. This path returns without putting the saved flag back.
            if (quenmarglobals::error_flag) {
                units::close_delete(unit);
                detail::report_missing(what, "the airfoil functions of section " + std::to_string(i) +
                                                 " could not be evaluated");
                return;
            }
            std::string l;
            for (double x : v) l += ffmt::e(x, 14, 6);
            put_line(unit, l);
        }
        units::close(unit);
    }
    model_dynamic_stall_mod::iap = n + 1;
    quenmarglobals::error_flag = flag_on_entry;
}

void saveaeropointdata_cmdline() {
    if (!file_opened) return;
    const std::string what = "aerodynamic point data";
    int nb = 0, n = 0, ne = 0;
    if (!blade_reference(nb, n, ne, true)) {
        detail::report_missing(what, "the analysis model holds no complete blade (model translation missing or failed)");
        return;
    }
    const auto& s3 = model_data::substructure(3);
    const auto& aero = s3.body_aero_data(nb);
    for (int i = 1; i <= n; ++i) {
        // The element number is used further down as an index into the element data. All sections
        // are checked before the file is opened, so a bad number cannot leave half a table.
        const int e = aero.aerosec_data(i).ielem;
        if (e < 1 || e > ne) {
            detail::report_missing(what, "section " + std::to_string(i) + " lies on no element of the blade");
            return;
        }
    }
    const int unit = detail::open_write(std::string(stringutils::trim_blanks(filename)));
    std::string t;
    for (const char* s : {" # Aero. point no.", "Elem no. [-]", "Elem. coord. [-]", "Curve s [m]", "Chord [m]",
                          "Thickness [%]"})
        t += ffmt::a(s, 18);
    put_line(unit, t);
    for (int i = 1; i <= n; ++i) {
        const auto& sd = aero.aerosec_data(i);
        put_line(unit, ffmt::i(i, 18) + ffmt::i(sd.ielem, 18) + ffmt::f(sd.zrel, 18, 6) + ffmt::f(sd.s, 18, 6) +
                           ffmt::f(sd.chord, 18, 6) + ffmt::f(100.0 * sd.rel_thickness, 18, 6));
    }
    put_line(unit, std::string(81, '-'));
    put_line(unit, "Position and orientation of chords in substructure coordinates (unloaded blade)");
    t.clear();
    for (const char* s : {" # Aero. point no.", "Pos. in elem. [m]", "Pos. in subst. [m]", "Vector e1 [-]",
                          "Vector e2 [-]", "Vector e3 [-]"})
        t += ffmt::a(s, 18);
    put_line(unit, t);
    for (int i = 1; i <= n; ++i) {
        const auto& sd = aero.aerosec_data(i);
        const auto& st = s3.opstate(0).body_aero_state(nb).aerosec_state(i);
        const double len = s3.body_data(nb).element_data(sd.ielem).length;
        for (int r = 1; r <= 3; ++r) {
            std::string l = r == 1 ? ffmt::i(i, 18) : ffmt::a("", 18);
            // The first two coordinates in the element are the plain offsets. The third adds the
            // distance along the element, with zrel as a fraction of its length: zrel = 0.25 on a
            // 2 m element with an offset of 0.01 gives 0.51.
            l += ffmt::f(r < 3 ? sd.offset(r) : sd.zrel * len + sd.offset(3), 18, 6);
            l += ffmt::f(st.position(r), 18, 6);
            for (int c = 1; c <= 3; ++c) l += ffmt::f(st.rotation(r, c), 18, 6);
            put_line(unit, l);
        }
        // The rule of 108 dashes spans the six columns of 18 characters.
        put_line(unit, std::string(108, '-'));
    }
    units::close(unit);
}

}  // namespace filehandling_mod
