/*
 * Finds the steady state of a rotor operating point by nesting two iterations. For a frozen blade
 * shape, compute_bem_solution balances the induction of each section against its own load;
 * compute_steadystate_solution alternates this with Newton steps on the static deflection until
 * the section forces stop changing. Results pass between them through the point's section states,
 * and failure is reported through quenmarglobals::error_flag instead of a return value. The
 * gradient routine repeats the whole solve on work point 0 at shifted operating values, so
 * positions and chord systems must be rebuilt before each of those solves.
 */
#include "compute_bem_eqs_mod.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_cs.h"
#include "NUM_LIB/source/imsl_ls.h"
#include "analysis/misc_fcn_mod.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_aerodynamic_force_mod.h"
#include "analysis/model_ateflap_inp_mod.h"
#include "analysis/model_dynamic_stall_mod.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_structural_matrices_mod.h"
#include "analysis/point_store_mod.h"
#include "model/modules/utils.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"

namespace compute_bem_eqs_mod {

namespace {

// Axial induction of the thrust coefficient ct by the a-CT relation of the
// rotor (table spline or the section's cubic), continued linearly from a
// thrust coefficient of 2.5; the induction takes the sign of ct.
double induction_of_thrust(double ct, const fixed_array<double, 4>& k) {
    const double c = std::abs(ct);
    const double s = ct < 0.0 ? -1.0 : 1.0;
    double a = 0.0;
    if (system_data::use_a_ct_table) {
        // The spline has one interval fewer than the table has rows.
        const int nintv = system_data::a_ct_table.nrow - 1;
        const double* br = system_data::akima_a_ct_break.data();
        const double* co = system_data::akima_a_ct_coef.data();
        if (c < 2.5) {
            a = imsl_cs::dcsval(c, nintv, br, co);
        } else {
            const double c0 = 2.5;
            // Tangent at 2.5: value plus slope times the excess, so the curve has no jump or kink
            // at the joint and the spline is not evaluated beyond it.
            a = imsl_cs::dcsval(c0, nintv, br, co) + imsl_cs::dcsder(1, c0, nintv, br, co) * (c - 2.5);
        }
    } else if (c < 2.5) {
        a = k(1) + k(2) * c + k(3) * c * c + k(4) * c * c * c;
    } else {
        // Value and slope of the cubic at 2.5, with the powers written out: 6.25 and 15.625 are
        // its square and cube, 5 and 18.75 the derivative factors. With k = (0, 0.25, 0, 0) and c
        // = 3, p = 0.625 and dp = 0.25 give a = 0.75.
        const double p = k(1) + 2.5 * k(2) + 6.25 * k(3) + 15.625 * k(4);
        const double dp = k(2) + 5.0 * k(3) + 18.75 * k(4);
        a = p + dp * (c - 2.5);
    }
    // The relation is evaluated on the magnitude of ct, so its own sign is dropped and only s
    // decides the direction.
    return s * std::abs(a);
}

// Inflow and force of one section at induction factors (a, a'): the pitch-rate
// and added-mass terms are computed by the first evaluation of an iteration
// and reused by the second.
struct section_flow {
    int isec = 0;
    double chord = 0.0;
    mat33 t;        // chord system, columns: chord axis, chord normal, span axis
    vec3 v_sub;     // relative inflow without induction
    vec3 rotvec;
    vec3 acc;       // centrifugal acceleration term
    double alpha = 0.0;
    double w = 0.0;
    double w2 = 0.0;
    vec3 vc;        // inflow in chord axes
    // Written when evaluate runs with first = true and read by the later call, so that call must
    // come first for each section.
    double cl_pitchrate = 0.0;
    double cd_pitchrate = 0.0;
    double cl_addedmass = 0.0;
    vec3 f_sub;     // force per unit span in substructure axes

    // Scales the in-plane component by 1 + a' and the axial one by 1 - a, turns the inflow into
    // chord axes, and builds the force from the coefficients at the resulting angle. The caller
    // must have set isec, chord, t, v_sub, rotvec and acc.
    void evaluate(double a, double ap, bool first) {
        const vec3 v{(1.0 + ap) * v_sub(1), (1.0 - a) * v_sub(2), v_sub(3)};
        vc = utils::matmul_t(t, v);
        // The inflow runs against the chord axis, hence the minus sign: vc = (-50, 5) gives
        // atan(0.1), about 0.0997 rad.
        alpha = std::atan2(vc(2), -vc(1));
        w2 = vc(1) * vc(1) + vc(2) * vc(2);
        w = std::sqrt(w2);
        const double pi = constants::pi;
        if (first) {
            const vec3 pitchrate = utils::matmul_t(t, rotvec);
            // Only the rotation component about the span axis changes the angle of attack in time;
            // its lift grows with chord over speed.
            cl_pitchrate = pi * chord * pitchrate(3) / (2.0 * w);
            cd_pitchrate = misc_fcn_mod::cl(isec, alpha) * cl_pitchrate / pi;
            const vec3 acc_chord = utils::matmul_t(t, acc);
            cl_addedmass = -pi * chord * acc_chord(2) / (2.0 * w2);
        }
        const double c_l = misc_fcn_mod::cl(isec, alpha) + cl_pitchrate + cl_addedmass;
        const double c_d = misc_fcn_mod::cd(isec, alpha) + cd_pitchrate;
        const double q = model_data::rho / 2.0 * chord * w2;
        // Lift acts across the inflow and drag along it. At alpha = 0 this reduces to (-q c_d, q
        // c_l), drag pointing down the chord with the flow.
        const vec3 chord_f{q * (c_l * std::sin(alpha) - c_d * std::cos(alpha)),
                           q * (c_l * std::cos(alpha) + c_d * std::sin(alpha)), 0.0};
        f_sub = utils::matmul(t, chord_f);
    }
};

void log_line(const std::string& s) { logging::log_plain_line(s); }

}  // namespace

// Each section is solved on its own from the geometry in its state. The stored induction is the
// starting guess, so repeated calls from the outer iteration continue from the previous solution.
void compute_bem_solution(int& iop) {
    const auto& lim = system_data::steady_state_convergence_limits;
    const double tol = lim.bem_tolerance;
    const int maxit = lim.bem_max_iterations;
    const double relax = lim.bem_relaxation;
    auto& sub = model_data::substructure(3);
    auto& op = sub.opstate(iop);
    const int nb = sub.nbodies;
    const double vwind = op.wind_speed;
    const double omega = op.rotor_speed;
    const double rtip = op.rotor_radius;
    const double rho = model_data::rho;
    const double bl = system_data::dnblades;
    const double pi = constants::pi;
    const vec3 v_free{0.0, vwind, 0.0};
    const vec3 rotvec{0.0, omega, 0.0};

    for (int isec = 1; isec <= system_data::naerosections; ++isec) {
        const auto& sd = sub.body_aero_data(nb).aerosec_data(isec);
        auto& st = op.body_aero_state(nb).aerosec_state(isec);
        section_flow s;
        s.isec = isec;
        s.chord = sd.chord;
        s.t = st.rotation;
        s.rotvec = rotvec;
        const double c = sd.chord;
        const vec3 x = st.position;
        // The velocity is taken half a chord downstream of the stored position, so blade rotation
        // about the span enters the angle of attack.
        const vec3 pos34{x(1) - c / 2.0 * s.t(1, 1), x(2) - c / 2.0 * s.t(2, 1), x(3) - c / 2.0 * s.t(3, 1)};
        const vec3 rot_x_pos = utils::crossprod(rotvec, pos34);
        // Air velocity seen by the section: wind minus the velocity of the moving point.
        for (int k = 1; k <= 3; ++k) s.v_sub(k) = v_free(k) - rot_x_pos(k);
        // Distance from the rotor axis, which is axis 2. rx stays unclipped as the torque arm,
        // while r may be reduced below.
        const double rx = std::sqrt(x(1) * x(1) + x(3) * x(3));
        double r = rx;
        if (r >= rtip) {
            log_line("WARNING in steady state computation: Radius of aeropoint" + ffmt::i(isec, 3) + " is " +
                     ffmt::f(r, 6, 3) + " m but the outer radius of blade tip is " + ffmt::f(rtip, 6, 3) + " m");
            // A radius at or beyond the tip would leave the tip-loss factor at its floor; with
            // rtip = 60 m the section is treated as lying at 59.94 m.
            r = 0.999 * rtip;
        }
        s.acc = vec3{0.0, 0.0, -r * omega * omega};
        const double lambda = r * omega / vwind;
        // Share of the annulus circumference covered by the blades: 3 blades of chord 2 m at r =
        // 30 m give 6 / 188.5, about 0.032.
        const double sigma = bl * c / (2.0 * pi * r);
        // The chord included here cancels the one in sigma, so sigma * force / qfree is the blade
        // force spread over the circumference, relative to the dynamic pressure of the wind.
        const double qfree = rho / 2.0 * c * vwind * vwind;

        // Geometry factor: force per unit span to force per unit radius.
        const vec3 vec_a{s.t(1, 3), s.t(2, 3), s.t(3, 3)};
        // Component 2 is zeroed so that this is the radial direction in the rotor plane. The
        // factor is 1 for a span axis along it and 2 for one inclined by 60 degrees.
        const vec3 vec_b{x(1) - c / 4.0 * s.t(1, 1), 0.0, x(3) - c / 4.0 * s.t(3, 1)};
        auto kappa_of = [&]() {
            const double ab = vec_a(1) * vec_b(1) + vec_a(2) * vec_b(2) + vec_a(3) * vec_b(3);
            return utils::vec3_length(vec_b) / std::abs(ab);
        };
        // Tangential force coefficient from the section's torque about the rotor axis.
        auto ct_tangential = [&](double kappa) {
            return kappa * sigma * ((x(3) * s.f_sub(1) - x(1) * s.f_sub(3)) / rx) / qfree;
        };

        // The old values are kept apart from the new ones because both the relaxation and the
        // convergence measure need them.
        double anew1 = st.axial_induction;
        double anew2 = st.tangential_induction;
        double aold1 = anew1;
        double aold2 = anew2;
        double phi = 0.0;
        double ct = 0.0;
        double f = 1.0;
        double cp = 0.0;

        // Without induction one evaluation on the free inflow is enough, and zeros are stored as
        // the section's induction.
        if (!system_data::include_induction) {
            anew1 = 0.0;
            anew2 = 0.0;
            s.evaluate(0.0, 0.0, true);
            const double kappa = kappa_of();
            phi = std::atan2(s.v_sub(2), -s.v_sub(1));
            ct = kappa * sigma * s.f_sub(2) / qfree;
            f = 1.0;
            cp = lambda * ct_tangential(kappa);
        } else {
            // Lies above a tolerance smaller than 1, so the body runs at least once and fills s
            // before it is stored.
            double change = 1.0;
            int count = 0;
            while (change > tol) {
                const double a_start = anew1;
                const double ap = anew2;
                // The thrust comes from this evaluation at the old induction; the tangential force
                // comes from the second one, after the axial induction has been updated.
                s.evaluate(a_start, ap, true);
                const double kappa = kappa_of();
                phi = std::atan2((1.0 - a_start) * s.v_sub(2), -(1.0 + ap) * s.v_sub(1));
                ct = kappa * sigma * s.f_sub(2) / qfree;
                if (system_data::include_tipcorrect) {
                    // The limits here keep the factor usable: rr stays below 1, the sine away from
                    // zero, the exponent above -100, and f above zero because ct is divided by it.
                    // For 3 blades, rr = 0.9 and sn = 0.1, fe = -1.667 and f is about 0.88.
                    const double rr = std::min(r / rtip, 0.9999999);
                    const double sn = std::sin(std::max(std::abs(phi), 1.0e-4));
                    const double fe = std::max(-bl * (1.0 - rr) / (2.0 * rr * sn), -100.0);
                    f = std::max(2.0 / pi * std::acos(std::exp(fe)), 0.001);
                } else {
                    f = 1.0;
                }
                ct = ct / f;
                // A small f can inflate the quotient enormously; the bound keeps one iteration
                // from throwing the induction far away.
                if (std::abs(ct) > 4.0) ct = ct > 0.0 ? 4.0 : -4.0;
                const double a_new = induction_of_thrust(ct, sd.dyn_inflow_coef);
                // Here relax is the share of the new value: with 0.6, an old 0.30 and a new 0.40
                // give 0.36.
                const double a = relax * a_new + (1.0 - relax) * aold1;
                anew1 = a;
                s.evaluate(a, ap, false);
                const double ctt = ct_tangential(kappa);
                cp = lambda * ctt;
                // Without rotation there is no wake rotation to induce.
                double ap_new = 0.0;
                // Above a = 0.9 the factor 1 - a is held at 0.1, so the division neither blows up
                // nor changes sign as a passes 1.
                if (lambda != 0.0) ap_new = a > 0.9 ? ctt / (4.0 * 0.1 * lambda) : ctt / (4.0 * (1.0 - a) * lambda);
                const double ap_rel = relax * ap_new + (1.0 - relax) * aold2;
                anew2 = ap_rel;
                change = std::sqrt((aold1 - a) * (aold1 - a) + (aold2 - ap_rel) * (aold2 - ap_rel));
                aold1 = a;
                aold2 = ap_rel;
                ++count;
                // The finiteness test is needed because a NaN compares false with tol and would
                // end the loop as if converged. Passing maxit fails even if that last step was
                // small enough.
                if (count > maxit || !std::isfinite(change)) {
                    log_line(" Maximum number (" + ffmt::i(maxit, 5) + ") of BEM iterations exceeded");
                    log_line(" Check profile coefficients for aerodynamic calc. point no. " + ffmt::i(isec, 3));
                    log_line(" Or try to reduce the tip speed ratio interval.");
                    quenmarglobals::error_flag = true;
                    // Leaves before the results are stored, so the failing section also keeps its
                    // earlier state.
                    return;
                }
            }
        }

        st.axial_induction = anew1;
        st.tangential_induction = anew2;
        st.v_axial_induced = anew1 * s.v_sub(2);
        st.v_tangential_induced = anew2 * s.v_sub(1);
        st.aoa = s.alpha;
        st.v_rel = s.w;
        // Rebuilds the chord components from speed and angle; these equal vc(1) and vc(2) of the
        // last evaluation.
        st.v_rel_chord(1) = -s.w * std::cos(s.alpha);
        st.v_rel_chord(2) = s.w * std::sin(s.alpha);
        st.phi = phi;
        st.ct_local = ct;
        // Multiplying by f undoes the division made in the loop; without induction f is 1 and both
        // coefficients agree.
        st.ct_f = f * ct;
        st.cp_local = cp;
        st.force_sub = s.f_sub;
        double alpha = s.alpha;
        st.cl_total = misc_fcn_mod::cl(isec, alpha) + s.cl_pitchrate + s.cl_addedmass;
        st.cd_total = misc_fcn_mod::cd(isec, alpha) + s.cd_pitchrate;
        // The moment receives a pitch-rate part but no added-mass part, unlike the lift.
        st.cm_total = misc_fcn_mod::cm(isec, alpha) - s.cl_pitchrate / 2.0;
        st.moment = rho / 2.0 * c * c * s.w2 * st.cm_total;
    }
}


// The outer loop updates induction on a fixed shape, the inner loop updates the shape by damped
// Newton steps. The point's element and chord systems must be valid on entry. An early return
// skips everything after the loops, so power, loads and section matrices then keep their former
// values.
void compute_steadystate_solution(int& iop) {
    const std::clock_t start = std::clock();
    const auto& lim = system_data::steady_state_convergence_limits;
    const int maxit = lim.steady_max_iterations;
    const double relax = lim.steady_relaxation;
    const int verbose = system_data::verbose;
    // Stays set after the return; compute_controller_input clears it for its own matrices.
    system_data::blade_only = true;
    auto& sub = model_data::substructure(3);
    const int nb = sub.nbodies;
    const int n = sub.ndofs;
    const int first = sub.idof_first;
    const int nsec = system_data::naerosections;
    farray<double, 2> kmat0;
    farray<double, 1> fsum0;
    farray<double, 1> xdof;
    kmat0.allocate(n, n);
    fsum0.allocate(n);
    xdof.allocate(n);
    farray<vec3, 1> force_old;  // section forces of the previous outer iteration
    force_old.allocate(std::max(0, nsec));
    auto fail = [&](const std::string& line) {
        logging::log_plain_line(line);
        quenmarglobals::error_flag = true;
    };

    const auto& blade = sub.body_data(nb);
    const double length = blade.element_data(blade.nelem).s_end;
    // The same bound serves the force balance and the change of section forces, and grows with the
    // blade length squared: 60 m gives 540000 times the relative tolerance.
    const double tol = lim.steady_tolerance * 150.0 * length * length;
    double delta = 1.0e9;
    int outer = 0;
    // Not reset per outer pass, so maxit limits the total number of Newton steps of the solve.
    int inner = 0;
    double fsum_norm = 0.0;
    const std::string wsp = ffmt::f(sub.opstate(iop).wind_speed, 4, 1);

    while (delta > tol) {
        ++outer;
        if (outer > maxit) {
            fail(" ERROR in steady state computation. No convergence, outer iteration" + ffmt::i(outer, 3));
            return;
        }
        compute_bem_solution(iop);
        double xnorm = 0.0;
        if (system_data::include_torsiondeform) {
            // Start values that let the inner loop begin; the zeros of the other branch skip it,
            // leaving a rigid blade with only its external force set up.
            fsum_norm = tol + 1.0;
            xnorm = 1.0;
        } else {
            fsum_norm = 0.0;
            xnorm = 0.0;
            model_aerodynamic_force_mod::setup_steadyforce_fext(iop);
        }
        // Stops when either the imbalance or the Newton step becomes small; a tiny step means
        // further iterations would not move the blade.
        while (fsum_norm > tol && xnorm > 1.0e-8) {
            ++inner;
            if (inner > maxit) {
                fail(" ERROR in steady state computation. No convergence, inner iteration" + ffmt::i(inner, 3));
                return;
            }
            model_aerodynamic_force_mod::setup_steadyforce_fext(iop);
            model_aerodynamic_force_mod::setup_steadyforce_tk(iop);
            model_structural_matrices_mod::setup_blade_newton_stiffness(iop);
            // Newton system over the DOFs of substructure 3; bearing DOFs held fixed.
            const auto& om = point_store_mod::point(iop);
            for (int c = 1; c <= n; ++c) {
                const int gc = first + c - 1;
                if (model_data::global_dof_data(gc).dof_type == 1) {
                    // A unit column with a zero right-hand side gives a zero increment. The
                    // matching rows are cleared in the other columns, so the fixed DOF does not
                    // couple to the rest.
                    for (int r = 1; r <= n; ++r) kmat0(r, c) = r == c ? 1.0 : 0.0;
                    fsum0(c) = 0.0;
                    continue;
                }
                for (int r = 1; r <= n; ++r) {
                    const int gr = first + r - 1;
                    kmat0(r, c) = model_data::global_dof_data(gr).dof_type == 1
                                      ? 0.0
                                      : om.tk(gr, gc) + om.tkelas(gr, gc) + system_data::steadyforce_tk(gr, gc);
                }
                fsum0(c) = 3.0 * (system_data::fint0(gc) + system_data::fext0(gc));
            }
            for (int k = 1; k <= n; ++k) xdof(k) = 0.0;
            imsl_ls::dlsarg(n, kmat0.data(), n, fsum0.data(), 1, xdof.data());
            double xsum = 0.0;
            for (int k = 1; k <= n; ++k) xsum += xdof(k) * xdof(k);
            xnorm = std::sqrt(xsum);
            // Read directly after the solve, since the code belongs to the latest IMSL call.
            const int code = imsl::iercd();
            if (code != 0) {
                fail(" ERROR in steady state computation with DLSARG, INFO = " + ffmt::i(code, 3));
                return;
            }
            // Here relax is the share held back, the reverse of the BEM relaxation: 0.2 applies 80
            // % of the step. xnorm above measures the full step.
            for (int k = 1; k <= n; ++k) xdof(k) = (1.0 - relax) * xdof(k);
            // Element systems move first, because the chord systems are then brought up to date
            // with the deflected blade for the next force evaluation.
            model_kinematics_mod::update_element_systems_and_states(3, iop, xdof, n);
            model_kinematics_mod::update_chord_systems(iop);
            double fsum = 0.0;
            for (int k = 1; k <= n; ++k) fsum += fsum0(k) * fsum0(k);
            // This is the imbalance before the step just applied, so the loop confirms convergence
            // one assembly later.
            fsum_norm = std::sqrt(fsum);
            if (verbose >= 1)
                logging::log_plain_line("Inner iter. no.: " + ffmt::i(inner, 4) + " for wsp " + wsp +
                                        " m/s. Force balance norm " + ffmt::e(fsum_norm * 0.001, 8, 3) + " kN|kNm");
        }
        // Change of the section forces since the previous outer iteration.
        delta = 0.0;
        const auto& states = sub.opstate(iop).body_aero_state(nb).aerosec_state;
        for (int i = 1; i <= nsec; ++i) {
            const vec3& f = states(i).force_sub;
            double d2 = 0.0;
            for (int k = 1; k <= 3; ++k) d2 += (f(k) - force_old(i)(k)) * (f(k) - force_old(i)(k));
            // Summed over the sections, not averaged; with no sections delta stays 0 and the outer
            // loop ends after one pass.
            delta += std::sqrt(d2);
            force_old(i) = f;
        }
        if (verbose >= 1)
            logging::log_plain_line("Outer iter. no.: " + ffmt::i(outer, 4) + " for wsp " + wsp +
                                    " m/s. Delta aero force norm" + ffmt::f(delta * 0.001, 8, 3) + " kN");
    }

    if (system_data::include_torsiondeform && verbose >= 1) {
        logging::log_plain_line("Total inner iter.: " + ffmt::i(inner, 3) + " for wsp " + wsp +
                                " m/s. Force balance norm " + ffmt::f(fsum_norm * 0.001, 5, 3) + " kN|kNm");
        logging::log_plain_line("Total outer iter.: " + ffmt::i(outer, 3) + " for wsp " + wsp +
                                " m/s. Delta aero force norm" + ffmt::f(delta * 0.001, 5, 3) + " kN");
    }

    auto& op = sub.opstate(iop);
    op.aero_power = op.torque * op.rotor_speed;
    double asum = 0.0;
    for (int i = 1; i <= nsec; ++i) asum += op.body_aero_state(nb).aerosec_state(i).axial_induction;
    op.mean_induction = nsec > 0 ? asum / nsec : 0.0;
    if (system_data::fext0.allocated()) {
        const int nf = system_data::fext0.size(1);
        // Storage is renewed only when the size differs. The point needs its own copy because
        // fext0 is shared by the solves of all points.
        if (!op.fext.allocated() || op.fext.size(1) != nf) {
            op.fext.deallocate();
            op.fext.allocate(nf);
        }
        for (int k = 1; k <= nf; ++k) op.fext(k) = system_data::fext0(k);
    }

    for (int i = 1; i <= nsec; ++i) {
        auto& st = op.body_aero_state(nb).aerosec_state(i);
        const int k = sub.body_aero_data(nb).aerosec_data(i).iflap;
        // An index below 1 marks a section without flap data, whose derivatives are zero.
        // Otherwise they are interpolated at the converged angle of attack, so this must follow
        // the iteration.
        if (k < 1) {
            st.dcl_dbeta = 0.0;
            st.dcd_dbeta = 0.0;
            st.dcm_dbeta = 0.0;
        } else {
            const auto& fs = model_ateflap_inp_mod::aero_flapinp_all->flapinp_sec(k);
            st.dcl_dbeta = model_ateflap_inp_mod::intpol_aoa2y(fs.naoa, st.aoa, fs.vect_aoa, fs.vect_dcldb);
            st.dcd_dbeta = model_ateflap_inp_mod::intpol_aoa2y(fs.naoa, st.aoa, fs.vect_aoa, fs.vect_dcddb);
            st.dcm_dbeta = model_ateflap_inp_mod::intpol_aoa2y(fs.naoa, st.aoa, fs.vect_aoa, fs.vect_dcmdb);
        }
    }

    fixed_array<double, 17> c;
    for (int i = 1; i <= nsec; ++i) {
        // The first call fills c for this section and the second consumes it, so the pair must
        // stay together in this order.
        model_dynamic_stall_mod::compute_aero_model_coefficients(i, iop, c);
        model_dynamic_stall_mod::compute_force_sect_tmat(c, i, iop);
    }

    if (verbose >= 1) {
        // clock() counts processor time, which can differ from elapsed time.
        const double secs = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        logging::log_plain_line("Time used for steady state computations:" + ffmt::f(secs, 10, 5) + " s");
    }
}

// Resets only the relative quantities: body orientation, element rotations and deflections. The
// callers must rebuild positions and chord systems afterwards, or these still describe the
// previous shape.
void reset_work_blade(double angle) {
    auto& sub = model_data::substructure(3);
    const int nb = sub.nbodies;
    const auto& body = sub.body_data(nb);
    auto& bk = sub.opstate(0).body_kine(nb);
    bk.rotation = utils::matmul(body.rotation, misc_mat_fcn_mod::rot3_matrix(angle));
    for (int e = 1; e <= body.nelem; ++e) {
        auto& ek = bk.element_kine(e);
        ek.rotation_rel = body.element_data(e).rotation_rel;
        for (int k = 1; k <= 7; ++k) ek.steady_dofs(k) = 0.0;
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) {
                // Identity at both element ends means no deflection rotation.
                ek.defl_rotations(i, j, 1) = constants::i_3(i, j);
                ek.defl_rotations(i, j, 2) = constants::i_3(i, j);
            }
    }
}

// Six solves, two per variable. Working on point 0 leaves the solution of iop itself untouched;
// only its gradients are written.
void compute_dc_gradients(int& iop) {
    auto& sub = model_data::substructure(3);
    auto& op = sub.opstate(iop);
    auto& work = sub.opstate(0);
    int iwork = 0;
    // Torque and thrust of the steady state at shifted operating values.
    auto solve = [&](double dwsp, double domega, double dpitch, double& torque, double& thrust) {
        work.wind_speed = op.wind_speed + dwsp;
        work.rotor_speed = op.rotor_speed + domega;
        // Pitch enters through the blade's orientation, whereas wind and rotor speed are plain
        // values of the point. The undeformed shape also gives each solve the same structural
        // start.
        reset_work_blade(op.pitch + dpitch);
        model_kinematics_mod::element_position_rotation(iwork);
        model_kinematics_mod::chord_position_rotation(iwork);
        compute_steadystate_solution(iwork);
        torque = work.torque;
        thrust = work.thrust;
    };
    // Full widths of the differences, half taken to each side. At 10 m/s the solves run at 9.9 and
    // 10.1; torques of 4.00e6 and 4.06e6 then give 3e5 per m/s. Speed and pitch steps are
    // converted to radians, so their gradients are per rad/s and per rad.
    const double dv = 0.2;
    const double dom = 0.2 * constants::rpmrad;
    const double dth = 0.5 * constants::degrad;
    double q1 = 0.0, t1 = 0.0, q2 = 0.0, t2 = 0.0;
    // gradients: dQ/dpitch, dQ/dwsp, dQ/domega, dT/dpitch, dT/dwsp, dT/domega
    solve(-0.5 * dv, 0.0, 0.0, q1, t1);
    solve(0.5 * dv, 0.0, 0.0, q2, t2);
    op.gradients(2) = (q2 - q1) / dv;
    op.gradients(5) = (t2 - t1) / dv;
    solve(0.0, -0.5 * dom, 0.0, q1, t1);
    solve(0.0, 0.5 * dom, 0.0, q2, t2);
    op.gradients(3) = (q2 - q1) / dom;
    op.gradients(6) = (t2 - t1) / dom;
    solve(0.0, 0.0, -0.5 * dth, q1, t1);
    solve(0.0, 0.0, 0.5 * dth, q2, t2);
    op.gradients(1) = (q2 - q1) / dth;
    op.gradients(4) = (t2 - t1) / dth;

    // Leaves the work blade undeformed at zero pitch, so later use of point 0 does not inherit the
    // last shifted shape.
    reset_work_blade(0.0);
    model_kinematics_mod::element_position_rotation(iwork);
    model_kinematics_mod::update_chord_systems(iwork);
}

}  // namespace compute_bem_eqs_mod
