/*
 * Models the induction of a vertical-axis rotor on a stack of discs, one per section index of
 * blade 1, each with a ring of nazi grid points. The input reader fills the ring size and filter
 * records, the initialisation adds defaults and computes the influence coefficients, and the
 * post-initialisation picks the active discs. Each update then turns blade loads into grid loads,
 * a thrust coefficient, filtered grid velocities and finally section induction. The loads use the
 * grid velocities left by the previous update, so the state carries over between calls and the
 * three set-up stages must run first.
 */
#include "model/aeroload/aeroload_induction_vawt.h"

#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ffmt.h"
#include "imsl_qd.h"
#include "logging.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "string_utils.h"

namespace aeroload_induction_vawt {

// The quadrature passes only the angle to a kernel, so the evaluation point travels through this
// shared variable. It must be set before func_x or func_y is called and stay unchanged during an
// integration.
fixed_array<double, 2> pos{};

namespace {

std::string trimmed(const std::string& s) { return std::string(stringutils::trim_trailing_blanks(s)); }

// Takes five values from the second word on: the weight, three coefficients and the time-constant
// factor. An existing record is reused, so a repeated command overwrites the earlier values.
void filter_input(std::shared_ptr<wake_filter_type>& rec, const command_words_type& words,
                  const masterfile_type* mf) {
    farray<double, 1> v;
    v.allocate(5);
    genout_tools::get_parameters(words, 2, 5, v, mf);
    if (!rec) rec = std::make_shared<wake_filter_type>();
    rec->weight = v(1);
    rec->tau_coef = fixed_array<double, 3>{v(2), v(3), v(4)};
    rec->tau_fac = v(5);
}

vec3 column(const mat33& m, int c) { return vec3{m(1, c), m(2, c), m(3, c)}; }

}  // namespace

// Consumes lines until end or exit. Blank lines are skipped, and an unknown command ends the run.
void get_induction_vawt_input(masterfile_type*& masterfile, aeinp_type& aeinp) {
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "nazi") {
            farray<double, 1> v;
            v.allocate(1);
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            const int n = input_tools::nint(v(1));
            // The grid's influence coefficients take nazi squared numbers.
            if (n < 0 || n > aeroload_tools::max_azimuth_points)
                logging::log_error_c("Error in command line " + std::to_string(masterfile->line_nr) +
                                     " Masterfile name: " + trimmed(masterfile->name) + ": nazi " + std::to_string(n) +
                                     " outside 0 (the default) to " +
                                     std::to_string(aeroload_tools::max_azimuth_points));
            // Zero is stored as it is; the initialisation then keeps the default ring size of the
            // state.
            aeinp.nazi = n;
        } else if (w1 == "fw") {
            filter_input(aeinp.bem_fw, words, masterfile);
        } else if (w1 == "nw") {
            filter_input(aeinp.bem_nw, words, masterfile);
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            logging::log_info_c("dynamic inflow VAWT commands read with succes");
            return;
        } else if (w1 == "exit") {
            // The model file ended inside the sub-block.
            input_tools::log_command_line_error(masterfile);
            input_tools::log_text(aeroload_tools::unknown_command_text(w1, "vawtwake_method sub-block", ""));
            return;
        } else {
            logging::log_error_c("Error in command line " + std::to_string(masterfile->line_nr) +
                                 " Masterfile name: " + trimmed(masterfile->name) + " - " +
                                 aeroload_tools::unknown_command_text(w1, "vawtwake_method sub-block",
                                                                      "nazi, fw, nw, end"));
        }
    }
}

// With pos at (-sin p, cos p) on the unit circle, the numerator is 1 - cos(theta - p) and the
// denominator twice that, so the kernel is 1/2 everywhere except at theta = p, where it becomes
// 0/0.
double func_x(double theta) {
    const double x = pos(1), y = pos(2);
    const double a = x + std::sin(theta), b = y - std::cos(theta);
    return (std::sin(theta) * a - std::cos(theta) * b) / (a * a + b * b);
}

// For pos on the unit circle at azimuth p this equals half the cotangent of (theta - p)/2: odd
// about p and unbounded there.
double func_y(double theta) {
    const double x = pos(1), y = pos(2);
    const double a = x + std::sin(theta), b = y - std::cos(theta);
    return (std::cos(theta) * a + std::sin(theta) * b) / (a * a + b * b);
}

void get_induction_vawt_init(rotor_type& rotor, aeinp_type& aeinp) {
    input_tools::log_text("Initialization of rotor induction");
    // Missing filter records are created in the aero input itself, so the update can use bem_fw
    // without a check. The two default weights, 0.4 and 0.6, add up to one.
    if (!aeinp.bem_fw) {
        aeinp.bem_fw = std::make_shared<wake_filter_type>();
        aeinp.bem_fw->tau_fac = 2.0;
        aeinp.bem_fw->weight = 0.4;
    }
    if (!aeinp.bem_nw) {
        aeinp.bem_nw = std::make_shared<wake_filter_type>();
        aeinp.bem_nw->tau_fac = 0.5;
        aeinp.bem_nw->weight = 0.6;
    }
    // A rotor without blades gives zero discs and is caught by the next check, before blade 1 is
    // used again.
    const int ndisc = rotor.nblades >= 1 ? rotor.blade(1).nsec : 0;
    if (ndisc < 3)
        logging::log_error_c("Vertical-axis rotor " + aeroload_tools::shown_name(rotor.name) +
                             " needs at least three aerodynamic sections per blade");
    // Later blades may have more sections than blade 1, but the update gives induction only to
    // those that have a disc.
    for (int b = 2; b <= rotor.nblades; ++b)
        if (rotor.blade(b).nsec < ndisc)
            logging::log_error_c("Vertical-axis rotor " + aeroload_tools::shown_name(rotor.name) + ": blade " + std::to_string(b) +
                                 " has fewer aerodynamic sections than blade 1");

    auto v = std::make_shared<vawt_induc_type>();
    if (aeinp.nazi != 0) v->nazi = aeinp.nazi;
    const int nazi = v->nazi;
    v->ndisc = ndisc;
    // Radius and beta are only sized here. They need their values before the update, which divides
    // by the radius and by the cosine of beta.
    v->radius.allocate(ndisc);
    v->pos_z.allocate(ndisc);
    v->gamma.allocate(ndisc);
    v->beta.allocate(ndisc);
    const double pi = global_vars::global.pi;
    v->azimuth.allocate(nazi);
    for (int i = 1; i <= nazi; ++i) v->azimuth(i) = utils::mod_pi(static_cast<double>(i - 1) * 2.0 * pi / nazi);

    // The influence coefficients depend on nazi, j and k only: computed once,
    // every disc keeps its own copy.
    farray<double, 2> rwx, rwy;
    // The first index is the loaded panel, the second the grid point at which it induces velocity.
    rwx.allocate(nazi, nazi);
    rwy.allocate(nazi, nazi);
    for (int j = 1; j <= nazi; ++j) {
        const double psi_j = 2.0 * pi * (j - 1) / nazi;
        // The same azimuth convention as get_azi: zero on the positive y axis, growing towards
        // negative x.
        pos(1) = -std::sin(psi_j);
        pos(2) = std::cos(psi_j);
        for (int k = 1; k <= nazi; ++k) {
            if (k != j) {
                const double psi_k = 2.0 * pi * (k - 1) / nazi;
                double res = 0.0, err = 0.0;
                // Each panel reaches half a grid step to either side of its point, so the panels
                // join without gaps. As func_x is 1/2 on the circle, every such integral comes to
                // pi/nazi, for example pi/36 with 36 points.
                imsl_qd::dqdags([](double& t) { return func_x(t); }, psi_k - pi / nazi, psi_k + pi / nazi, 1.0e-4,
                                1.0e-4, res, err);
                rwx(k, j) = res;
                imsl_qd::dqdags([](double& t) { return func_y(t); }, psi_k - pi / nazi, psi_k + pi / nazi, 1.0e-4,
                                1.0e-4, res, err);
                rwy(k, j) = res;
            } else {
                // The point's own panel holds the singularity and is set in closed form: the
                // regular pi/nazi plus a jump of -pi in the first half of the ring and +pi in the
                // second. With nazi = 4, points 1 and 2 get -3 pi/4, points 3 and 4 get 5 pi/4.
                // The y term vanishes because its kernel is odd about the point.
                rwx(j, j) = j <= nazi / 2 ? pi * (1.0 / nazi - 1.0) : pi * (1.0 / nazi + 1.0);
                rwy(j, j) = 0.0;
            }
        }
    }
    v->disc.allocate(ndisc);
    for (int d = 1; d <= ndisc; ++d) {
        vawt_disc_type& disc = v->disc(d);
        disc.grid.allocate(nazi);
        for (int j = 1; j <= nazi; ++j) {
            vawt_grid_type& g = disc.grid(j);
            g.rwx.allocate(nazi);
            g.rwy.allocate(nazi);
            for (int k = 1; k <= nazi; ++k) {
                g.rwx(k) = rwx(k, j);
                g.rwy(k) = rwy(k, j);
            }
        }
    }
    induction_state_type& st = *rotor.dyn_induc;
    st.blade.allocate(rotor.nblades);
    for (int b = 1; b <= rotor.nblades; ++b) st.blade(b).sec.allocate(rotor.blade(b).nsec);
    // With a zero constant term, an unloaded disc gets no induction factor and hence a correction
    // factor of one.
    v->a_ct_c0 = 0.0;
    v->a_ct_c1 = 0.2460;
    v->a_ct_c2 = 0.0586;
    v->a_ct_c3 = 0.0883;
    st.vawt = v;
}

// Needs the section positions and free winds to be up to date, as both the disc selection and the
// mean wind are taken from them.
void get_induction_vawt_post_init(rotor_type& rotor) {
    vawt_induc_type& v = *rotor.dyn_induc->vawt;
    const vec3 axis = column(rotor.trg, 2);
    const int nb = rotor.nblades;
    farray<double, 1> height;
    height.allocate(v.ndisc);
    for (int d = 1; d <= v.ndisc; ++d) {
        vawt_disc_type& disc = v.disc(d);
        double s = 0.0;
        vec3 w{};
        for (int b = 1; b <= nb; ++b) {
            const aero_section_type& sec = rotor.blade(b).sec(d);
            s += utils::distance(axis, rotor.center_g, sec.pos_g);
            for (int c = 1; c <= 3; ++c) w(c) += sec.wsp_g(c) / nb;
            height(d) += sec.pos_g(3) / nb;
        }
        // A disc is left out when the blades' distances to the axis add up to less than two chords
        // of blade 1. Three blades at 0.5 m with a 1 m chord give 1.5 < 2, so that disc is
        // inactive. The negated test keeps a disc active when the sum is not a number.
        disc.active = !(s < 2.0 * rotor.blade(1).sec(d).profdata->chord);
        disc.wind_mean = w;
    }
    // The cone-angle fit through three discs needs distinct heights.
    for (int d = 1; d <= v.ndisc; ++d)
        for (int e = d + 1; e <= v.ndisc; ++e)
            if (height(d) == height(e))
                logging::log_error_c("Vertical-axis rotor " + aeroload_tools::shown_name(rotor.name) + ": discs " + std::to_string(d) +
                                     " and " + std::to_string(e) + " lie at one height");
}

// A point at (-1, 0) in the disc's axes gives atan2(1, 0), a quarter turn, which matches the grid
// point placed at that azimuth in the initialisation.
double get_azi(const rotor_type& rotor, const mat33& t, const aero_section_type& sec) {
    vec3 d;
    for (int c = 1; c <= 3; ++c) d(c) = sec.pos_g(c) - rotor.center_g(c);
    const vec3 p = utils::matmul(t, d);
    // This close to the axis the direction is mere rounding noise, so the azimuth is fixed at
    // zero.
    if (std::sqrt(p(1) * p(1) + p(2) * p(2)) < static_cast<double>(1.0e-6f)) return 0.0;
    return std::atan2(-p(1), p(2));
}

void get_induction_vawt_update(rotor_type& rotor, const aeinp_type& aeinp, bool newstep, double factor) {
    vawt_induc_type& v = *rotor.dyn_induc->vawt;
    const global_vars::global_type& gl = global_vars::global;
    const double pi = gl.pi, twopi = 2.0 * pi, t = gl.time, dt = gl.deltat;
    const int nb = rotor.nblades, nazi = v.nazi;

    // Scales the filter time constants: one up to ramp_t0, down to 0.05 at ramp_t1, held to
    // ramp_t2 and back to one at ramp_t3. The squared sine joins the parts without a step; halfway
    // down the factor is 0.525. Equal start and end times cause no division by zero, since the
    // earlier branch takes that instant.
    double fr = 1.0;
    if (t <= v.ramp_t0) {
        fr = 1.0;
    } else if (t <= v.ramp_t1) {
        const double s = std::sin(0.5 * pi * (t - v.ramp_t0) / (v.ramp_t1 - v.ramp_t0));
        fr = 1.0 - 0.95 * s * s;
    } else if (t <= v.ramp_t2) {
        fr = 0.05;
    } else if (t <= v.ramp_t3) {
        const double s = std::sin(0.5 * pi * (t - v.ramp_t2) / (v.ramp_t3 - v.ramp_t2));
        fr = 0.05 + 0.95 * s * s;
    }

    // One element more than there are blades, so that blade numbers from 1 index directly.
    std::vector<double> azi_tmp(static_cast<std::size_t>(nb) + 1), plusaz(azi_tmp.size()), minusaz(azi_tmp.size());
    const auto wrap = [&](double x) { return utils::modulus_r_rea(x, 0.0, twopi); };

    // Blade loads on the grid.
    for (int i = 1; i <= nazi; ++i) {
        // Grid and blade azimuths are brought to the same range, so one added turn is enough to
        // make their difference positive below.
        const double phi = wrap(v.azimuth(i));
        for (int k = 1; k <= v.ndisc; ++k) {
            vawt_disc_type& disc = v.disc(k);
            if (!disc.active) continue;
            vawt_grid_type& g = disc.grid(i);
            const vec3 a3 = column(disc.tdg, 3);
            for (int b = 1; b <= nb; ++b) azi_tmp[b] = wrap(get_azi(rotor, disc.tgd, rotor.blade(b).sec(k)));
            // The two blades whose loads are interpolated to this grid point. A single blade
            // serves as both.
            fixed_array<int, 2> bi{1, 1};
            if (nb == 2) {
                bi = fixed_array<int, 2>{1, 2};
            } else if (nb >= 3) {
                // Finds the nearest blade behind the grid point, bi(1), and the nearest ahead,
                // bi(2). With blades at 0, 120 and 240 degrees and phi = 150, plusaz is 150, 30,
                // 270 and minusaz 210, 330, 90, which gives blades 2 and 3. The search starts from
                // blade 1, so the entries compared are already filled.
                for (int b = 1; b <= nb; ++b) {
                    plusaz[b] = phi - azi_tmp[b];
                    if (plusaz[b] < 0.0) plusaz[b] += twopi;
                    minusaz[b] = twopi - plusaz[b];
                    if (minusaz[bi(2)] >= minusaz[b]) bi(2) = b;
                    if (plusaz[bi(1)] >= plusaz[b]) bi(1) = b;
                }
            }
            for (int h = 1; h <= 2; ++h) {
                const aero_section_type& s = rotor.blade(bi(h)).sec(k);
                // The blade section is turned about the disc axis by this angle, as if the blade
                // stood at the grid point; its axes and its velocity must turn together or the
                // inflow angle would be wrong.
                const double delta = phi - azi_tmp[bi(h)];
                mat33 sec_rot_tsg;
                for (int c = 1; c <= 3; ++c) {
                    const vec3 col = utils::rotate(column(s.tsg, c), a3, delta);
                    for (int r = 1; r <= 3; ++r) sec_rot_tsg(r, c) = col(r);
                }
                const mat33 sec_rot_tgs = utils::transpose(sec_rot_tsg);
                const vec3 sec_rot_vel_g = utils::rotate(s.vel_g, a3, delta);
                vec3 rel;
                // Uses the induced velocity stored by the previous update; the new one is written
                // only after all loads are known.
                for (int c = 1; c <= 3; ++c) rel(c) = g.wind(c) + g.induc_vel(c) - sec_rot_vel_g(c);
                const vec3 vl = utils::matmul(sec_rot_tgs, rel);
                // Only the two in-plane components count; flow along the section's third axis adds
                // nothing to the load.
                const double w = std::sqrt(vl(1) * vl(1) + vl(2) * vl(2));
                const double alfa = std::atan2(vl(2), -vl(1));
                double cl = 0.0, cd = 0.0, cm = 0.0;
                aeroload_tools::interpolate_profcoef(*s.profdata, alfa, cl, cd, cm);
                // Turns lift and drag into section axes. At zero angle of attack this is (-cd, cl,
                // 0).
                const vec3 seckoef{cl * std::sin(alfa) - cd * std::cos(alfa), cl * std::cos(alfa) + cd * std::sin(alfa),
                                   0.0};
                const vec3 cg = utils::matmul(sec_rot_tsg, seckoef);
                vec3 cr = utils::matmul(g.tgp, cg);
                for (int c = 1; c <= 3; ++c) cr(c) *= factor;
                // Makes the load of all nb blades, spread over the circumference, dimensionless
                // with the grid point's wind speed, which must not be zero. With three blades,
                // chord 0.5, radius 5 and w four times the wind speed, kk is about 0.38.
                const double kk = w * w * s.profdata->chord * nb /
                                  (4.0 * pi * g.wind_speed * g.wind_speed * v.radius(k));
                g.qn_blade(h) = -cr(2) * kk / std::cos(v.beta(k));
                g.qt_blade(h) = cr(1) * kk / std::cos(v.beta(k));
            }
            const double x[2] = {azi_tmp[bi(1)], azi_tmp[bi(2)]};
            const double qn[2] = {g.qn_blade(1), g.qn_blade(2)};
            const double qt[2] = {g.qt_blade(1), g.qt_blade(2)};
            g.qn = aeroload_tools::intpol_pol_vec(phi, x, qn);
            g.qt = aeroload_tools::intpol_pol_vec(phi, x, qt);
            // The thrust and induction stages below read this copy, not qn.
            g.qn_ind = g.qn;
        }
    }

    for (int k = 1; k <= v.ndisc; ++k) {
        vawt_disc_type& disc = v.disc(k);
        if (!disc.active) continue;
        // Thrust coefficient and correction factor.
        double ct = 0.0;
        // Sums the load component along the disc's first axis with the azimuth step 2 pi/nazi as
        // weight, which approximates the integral around the ring.
        for (int j = 1; j <= nazi; ++j) {
            const vawt_grid_type& g = disc.grid(j);
            const vec3 lp{-g.qt, -g.qn_ind, 0.0};
            const vec3 lg = utils::matmul(g.tpg, lp);
            const vec3 ld = utils::matmul(disc.tgd, lg);
            ct += twopi / nazi * ld(1);
        }
        // Cubic fit of the induction factor over the thrust coefficient, limited to 0 to 0.5 so
        // that ka stays between 1 and 2. For ct = 0.8 it gives a of about 0.280 and ka of about
        // 1.39.
        double a = v.a_ct_c3 * ct * ct * ct + v.a_ct_c2 * ct * ct + v.a_ct_c1 * ct + v.a_ct_c0;
        a = std::max(a, 0.0);
        a = std::min(a, 0.5);
        const double ka = 1.0 / (1.0 - a);
        // The mean wind both scales the induced velocities and divides the time constants, so an
        // active disc needs a nonzero one.
        const double vw = utils::vec3_length(disc.wind_mean);
        // Induced velocity of each grid point.
        for (int j = 1; j <= nazi; ++j) {
            vawt_grid_type& g = disc.grid(j);
            double sx = 0.0, sy = 0.0;
            for (int m = 1; m <= nazi; ++m) {
                sx += disc.grid(m).qn_ind * g.rwx(m);
                sy += disc.grid(m).qn_ind * g.rwy(m);
            }
            double wx = sx / twopi;
            const double wy = sy / twopi;
            // Points in the second half of the ring also subtract the load of their partner in the
            // first half. With 36 points, point 19 takes point 18 and point 36 takes point 1.
            if (j > nazi / 2) wx -= disc.grid(nazi + 1 - j).qn_ind;
            g.wx = wx * ka * vw;
            g.wy = wy * ka * vw;
        }
        // Time filtering.
        for (int m = 1; m <= nazi; ++m) {
            vawt_grid_type& g = disc.grid(m);
            // The time constant follows the time the wind needs to cross one radius: a factor of
            // 2, radius 5 m and wind 10 m/s give 1 s before the ramp factor.
            const double tau_fw = fr * aeinp.bem_fw->tau_fac * v.radius(k) / vw;
            g.filt_fw_x.tau = tau_fw;
            g.filt_fw_y.tau = tau_fw;
            const double x_fw = aeroload_tools::firstorderfilt(newstep, dt, g.filt_fw_x, g.wx);
            const double y_fw = aeroload_tools::firstorderfilt(newstep, dt, g.filt_fw_y, g.wy);
            if (aeinp.bem_nw) {
                const double tau_nw = fr * aeinp.bem_nw->tau_fac * v.radius(k) / vw;
                g.filt_nw_x.tau = tau_nw;
                g.filt_nw_y.tau = tau_nw;
                // Both filters must read the unfiltered wx and wy, so these are overwritten only
                // after all four filter calls.
                const double x_nw = aeroload_tools::firstorderfilt(newstep, dt, g.filt_nw_x, g.wx);
                const double y_nw = aeroload_tools::firstorderfilt(newstep, dt, g.filt_nw_y, g.wy);
                g.wx = aeinp.bem_fw->weight * x_fw + aeinp.bem_nw->weight * x_nw;
                g.wy = aeinp.bem_fw->weight * y_fw + aeinp.bem_nw->weight * y_nw;
            } else {
                // With a single filter its weight is not applied and the filtered value is used in
                // full.
                g.wx = x_fw;
                g.wy = y_fw;
            }
            const double psi = v.azimuth(m);
            // Turns the velocity from the disc's x and y into the grid point's own axes before tpg
            // takes it to the global frame. At psi = 0 it is unchanged; at a quarter turn it
            // becomes (wy, -wx).
            const vec3 wp{std::cos(psi) * g.wx + std::sin(psi) * g.wy, -std::sin(psi) * g.wx + std::cos(psi) * g.wy,
                          0.0};
            g.induc_vel = utils::matmul(g.tpg, wp);
        }
    }

    // Induced velocity at the blade sections.
    std::vector<double> comp(static_cast<std::size_t>(nazi));
    const std::span<const double> azi(v.azimuth.data(), static_cast<std::size_t>(nazi));
    for (int b = 1; b <= nb; ++b) {
        rotor_blade_type& bl = rotor.blade(b);
        for (int k = 1; k <= bl.nsec && k <= v.ndisc; ++k) {
            const vawt_disc_type& disc = v.disc(k);
            // Sections on an inactive disc are not written here and keep the induc_g they had.
            if (!disc.active) continue;
            aero_section_type& s = bl.sec(k);
            const double psi = get_azi(rotor, disc.tgd, s);
            // The grid velocities are all in the global frame, so each component can be
            // interpolated around the ring on its own.
            for (int c = 1; c <= 3; ++c) {
                for (int m = 1; m <= nazi; ++m) comp[static_cast<std::size_t>(m - 1)] = disc.grid(m).induc_vel(c);
                s.induc_g(c) = aeroload_tools::intpol_pol_vec(psi, azi, comp);
            }
        }
    }
}

}  // namespace aeroload_induction_vawt
