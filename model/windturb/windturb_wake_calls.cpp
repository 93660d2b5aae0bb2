/*
 * Models the wakes that upwind turbines send into the wind field. Input lines fill a wake record;
 * the set-up then turns source positions into transport times, computes or reads a deficit profile
 * for each upwind source, and lets the wake paths drift through a turbulence box. At run time a
 * point's wind is changed by looking up the wake centre at that time and the profile at the
 * distance from it. The set-up must be complete before wind or wake positions are asked for, and a
 * transport time of zero or less marks a source that is passed over.
 */
#include "model/windturb/windturb_wake_calls.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fft_mkl.h"
#include "ffmt.h"
#include "ffread.h"
#include "filesystem_tools.h"
#include "logging.h"
#include "path_utils.h"
#include "string_utils.h"
#include "units.h"
#include "model/aeroload/aeroload_calls2.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_tools2.h"
#include "model/modules/utils.h"
#include "model/windturb/ainslie.h"
#include "model/windturb/windturb_mann.h"
#include "model/windturb/windturb_typesnvars.h"

namespace windturb_wake_calls {

namespace {

using windturb_typesnvars::gwsd;
using windturb_typesnvars::gwv;

constexpr int max_profile_points = 600;
constexpr int max_positions = 200;
// More wake sources than any wind farm holds: a count beyond it is a slip of
// the input, whose storage alone would exhaust the memory.
constexpr int max_sources = 10000;
// Box look-ups of all meandering paths together: this many take about half
// a minute; far beyond it the set-up would run for hours (sources far
// upwind, or a very fine meander box).
constexpr double max_meander_lookups = 1.0e8;

std::string trimmed(std::string_view s) { return std::string(stringutils::trim_trailing_blanks(s)); }

// A setting that the wake model cannot work with stops the initialisation.
[[noreturn]] void refuse(const std::string& what) { logging::log_error_c("Wake model: " + what); }

mat33 identity() {
    mat33 m{};
    for (int i = 1; i <= 3; ++i) m(i, i) = 1.0;
    return m;
}

// The downstream distance of a source in rotor radii.
double distance_of(const wake_source_type& s, double u, double r) {
    // At 10 m/s and a radius of 50 m, a transport time of 20 s gives 4 radii; 0.2 s would give
    // 0.04 and is raised to 0.1, so that the march has some length.
    return std::max(s.meander.transport_time * u / r, 0.1);
}

// The march settings shared by both downstream procedures.
ainslie_param_type march_input(const wake_data_type& wake, const wake_deficit_type& near, double u, double r) {
    ainslie_param_type p;
    if (near.nrad > max_profile_points)
        refuse("a near-rotor profile of " + std::to_string(near.nrad) + " points exceeds the march's 600");
    // The march works in rotor radii and in fractions of the mean wind, while the deficit is a
    // signed change in m/s: at u = 10 a value of -3 becomes 0.7. The size check has to come before
    // these writes.
    for (int j = 1; j <= near.nrad; ++j) {
        p.inihast(1, j) = near.rad(j) / r;
        p.inihast(2, j) = 1.0 + near.ivu(j) / u;
    }
    p.ninihast = near.nrad;
    p.amb_level = 0.23000000417232513 * std::pow(gwsd.tint, 0.30000001192092896);
    p.k_amb = wake.ble_parameters(1);
    p.k_shear = wake.ble_parameters(2);
    return p;
}

// A source's deficit from position k of a march.
void fill_from_march(wake_deficit_type& d, const farray<double, 3>& out, int k, double dr, double u, double r) {
    // Points reach out to about five rotor radii: a step of 0.25 gives 20 of them. Radii go back
    // from rotor radii to metres and the wind fraction to a change in m/s, so 0.7 at 10 m/s is -3
    // again.
    const int n = static_cast<int>(5.0 / dr);
    // The record is emptied first, which also wipes the near-rotor profile when a source uses one
    // record for both; the march input has to be copied out before this.
    d = wake_deficit_type{};
    d.nrad = n;
    d.rad.allocate(n);
    d.ivu.allocate(n);
    d.ivdudr.allocate(n);
    for (int j = 1; j <= n; ++j) {
        d.rad(j) = out(k, 1, j) * r;
        d.ivu(j) = (out(k, 2, j) - 1.0) * u;
        d.ivdudr(j) = out(k, 3, j);
    }
    // A set dr tells the later look-ups that the spacing is even and that the interval can be
    // computed instead of searched.
    d.dr = d.rad(2) - d.rad(1);
}

std::string e_field(double x) { return ffmt::es(x, 12, 5); }

std::string underscores() { return std::string(120, '_'); }

// Opens a result file for writing, its folders made first; 0 when it cannot be opened.
int open_result(const std::string& name) {
    genout_tools2::create_dirs_of_model_path(name);
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    return units::open_regular_write(unit, name) == 0 ? unit : 0;
}

// One user profile read from the deficit file; false with a warning when the
// file holds no usable profile.
bool read_profile(const std::string& name, wake_deficit_type& d, double& r, double u) {
    // Skips to the first line whose first word starts with #, takes the point count and the
    // diameter from it, then reads that many pairs of radius and wind fraction. r changes as soon
    // as that line is found, even if a later check fails; d is filled at the very end, so a
    // failure leaves it untouched.
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, path_utils::fix_path("", name), units::action::read) != 0) {
        logging::log_warning_c("Wake specific deficit file " + input_tools::shown_name(name) +
                               " cannot be opened - no deficit for the source");
        return false;
    }
    std::string text;
    command_words_type words;
    bool found = false;
    while (units::read_line(unit, text) == 0) {
        if (text.size() > 512) text.resize(512);
        genout_tools::getwords2(text, words);
        if (words.nwords >= 1 && !words.word_vec(1).empty() && words.word_vec(1)[0] == '#') {
            found = true;
            break;
        }
    }
    if (!found) {
        input_tools::log_text("*** ERROR *** End-of-file before # was found in wake specific deficit file");
        units::close(unit);
        return false;
    }
    // A line "# 20 100" gives a count of 20 and a radius of 50. A count that cannot be read
    // becomes 0 and ends in the refusal below.
    int n = 0;
    if (words.nwords < 2 || input_tools::read_int_word(trimmed(words.word_vec(2)), n) != 0) n = 0;
    double diameter = 0.0;
    if (words.nwords >= 3 && ffread::to_real(trimmed(words.word_vec(3)), diameter)) {
        r = diameter / 2.0;
    } else {
        const rotor_list_type* rotors = aeroload_typesnvars::rotors_gl;
        r = rotors != nullptr && rotors->nrotor >= 1 ? rotors->rotor(1).radius : 0.0;
    }
    // Nothing returns here: a radius of 0 makes the scaled radii equal, and the outward check then
    // rejects the profile at its second line at the latest.
    if (r < 1e-6) input_tools::log_text("*** ERROR *** Rotor diameter equal zero in wake specific deficit file");
    if (n == 0) input_tools::log_text("*** ERROR *** Reading number of lines in wake specific deficit file");
    if (n < 2) {
        logging::log_warning_c("Wake specific deficit file " + name +
                               " holds fewer than two profile points - no deficit for the source");
        units::close(unit);
        return false;
    }
    // The profile grows line by line: a count beyond the lines the file
    // holds ends at its last line, whatever storage the count would ask for.
    std::vector<double> rad, ivu;
    for (int i = 1; i <= n; ++i) {
        std::vector<double> v;
        if (ffread::read_reals(unit, 2, v) != 0) {
            logging::log_warning_c("Wake specific deficit file " + name + " ends or holds no number in profile line " +
                                   std::to_string(i) + " - no deficit for the source");
            units::close(unit);
            return false;
        }
        // The file gives radii in rotor radii and winds as fractions of the mean wind: 0.5 and 0.7
        // with a radius of 50 m and 10 m/s become 25 m and -3 m/s.
        rad.push_back(v[0] * r);
        ivu.push_back((v[1] - 1.0) * u);
    }
    units::close(unit);
    // The profile runs outwards: radii that stand still or turn back would
    // divide its gradient by zero or make the radial search meaningless, and
    // a value out of range would carry no number into the wind.
    for (int i = 1; i <= n; ++i) {
        const std::size_t k = static_cast<std::size_t>(i - 1);
        const bool finite = std::isfinite(rad[k]) && std::isfinite(ivu[k]);
        const bool outward = i == 1 || rad[k] > rad[k - 1];
        if (!finite || !outward || (i > 1 && !std::isfinite((ivu[k] - ivu[k - 1]) / (rad[k] - rad[k - 1])))) {
            logging::log_warning_c("Wake specific deficit file " + name + ": profile line " + std::to_string(i) +
                                   (finite && !outward ? " does not lie outside the line before it"
                                                       : " holds a value out of range") +
                                   " - no deficit for the source");
            return false;
        }
    }
    d.nrad = n;
    d.rad.allocate(n);
    d.ivu.allocate(n);
    d.ivdudr.allocate(n);
    for (int i = 1; i <= n; ++i) {
        d.rad(i) = rad[static_cast<std::size_t>(i - 1)];
        d.ivu(i) = ivu[static_cast<std::size_t>(i - 1)];
    }
    // Each gradient belongs to the interval outwards from its point, and the last point repeats
    // the one before: radii 0, 10, 20 with values -4, -3, 0 give 0.1, 0.3, 0.3.
    for (int i = 1; i <= n - 1; ++i) d.ivdudr(i) = (d.ivu(i + 1) - d.ivu(i)) / (d.rad(i + 1) - d.rad(i));
    d.ivdudr(n) = d.ivdudr(n - 1);
    return true;
}

}  // namespace

// ---- The wake sub-block ------------------------------------------------------------------

void windturb_wake_input(wake_data_type& wake, masterfile_type*& masterfile) {
    // Reads until the end line, or until an error that makes the remaining lines meaningless, such
    // as more positions than sources; another unknown word is logged and reading goes on. Results
    // go straight into wake, so an early return leaves a partly filled record.
    line_type line;
    command_words_type words;
    bool seen_nsource = false, seen_pos = false, seen_op = false, seen_file = false;
    int npos_read = 0, nop_read = 0;
    double v[3];
    const double deg2rad = global_vars::global.deg2rad;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "begin") {
            const std::string& w2 = input_tools::word(words, 2);
            if (w2 == "mann_meanderturb") {
                wake.tmid = std::make_shared<mann_input_type>();
                windturb_mann::manninput(masterfile, *wake.tmid);
                if (wake.tmid->ctp && wake.tmid->ctp->high_freq_comp)
                    input_tools::log_text("*** WARNING *** Highfreq compensensation is active in wake meander turbulence");
            } else if (w2 == "mann_microturb") {
                // A microturb_factors line may have made the record already; it is kept, so that
                // the factors survive whichever of the two comes first.
                if (!wake.microturb) wake.microturb = std::make_shared<wake_microturb_type>();
                wake.microturb->tmid = std::make_shared<mann_input_type>();
                windturb_mann::manninput(masterfile, *wake.microturb->tmid);
            } else {
                input_tools::log_error_in_command_line(masterfile);
            }
        } else if (w1 == "dwm_model") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            wake.dwm_model = input_tools::nint(v[0]);
        } else if (w1 == "nsource") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            if (input_tools::nint(v[0]) > max_sources) {
                input_tools::log_text("*** ERROR ***  in wake input - nsource " + input_tools::word(words, 2) +
                                      " exceeds the " + std::to_string(max_sources) +
                                      " wake sources the model holds");
                return;
            }
            wake.nsource = input_tools::nint(v[0]);
            wake.ws = farray<wake_source_type, 1>{};
            wake.ws.allocate(std::max(wake.nsource, 0));
            seen_nsource = true;
        } else if (w1 == "source_pos") {
            genout_tools::get_parameters(words, 2, 3, v, masterfile);
            if (!seen_nsource) {
                input_tools::log_text("*** ERROR ***  in wake input - nource not specified before source_pos");
                return;
            }
            // Positions go to the sources in input order, so the third source_pos line fills
            // source 3; op_data lines are counted in the same way on their own counter.
            if (++npos_read > wake.nsource) {
                input_tools::log_text("*** ERROR ***  in wake input - more source positions than nsource");
                return;
            }
            wake.ws(npos_read).source_pos = vec3{v[0], v[1], v[2]};
            seen_pos = true;
        } else if (w1 == "tint_meander") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            wake.tint = v[0];
        } else if (w1 == "op_data") {
            genout_tools::get_parameters(words, 2, 2, v, masterfile);
            if (!seen_nsource) {
                input_tools::log_text("*** ERROR ***  in wake input - nource not specified before op_data");
                return;
            }
            if (++nop_read > wake.nsource) {
                input_tools::log_text("*** ERROR ***  in wake input - more op_data points than nsource");
                return;
            }
            // A second op_data line switches from one operating point for all sources to one for
            // each source.
            if (nop_read >= 2 && wake.multi_op_data == 0) wake.multi_op_data = 1;
            // The first value is used unchanged as the rotor's angular speed; the second is an
            // angle given in degrees.
            wake.ws(nop_read).op_data = fixed_array<double, 2>{v[0], v[1] * deg2rad};
            seen_op = true;
        } else if (w1 == "microturb_factors") {
            genout_tools::get_parameters(words, 2, 2, v, masterfile);
            if (!wake.microturb) wake.microturb = std::make_shared<wake_microturb_type>();
            wake.microturb->k_deficit = v[0];
            wake.microturb->k_gradient = v[1];
        } else if (w1 == "ble_parameters") {
            genout_tools::get_parameters(words, 2, 3, v, masterfile);
            wake.ble_parameters = fixed_array<double, 2>{v[0], v[1]};
        } else if (w1 == "write_ct_cq_file") {
            wake.ct_cq_file = input_tools::cut(input_tools::word(words, 2), 256);
        } else if (w1 == "write_final_deficits") {
            wake.final_deficits = input_tools::cut(input_tools::word(words, 2), 256);
        } else if (w1 == "use_specific_deficit_file") {
            wake.use_specific_deficit_file = input_tools::cut(input_tools::word(words, 2), 256);
            seen_file = true;
        } else if (w1 == "multiple_deficit_method") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            wake.multiple_deficit_method = input_tools::nint(v[0]);
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            if (seen_nsource && seen_pos && (seen_op || seen_file))
                input_tools::log_text("Wake commands read with succes");
            else
                input_tools::log_text("*** ERROR *** Not all needed Wake commands present - error");
            return;
        } else {
            input_tools::log_error_in_command_line(masterfile);
            // The model file ended inside the sub-block: no end line can come.
            if (w1 == "exit") {
                input_tools::log_text("*** ERROR *** Not all needed Wake commands present - error");
                return;
            }
        }
    }
}

// ---- Deficit profiles ----------------------------------------------------------------------

void near_deficit_profile(wake_deficit_type& near, const bem_state_type& bem, double r, double u, double abar,
                          int dwm_model) {
    // The radii are finally shrunk by f, which falls with the mean induction: abar = 0.3 gives 1 -
    // 0.09 * 0.45 = 0.9595.
    const double f = 1.0 - abar * abar * 0.9 * 0.5;
    const int n = bem.nrad;
    near.nrad = n;
    near.rad.allocate(n);
    near.ivu.allocate(n);
    // The profile grows outwards from the axis: each ring between two grid radii widens by (1 - a)
    // / (1 - 2a) to carry the same air at its lower speed, and is laid round the rings before it.
    // At a = 1/3 the ring area doubles, since 2/3 over 1/3 is 2, and the deficit is two thirds of
    // u.
    near.rad(1) = 0.0;
    for (int i = 1; i <= n - 1; ++i) {
        const bem_grid_point_type& p = bem.grid(1, i);
        double a = dwm_model == 1 ? p.a : p.a_raw;
        // An induction the quasi-steady computation could not settle would carry
        // no number into the wake.
        if (!std::isfinite(a))
            refuse("the quasi-steady computation of the source rotor gives no finite axial induction at radial point " +
                   std::to_string(i) + " - check op_data and the first aero block");
        // The ring factor divides by 1 - 2a, which reaches zero at a = 0.5. At the cap the factor
        // is about 0.53 / 0.06 = 8.8.
        a = std::min(a, 0.4699999988079071);
        const double r1 = r * bem.radius_nd(i + 1), r0 = r * bem.radius_nd(i);
        const double d = std::max(r1 * r1 - r0 * r0, 0.0);
        near.rad(i + 1) = std::sqrt(d * (1.0 - a) / (1.0 - 2.0 * a) + near.rad(i) * near.rad(i));
        near.ivu(i + 1) = -2.0 * a * u;
    }
    // The axis has no ring of its own and takes the innermost ring's deficit. The outermost point
    // is set to 0, so that the profile ends in undisturbed wind without a jump. n must be at least
    // 2, which get_near_deficit checks before the call.
    near.ivu(1) = near.ivu(2);
    near.ivu(n) = 0.0;
    for (int k = 2; k <= n; ++k) near.rad(k) = f * near.rad(k);
}

// Runs the source rotor once as a rigid, steadily turning rotor in uniform wind and makes a
// near-rotor profile of its induction. Section positions, orientations and speeds are overwritten,
// so one rotor can serve several sources in turn. The source must have op_data; windturb_wake_init
// checks this before the call.
void get_near_deficit(wake_deficit_type& near, const wake_source_type& source, rotor_type& rotor,
                      const wake_data_type& wake) {
    const double pi = global_vars::global.pi;
    const double u = gwsd.wsp;
    const int nb = rotor.nblades;
    const fixed_array<double, 2>& op = *source.op_data;
    std::vector<double> azi(static_cast<std::size_t>(nb));
    for (int i = 1; i <= nb; ++i) azi[static_cast<std::size_t>(i - 1)] = utils::mod_pi(-(i - 1) * 2.0 * pi / nb);
    // The rotor turns about the global y axis, along which the wind blows.
    const vec3 omega{0.0, op(1), 0.0};
    rotor.omega_r = omega;
    for (int i = 1; i <= nb; ++i) {
        rotor_blade_type& bl = rotor.blade(i);
        // t takes global components to blade components and its transpose goes back, which is why
        // section positions and axes are multiplied by tt.
        const mat33 t = utils::trans_gb(0.0, 0.0, azi[static_cast<std::size_t>(i - 1)], 0.0, op(2));
        const mat33 tt = utils::transpose(t);
        bl.base_link.tbase = t;
        bl.base_link.tbase_t = tt;
        for (int j = 1; j <= bl.nsec; ++j) {
            aero_section_type& s = bl.sec(j);
            const vec3 p = utils::matmul(tt, s.pos_b);
            for (int c = 1; c <= 3; ++c) s.pos_g(c) = rotor.center_g(c) + p(c);
            s.tsg = utils::matmul(tt, s.tsb);
            s.tgs = utils::transpose(s.tsg);
            const vec3 arm{s.pos_g(1) - rotor.center_g(1), s.pos_g(2) - rotor.center_g(2), s.pos_g(3) - rotor.center_g(3)};
            s.vel_g = utils::crossprod(omega, arm);
            s.acc_g = vec3{0.0, 0.0, 0.0};
        }
    }
    aeroload_calls2::get_aeroload_quasi(rotor, aeroload_typesnvars::aeinps_gl->aeinp(1), vec3{0.0, u, 0.0});
    const rotor_blade_type& b1 = rotor.blade(1);
    double sum = 0.0;
    for (int j = 1; j <= b1.nsec; ++j) sum += b1.sec(j).induc_g(2);
    // Induced wind opposes the flow along global y, so the sign is turned: a mean of -3 m/s at 10
    // m/s gives 0.3. It is a plain mean over the sections of blade 1, without weighting by area.
    const double abar = -(sum / b1.nsec) / u;
    if (!rotor.dyn_induc || !rotor.dyn_induc->bem || rotor.dyn_induc->bem->nrad < 2)
        refuse("the quasi-steady source rotor has no BEM grid of two radial points or more");
    near_deficit_profile(near, *rotor.dyn_induc->bem, rotor.radius, u, abar, wake.dwm_model);
}

// Serves all upwind sources with one march, since they share the near-rotor profile. Positions are
// passed in order of growing distance and the results are handed back in that same order, so both
// loops over nr must skip the same sources.
void get_downstream_deficit(wake_data_type& wake, const rotor_type& rotor) {
    const double u = gwsd.wsp, r = rotor.radius;
    ainslie_param_type p = march_input(wake, wake.near_deficit, u, r);
    const int n = wake.nsource;
    std::vector<int> nr(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 1; i <= n; ++i) nr[static_cast<std::size_t>(i - 1)] = i;
    auto tt = [&](int i) { return wake.ws(i).meander.transport_time; };
    // A bubble sort of the source numbers by transport time; the sources themselves stay in place.
    // Times 30, 10 and 20 give nr = 2, 3, 1, and equal times keep their input order.
    for (int pass = 2; pass <= n; ++pass)
        for (int i = n; i >= pass; --i)
            if (tt(nr[static_cast<std::size_t>(i - 2)]) > tt(nr[static_cast<std::size_t>(i - 1)]))
                std::swap(nr[static_cast<std::size_t>(i - 2)], nr[static_cast<std::size_t>(i - 1)]);
    double largest = 0.0;
    for (int i = 1; i <= n; ++i) largest = i == 1 ? tt(i) : std::max(largest, tt(i));
    p.xmax = std::max(largest * u / r, 0.1);
    int npos = 0;
    for (int i : nr)
        if (tt(i) > 0.0) {
            if (++npos > max_positions) refuse("more than 200 wake sources stand upwind");
            p.pos(npos) = distance_of(wake.ws(i), u, r);
        }
    p.npos = npos;
    farray<double, 3> out;
    ainslie::ainslie_all(p, out, 0);
    int k = 1;
    for (int i : nr)
        if (tt(i) > 0.0) fill_from_march(wake.ws(i).deficit, out, k++, p.dr, u, r);
}

// The source's deficit goes in as the near-rotor profile and comes out as the profile at the end
// of the march. Called twice without a new near-rotor profile in between, it would march the wake
// a second time.
void get_downstream_deficit_multi(wake_data_type& wake, const rotor_type& rotor, int i) {
    const double u = gwsd.wsp, r = rotor.radius;
    wake_source_type& s = wake.ws(i);
    ainslie_param_type p = march_input(wake, s.deficit, u, r);
    const double x = distance_of(s, u, r);
    p.xmax = x;
    p.npos = 1;
    for (int k = 1; k <= 200; ++k) p.pos(k) = x;
    farray<double, 3> out;
    ainslie::ainslie_all(p, out, 0);
    fill_from_march(s.deficit, out, 1, p.dr, u, r);
}

// ---- Set-up -------------------------------------------------------------------------------

void meander_filter(wake_data_type& wake, wake_source_type& source, int component, double fc) {
    // Low-pass filter of one path component: transform, clear the high coefficients, transform
    // back. The division by n is needed because the transform pair returns n times its input.
    // wake.vec, wake.coef and wake.work are shared scratch space, which windturb_wake_init
    // allocates and prepares before the first call.
    const int n = source.meander.npos;
    for (int j = 1; j <= n; ++j) wake.vec(j) = source.meander.pos_all_m(component, j);
    fft_mkl::df2trf(n, wake.vec.data(), wake.coef.data(), wake.work.data());
    // The coefficients from 2k + 1 on, above the cut-off, are cleared; k is
    // counted in real numbers, so that a cut-off beyond every harmonic keeps
    // the whole spectrum.
    const double first_cleared = 2.0 * std::round(n * fc * wake.dt_meander) + 1.0;
    if (first_cleared <= wake.coef.size(1))
        for (int p = std::max(static_cast<int>(first_cleared), 1); p <= wake.coef.size(1); ++p) wake.coef(p) = 0.0;
    fft_mkl::df2trb(n, wake.coef.data(), wake.vec.data(), wake.work.data());
    for (int j = 1; j <= n; ++j) source.meander.pos_all_m(component, j) = wake.vec(j) / n;
}

// Prepares what the run-time look-ups read. The order matters: transport times decide which
// sources count and how far their deficits march, and the rotor radius found with the deficits
// sets the cut-off of the path filter. Settings that cannot work stop the run through refuse.
void windturb_wake_init(wake_data_type& wake, const global_vars::global_type& global, double scale_time_start) {
    if (!wake.tint) wake.tint = gwsd.tint;
    if (wake.nsource < 1) return;
    input_tools::log_text("Initialization of wake wind");
    const double u = gwsd.wsp, t = global.time_stop;
    if (!(u > 0.0)) refuse("the mean wind speed wsp must be above 0");
    if (!(t > 0.0)) refuse("the simulation length must be above 0");
    if (wake.tmid) {
        const double dx = wake.tmid->box_spacing(1);
        if (!(dx > 0.0)) refuse("the spacing box_dim_u of the meander box must be above 0");
        // One step carries the box by one grid spacing: 5 m at 10 m/s gives 0.5 s. Without a box
        // the step is the whole simulation, and three constant samples are stored.
        wake.dt_meander = dx / u;
    } else {
        wake.dt_meander = t;
    }
    if (!(wake.dt_meander > 0.0)) refuse("the meander time step dt_meander must be above 0");
    // Two extra samples let the interpolation reach the final time: 100 s at 0.5 s gives 202, and
    // at 100 s windturb_wake_getpos needs floor(200) + 2. The number stays real until it is known
    // to fit an int.
    const double npos_real = std::round(t / wake.dt_meander) + 2.0;
    if (!(npos_real < 2.0e9)) refuse("the meander path of " + std::to_string(npos_real) + " samples is too long");
    const int npos = static_cast<int>(npos_real);
    for (int i = 1; i <= wake.nsource; ++i) {
        wake_source_type& s = wake.ws(i);
        vec3 diff;
        for (int c = 1; c <= 3; ++c) diff(c) = s.source_pos(c) - gwsd.center_pos0(c);
        const vec3 d = utils::matmul(gwv.global_to_wind, diff);
        // Positive for a source upwind of the wind-field centre: 400 m upwind at 10 m/s gives 40
        // s.
        s.meander.transport_time = -d(1) / u;
        s.source_pos_wind = vec3{0.0, d(2), d(3)};
        s.meander.npos = npos;
        s.meander.pos_all_m.allocate(3, npos);
        // A path starts as a straight line at the source's lateral and vertical place; without a
        // meander box it stays so.
        for (int k = 1; k <= npos; ++k)
            for (int c = 1; c <= 3; ++c) s.meander.pos_all_m(c, k) = s.source_pos_wind(c);
    }

    double r = 0.0;
    if (wake.use_specific_deficit_file) {
        const std::string name = trimmed(*wake.use_specific_deficit_file);
        // The name as the line reader lower-cased it finds its file through the path fix.
        if (!filesystem_tools::file_exists(path_utils::fix_path("", name)))
            logging::log_error_c("In wake meandering model. Error retrieving results from the use_specific_deficit_file: " +
                                 name);
        rotor_type rotor;
        read_user_defined_deficit(wake, rotor);
        r = rotor.radius;
        // The radius scales the final deficits and the meander cut-off frequencies.
        bool upwind = false;
        for (int i = 1; i <= wake.nsource; ++i) upwind = upwind || wake.ws(i).meander.transport_time > 0.0;
        if (upwind && !(r > 0.0))
            refuse("the rotor radius of the wake sources (the diameter of the deficit file) must be above 0");
    } else {
        aeinp_list_type* list = aeroload_typesnvars::aeinps_gl;
        if (list == nullptr || list->naeinp < 1)
            refuse("the deficits of the wake sources need an aero block (or use_specific_deficit_file)");
        aeinp_type& ae = list->aeinp(1);
        // The rotor set-up and get_near_deficit read this shared aero block, so its methods are
        // changed for the duration of the source computation and put back after the last source.
        const aeinp_type saved = ae;
        ae.induction_method = 1;
        ae.aerocalc_method = 1;
        ae.dynstall_method = 0;
        ae.tiploss_method = 1;
        rotor_type rotor;
        rotor.name = "wake source";
        rotor.nblades = ae.nblades_inp;
        aeroload_calls2::aeroload_init(rotor, ae);
        r = rotor.radius;
        if (!(r > 0.0)) refuse("the radius of the source rotor must be above 0");
        rotor.tgr = identity();
        rotor.trg = identity();
        rotor.center_g = wake.ws(1).source_pos;
        if (wake.multi_op_data == 0) {
            input_tools::log_text("Single operation data point used for wake calculations");
            // Source 1 gives the operating point for all sources in this branch, even if it does
            // not itself stand upwind.
            if (!wake.ws(1).op_data) refuse("wake source 1 has no operating point (op_data)");
            get_near_deficit(wake.near_deficit, wake.ws(1), rotor, wake);
            get_downstream_deficit(wake, rotor);
            if (wake.ct_cq_file) write_ct_cq(wake, rotor);
        } else if (wake.multi_op_data == 1) {
            input_tools::log_text("Multiple operation data points used for wake calculations.");
            for (int i = 1; i <= wake.nsource; ++i) {
                wake_source_type& s = wake.ws(i);
                if (!(s.meander.transport_time > 0.0)) continue;
                if (!s.op_data) refuse("wake source " + std::to_string(i) + " has no operating point (op_data)");
                s.deficit = wake_deficit_type{};
                get_near_deficit(s.deficit, s, rotor, wake);
                get_downstream_deficit_multi(wake, rotor, i);
            }
        }
        ae = saved;
    }
    if (wake.final_deficits) write_final_deficit(wake, r);

    if (wake.tmid) {
        // Each path sample drifts through the box for its source's transport time.
        double lookups = 0.0;
        for (int i = 1; i <= wake.nsource; ++i) {
            // 202 samples that each drift for 80 steps count as 16160 look-ups. The negated
            // comparison below also refuses a sum that is not a number.
            const double tt = wake.ws(i).meander.transport_time;
            if (tt > 0.0) lookups += static_cast<double>(npos) * std::trunc(tt / wake.dt_meander);
        }
        if (!(lookups <= max_meander_lookups))
            refuse("the meandering paths need " + std::string(stringutils::trim_blanks(ffmt::es(lookups, 11, 4))) +
                   " turbulence box look-ups, more than 1E+08 - a wake source stands too far upwind of the wind-field "
                   "centre for the spacing of the meander box");
        wake.tmod = std::make_shared<mann_runtime_type>();
        windturb_mann::turb_mann_init(*wake.tmid, *wake.tmod, *wake.tint, t, scale_time_start);
        const int n = npos;
        if (!wake.vec.allocated()) wake.vec.allocate(n);
        if (!wake.coef.allocated()) wake.coef.allocate(n + 2);
        if (!wake.work.allocated()) wake.work.allocate(2 * n + 15);
        // Fills the workspace for length n, which both transforms in meander_filter rely on; one
        // preparation serves all sources.
        fft_mkl::dfftri(n, wake.work.data());
        const double dt = wake.dt_meander;
        for (int i = 1; i <= wake.nsource; ++i) {
            wake_source_type& s = wake.ws(i);
            if (!(s.meander.transport_time > 0.0)) continue;
            // Whole steps are taken and a remainder is dropped: 40 s at 0.5 s makes 80.
            const int m = input_tools::trunc_int(s.meander.transport_time / dt);
            for (int k = 1; k <= n; ++k) {
                // Sample k is air released at its own time, so it starts k - 1 steps further back
                // in the box. Its along-wind coordinate stays fixed because the turbulence is
                // carried with the wind; each step moves it sideways and vertically by the
                // turbulence at the place it has reached.
                vec3 p{-u * (k - 1) * dt, s.meander.pos_all_m(2, k), s.meander.pos_all_m(3, k)};
                for (int step = 1; step <= m; ++step) {
                    vec3 turb{0.0, 0.0, 0.0};
                    windturb_mann::get_turb_mann(p, *wake.tmid, *wake.tmod, turb);
                    p(2) += dt * turb(2);
                    p(3) += dt * turb(3);
                }
                for (int c = 1; c <= 3; ++c) s.meander.pos_all_m(c, k) = p(c);
            }
            // At 10 m/s and a radius of 50 m the sideways cut-off is 0.05 Hz and the vertical one
            // 0.1 Hz. r must be above 0 here, which both ways of getting the deficits ensure for
            // upwind sources.
            meander_filter(wake, s, 2, u / (4.0 * r));
            meander_filter(wake, s, 3, u / (2.0 * r));
        }
        wake.vec.deallocate();
        wake.coef.deallocate();
        wake.work.deallocate();
        windturb_mann::close_turb_mann(*wake.tmid);
    }

    if (wake.microturb) {
        wake_microturb_type& mt = *wake.microturb;
        if (!mt.tmid) {
            logging::log_warning_c("Wake micro turbulence factors given without a mann_microturb box - no micro turbulence");
            // Dropping the record makes the run-time test on microturb fail, so the factors have
            // no effect.
            wake.microturb.reset();
        } else {
            const double dx = mt.tmid->box_spacing(1);
            if (!(dx > 0.0)) refuse("the spacing box_dim_u of the micro-turbulence box must be above 0");
            mt.tmod = std::make_shared<mann_runtime_type>();
            // The duration passed is the time the box takes to go by: 1001 points of 2 m at 10 m/s
            // give 200 s.
            windturb_mann::turb_mann_init(*mt.tmid, *mt.tmod, mt.microturb_std / u,
                                          static_cast<double>(mt.tmid->box_points(1) - 1) * dx / u, 0.0);
        }
    }
}

// ---- The wake wind at a point ---------------------------------------------------------------

vec3 windturb_wake_getpos(double time, const wake_data_type& wake, const wake_source_type& source) {
    // Gives the wake centre at a given time, interpolated between stored samples. Times before 0,
    // and a time that is not a number, get the first sample; times past the last full interval get
    // the last one.
    const farray<double, 2>& path = source.meander.pos_all_m;
    const int npos = source.meander.npos;
    const double dt = wake.dt_meander;
    auto sample = [&](int k) { return vec3{path(1, k), path(2, k), path(3, k)}; };
    // Outside the stored path: the nearest sample.
    if (!(time >= 0.0)) return sample(1);
    const double q = time / dt;
    // Interpolation needs the samples of the interval's two ends.
    if (!(std::floor(q) + 2.0 <= npos)) return sample(npos);
    // Sample i + 1 belongs to time i * dt. For time 1.2 and dt 0.5, i is 2 and the ends are 1.0
    // and 1.5, so samples 3 and 4 are weighted 0.6 and 0.4.
    const int i = static_cast<int>(q);
    const double t0 = i * dt, t1 = (i + 1) * dt;
    if (std::abs(t1 - t0) < 1e-7) return sample(i + 1);
    vec3 c;
    for (int k = 1; k <= 3; ++k)
        c(k) = path(k, i + 1) * (time - t1) / (t0 - t1) + path(k, i + 2) * (time - t0) / (t1 - t0);
    return c;
}

// Adds the deficit and wake turbulence of the upwind sources to wspm, scaled by factor. The point
// comes twice: pos_g in global axes decides whether it lies behind a source, while posm gives its
// place in the wake and in the turbulence box. What wspm holds on entry is kept and added to.
void windturb_wake_getwsp(double time, wake_data_type& wake, double factor, const vec3& posm, const vec3& pos_g,
                          vec3& wspm) {
    const double u = gwsd.wsp;
    double deficit = 0.0;
    vec3 micro{0.0, 0.0, 0.0};
    for (int is = 1; is <= wake.nsource; ++is) {
        wake_source_type& s = wake.ws(is);
        if (!(s.meander.transport_time > 0.0)) continue;
        const wake_deficit_type& d = s.deficit;
        // A source whose profile could not be had adds nothing.
        if (d.nrad < 2) continue;
        vec3 diff;
        for (int c = 1; c <= 3; ++c) diff(c) = pos_g(c) - s.source_pos(c);
        // The along-wind component alone is needed, so one matrix row is used. A point level with
        // the source or in front of it is not in its wake.
        const double d1 = gwv.global_to_wind(1, 1) * diff(1) + gwv.global_to_wind(1, 2) * diff(2) +
                          gwv.global_to_wind(1, 3) * diff(3);
        if (!(d1 > 0.0)) continue;
        const vec3 c = windturb_wake_getpos(time, wake, s);
        const vec3 p{posm(1), posm(2) - c(2), posm(3) - c(3)};
        const double r = std::sqrt(p(2) * p(2) + p(3) * p(3));
        // At and beyond the last radius there is no wake. Being strictly inside also keeps point k
        // + 1 within the profile.
        if (!(r < d.rad(d.nrad))) continue;
        int k = 0;
        if (d.dr) {
            // Even spacing gives the interval by division: r = 6 with a step of 2.5 gives k = 3,
            // the interval from 5 to 7.5.
            k = input_tools::trunc_int(r / *d.dr) + 1;
        } else {
            while (k < d.nrad - 1 && d.rad(k + 1) < r) ++k;
        }
        // Rounding at an interval's edge could otherwise put k or k + 1 outside the arrays.
        if (k < 1) k = 1;
        if (k >= d.nrad) k = d.nrad - 1;
        const double r0 = d.dr ? (k - 1) * *d.dr : d.rad(k);
        const double r1 = d.dr ? k * *d.dr : d.rad(k + 1);
        const double ud = aeroload_tools::intpol_r8(r, r0, r1, d.ivu(k), d.ivu(k + 1));
        vec3 ts{0.0, 0.0, 0.0};
        if (wake.microturb && wake.microturb->tmod) {
            wake_microturb_type& mt = *wake.microturb;
            windturb_mann::get_turb_mann(p, *mt.tmid, *mt.tmod, ts);
            const double g = std::abs(aeroload_tools::intpol_r8(r, r0, r1, d.ivdudr(k), d.ivdudr(k + 1)));
            // Turbulence is stronger where the wake is deep or its profile steep: a deficit of 3
            // at 10 m/s and a gradient of 0.1 with factors 0.5 and 0.2 give 0.15 + 0.02 = 0.17.
            const double scale = std::abs(ud / u) * mt.k_deficit + g * mt.k_gradient;
            for (int i = 1; i <= 3; ++i) ts(i) *= scale;
        }
        // Deficits are negative. For -2 and -3, method 1 keeps -3 together with that source's
        // turbulence, and method 2 sums to -5 and adds the turbulences. Other values leave both at
        // zero.
        if (wake.multiple_deficit_method == 1) {
            if (ud < deficit) {
                deficit = ud;
                micro = ts;
            }
        } else if (wake.multiple_deficit_method == 2) {
            deficit += ud;
            for (int i = 1; i <= 3; ++i) micro(i) += ts(i);
        }
    }
    wspm(1) += factor * deficit + factor * micro(1);
    wspm(2) += factor * micro(2);
    wspm(3) += factor * micro(3);
}

// ---- Output sensors ---------------------------------------------------------------------------

void wind_wake_output(const command_words_type& words, const masterfile_type* masterfile, output_type& object) {
    // A wake position takes three consecutive sensors. They are appended before the line is fully
    // checked, and appended counts them, so that a refused line removes exactly what it added.
    genout_tools::inc_output_sensor(object, 1);
    const int e = object.nsensor;
    object.sensor(e).words(1) = input_tools::cut(input_tools::word(words, 1), 50);
    const std::string& w2 = input_tools::word(words, 2);
    int appended = 1;
    bool ok = false;
    if (w2 == "wake_pos") {
        genout_tools::get_parameters(words, 3, 1, &object.sensor(e).params(1), masterfile);
        genout_tools::inc_output_sensor(object, 2);
        appended = 3;
        int status = 0;
        genout_tools::get_only_exclude(words, std::span<sensor_type>(object.sensor.ptr(e), 3), status);
        if (status != -1) {
            genout_tools::get_label(words, object.sensor(e).label);
            genout_tools::get_id(words, object.sensor(e).id);
            for (int i = e + 1; i <= e + 2; ++i) {
                object.sensor(i).label = object.sensor(e).label;
                object.sensor(i).id = object.sensor(e).id;
            }
            object.sensor(e).words(2) = input_tools::cut(w2, 50);
            ok = true;
        }
    }
    if (!ok) {
        input_tools::log_line(ffmt::line() << "*** ERROR ***  in command line " << masterfile->line_nr
                                           << " Masterfile name: " << trimmed(masterfile->name));
        input_tools::log_line_content(masterfile);
        input_tools::log_text("Output sensor neglected");
        genout_tools::decr_output_sensor(object, appended);
    }
}

void wind_wake_calc_output(const wake_data_type* wake, std::string_view action, output_type& object) {
    static const char* const comp[3] = {"pos_x", "pos_y", "pos_z"};
    // Sensors of other kinds are stepped over singly, wake positions in blocks of three as
    // wind_wake_output made them.
    int i = 1;
    while (i <= object.nsensor) {
        const sensor_type& first = object.sensor(i);
        if (trimmed(first.words(1)) != "wind_wake" || trimmed(first.words(2)) != "wake_pos") {
            ++i;
            continue;
        }
        const int j = input_tools::trunc_int(first.params(1));
        // The order of the tests matters: an absent wake or a source number out of range is ruled
        // out before ws(j) is read.
        const bool active = wake != nullptr && j >= 1 && j <= wake->nsource &&
                            wake->ws(j).meander.transport_time > 0.0;
        if (active) {
            const vec3 c = windturb_wake_getpos(global_vars::global.time, *wake, wake->ws(j));
            // The along-wind place is put out as 0, because after meandering the first coordinate
            // of a sample is a place in the turbulence box.
            const double value[3] = {0.0, c(2), c(3)};
            for (int n = 0; n < 3 && i + n <= object.nsensor; ++n) {
                sensor_type& s = object.sensor(i + n);
                s.ov.value = value[n];
                if (trimmed(s.ov.desc).empty())
                    s.ov.desc = std::string("Wake ") + comp[n] + " of source " + ffmt::i(j, 3) + ", Met. coo. " +
                                s.label;
                if (trimmed(s.ov.name).empty()) s.ov.name = "wake " + ffmt::i(j, 3) + " gl. pos " + comp[n];
                if (trimmed(s.ov.unit).empty()) s.ov.unit = "m";
                if (!s.excluded) genout_tools::put_output(i + n, s.ov, action, object);
            }
        } else {
            // A source that is absent or not upwind still puts out its sensors, so they keep their
            // places in the output.
            sensor_type& s = object.sensor(i);
            s.ov.value = 0.0;
            if (trimmed(s.ov.desc).empty()) s.ov.desc = " Empty";
            if (trimmed(s.ov.name).empty()) s.ov.name = " Empty";
            for (int n = 0; n < 3 && i + n <= object.nsensor; ++n)
                if (!object.sensor(i + n).excluded)
                    genout_tools::put_output(i + n, object.sensor(i + n).ov, action, object);
        }
        i += 3;
    }
}

// ---- Deficit files --------------------------------------------------------------------------

void read_user_defined_deficit(wake_data_type& wake, rotor_type& rotor) {
    // Reads the one file again for each upwind source, so they all get the same profile. The
    // radius in rotor comes from that file too and stays at its default when no source stands
    // upwind.
    const std::string name = trimmed(*wake.use_specific_deficit_file);
    const double u = gwsd.wsp;
    for (int i = 1; i <= wake.nsource; ++i) {
        wake_source_type& s = wake.ws(i);
        if (!(s.meander.transport_time > 0.0)) continue;
        wake_deficit_type d;
        double r = 0.0;
        const bool ok = read_profile(name, d, r, u);
        rotor.radius = r;
        // A source without a usable profile keeps none.
        s.deficit = ok ? std::move(d) : wake_deficit_type{};
    }
}

// Writes one table for each upwind source, with radii in rotor radii and deficits as fractions of
// the mean wind, so -3 at 10 m/s appears as -0.3. A file that cannot be opened is logged and the
// set-up goes on; a source without a profile gets its heading but no rows.
void write_final_deficit(const wake_data_type& wake, double r) {
    const std::string name = trimmed(*wake.final_deficits);
    const int unit = open_result(name);
    if (unit == 0) {
        input_tools::log_text("*** ERROR *** Error writing Final Deficit file: " + name);
        return;
    }
    const double u = gwsd.wsp;
    units::write_line(unit, underscores());
    units::write_line(unit, "  Version ID : " + trimmed(global_vars::global.version));
    for (int i = 1; i <= wake.nsource; ++i) {
        const wake_source_type& s = wake.ws(i);
        if (!(s.meander.transport_time > 0.0)) continue;
        const wake_deficit_type& d = s.deficit;
        units::write_line(unit, underscores());
        units::write_line(unit, "Final deficit of wake source number " + ffmt::i(i, 3));
        units::write_line(unit, (ffmt::line() << "x_pos (global)" << s.source_pos(1)).str());
        units::write_line(unit, (ffmt::line() << "y_pos (global)" << s.source_pos(2)).str());
        units::write_line(unit, (ffmt::line() << "z_pos (global)" << s.source_pos(3)).str());
        units::write_line(unit, "");
        units::write_line(unit, "           radius r/R  deficit1..N");
        for (int j = 1; j <= d.nrad; ++j) {
            const double rr = d.dr ? (j - 1) * *d.dr / r : d.rad(j) / r;
            units::write_line(unit, std::string(10, ' ') + e_field(rr) + " " + e_field(d.ivu(j) / u));
        }
    }
    units::close(unit);
}

// Needs the rotor as get_near_deficit left it, because the induction results of blade 1 are read
// from it; windturb_wake_init calls it in the branch with a single operating point. Unlike with
// the deficit file, a failure to open stops the run.
void write_ct_cq(const wake_data_type& wake, const rotor_type& rotor) {
    const std::string name = trimmed(*wake.ct_cq_file);
    const int unit = open_result(name);
    if (unit == 0) logging::log_error_c("Error opening ct_cq_file: " + name);
    units::write_line(unit, underscores());
    units::write_line(unit, "  Version ID : " + trimmed(global_vars::global.version));
    units::write_line(unit, "  Ct and Cq distribution of upstream turbine");
    units::write_line(unit, underscores());
    units::write_line(unit, "  r/R          Ct           Cq");
    const rotor_blade_type& b = rotor.blade(1);
    const int nsec = b.nsec;
    for (int i = 1; i <= nsec; ++i) {
        const fixed_array<double, 21>& val = rotor.dyn_induc->blade(1).sec(i).val;
        // Radii are divided by that of the outermost section, so the last row reads 1.
        units::write_line(unit, " " + e_field(b.sec(i).radius / b.sec(nsec).radius) + " " + e_field(val(1)) + " " +
                                    e_field(val(2)));
    }
    units::close(unit);
}

}  // namespace windturb_wake_calls
