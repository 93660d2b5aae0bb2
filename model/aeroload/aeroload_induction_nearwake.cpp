/*
 * Computes the velocity that the vortices trailed from each blade induce at the blade's own
 * sections, and stores it there as induc_nw_g. Set-up runs after the BEM set-up and sizes the
 * shared nearwake_type state. Each update then repeats a pass: circulation from the section flow,
 * trailed vorticity from its spanwise differences, decaying states and their sum, relaxation, and
 * new section flow, until the velocity settles. States come in pairs, the value at the start of
 * the step and an _iter value that each pass rebuilds from it, so passes do not accumulate. The
 * flat arrays run fastest over trailing points, then control points, then blades.
 */
#include "model/aeroload/aeroload_induction_nearwake.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_calcforces.h"
#include "model/aeroload/aeroload_dynstall_ateflap.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "string_utils.h"

namespace aeroload_induction_nearwake {

// Scratch vectors shared by set_pass_geometry, cal_relax_factor and write_section_induction. Each
// use overwrites them before reading, so nothing carries over between calls, but two such calls
// must not run at the same time.
vec3 vl_inner{};
vec3 vl_outer{};
vec3 vec3_temp{};

namespace {

// New states and induced velocity of one component over all blades. dgamma_c
// is this component's part of the trailed vorticity (T, B); the state and
// velocity pointers already point at this component's plane. With a ratio
// the new vorticity is weighted by it before the decay-function weights.
template <bool two_exp, bool weighted>
void component_pass(std::size_t t, std::size_t p, std::size_t nb, const double* dgamma_c,
                    const double* ratio, const double* xw_dec, const double* fac_x,
                    const double* yw_dec, const double* fac_y, double* xw_iter, double* yw_iter,
                    double* w_iter) {
    for (std::size_t b = 0; b < nb; ++b)
        for (std::size_t k = 0; k < p; ++k) {
            // Start of the run of trailing points for control point k of blade b, both counted
            // from 0. With t = 4 and p = 3, k = 1 on b = 1 starts at 4 * (1 + 3 * 1) = 16.
            const std::size_t base = t * (k + p * b);
            for (std::size_t i = 0; i < t; ++i) {
                const std::size_t g = base + i;
                double d = dgamma_c[i + t * b];
                if constexpr (weighted) d = d * ratio[g];
                // The decayed old state is only read, so a further pass of the same step replaces
                // the new state instead of adding to it.
                xw_iter[g] = d * fac_x[g] + xw_dec[g];
                if constexpr (two_exp) yw_iter[g] = d * fac_y[g] + yw_dec[g];
            }
        }

    // Induced velocity: the plain sum of the states over the trailed vortices.
    for (std::size_t b = 0; b < nb; ++b)
        for (std::size_t k = 0; k < p; ++k) {
            const std::size_t base = t * (k + p * b);
            double w = 0.0;
            for (std::size_t i = 0; i < t; ++i) {
                if constexpr (two_exp)
                    w += xw_iter[base + i] + yw_iter[base + i];
                else
                    w += xw_iter[base + i];
            }
            w_iter[k + p * b] = w;
        }
}

// Turns the run-time choice of a ratio into a template argument once, which keeps the test out of
// the innermost loop.
template <bool two_exp>
void component_pass(std::size_t t, std::size_t p, std::size_t nb, const double* dgamma_c,
                    const double* ratio, const double* xw_dec, const double* fac_x,
                    const double* yw_dec, const double* fac_y, double* xw_iter, double* yw_iter,
                    double* w_iter) {
    if (ratio)
        component_pass<two_exp, true>(t, p, nb, dgamma_c, ratio, xw_dec, fac_x, yw_dec, fac_y, xw_iter,
                                      yw_iter, w_iter);
    else
        component_pass<two_exp, false>(t, p, nb, dgamma_c, ratio, xw_dec, fac_x, yw_dec, fac_y, xw_iter,
                                       yw_iter, w_iter);
}

}  // namespace

namespace detail {

// Null pointers choose the variant: without yw_iter there is one decay function, without
// sin_tilt_local only the axial component. In the axial case the second plane of the states and of
// w_iter is left as it was.
void cal_w_iter_pass(int nblades, int ntrailed, int nsections, const double* gammael,
                     const double* cos_tilt_local, const double* sin_tilt_local,
                     const double* xw_dec, const double* fac_x, const double* yw_dec,
                     const double* fac_y, const double* ratio, double* xw_iter, double* yw_iter,
                     double* w_iter) {
    // Negative counts must be caught before the conversion to an unsigned size, where they would
    // become huge.
    if (nblades < 1) return;
    const std::size_t t = ntrailed > 0 ? static_cast<std::size_t>(ntrailed) : 0;
    const std::size_t p = nsections > 0 ? static_cast<std::size_t>(nsections) : 0;
    const std::size_t nb = static_cast<std::size_t>(nblades);
    // Distance between the axial and the tangential plane of the state arrays; w_plane is the same
    // for the velocities, which have no trailing-point index.
    const std::size_t state_plane = t * p * nb;
    const std::size_t w_plane = p * nb;
    const bool two_exp = yw_iter != nullptr;
    const int ncomp = sin_tilt_local ? 2 : 1;
    const double* tilt[2] = {cos_tilt_local, sin_tilt_local};

    // Trailed vorticity: inboard minus outboard bound circulation.
    std::vector<double> dgamma(t * nb);
    // gammael holds one value more per blade than there are trailing points, hence the stride t +
    // 1. Circulations 0, 5, 3, 0 give trailed vorticity -5, 2, 3, which sums to zero because both
    // end values are zero.
    for (std::size_t b = 0; b < nb; ++b)
        for (std::size_t i = 0; i < t; ++i)
            dgamma[i + t * b] = gammael[i + (t + 1) * b] - gammael[i + 1 + (t + 1) * b];

    std::vector<double> dgamma_c(t * nb);
    for (int c = 0; c < ncomp; ++c) {
        // Part of the trailed vorticity along this component.
        for (std::size_t b = 0; b < nb; ++b)
            for (std::size_t i = 0; i < t; ++i)
                dgamma_c[i + t * b] = dgamma[i + t * b] * tilt[c][i + t * b];

        // The convection correction weights the tangential component only.
        const double* r = c == 1 ? ratio : nullptr;
        const std::size_t s0 = state_plane * static_cast<std::size_t>(c);
        double* w = w_iter + w_plane * static_cast<std::size_t>(c);
        // Only states and velocities move on by a plane. fac_x and fac_y have no component index,
        // so both components read the same factors.
        if (two_exp)
            component_pass<true>(t, p, nb, dgamma_c.data(), r, xw_dec + s0, fac_x, yw_dec + s0, fac_y,
                                 xw_iter + s0, yw_iter + s0, w);
        else
            component_pass<false>(t, p, nb, dgamma_c.data(), r, xw_dec + s0, fac_x, nullptr, nullptr,
                                  xw_iter + s0, nullptr, w);
    }
}

}  // namespace detail

// One decay function, axial only. The ratio is null here and in the three variants below, because
// the decay routines have already multiplied the convection correction into the factors.
void cal_w_iter_1exp_ax(int nblades, int ntrailed, int nsections, const double* gammael,
                        const double* cos_tilt_local, const double* xw_dec, const double* fac_x,
                        double* xw_iter, double* w_iter) {
    detail::cal_w_iter_pass(nblades, ntrailed, nsections, gammael, cos_tilt_local, nullptr, xw_dec, fac_x,
                            nullptr, nullptr, nullptr, xw_iter, nullptr, w_iter);
}

// One decay function with both components. Passing sin_tilt_local is what makes the pass fill the
// second plane, so xw_dec, xw_iter and w_iter need room for two planes.
void cal_w_iter_1exp_ax_tan(int nblades, int ntrailed, int nsections, const double* gammael,
                            const double* cos_tilt_local, const double* sin_tilt_local,
                            const double* xw_dec, const double* fac_x, double* xw_iter,
                            double* w_iter) {
    detail::cal_w_iter_pass(nblades, ntrailed, nsections, gammael, cos_tilt_local, sin_tilt_local, xw_dec,
                            fac_x, nullptr, nullptr, nullptr, xw_iter, nullptr, w_iter);
}

// Two decay functions, axial only. The y states are added to the x states as they are, since the
// minus sign of the second function already sits in fac_y.
void cal_w_iter_2exp_ax(int nblades, int ntrailed, int nsections, const double* gammael,
                        const double* cos_tilt_local, const double* xw_dec, const double* fac_x,
                        const double* yw_dec, const double* fac_y, double* xw_iter, double* yw_iter,
                        double* w_iter) {
    detail::cal_w_iter_pass(nblades, ntrailed, nsections, gammael, cos_tilt_local, nullptr, xw_dec, fac_x,
                            yw_dec, fac_y, nullptr, xw_iter, yw_iter, w_iter);
}

// Two decay functions and both components, the full model. All state arrays and w_iter need two
// planes.
void cal_w_iter_2exp_ax_tan(int nblades, int ntrailed, int nsections, const double* gammael,
                            const double* cos_tilt_local, const double* sin_tilt_local,
                            const double* xw_dec, const double* fac_x, const double* yw_dec,
                            const double* fac_y, double* xw_iter, double* yw_iter, double* w_iter) {
    detail::cal_w_iter_pass(nblades, ntrailed, nsections, gammael, cos_tilt_local, sin_tilt_local, xw_dec,
                            fac_x, yw_dec, fac_y, nullptr, xw_iter, yw_iter, w_iter);
}

// ---- Input ------------------------------------------------------------------------

namespace {

std::string file_name(const masterfile_type* mf) {
    return std::string(stringutils::trim_trailing_blanks(mf->name));
}

// Marked as not returning, so callers need no path after it: an unknown command cannot carry on
// into the next loop turn.
[[noreturn]] void command_line_error(const masterfile_type* mf, const std::string& why) {
    logging::log_error_cic("Error in command line ", mf->line_nr, " Masterfile name: " + file_name(mf) + " - " + why);
}

// The one numeric parameter of a command, its second word; a command
// without it stops the run (the line reader's parameter check).
double parameter(const command_words_type& words, const masterfile_type* mf) {
    double x = 0.0;
    genout_tools::get_parameters(words, 2, 1, &x, mf);
    return x;
}

// A switch that takes 1 or 0 only.
void read_switch(const command_words_type& words, const masterfile_type* mf, bool& field, const std::string& name,
                 const std::string& what) {
    const int v = input_tools::trunc_int(parameter(words, mf));
    if (v == 1) {
        field = true;
        input_tools::log_text(what + " is enabled.");
    } else if (v == 0) {
        field = false;
        input_tools::log_text(what + " is disabled.");
    } else {
        input_tools::log_text("*** ERROR *** " + name + " should be either 1 or 0.");
        command_line_error(mf, name + " " + std::to_string(v) + ", expected 1 or 0");
    }
}

}  // namespace

// Reads commands until "end", which is the only normal way out; blank lines are passed over and an
// unknown word is an error. The fields of aeinp are set as the lines come, so a repeated command
// overwrites the earlier value and an absent one leaves the field as it was.
void get_induction_nearwake_input(masterfile_type*& masterfile, aeinp_type& aeinp) {
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string w1(stringutils::trim_trailing_blanks(input_tools::word(words, 1)));
        if (w1 == "nw_sweep") {
            read_switch(words, masterfile, aeinp.nw_sweep, "nw_sweep", "The sweep modification to the near-wake model");
        } else if (w1 == "nw_curved_bound") {
            read_switch(words, masterfile, aeinp.nw_curved_bound, "nw_curved_bound",
                        "The curved bound vortex influence in the near-wake model");
        } else if (w1 == "only_one_nw_function") {
            aeinp.only_one_nw_function = input_tools::trunc_int(parameter(words, masterfile));
        } else if (w1 == "only_axial_nw") {
            aeinp.only_axial_nw = input_tools::trunc_int(parameter(words, masterfile));
        } else if (w1 == "fast_nwm") {
            aeinp.fast_nwm = input_tools::trunc_int(parameter(words, masterfile));
        } else if (w1 == "fixed_kfw") {
            const double x = parameter(words, masterfile);
            // At least 1e-6; a value that is no number gives 1e-6 as well.
            aeinp.fixed_kfw = static_cast<float>(x > 1.0e-6 ? x : 1.0e-6);
        } else if (w1 == "r_core") {
            aeinp.r_core = static_cast<float>(parameter(words, masterfile));
        } else if (w1 == "nw_log_output") {
            aeinp.nw_log_output = input_tools::trunc_int(parameter(words, masterfile));
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            input_tools::log_text("Nearwake commands read with succes");
            return;
        } else {
            command_line_error(masterfile,
                               aeroload_tools::unknown_command_text(
                                   w1, "nearwake_method sub-block",
                                   "nw_sweep, nw_curved_bound, only_one_nw_function, only_axial_nw, fast_nwm, "
                                   "fixed_kfw, r_core, nw_log_output, end"));
        }
    }
}

// ---- State ------------------------------------------------------------------------

void get_induction_nearwake_init(rotor_type& rotor) {
    // Builds a fresh near-wake state and hangs it on the rotor. rotor.dyn_induc and its bem state
    // must exist with nrad set, since all sizes follow from it.
    auto state = std::make_shared<nearwake_type>();
    rotor.dyn_induc->nearwake = state;
    nearwake_type& nw = *state;
    bem_state_type& bem = *rotor.dyn_induc->bem;
    const int n = bem.nrad;
    const int nbl = rotor.nblades;
    // Control points are the BEM points without the two ends, and trailing points lie at the ends
    // and between the inner points. Ten BEM points give 8 control points and 9 trailing points.
    nw.n_cp = n - 2;
    nw.n_tp = n - 1;
    const bnd cp{1, n - 2}, tp{1, n - 1}, tp0{0, n - 1}, bl{1, nbl}, rad{1, n}, comp{1, 2};

    nw.rbemfac.allocate(rad);
    nw.bemvfac.allocate(tp);
    nw.rbemint.allocate(rad);
    nw.bemvint.allocate(tp);
    nw.r_cp.allocate(cp);
    nw.r_tp.allocate(tp);
    nw.r_bem.allocate(rad);
    // The circulation starts at index 0 and ends at n_cp + 1, so there is a zero value beyond the
    // first and the last control point to take differences against.
    nw.gammael.allocate(tp0, bl);
    nw.ang_tilt_local.allocate(tp, bl);
    nw.cos_tilt_local.allocate(tp, bl);
    nw.sin_tilt_local.allocate(tp, bl);
    // Until the inflow gives a tilt, the trailed vorticity counts as axial.
    nw.cos_tilt_local.fill(1.0);
    // The last index is the component: 1 axial, 2 tangential.
    nw.w.allocate(cp, bl, comp);
    nw.w_lasttime.allocate(cp, bl, comp);
    nw.w_iter.allocate(cp, bl, comp);
    nw.fac_x.allocate(tp, cp, bl);
    nw.fac_y.allocate(tp, cp, bl);
    nw.convcorr.allocate(tp, cp, bl);
    nw.xw.allocate(tp, cp, bl, comp);
    nw.xw_iter.allocate(tp, cp, bl, comp);
    nw.yw.allocate(tp, cp, bl, comp);
    nw.yw_iter.allocate(tp, cp, bl, comp);
    nw.xw_dec.allocate(tp, cp, bl, comp);
    nw.yw_dec.allocate(tp, cp, bl, comp);
    nw.phi.allocate(tp, cp);
    nw.phi_straight.allocate(tp, cp);
    nw.xc.allocate(cp, bl);
    nw.xc_iter.allocate(cp, bl);
    nw.yc.allocate(cp, bl);
    nw.yc_iter.allocate(cp, bl);
    nw.zc.allocate(cp, bl);
    nw.zc_iter.allocate(cp, bl);
    nw.d_x.allocate(tp, cp);
    nw.d_y.allocate(tp, cp);
    nw.gammaelsteady.allocate(tp0, bl);
    nw.gammaelsteady_iter.allocate(tp0, bl);
    nw.beta.allocate(tp, bl);
    nw.a_hr.allocate(bnd{1, 4}, tp, cp);

    // Coefficients for refresh_geometry, where row n yields a_hr(n): a_pos as a cubic in the
    // relative distance x for x >= 0, a_neg as two exponentials in x for x < 0. The order of rows
    // and columns is therefore fixed.
    static const double a_pos[4][5] = {
        {-1.64636754184988, 8.14821474772595, -12.1784861715161, 5.02652654794305, 21.77131118851},
        {-0.499006672527007, 6.08465268675599, -15.1712005446736, 14.8254135311781, -2.42318681495122},
        {3.90835606394205, -18.7662330478906, 39.1243282362892, -29.4870086106427, -60.2947309276912},
        {-1.60622843516794, 7.4295271167447, -15.8594777074799, 11.6870163960092, -195.060865844227}};
    static const double a_neg[4][5] = {
        {1.01933206359188, -0.135668151345576, 0.395524705910666, 0.0801822997046969, 44.8347503471217},
        {12.9874512870379, 49.9999999999916, 0.00235345218088083, 11.3116074964299, 3935.34323353354},
        {-0.690159136848837, 101.238775997879, -0.00154467589177718, 3.99520376143011, 0.39454149529335},
        {-0.269253409815015, 49.9999999999843, -0.00247975579295973, 0.403642518874381, 1.16610462658971}};
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) {
            nw.a_pos(r, c) = a_pos[r - 1][c - 1];
            nw.a_neg(r, c) = a_neg[r - 1][c - 1];
        }

    // Share of the way from the estimated relaxation limit towards 1. The update raises it by 0.1
    // when a step runs into the pass limit.
    nw.relax_safety_factor = 0.2;
    nw.relax_recalc = false;
    // Written into the BEM state, so this set-up has to run after whatever else fills kfw.
    bem.kfw.fill(0.8);
}

// ---- Coupling with the BEM points and geometry ------------------------------------------

void set_section_inflow(rotor_type& rotor) {
    // Relative flow of each section: wind plus BEM and near-wake induction minus the section's own
    // motion, turned into section axes. cal_relax_factor and set_pass_geometry read component 1 as
    // tangential and 2 as axial, so this has to precede both.
    const int nb = rotor.dyn_induc->bem->nrad;
    for (int b = 1; b <= rotor.nblades; ++b)
        for (int j = 1; j <= nb; ++j) {
            aero_section_type& s = rotor.blade(b).sec(j);
            vec3 v;
            for (int c = 1; c <= 3; ++c) v(c) = s.wsp_g(c) + s.induc_g(c) + s.induc_nw_g(c) - s.vel_g(c);
            s.vrel_rp = utils::matmul(s.tgrp_sec, v);
        }
}

// Builds two linear maps: bemvint and bemvfac bring section values to the trailing points, rbemint
// and rbemfac bring control-point values back to the sections. Both searches move forward only, so
// the radii must increase and there must be at least two control points.
void set_interpolation_maps(nearwake_type& nw, int nb) {
    const int ncp = nw.n_cp;
    const int ntp = nw.n_tp;
    // Trailing points between the BEM points.
    nw.bemvint.fill(0);
    // The first and last trailing points coincide with the end BEM points. Factor 0 in the first
    // interval and factor 1 in the last one pick these points exactly, and keep index j + 1 within
    // nb.
    nw.bemvint(1) = 1;
    nw.bemvfac(1) = 0.0;
    nw.bemvint(ntp) = nb - 1;
    nw.bemvfac(ntp) = 1.0;
    int j = 1;
    for (int t = 2; t <= ntp - 1; ++t) {
        while (j < nb - 1 && !(nw.r_bem(j) <= nw.r_tp(t) && nw.r_tp(t) <= nw.r_bem(j + 1))) ++j;
        // With BEM radii 10 and 14 around a trailing radius of 11 the factor is 1 / 4 = 0.25.
        nw.bemvint(t) = j;
        nw.bemvfac(t) = (nw.r_tp(t) - nw.r_bem(j)) / (nw.r_bem(j + 1) - nw.r_bem(j));
    }

    // BEM points between the control points, extrapolated at both ends.
    nw.rbemint.fill(0);
    // k is the upper control point of the pair k - 1, k. It is not reset between sections because
    // the radii only grow.
    int k = 2;
    for (int s = 1; s <= nb; ++s) {
        const double r = nw.r_bem(s);
        for (;;) {
            // A section inboard of the first control point keeps the first pair, and its factor
            // drops below 0: control radii 5 and 8 with a section at 2 give -1. Outboard of the
            // last control point the last pair stays, with a factor above 1.
            if (nw.r_cp(k - 1) >= r && k == 2) break;
            if (nw.r_cp(k - 1) <= r && r <= nw.r_cp(k)) break;
            if (r >= nw.r_cp(k) && k == ncp) break;
            // Stops the search at the last pair whatever the comparisons say, so k never runs past
            // ncp.
            if (k >= ncp) break;
            ++k;
        }
        nw.rbemint(s) = k;
        nw.rbemfac(s) = (r - nw.r_cp(k - 1)) / (nw.r_cp(k) - nw.r_cp(k - 1));
    }
}

// Rebuilds what depends on radii alone: point positions, maps and decay parameters. What depends
// on the inflow is left to set_pass_geometry. Each value is computed anew from the BEM radii, so
// repeated refreshes do not build on each other.
void refresh_geometry(rotor_type& rotor, const aeinp_type& aeinp) {
    nearwake_type& nw = *rotor.dyn_induc->nearwake;
    const bem_state_type& bem = *rotor.dyn_induc->bem;
    const int nb = bem.nrad;
    const int ncp = nw.n_cp;
    const int ntp = nw.n_tp;
    const double pi = global_vars::global.pi;

    // Radii of the BEM points.
    for (int j = 1; j <= nb; ++j) nw.r_bem(j) = rotor.radius * bem.radius_nd(j);

    // Control points on the inner BEM points; trailing points midway between
    // them on a cosine scale over the blade.
    for (int i = 1; i <= ncp; ++i) nw.r_cp(i) = nw.r_bem(i + 1);
    // The outermost vortices sit at the blade ends. Trailing point k therefore lies inboard of
    // control point k and trailing point k + 1 outboard of it, which cal_relax_factor relies on.
    nw.r_tp(1) = nw.r_bem(1);
    nw.r_tp(ntp) = nw.r_bem(nb);
    // Radii are written as rm + h * cos(angle) and the angles of neighbouring BEM points are
    // averaged. From root 2 to tip 102, points at 52 (90 degrees) and 77 (60 degrees) give 75
    // degrees, about 64.9 instead of the plain midpoint 64.5.
    const double rm = (nw.r_bem(1) + nw.r_bem(nb)) * 0.5;
    const double h = rm - nw.r_bem(1);
    for (int k = 2; k <= ntp - 1; ++k) {
        // The limits keep the argument of acos within -1 and 1 when rounding pushes a point near
        // an end slightly outside.
        const double th1 = std::acos(std::max(-1.0, (nw.r_bem(k) - rm) / h));
        const double th2 = std::acos(std::min(1.0, (nw.r_bem(k + 1) - rm) / h));
        // Angle zero means that an inner point lies at or beyond the last radius. This only logs
        // the place; the check of all radii below raises the error.
        if (th2 == 0.0)
            input_tools::log_line(ffmt::line() << "*** ERROR *** The radius is not mono. increasing at point" << k);
        nw.r_tp(k) = rm + h * std::cos((th1 + th2) * 0.5);
    }
    // Every map and decay parameter below needs radii that increase from
    // root to tip; anything else would put undefined values on the blades.
    bool increasing = nw.r_bem(1) > 0.0;
    // The negated comparison also catches a radius that is no number, which a plain <= would let
    // through.
    for (int j = 2; j <= nb; ++j)
        if (!(nw.r_bem(j) > nw.r_bem(j - 1))) increasing = false;
    if (!increasing)
        logging::log_error_c("Near-wake induction: the radii of the aerodynamic sections of rotor " +
                             std::string(stringutils::trim_trailing_blanks(rotor.name)) +
                             " do not increase from root to tip");

    set_interpolation_maps(nw, nb);

    // Decay parameters of every pair of trailing point and control point.
    nw.phi_straight.fill(0.788);
    const float rcf = aeinp.r_core;
    // The cube is formed in single precision and then widened. Doing it in double would slightly
    // change the results.
    const float rc3f = rcf * rcf * rcf;
    const double rc3 = static_cast<double>(rc3f);
    const double cc = static_cast<double>(rcf) / 4.5;
    for (int i = 1; i <= ncp; ++i)
        for (int t = 1; t <= ntp; ++t) {
            const double rt = nw.r_tp(t);
            const double dr = rt - nw.r_cp(i);
            // Relative distance, positive for a vortex outboard of the control point. 1 - x equals
            // r_cp / r_tp, so with positive radii the logarithm below has a valid argument. dr
            // cannot be zero because trailing points lie strictly between or at the ends of the
            // control points.
            const double x = dr / rt;
            double phi0;
            if (x > 0.0)
                phi0 = 0.25 * pi * std::abs((dr / (2.0 * rt) + 1.0) * std::log(1.0 - x));
            else
                phi0 = std::log(1.0 - x) / (std::log(1.0 - dr / (2.0 * rt)) + 1.5);
            const double adr = std::abs(dr);
            // f1 / f2 is the correction for the core radius. With r_core = 0 it is 1; with r_core
            // = 1 and a distance of 1 it is 2 / 1.548, about 1.29, and it fades to 1 far from the
            // vortex.
            const double f1 = 1.0 + rc3 / std::abs(dr * dr * dr);
            const double cr = cc + adr;
            const double f2 = 1.0 + rc3 / (cr * cr * cr);
            const double phic = phi0 * f1 / f2;
            nw.phi_straight(t, i) = 0.788 * f1 / f2;
            // g takes the sign of dr, so vortices inboard and outboard of the control point act
            // with opposite signs. phic stays positive, and the decay exponents depend on that.
            const double g = rt * phic / (4.0 * pi * (adr * dr + rc3 / dr));
            const double dx = 1.359 * g;
            const double dy = 0.08975 * g;
            // e1 and e2 are what the two decay functions have left after a quarter turn: exp(-beta
            // / phi) and exp(-4 * beta / phi) at beta = pi / 2. f is thus the share of the full
            // induction built up by then, and it shortens both the amplitudes and phi.
            const double e1 = std::exp(-pi / (2.0 * phic));
            const double e2 = std::exp(-2.0 * pi / phic);
            const double f = ((1.0 - e1) * dx - (1.0 - e2) * dy) / (dx - dy);
            nw.d_x(t, i) = f * dx;
            nw.d_y(t, i) = f * dy;
            nw.phi(t, i) = f * phic;
            for (int n = 1; n <= 4; ++n) {
                // The choice by the sign of x must match the one in set_pass_geometry, which
                // combines these four numbers in a different formula on each side.
                if (x < 0.0)
                    nw.a_hr(n, t, i) = nw.a_neg(n, 1) + nw.a_neg(n, 2) * (std::exp(nw.a_neg(n, 3) * x) - 1.0) +
                                       nw.a_neg(n, 4) * (std::exp(nw.a_neg(n, 5) * x) - 1.0);
                else
                    nw.a_hr(n, t, i) =
                        nw.a_pos(n, 1) + nw.a_pos(n, 2) * x + nw.a_pos(n, 3) * x * x + nw.a_pos(n, 4) * x * x * x;
            }
        }

    // The one-function model's scaling of its single decay function.
    if (aeinp.only_one_nw_function == 1)
        for (int i = 1; i <= ncp; ++i)
            for (int t = 1; t <= ntp; ++t) {
                // The scaling works on values computed just above in the same call, so it is
                // applied once per refresh and does not compound.
                nw.d_x(t, i) = 0.9339587932303164 * nw.d_x(t, i);
                nw.phi(t, i) = 1.0530332873744337 * nw.phi(t, i);
                nw.phi_straight(t, i) = 1.0530332873744337 * nw.phi_straight(t, i);
            }
}

// Recomputes what follows the inflow: the angle travelled in a step, the tilt and the convection
// correction. It needs the maps and decay parameters of refresh_geometry and current vrel_rp
// values.
void set_pass_geometry(rotor_type& rotor) {
    nearwake_type& nw = *rotor.dyn_induc->nearwake;
    const int ncp = nw.n_cp;
    const int ntp = nw.n_tp;
    const double pi = global_vars::global.pi;
    const double dt = global_vars::global.deltat;

    // Angle step and tilt of the inflow at every trailing point.
    for (int b = 1; b <= rotor.nblades; ++b) {
        const rotor_blade_type& bl = rotor.blade(b);
        for (int t = 1; t <= ntp; ++t) {
            const int j = nw.bemvint(t);
            const double w = nw.bemvfac(t);
            vl_inner = bl.sec(j).vrel_rp;
            vl_outer = bl.sec(j + 1).vrel_rp;
            const double vt = vl_inner(1) + (vl_outer(1) - vl_inner(1)) * w;
            const double va = vl_inner(2) + (vl_outer(2) - vl_inner(2)) * w;
            const double s = std::sqrt(vt * vt + va * va);
            // Path length of the flow in one step over the radius: 0.01 s at 80 m/s and radius 40
            // m give 0.02 rad.
            nw.beta(t, b) = std::abs(dt * s / nw.r_tp(t));
            // The absolute atan2 lies between 0 and pi and is folded to at most pi / 2, so the
            // tilt does not depend on the sign of the tangential flow. va = 1 with vt = -10 gives
            // 3.042, folded to about 0.100.
            double tau = std::abs(std::atan2(va, vt));
            if (tau > pi / 2.0) tau = pi - tau;
            nw.ang_tilt_local(t, b) = tau;
            // Without in-plane inflow the direction of the previous pass stays.
            if (s > 0.0) {
                // The sign of the tangential flow depends on no_sec_rotation;
                // write_section_induction turns the tangential velocity with the same switch, and
                // the two have to stay matched.
                nw.cos_tilt_local(t, b) = rotor.no_sec_rotation == 1 ? -vt / s : vt / s;
                nw.sin_tilt_local(t, b) = va / s;
            }
        }
    }

    // Convection correction of every pair.
    for (int b = 1; b <= rotor.nblades; ++b)
        for (int i = 1; i <= ncp; ++i)
            for (int t = 1; t <= ntp; ++t) {
                const double x = (nw.r_tp(t) - nw.r_cp(i)) / nw.r_tp(t);
                const double tt = nw.ang_tilt_local(t, b);
                const double a1 = nw.a_hr(1, t, i), a2 = nw.a_hr(2, t, i), a3 = nw.a_hr(3, t, i),
                             a4 = nw.a_hr(4, t, i);
                const double ph = nw.phi(t, i);
                // The correction blends between 1 at w = 0 and phi_straight * |x| / phi at w = 1.
                // For an outboard vortex with phi_straight 0.788, x = 0.2, phi = 0.19 and w = 0.5
                // it is about 0.91. Here w is capped at 1 only.
                if (x > 0.0) {
                    const double w = std::min(1.0, a1 + a2 * tt + a3 * tt * tt + a4 * tt * tt * tt);
                    nw.convcorr(t, i, b) = (w * nw.phi_straight(t, i) * x + (1.0 - w) * ph) / ph;
                } else {
                    // Inboard vortices are fitted over the angle left to pi / 2, and w is held
                    // between 0 and 1. x is negative on this side, so the minus sign below keeps
                    // the first term positive.
                    const double d = pi / 2.0 - tt;
                    const double w = std::max(
                        0.0, std::min(1.0, a1 + a2 * (std::exp(a3 * d) - 1.0) + a4 * (std::exp(-8.0 * d) - 1.0)));
                    nw.convcorr(t, i, b) = (-w * nw.phi_straight(t, i) * x + (1.0 - w) * ph) / ph;
                }
            }
}

void write_section_induction(rotor_type& rotor, const aeinp_type& aeinp) {
    nearwake_type& nw = *rotor.dyn_induc->nearwake;
    const int nb = rotor.dyn_induc->bem->nrad;
    for (int b = 1; b <= rotor.nblades; ++b)
        for (int s = 1; s <= nb; ++s) {
            // The section takes its value from control points k - 1 and k. At the blade ends the
            // factor lies outside 0 to 1, so this extrapolates: velocities 1.0 and 0.8 with factor
            // -1 give 1.2.
            const int k = nw.rbemint(s);
            const double f = nw.rbemfac(s);
            const double wax = nw.w(k - 1, b, 1) + f * (nw.w(k, b, 1) - nw.w(k - 1, b, 1));
            if (aeinp.only_axial_nw == 0) {
                const double wtan = nw.w(k - 1, b, 2) + f * (nw.w(k, b, 2) - nw.w(k - 1, b, 2));
                vec3_temp = vec3{rotor.no_sec_rotation == 0 ? wtan : -wtan, -wax, 0.0};
            } else {
                vec3_temp = vec3{0.0, -wax, 0.0};
            }
            aero_section_type& sec = rotor.blade(b).sec(s);
            // The value is replaced, not added, so each pass hands over the whole near-wake
            // induction. It goes into global axes, as set_section_inflow expects.
            sec.induc_nw_g = utils::matmul(sec.trpg_sec, vec3_temp);
        }
}

// ---- Circulation ----------------------------------------------------------------------

void calc_circulation(rotor_type& rotor, const aeinp_type& aeinp) {
    // Bound circulation at the control points, in two stages: the quasi-steady value from the lift
    // of the present angle of attack, then three first-order lags. It reads vrel and alfa of the
    // sections, so those must already contain the latest induction.
    nearwake_type& nw = *rotor.dyn_induc->nearwake;
    const double dt = global_vars::global.deltat;
    const bool flaps = (aeinp.dynstall_method == 2 || aeinp.dynstall_method == 3) && aeinp.dsateflap_input;
    for (int b = 1; b <= rotor.nblades; ++b)
        for (int i = 1; i <= nw.n_cp; ++i) {
            // Control point i sits on BEM point i + 1, which is section i + 1.
            const aero_section_type& s = rotor.blade(b).sec(i + 1);
            const double v = s.vrel;
            const double alfa = s.alfa;
            const double c = s.profdata->chord;
            double cl = 0.0;
            aeroload_tools::interpolate_cl(*s.profdata, alfa, cl);
            // A section with a flap takes its lift from the flap table at the current flap
            // deflection, replacing the profile value; the other outputs of that call are dropped.
            if (flaps && s.dsateflap_sec && s.dsateflap_sec->flapsec != 0) {
                double cl_at, cl_fs, cd, cm, f;
                aeroload_dynstall_ateflap::intpoltable_flap(aeinp.dsateflap_input->flapsecinp(s.dsateflap_sec->flapsec),
                                                            alfa, s.dsateflap_sec->beta, cl, cl_at, cl_fs, cd, cm, f);
            }
            const double gqs = 0.5 * v * c * cl;
            // Step length in half chords travelled: 0.01 s at 80 m/s with a 3 m chord is 0.8 / 1.5
            // = 0.53. At zero speed and a positive chord it becomes 0, the factors become 1 and
            // the lag states stay as they were.
            const double ds = dt / (c / (2.0 * v));
            const double e1 = std::exp(-0.3064 * ds);
            const double e2 = std::exp(-0.0439 * ds);
            const double e3 = std::exp(-3.227 * ds);
            // Old plus new quasi-steady value, twice their mean. The three gains are halved to
            // match: 2 * (0.27735 + 0.0914 + 0.13125) = 1, so under steady flow the lagged
            // circulation settles at gqs.
            const double sum = nw.gammaelsteady(i, b) + gqs;
            nw.xc_iter(i, b) = e1 * nw.xc(i, b) + (1.0 - e1) * 0.27735 * sum;
            nw.yc_iter(i, b) = e2 * nw.yc(i, b) + (1.0 - e2) * 0.0914 * sum;
            nw.zc_iter(i, b) = e3 * nw.zc(i, b) + (1.0 - e3) * 0.13125 * sum;
            nw.gammaelsteady_iter(i, b) = gqs;
            nw.gammael(i, b) = nw.xc_iter(i, b) + nw.yc_iter(i, b) + nw.zc_iter(i, b);
        }
}

// ---- Decay factors -------------------------------------------------------------------

void cal_xw_dec_facx(int nblades, int ntrailed, int ncontrol, const double* beta, const double* phi,
                     const double* convcorr, const double* d_x, const double* xw, double* xw_dec,
                     double* fac_x) {
    // Empty sizes return before the conversion to unsigned and leave the outputs untouched.
    if (nblades < 1 || ntrailed < 1 || ncontrol < 1) return;
    const std::size_t t = static_cast<std::size_t>(ntrailed);
    const std::size_t p = static_cast<std::size_t>(ncontrol);
    const std::size_t plane = t * p * static_cast<std::size_t>(nblades);
    for (std::size_t b = 0; b < static_cast<std::size_t>(nblades); ++b)
        for (std::size_t i = 0; i < p; ++i)
            for (std::size_t k = 0; k < t; ++k) {
                // Pair index with blade. phi and d_x are shared by all blades and lack the blade
                // part, while beta has one value per trailing point and blade and lacks the
                // control point.
                const std::size_t e = k + t * (i + p * b);
                const double cv = convcorr[e];
                const double d = phi[k + t * i] * cv;
                const double q = std::exp(-(beta[k + t * b] / d));
                // With decay factor q the state tends to vorticity * d_x * cv under constant
                // loading, since the gain 1 - q makes up for what decays. A long step gives q near
                // 0 and reaches that value at once.
                fac_x[e] = ((1.0 - q) * d_x[k + t * i]) * cv;
                xw_dec[e] = xw[e] * q;
                // Both components decay alike, so the second plane is filled here even when only
                // the axial one is used later.
                xw_dec[e + plane] = xw[e + plane] * q;
            }
}

void cal_xw_yw_dec_facxy(int nblades, int ntrailed, int ncontrol, const double* beta, const double* phi,
                         const double* convcorr, const double* d_x, const double* d_y, const double* xw,
                         const double* yw, double* xw_dec, double* yw_dec, double* fac_x, double* fac_y) {
    if (nblades < 1 || ntrailed < 1 || ncontrol < 1) return;
    const std::size_t t = static_cast<std::size_t>(ntrailed);
    const std::size_t p = static_cast<std::size_t>(ncontrol);
    const std::size_t plane = t * p * static_cast<std::size_t>(nblades);
    for (std::size_t b = 0; b < static_cast<std::size_t>(nblades); ++b)
        for (std::size_t i = 0; i < p; ++i)
            for (std::size_t k = 0; k < t; ++k) {
                const std::size_t e = k + t * (i + p * b);
                const double cv = convcorr[e];
                const double d = phi[k + t * i] * cv;
                // Common exponent of both functions; the second one uses four times this value.
                // cal_relax_factor repeats the same factor 4, so the two must be changed together.
                const double r = beta[k + t * b] / d;
                const double ex = std::exp(-r);
                fac_x[e] = ((1.0 - ex) * d_x[k + t * i]) * cv;
                xw_dec[e] = xw[e] * ex;
                xw_dec[e + plane] = xw[e + plane] * ex;
                const double ey = std::exp(-(4.0 * r));
                // The reversed order makes this factor the negative of a build-up, so the y states
                // take away from the x states and the steady sum per unit vorticity is (d_x - d_y)
                // * cv.
                fac_y[e] = ((ey - 1.0) * d_y[k + t * i]) * cv;
                yw_dec[e] = yw[e] * ey;
                yw_dec[e + plane] = yw[e + plane] * ey;
            }
}

// ---- Relaxation factor -----------------------------------------------------------------

double mean_lag_response(double ds) {
    // Mean of the lagged circulation response over a step of ds half chords after a unit jump,
    // using doubled gains of the three lags in calc_circulation. It rises from near 0 for short
    // steps towards 1 for long ones; ds = 1 gives about 0.27. ds must be above zero, as each term
    // divides by it.
    const double x1 = 0.3064 * ds, x2 = 0.0439 * ds, x3 = 3.2277 * ds;
    return 1.0 - (0.5547 / x1) * (1.0 - std::exp(-x1)) - (0.1828 / x2) * (1.0 - std::exp(-x2)) -
           (0.2625 / x3) * (1.0 - std::exp(-x3));
}

// Estimates how strongly a pass must be damped to converge. It follows the loop of one control
// point: a velocity change alters the angle of attack, that alters circulation and trailed
// vorticity, and these induce a new velocity. The most demanding control point sets one factor for
// the whole rotor. It needs the maps and decay parameters of refresh_geometry.
void cal_relax_factor(rotor_type& rotor) {
    nearwake_type& nw = *rotor.dyn_induc->nearwake;
    const double dt = global_vars::global.deltat;
    const double pi = global_vars::global.pi;
    const rotor_blade_type& bl1 = rotor.blade(1);

    // Angle step of the trailing points of blade 1; the in-plane inflow of
    // the last one, at the tip, stays for the estimate.
    double v_ip = 0.0;
    for (int t = 1; t <= nw.n_tp; ++t) {
        const int j = nw.bemvint(t);
        const double f = nw.bemvfac(t);
        vl_inner = bl1.sec(j).vrel_rp;
        vl_outer = bl1.sec(j + 1).vrel_rp;
        v_ip = vl_inner(1) + (vl_outer(1) - vl_inner(1)) * f;
        const double q = vl_inner(2) + f * (vl_outer(2) - vl_inner(2));
        // This fills beta for blade 1 only; set_pass_geometry overwrites it in the first pass of
        // the step.
        nw.beta(t, 1) = std::abs(std::sqrt(v_ip * v_ip + q * q) * dt / nw.r_tp(t));
    }
    const double v = std::abs(v_ip);

    // The search starts from the present factor, so by itself it can only keep or raise the limit.
    // A caller that wants to allow a lower one sets relax_factor to 0 first.
    double m = nw.relax_factor;
    const double nbl = static_cast<double>(rotor.nblades);
    for (int i = 1; i <= nw.n_cp; ++i) {
        double sv = 0.0, sa = 0.0, sc = 0.0, swind = 0.0;
        // Section values are averaged over the blades, because one relaxation factor serves all of
        // them.
        for (int b = 1; b <= rotor.nblades; ++b) {
            const aero_section_type& s = rotor.blade(b).sec(i + 1);
            sv += s.vrel;
            sa += s.alfa;
            sc += s.profdata->chord;
            swind += s.wsp_g(2);
        }
        const double vm = sv / nbl, am = sa / nbl, cm = sc / nbl;
        const double w0 = std::abs(swind) / nbl;
        // Trailing points i and i + 1 are the direct neighbours of control point i. A change of
        // its circulation trails with opposite sign at the two, hence the difference ti - ti1
        // below.
        const double b0 = nw.beta(i, 1), b1 = nw.beta(i + 1, 1);
        const double ti = (1.0 - std::exp(-b0 / nw.phi(i, i))) * nw.d_x(i, i) -
                          (1.0 - std::exp(-4.0 * b0 / nw.phi(i, i))) * nw.d_y(i, i);
        const double ti1 = (1.0 - std::exp(-b1 / nw.phi(i + 1, i))) * nw.d_x(i + 1, i) -
                           (1.0 - std::exp(-4.0 * b1 / nw.phi(i + 1, i))) * nw.d_y(i + 1, i);
        // The argument 2 * v * dt / c is the same step length in half chords as in
        // calc_circulation.
        const double lag = mean_lag_response((vm + vm) / cm * dt);
        const double g = lag * pi * cm * (ti - ti1) * (am * w0 / vm + vm / ((w0 / (v * v) + 1.0) * v));
        // A pass multiplies a deviation by m + (1 - m) * g, and wi is the m at which this equals
        // -1, the edge of growing oscillation. A loop gain g = -3 gives wi = 0.5; gains between -1
        // and 0 give a negative limit, which sets no demand.
        const double wi = -(1.0 + g) / (1.0 - g);
        if (!(m > wi)) m = wi;
    }
    // Moves from the limit towards full damping: 0.5 with safety factor 0.2 becomes 0.6, and the
    // multiplier for g = -3 shrinks from -1 to -0.6. The cap of 0.99 leaves at least 1 % of the
    // new value in each pass, and also replaces a result that is no number.
    const double r = m + (1.0 - m) * nw.relax_safety_factor;
    nw.relax_factor = r < 0.99 ? r : 0.99;
}

// ---- Update step ----------------------------------------------------------------------

void log_iteration_report(int nw_log_output, double kfw1, int passes, int& iter_min, int& iter_max, double& iter_sum) {
    // Either logs each step by itself when the log interval is one step, or gathers minimum,
    // maximum and sum until the log counter reaches the interval. The three counters belong to the
    // caller and must survive between steps.
    if (nw_log_output != 1) return;
    const global_vars::global_type& gl = global_vars::global;
    if (gl.log_nsteps == 1) {
        logging::log_plain_line("kfw = " + ffmt::f(kfw1, 9, 4) + "                     NW Iter = " + ffmt::i(passes, 3));
        return;
    }
    iter_min = std::min(iter_min, passes);
    iter_max = std::max(iter_max, passes);
    iter_sum = iter_sum + static_cast<double>(passes);
    if (gl.log_counter != gl.log_nsteps) return;
    // With equal minimum and maximum the mean is taken directly, so rounding in the sum cannot
    // show.
    const double mean =
        iter_min == iter_max ? static_cast<double>(iter_min) : iter_sum / static_cast<double>(gl.log_nsteps);
    logging::log_plain_line("kfw         " + ffmt::f(kfw1, 10, 5) + " NW Iterations: Min " + ffmt::i(iter_min, 3) +
                            "  Mean " + ffmt::f(mean, 6, 2) + "  Max " + ffmt::i(iter_max, 3));
    // 500 is the pass limit of the update, so any count of the next interval can replace it.
    iter_min = 500;
    iter_max = 0;
    iter_sum = 0.0;
}

void log_iteration_limit(double relax_safety, double relax_factor) {
    input_tools::log_text("ERROR: Maximum number of near wake iterations reached");
    input_tools::log_line(ffmt::line() << "safety factor for relaxation increased to" << relax_safety);
    input_tools::log_line(ffmt::line() << "computed relaxation factor" << relax_factor);
}

// Advances the near wake by one step by iterating between circulation and induced velocity. The
// set-up must have run, and the sections must carry vrel and alfa for the current BEM induction,
// because the first pass starts from them.
void get_induction_nearwake_update(rotor_type& rotor, aeinp_type& aeinp, bool newstep) {
    induction_state_type& st = *rotor.dyn_induc;
    nearwake_type& nw = *st.nearwake;
    bem_state_type& bem = *st.bem;
    const global_vars::global_type& gl = global_vars::global;
    // The section map interpolates between two control points at least.
    if (bem.nrad < 4)
        logging::log_error_cic("Near-wake induction: rotor " + std::string(stringutils::trim_trailing_blanks(rotor.name)) +
                                   " has",
                               bem.nrad, "aerodynamic sections per blade; the near-wake model needs at least 4");
    const int nbl = rotor.nblades;
    const int ncp = nw.n_cp;
    const int ntp = nw.n_tp;

    // Take-over: the last iterates of the previous step start this one.
    if (newstep) {
        // w itself is not replaced, as it already holds the last result; the copy is the fallback
        // if this step fails to converge. Without a new step the start values stay, so the same
        // step is solved again from the same point.
        nw.w_lasttime = nw.w;
        nw.xw = nw.xw_iter;
        nw.yw = nw.yw_iter;
        nw.xc = nw.xc_iter;
        nw.yc = nw.yc_iter;
        nw.zc = nw.zc_iter;
        nw.gammaelsteady = nw.gammaelsteady_iter;
    }

    set_section_inflow(rotor);

    // Geometry refresh: in the first step, and when the rotor radius has moved.
    if (!nw.geometry_set || std::abs(rotor.radius - nw.r_rotor_last) > 0.05) {
        // The order matters: the relaxation estimate reads the maps, phi, d_x and d_y just built.
        // The radius is compared with the one of the last refresh, not of the last step, so a slow
        // drift adds up until it passes 0.05.
        refresh_geometry(rotor, aeinp);
        cal_relax_factor(rotor);
        nw.r_rotor_last = rotor.radius;
        nw.geometry_set = true;
    }

    // Relaxation refresh when the rotor-mean induction has moved by 10 %.
    const double q = bem.vinduc_ax;
    const double q0 = bem.vind_mean_relax;
    // A zero reference with nonzero induction divides to infinity and triggers the refresh. If
    // both are zero the quotient is no number, the comparison is false, and only relax_recalc can
    // trigger it.
    if (std::abs((q - q0) / q0) >= 0.1 || nw.relax_recalc) {
        // Starting from zero lets the estimate come out lower than before. The lowest possible
        // result is then the safety factor itself.
        nw.relax_factor = 0.0;
        cal_relax_factor(rotor);
        bem.vind_mean_relax = q;
        nw.relax_recalc = false;
    }

    // No circulation beyond the ends of the blade, so the first and last vortices carry the full
    // circulation of their neighbouring control points. calc_circulation does not write these two
    // entries, so setting them once per step is enough.
    for (int b = 1; b <= nbl; ++b) {
        nw.gammael(0, b) = 0.0;
        nw.gammael(ntp, b) = 0.0;
    }

    const bool one = aeinp.only_one_nw_function != 0;
    const bool axial = aeinp.only_axial_nw != 0;
    const double pi = gl.pi;
    int p = 1;
    for (;;) {
        calc_circulation(rotor, aeinp);
        // A nonzero fast_nwm keeps the inflow geometry and decay factors of the first pass for the
        // rest of the step; otherwise they follow each new velocity. The first pass has to compute
        // them in any case, because the start states have changed.
        if (p == 1 || aeinp.fast_nwm == 0) {
            set_pass_geometry(rotor);
            if (one)
                cal_xw_dec_facx(nbl, ntp, ncp, nw.beta.data(), nw.phi.data(), nw.convcorr.data(), nw.d_x.data(),
                                nw.xw.data(), nw.xw_dec.data(), nw.fac_x.data());
            else
                cal_xw_yw_dec_facxy(nbl, ntp, ncp, nw.beta.data(), nw.phi.data(), nw.convcorr.data(),
                                    nw.d_x.data(), nw.d_y.data(), nw.xw.data(), nw.yw.data(), nw.xw_dec.data(),
                                    nw.yw_dec.data(), nw.fac_x.data(), nw.fac_y.data());
        }
        // The axial variants leave the second plane of w_iter alone; it is still zero from the
        // clearing at the end of the previous pass.
        if (one && axial)
            cal_w_iter_1exp_ax(nbl, ntp, ncp, nw.gammael.data(), nw.cos_tilt_local.data(), nw.xw_dec.data(),
                               nw.fac_x.data(), nw.xw_iter.data(), nw.w_iter.data());
        else if (one)
            cal_w_iter_1exp_ax_tan(nbl, ntp, ncp, nw.gammael.data(), nw.cos_tilt_local.data(),
                                   nw.sin_tilt_local.data(), nw.xw_dec.data(), nw.fac_x.data(), nw.xw_iter.data(),
                                   nw.w_iter.data());
        else if (axial)
            cal_w_iter_2exp_ax(nbl, ntp, ncp, nw.gammael.data(), nw.cos_tilt_local.data(), nw.xw_dec.data(),
                               nw.fac_x.data(), nw.yw_dec.data(), nw.fac_y.data(), nw.xw_iter.data(),
                               nw.yw_iter.data(), nw.w_iter.data());
        else
            cal_w_iter_2exp_ax_tan(nbl, ntp, ncp, nw.gammael.data(), nw.cos_tilt_local.data(),
                                   nw.sin_tilt_local.data(), nw.xw_dec.data(), nw.fac_x.data(), nw.yw_dec.data(),
                                   nw.fac_y.data(), nw.xw_iter.data(), nw.yw_iter.data(), nw.w_iter.data());

        // Relaxation against the previous pass and the largest squared change;
        // a change that is no number never counts as converged.
        const double r = nw.relax_factor;
        double dmax = 0.0;
        bool undefined = false;
        for (int b = 1; b <= nbl; ++b) {
            // Convergence is judged on one component per blade: axial when the inflow at the tip
            // is tilted by less than 45 degrees, otherwise tangential.
            const int c = pi / 4.0 > nw.ang_tilt_local(ntp, b) ? 1 : 2;
            for (int i = 1; i <= ncp; ++i) {
                // A factor of 0.6 with an old velocity of 1 and a new one of 2 gives 1.4.
                for (int m = 1; m <= 2; ++m) nw.w_iter(i, b, m) = r * nw.w(i, b, m) + (1.0 - r) * nw.w_iter(i, b, m);
                const double d = nw.w_iter(i, b, c) - nw.w(i, b, c);
                const double d2 = d * d;
                // std::max would keep dmax when the second value is no number and so hide it,
                // hence the separate mark.
                if (std::isnan(d2)) undefined = true;
                else dmax = std::max(dmax, d2);
            }
        }
        // The limit applies to the squared change after relaxation, so a pass ends the loop when
        // no blade moves by 0.001 or more. Pass 500 ends it regardless.
        const bool last = (!undefined && dmax < 1.0e-6) || p == 500;
        nw.w = nw.w_iter;
        // Slow convergence does not change the running step; it only makes the next update
        // estimate the relaxation anew.
        if (p == 100) nw.relax_recalc = true;
        if (p == 500) {
            if (nw.relax_safety_factor < 0.8) {
                nw.relax_safety_factor = nw.relax_safety_factor + 0.1;
                nw.relax_recalc = true;
                // Closes a tenth of the gap to 1, for example 0.6 to 0.64. The mark set above
                // makes the next update redo the estimate with the larger safety factor.
                nw.relax_factor = std::min(nw.relax_factor + (1.0 - nw.relax_factor) * 0.1, 0.99);
            }
            // At the pass limit the unsettled results are dropped: velocity and states return to
            // the values from the start of the step, so the next take-over continues from those.
            nw.w = nw.w_lasttime;
            nw.xw_iter = nw.xw;
            nw.yw_iter = nw.yw;
            nw.xc_iter = nw.xc;
            nw.yc_iter = nw.yc;
            nw.zc_iter = nw.zc;
            nw.gammaelsteady_iter = nw.gammaelsteady;
        }
        nw.w_iter.fill(0.0);
        // Section induction comes first, so that the flow update after it works with the new
        // velocity and the next pass reads a matching vrel and alfa. The loop is left only after
        // both, so the sections agree with the final w even when it was restored.
        write_section_induction(rotor, aeinp);
        aeroload_calcforces::calc_alfavrel(rotor);
        ++p;
        if (last) break;
    }
    // p has already moved past the last pass, so the number of passes made is one less.
    const int n = p - 1;

    log_iteration_report(aeinp.nw_log_output, bem.kfw(1), n, nw.iter_min, nw.iter_max, nw.iter_sum);
    if (n == 500) log_iteration_limit(nw.relax_safety_factor, nw.relax_factor);
}
}  // namespace aeroload_induction_nearwake
