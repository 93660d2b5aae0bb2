/*
 * Sets up the aerodynamic sections of a rotor and gives it a quasi-steady induction in a uniform
 * wind. The set-up reads the ae file, fixes one section count for the rotor, and lays the sections
 * out on each blade's centre line, taken from the blade_c2_def block or from a main body. A second
 * pass then orients the sections and sets their final positions, before the induction and the
 * noise are initialised. The quasi-steady part works on those sections and on the BEM grid, so it
 * must come after the set-up. Input that cannot be used ends in an error line naming the rotor.
 */
#include "model/aeroload/aeroload_calls2.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_calcforces.h"
#include "model/aeroload/aeroload_calls.h"
#include "model/aeroload/aeroload_induction_bem.h"
#include "model/aeroload/aeroload_induction_calls.h"
#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/aeroload/blade_c2_def.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"
#include "string_utils.h"

namespace aeroload_calls2 {
namespace {

std::string trimmed(const std::string& s) { return std::string(stringutils::trim_trailing_blanks(s)); }

// Callers index and dereference straight after a refusal without a return of their own, so
// log_error_c must not come back; returning from a noreturn function is undefined.
[[noreturn]] void refuse(const rotor_type& rotor, const std::string& what) {
    logging::log_error_c("Aero rotor " + aeroload_tools::shown_name(rotor.name) + ": " + what);
}

// A number of metres as a message shows it.
std::string metres(double x) { return std::string(stringutils::trim_blanks(ffmt::f(x, 14, 3))) + " m"; }

// The length of a blade's centre line, summed over fine steps along it.
double centre_line_length(blade_c2_input_type* bc2, c2def_input_type* c2) {
    // 201 points joined by 200 straight chords, so a curved line comes out slightly shorter than
    // its true length. The first point only fills prev. When bc2 is null, c2 must be set.
    constexpr int steps = 200;
    vec3 prev, pos;
    mat33 frame;
    double length = 0.0;
    for (int k = 0; k <= steps; ++k) {
        double x = static_cast<double>(k) / steps;
        if (bc2 != nullptr)
            blade_c2_def::get_blade_posnorientation(*bc2, x, pos, frame);
        else
            topologi_c2def::get_body_pos(*c2, x, pos);
        if (k > 0) {
            vec3 d;
            for (int c = 1; c <= 3; ++c) d(c) = pos(c) - prev(c);
            length += utils::vec3_length(d);
        }
        prev = pos;
    }
    return length;
}

// The radii of a blade's ae set are lengths along its centre line: a set
// that reaches beyond the blade's length (by more than 1 %, a tolerance for
// the rounding of the file's radii) belongs to another blade, and its
// sections would be laid out on a scale the file does not mean.
void check_ae_set_length(const rotor_type& rotor, const aeinp_type& aeinp, const ae_data_type& ae, int m,
                         const std::string& link, double length) {
    const int set = rotor.blade(m).ae_set;
    // A set number outside the file is passed over here, not refused. That includes the 0 given to
    // a blade without an input record.
    if (set < 1 || set > ae.nset || !ae.set.allocated() || set > ae.set.size(1)) return;
    const double tip = ae.set(set).tip_radius;
    // For a centre line of 50 m, a set reaching 50.4 m passes and one reaching 50.6 m is refused,
    // the limit being 50.5 m.
    if (tip > length * 1.01)
        refuse(rotor, "_ae set " + std::to_string(set) + " of _ae file " + trimmed(aeinp.ae_filename) +
                          " reaches the radius " + metres(tip) + ", beyond the length " + metres(length) +
                          " of the centre line of blade " + std::to_string(m) + " (" +
                          aeroload_tools::shown_name(link) + ")");
}

// The blade centre line of a "blade_c2_def" link.
blade_c2_input_type& blade_centre_line(const rotor_type& rotor, int m) {
    // The blade number indexes this shared list directly, so two rotors linked to blade_c2_def
    // read the same entries for the same blade numbers.
    farray<blade_c2_input_type, 1>& c2di = blade_c2_def::bc2_input.c2di;
    if (!c2di.allocated() || m < c2di.lbound(1) || m > c2di.ubound(1) || c2di(m).nsec < 1)
        refuse(rotor, "blade " + std::to_string(m) + " is linked to blade_c2_def, which holds no centre line for it");
    return c2di(m);
}

// The centre line of the main body of a main-body link.
c2def_input_type& body_centre_line(const rotor_type& rotor, const std::string& link) {
    topologi_typesnvars::main_body_input_type& mb = topologi_mainbody_typesnvars::get_main_body_input_by_name(link);
    if (!mb.c2def_input) refuse(rotor, "main body " + trimmed(link) + " has no c2_def centre line");
    return *mb.c2def_input;
}

}  // namespace

// Needs rotor.nblades and the aero input filled in beforehand. The blades and their sections are
// allocated here, so the steps below build on each other and their order matters.
void aeroload_init(rotor_type& rotor, aeinp_type& aeinp) {
    input_tools::log_text("Initialization of rotor aerodynamics");
    const double pi = global_vars::global.pi;
    rotor.blade.allocate(bnd{1, rotor.nblades});

    ae_data_type ae;
    if (aeroload_tools::read_ae_data_from_file(ae, aeinp.ae_filename) != aeroload_tools::read_ok)
        refuse(rotor, "_ae file " + trimmed(aeinp.ae_filename) + " not read whole");
    const auto link_of = [&](int i) -> std::string {
        return i <= aeinp.blade_input.ubound(1) ? aeinp.blade_input(i).link : std::string();
    };
    for (int i = 1; i <= rotor.nblades; ++i)
        rotor.blade(i).ae_set = i <= aeinp.blade_input.ubound(1) ? aeinp.blade_input(i).ae_set : 0;

    // A missing distribution or an unknown kind leaves nsec at 0, which the section check below
    // then refuses as fewer than two.
    const std::string kind = aeinp.distribution ? trimmed(aeinp.distribution->kind) : std::string();
    const int number = aeinp.distribution ? aeinp.distribution->number : 0;
    int ae_rows_set = 0;
    int nsec = 0;
    if (kind == "default") {
        nsec = number;
    } else if (kind == "ae_file") {
        if (number < 1 || number > rotor.nblades)
            refuse(rotor, "aero_distribution ae_file names blade " + std::to_string(number) + " outside the blades");
        // The named blade's set decides the count for the whole rotor: if blade 2 uses a set with
        // 30 rows, every blade gets 30 sections.
        ae_rows_set = rotor.blade(number).ae_set;
        if (ae_rows_set < 1 || ae_rows_set > ae.nset)
            refuse(rotor, "_ae set " + std::to_string(ae_rows_set) + " not found in _ae file " +
                              trimmed(aeinp.ae_filename) + ", which holds " + std::to_string(ae.nset) + " sets");
        nsec = ae.set(ae_rows_set).nrows;
    }
    for (int i = 1; i <= rotor.nblades; ++i) {
        if (nsec < 2) refuse(rotor, "blade " + std::to_string(i) + " has fewer than two aerodynamic sections");
        if (nsec > aeroload_tools::max_aero_sections)
            refuse(rotor, "blade " + std::to_string(i) + " has " + std::to_string(nsec) +
                              " aerodynamic sections, at most " + std::to_string(aeroload_tools::max_aero_sections) +
                              " are allowed");
        rotor.blade(i).nsec = nsec;
        rotor.blade(i).sec.allocate(nsec);
    }

    // Sections on the centre lines.
    for (int m = 1; m <= rotor.nblades; ++m) {
        rotor_blade_type& bl = rotor.blade(m);
        const std::string link = link_of(m);
        const bool c2_block = trimmed(link) == "blade_c2_def";
        // Exactly one of bc2 and c2 is non-null, and the branches on c2_block below rely on that.
        blade_c2_input_type* bc2 = c2_block ? &blade_centre_line(rotor, m) : nullptr;
        c2def_input_type* c2 = c2_block ? nullptr : &body_centre_line(rotor, link);
        const int n = bl.nsec;
        for (int k = 1; k <= n; ++k) {
            double x = 0.0;
            if (kind == "ae_file") {
                x = ae.set(ae_rows_set).radius(k);
            } else if (aeinp.induction_method == 2) {
                // The ends are pinned to 0 and 1 and the n - 2 inner sections lie at cosine
                // midpoints: n = 4 gives 0, 0.146, 0.854 and 1. With n = 2 the division by n - 2
                // is never reached.
                if (k == 1)
                    x = 0.0;
                else if (k == n)
                    x = 1.0;
                else
                    x = (1.0 - std::cos(pi * (2.0 * (k - 1) - 1.0) / (2.0 * (n - 2)))) / 2.0;
            } else {
                // Cosine spacing, denser towards both ends: n = 5 gives 0, 0.146, 0.5, 0.854 and
                // 1. The earlier minimum of two sections keeps n - 1 above zero.
                x = (1.0 - std::cos(pi * (k - 1) / (n - 1))) / 2.0;
            }
            if (c2_block) {
                mat33 dummy2;
                blade_c2_def::get_blade_posnorientation(*bc2, x, bl.sec(k).pos_b, dummy2);
            } else {
                topologi_c2def::get_body_pos(*c2, x, bl.sec(k).pos_b);
            }
        }
        // Radii are summed straight distances between neighbouring sections, counted from the
        // first section and not from the rotor centre.
        bl.sec(1).radius = 0.0;
        for (int k = 2; k <= n; ++k) {
            vec3 d;
            for (int c = 1; c <= 3; ++c) d(c) = bl.sec(k).pos_b(c) - bl.sec(k - 1).pos_b(c);
            bl.sec(k).radius = bl.sec(k - 1).radius + utils::vec3_length(d);
        }
        // Written as a negation so that a NaN radius is refused too. The divisions by this radius
        // below depend on it.
        if (!(bl.sec(n).radius > 0.0))
            refuse(rotor, "the last aerodynamic section of blade " + std::to_string(m) + " lies at radius 0");
        check_ae_set_length(rotor, aeinp, ae, m, link, centre_line_length(bc2, c2));
        for (int k = 1; k <= n; ++k) bl.sec(k).radius_rel = bl.sec(k).radius / bl.sec(n).radius;
    }

    // The next pass reads the chord through profdata, which no other step of this function fills,
    // so this call has to stay ahead of it.
    aeroload_calcforces::get_aeroloads_normal_init(rotor, aeinp, ae);

    for (int m = 1; m <= rotor.nblades; ++m) {
        rotor_blade_type& bl = rotor.blade(m);
        const std::string link = link_of(m);
        const bool c2_block = trimmed(link) == "blade_c2_def";
        blade_c2_input_type* bc2 = c2_block ? &blade_centre_line(rotor, m) : nullptr;
        c2def_input_type* c2 = c2_block ? nullptr : &body_centre_line(rotor, link);
        for (int j = 1; j <= bl.nsec; ++j) {
            aero_section_type& s = bl.sec(j);
            // The lookup now uses the relative radius instead of the x of the first pass, and
            // pos_b is overwritten, while radius keeps its first value.
            const double x = s.radius / bl.sec(bl.nsec).radius;
            vec3 c2_inipos;
            if (c2_block) {
                blade_c2_def::get_blade_posnorientation(*bc2, x, c2_inipos, s.tsb);
            } else {
                topologi_c2def::get_body_posnorientation(*c2, x, c2_inipos, s.tsb);
                if (aeinp.rotate_sec_angle > 0.0) {
                    // The axis is given in section coordinates, so tsb turns it into the blade
                    // frame before the rotation. An angle of zero or less changes nothing.
                    const vec3 a = utils::matmul(s.tsb, aeinp.rotate_sec_axis);
                    s.tsb = utils::rotate_mat(s.tsb, a, aeinp.rotate_sec_angle);
                }
            }
            // Must follow the extra rotation, or the two matrices would no longer be inverses of
            // each other.
            s.tbs = utils::transpose(s.tsb);
            const double c = s.profdata->chord;
            if (!c2_block && aeinp.induction_method == 3) {
                s.pos_b = c2_inipos;
            } else {
                // Moves the point a quarter chord against the first column of tsb; a chord of 2 m
                // shifts it 0.5 m. Main-body blades with induction method 3 stay on the centre
                // line.
                for (int r = 1; r <= 3; ++r) s.pos_b(r) = c2_inipos(r) - c / 4.0 * s.tsb(r, 1);
            }
        }
    }

    double radius = 0.0;
    // The mean of the tips' third blade coordinate serves as radius until get_aeroload_quasi
    // replaces it with one from the global tip positions.
    for (int m = 1; m <= rotor.nblades; ++m) radius += rotor.blade(m).sec(rotor.blade(m).nsec).pos_b(3);
    if (rotor.nblades >= 1) radius /= rotor.nblades;
    rotor.radius = radius;
    // Kept as a maximum over the rotors, so a smaller rotor set up later does not lower it.
    global_vars::global.max_rotor_diameter = std::max(global_vars::global.max_rotor_diameter, 2.0 * radius);

    aeroload_induction_calls::get_induction_init(rotor, aeinp);
    // The flag belongs to the noise module and not to the rotor, so once it is set, further rotors
    // skip this call.
    if (!aeroload_noise::aeroload_noise_init) aeroload_noise::aeronoise_init(rotor);
}

void get_aeroload_quasi(rotor_type& rotor, aeinp_type& aeinp, const vec3& wsp) {
    const int n = rotor.nblades;
    const double radius = aeroload_calls::tip_radius(rotor);
    rotor.radius = radius;
    global_vars::global.max_rotor_diameter = std::max(global_vars::global.max_rotor_diameter, 2.0 * radius);
    // With another method only the radius and the largest diameter are updated, and the sections
    // keep their wind.
    if (aeinp.aerocalc_method != 1) return;
    for (int b = 1; b <= n; ++b)
        for (int s = 1; s <= rotor.blade(b).nsec; ++s) rotor.blade(b).sec(s).wsp_g = wsp;
    const vec3 wsp_r = utils::matmul(rotor.tgr, wsp);
    // Only a rotor with a BEM state has a quasi-steady induction.
    if (!rotor.dyn_induc || !rotor.dyn_induc->bem) return;
    farray<bem_grid_point_type, 2>& grid = rotor.dyn_induc->bem->grid;
    for (bem_grid_point_type& p : grid) {
        p.vfree_gl = wsp;
        // Each grid point gets the same undisturbed wind: the global vector, and its second
        // component in the rotor frame. Both are filled before the BEM calls below.
        p.wsp_loc = wsp_r(2);
    }
    aeroload_induction_bem::get_induction_bem_post_init(rotor, aeinp);
    aeroload_induction_bem::get_induction_bem_quasi(rotor, aeinp, wsp_r);
}

}  // namespace aeroload_calls2
