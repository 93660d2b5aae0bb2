#include "compute_bem_eqs_mod.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl_cs.h"
#include "analysis/misc_fcn_mod.h"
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
        const int nintv = system_data::a_ct_table.nrow - 1;
        const double* br = system_data::akima_a_ct_break.data();
        const double* co = system_data::akima_a_ct_coef.data();
        if (c < 2.5) {
            a = imsl_cs::dcsval(c, nintv, br, co);
        } else {
            const double c0 = 2.5;
            a = imsl_cs::dcsval(c0, nintv, br, co) + imsl_cs::dcsder(1, c0, nintv, br, co) * (c - 2.5);
        }
    } else if (c < 2.5) {
        a = k(1) + k(2) * c + k(3) * c * c + k(4) * c * c * c;
    } else {
        const double p = k(1) + 2.5 * k(2) + 6.25 * k(3) + 15.625 * k(4);
        const double dp = k(2) + 5.0 * k(3) + 18.75 * k(4);
        a = p + dp * (c - 2.5);
    }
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
    double cl_pitchrate = 0.0;
    double cd_pitchrate = 0.0;
    double cl_addedmass = 0.0;
    vec3 f_sub;     // force per unit span in substructure axes

    void evaluate(double a, double ap, bool first) {
        const vec3 v{(1.0 + ap) * v_sub(1), (1.0 - a) * v_sub(2), v_sub(3)};
        vc = utils::matmul_t(t, v);
        alpha = std::atan2(vc(2), -vc(1));
        w2 = vc(1) * vc(1) + vc(2) * vc(2);
        w = std::sqrt(w2);
        const double pi = constants::pi;
        if (first) {
            const vec3 pitchrate = utils::matmul_t(t, rotvec);
            cl_pitchrate = pi * chord * pitchrate(3) / (2.0 * w);
            cd_pitchrate = misc_fcn_mod::cl(isec, alpha) * cl_pitchrate / pi;
            const vec3 acc_chord = utils::matmul_t(t, acc);
            cl_addedmass = -pi * chord * acc_chord(2) / (2.0 * w2);
        }
        const double c_l = misc_fcn_mod::cl(isec, alpha) + cl_pitchrate + cl_addedmass;
        const double c_d = misc_fcn_mod::cd(isec, alpha) + cd_pitchrate;
        const double q = model_data::rho / 2.0 * chord * w2;
        const vec3 chord_f{q * (c_l * std::sin(alpha) - c_d * std::cos(alpha)),
                           q * (c_l * std::cos(alpha) + c_d * std::sin(alpha)), 0.0};
        f_sub = utils::matmul(t, chord_f);
    }
};

void log_line(const std::string& s) { logging::log_plain_line(s); }

}  // namespace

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
        const vec3 pos34{x(1) - c / 2.0 * s.t(1, 1), x(2) - c / 2.0 * s.t(2, 1), x(3) - c / 2.0 * s.t(3, 1)};
        const vec3 rot_x_pos = utils::crossprod(rotvec, pos34);
        for (int k = 1; k <= 3; ++k) s.v_sub(k) = v_free(k) - rot_x_pos(k);
        const double rx = std::sqrt(x(1) * x(1) + x(3) * x(3));
        double r = rx;
        if (r >= rtip) {
            log_line("WARNING in steady state computation: Radius of aeropoint" + ffmt::i(isec, 3) + " is " +
                     ffmt::f(r, 6, 3) + " m but the outer radius of blade tip is " + ffmt::f(rtip, 6, 3) + " m");
            r = 0.999 * rtip;
        }
        s.acc = vec3{0.0, 0.0, -r * omega * omega};
        const double lambda = r * omega / vwind;
        const double sigma = bl * c / (2.0 * pi * r);
        const double qfree = rho / 2.0 * c * vwind * vwind;

        // Geometry factor: force per unit span to force per unit radius.
        const vec3 vec_a{s.t(1, 3), s.t(2, 3), s.t(3, 3)};
        const vec3 vec_b{x(1) - c / 4.0 * s.t(1, 1), 0.0, x(3) - c / 4.0 * s.t(3, 1)};
        auto kappa_of = [&]() {
            const double ab = vec_a(1) * vec_b(1) + vec_a(2) * vec_b(2) + vec_a(3) * vec_b(3);
            return utils::vec3_length(vec_b) / std::abs(ab);
        };
        // Tangential force coefficient from the section's torque about the rotor axis.
        auto ct_tangential = [&](double kappa) {
            return kappa * sigma * ((x(3) * s.f_sub(1) - x(1) * s.f_sub(3)) / rx) / qfree;
        };

        double anew1 = st.axial_induction;
        double anew2 = st.tangential_induction;
        double aold1 = anew1;
        double aold2 = anew2;
        double phi = 0.0;
        double ct = 0.0;
        double f = 1.0;
        double cp = 0.0;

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
            double change = 1.0;
            int count = 0;
            while (change > tol) {
                const double a_start = anew1;
                const double ap = anew2;
                s.evaluate(a_start, ap, true);
                const double kappa = kappa_of();
                phi = std::atan2((1.0 - a_start) * s.v_sub(2), -(1.0 + ap) * s.v_sub(1));
                ct = kappa * sigma * s.f_sub(2) / qfree;
                if (system_data::include_tipcorrect) {
                    const double rr = std::min(r / rtip, 0.9999999);
                    const double sn = std::sin(std::max(std::abs(phi), 1.0e-4));
                    const double fe = std::max(-bl * (1.0 - rr) / (2.0 * rr * sn), -100.0);
                    f = std::max(2.0 / pi * std::acos(std::exp(fe)), 0.001);
                } else {
                    f = 1.0;
                }
                ct = ct / f;
                if (std::abs(ct) > 4.0) ct = ct > 0.0 ? 4.0 : -4.0;
                const double a_new = induction_of_thrust(ct, sd.dyn_inflow_coef);
                const double a = relax * a_new + (1.0 - relax) * aold1;
                anew1 = a;
                s.evaluate(a, ap, false);
                const double ctt = ct_tangential(kappa);
                cp = lambda * ctt;
                // Without rotation there is no wake rotation to induce.
                double ap_new = 0.0;
                if (lambda != 0.0) ap_new = a > 0.9 ? ctt / (4.0 * 0.1 * lambda) : ctt / (4.0 * (1.0 - a) * lambda);
                const double ap_rel = relax * ap_new + (1.0 - relax) * aold2;
                anew2 = ap_rel;
                change = std::sqrt((aold1 - a) * (aold1 - a) + (aold2 - ap_rel) * (aold2 - ap_rel));
                aold1 = a;
                aold2 = ap_rel;
                ++count;
                if (count > maxit || !std::isfinite(change)) {
                    log_line(" Maximum number (" + ffmt::i(maxit, 5) + ") of BEM iterations exceeded");
                    log_line(" Check profile coefficients for aerodynamic calc. point no. " + ffmt::i(isec, 3));
                    log_line(" Or try to reduce the tip speed ratio interval.");
                    quenmarglobals::error_flag = true;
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
        st.v_rel_chord(1) = -s.w * std::cos(s.alpha);
        st.v_rel_chord(2) = s.w * std::sin(s.alpha);
        st.phi = phi;
        st.ct_local = ct;
        st.ct_f = f * ct;
        st.cp_local = cp;
        st.force_sub = s.f_sub;
        double alpha = s.alpha;
        st.cl_total = misc_fcn_mod::cl(isec, alpha) + s.cl_pitchrate + s.cl_addedmass;
        st.cd_total = misc_fcn_mod::cd(isec, alpha) + s.cd_pitchrate;
        st.cm_total = misc_fcn_mod::cm(isec, alpha) - s.cl_pitchrate / 2.0;
        st.moment = rho / 2.0 * c * c * s.w2 * st.cm_total;
    }
}

}  // namespace compute_bem_eqs_mod
