/*
 * Builds a linearised dynamic-stall and dynamic-inflow model for the blade sections.
 * initial_ds_data must run first: it reduces each airfoil table to a zero-lift angle, a lift
 * slope, a linear window and two full-separation angles. The profile functions then split the
 * static lift into attached and separated parts for the section named by the shared index iap.
 * compute_aero_model_coefficients sets iap and gathers 17 coefficients at the steady angle of
 * attack, and compute_force_sect_tmat turns them into force derivatives and state matrices stored
 * in the section's operational state.
 */
#include "model_dynamic_stall_mod.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_cs.h"
#include "NUM_LIB/source/imsl_ls.h"
#include "NUM_LIB/source/imsl_ne.h"
#include "analysis/misc_fcn_mod.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"

namespace model_dynamic_stall_mod {

// One column per section; the angles are in radians. The rows are 1 zero-lift angle, 2 and 3 drag
// and moment coefficient there, 4 lift slope, 5 and 6 upper and lower full-separation angle, 7 and
// 8 lower and upper end of the linear window.
farray<double, 2> blade_ds_data;
farray<int, 1> zerolift;
// Section that the profile functions work on, counted from 1. initial_ds_data leaves it one past
// the last section, so it has to be set again before those functions are called.
int iap = 0;

namespace {

// The airfoil table functions of a section at an angle that they may not
// change.
double table_cl(int isec, double a) { return misc_fcn_mod::cl(isec, a); }
double table_cd(int isec, double a) { return misc_fcn_mod::cd(isec, a); }
double table_cm(int isec, double a) { return misc_fcn_mod::cm(isec, a); }
double table_clp(int isec, double a) { return misc_fcn_mod::clp(isec, a); }
double table_cdp(int isec, double a) { return misc_fcn_mod::cdp(isec, a); }
double table_cmp(int isec, double a) { return misc_fcn_mod::cmp(isec, a); }

model_substructure_type& rotor() { return model_data::substructure(3); }
// The aerodynamic data belong to the last body of substructure 3.
int aero_body() { return rotor().nbodies; }

// "Error: <what> at aerodynamic section <isec> of operational point <iop>."
void section_error(const std::string& what, int isec, int iop) {
    logging::log_info_c("Error: " + what + " at aerodynamic section" + ffmt::i(isec, 4) + " of operational point" +
                        ffmt::i(iop, 4) + ".");
    quenmarglobals::error_flag = true;
}

// The profile functions need the data of section iap: without them (the
// initialisation has not run, or iap names no section) they report it and
// give a quiet NaN, which the callers test through the error flag.
bool no_section_data(const char* fn) {
    if (blade_ds_data.allocated() && iap >= 1 && iap <= blade_ds_data.size(2)) return false;
    logging::log_info_c(std::string("Error: ") + fn + " has no dynamic-stall data of section" + ffmt::i(iap, 4) + ".");
    quenmarglobals::error_flag = true;
    return true;
}

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// Both ends belong to the window. Callers must have passed no_section_data first, since the
// columns are read here without a check.
bool in_linear_window(double a) { return a >= blade_ds_data(7, iap) && a <= blade_ds_data(8, iap); }

// End angle of the linear region on one side of the zero-lift angle: the end
// angle is moved towards alpha0 until the lift lies on average within 1 % of
// the secant line through alpha0 and the end point. upper: the side above.
double linear_limit(double alpha0, bool upper) {
    // Each pass tests the secant from alpha0 to e and, if the fit is poor, moves e inward by a
    // fiftieth of the remaining distance. From 20 deg with alpha0 at -2 deg the first step is 0.44
    // deg, and the steps shrink as e approaches alpha0.
    const double d = constants::degrad;
    double e = upper ? 20.0 * d : -20.0 * d;
    double best = 0.0;
    bool found = false;  // a positive secant slope has been seen on this side
    double alpha_maxclp = 0.0;
    for (int p = 1;; ++p) {
        const double delta = upper ? (e - alpha0) / 50.0 : (alpha0 - e) / 50.0;
        const double s = table_cl(iap, e) / (e - alpha0);
        // Remembers the end angle with the steepest secant so far. Only a positive slope counts,
        // since best starts at zero.
        if (s > best) {
            alpha_maxclp = e;
            found = true;
        }
        best = std::max(s, best);
        double sum = 0.0;
        // Both sides use 50 points that include e and leave out alpha0, where the secant lift xj
        // is zero and the relative deviation would divide by zero.
        for (int j = upper ? 1 : 0; j <= (upper ? 50 : 49); ++j) {
            const double aj = upper ? alpha0 + j * delta : e + j * delta;
            const double xj = (aj - alpha0) * s;
            sum += (table_cl(iap, aj) - xj) / xj;
        }
        const double dev = sum / 50.0;
        // The deviation is signed, so a lift that lies on average below the secant also ends the
        // search. Written as a negation, the test ends it for a NaN as well.
        if (!(dev > 0.01)) break;
        e = upper ? e - delta : e + delta;
        if (p > 500) break;
    }
    // Without a positive slope alpha_maxclp still holds its starting zero, which is no result, so
    // only e counts. Otherwise the angle further from alpha0 wins.
    if (!found) return e;
    return upper ? std::max(alpha_maxclp, e) : std::min(alpha_maxclp, e);
}

// Full-separation angle beyond the linear region, stepping outward in 1-degree
// brackets from start; the table limit when no bracket is found or the root
// search fails (the failure is logged and flagged).
double fullsep_angle(double start, double limit, bool upper) {
    const double d = constants::degrad;
    double a = start;
    double b = start;
    // Equal signs make the loop run at least once. If the first step would already reach the
    // limit, the product stays positive and the limit is returned.
    double fa = -1.0;
    double fb = -1.0;
    const dfzero_function f = [](double& x) { return fcn_fullsep(x); };
    while (fa * fb > 0.0) {
        if (upper ? (b + d >= limit) : (b - d <= limit)) break;
        a = b;
        // The bracket moves on as a whole: from a start of 12 deg it covers 12 to 13 deg, then 13
        // to 14 deg, until fcn_fullsep changes sign.
        b = upper ? b + d : b - d;
        fa = fcn_fullsep(a);
        fb = fcn_fullsep(b);
    }
    // A NaN from fcn_fullsep ends the loop above and is caught here too, so the search only starts
    // with a true change of sign.
    if (!(fa * fb < 0.0)) return limit;
    double first = upper ? a : b;
    double second = upper ? b : a;
    const int maxfn = 20;
    // Kept for the message below, because dzbren overwrites both ends of the bracket. Its best
    // root estimate comes back in the second one, which is what this function returns.
    const double bracket_low = std::min(first, second), bracket_high = std::max(first, second);
    imsl_ne::dzbren(f, 0.0, 1e-10, first, second, maxfn);
    if (imsl::iercd() != 0) {
        logging::log_info_c("Failure to converge in " + ffmt::i(maxfn, 3) + " function evaluations");
        // The line above names no section: the error line says which, and
        // what the search looked for.
        logging::log_info_c("Error: the full-separation angle of aerodynamic section" + ffmt::i(iap, 4) +
                            " was not found between" + ffmt::f(bracket_low / constants::degrad, 8, 2) + " and" +
                            ffmt::f(bracket_high / constants::degrad, 8, 2) +
                            " deg (the root search did not converge; are the section's profile coefficients sound?)");
        quenmarglobals::error_flag = true;
        return limit;
    }
    return second;
}

}  // namespace

// Works through the sections with iap itself as loop variable, because the table and profile
// helpers called on the way read it. Each section ends up without lift, treated as fully
// separated, or fitted with a linear window.
void initial_ds_data() {
    logging::log_info_c("********************* Initiating dynamic stall model *********************");
    blade_ds_data.deallocate();
    zerolift.deallocate();
    const auto& aero = rotor().body_aero_data(aero_body());
    const int nsec = std::max(0, aero.naerosections);
    blade_ds_data.allocate(8, nsec);
    zerolift.allocate(nsec);
    const double d = constants::degrad;
    for (iap = 1; iap <= nsec; ++iap) {
        const auto& sec = aero.aerosec_data(iap);
        const double cl_minus = table_cl(iap, -15.0 * d);
        const double cl_plus = table_cl(iap, 15.0 * d);
        // Also true when both lifts are negative. The equal-sign test further down therefore only
        // catches sections whose lift is positive at both angles.
        if (cl_minus < 1e-15 && cl_plus < 1e-15) {
            // A section without lift (a cylinder or a blade root).
            zerolift(iap) = 1;
            const double a0 = 0.0;
            // The zero slope and the window from 0 to 0 leave no linear lift, and the table limits
            // stand in as full-separation angles. f_point and dfda return 0 through the zerolift
            // flag before they use these rows.
            const double col[8] = {a0, table_cd(iap, a0), table_cm(iap, a0), 0.0, sec.aoa_max, sec.aoa_min, 0.0, 0.0};
            for (int r = 1; r <= 8; ++r) blade_ds_data(r, iap) = col[r - 1];
            continue;
        }
        zerolift(iap) = 0;
        if (cl_minus * cl_plus > 0.0) {
            logging::log_info_c("Warning: Zero lift aoa not between -15 and 15 deg at sect " + ffmt::i(iap, 2) +
                                ". Treated as fully separated.");
            // With both full-separation angles at zero, any angle lies at or beyond one of them,
            // so f_point gives 0 throughout. The slope is set afterwards because other formulas
            // still divide by it.
            for (int r = 1; r <= 8; ++r) blade_ds_data(r, iap) = 0.0;
            blade_ds_data(4, iap) = 2.0 * constants::pi;
            continue;
        }
        // Zero-lift angle by bisection from the lower end.
        double a = -15.0 * d;
        // The first midpoint is 0 deg. The lower end a moves up only while the lift at the
        // midpoint is negative, so the crossing stays above it; 18 halvings of 15 deg bring h
        // below 1e-6 rad.
        double h = (15.0 * d - (-15.0 * d)) / 2.0;
        double m = a;
        for (;;) {
            m = a + h;
            const double clm = table_cl(iap, m);
            if (clm < 0.0) a = m;
            if (h < 1e-6 || clm == 0.0) break;
            h = h / 2.0;
        }
        const double alpha0_init = std::abs(m) < 1e-15 ? 0.0 : m;

        const double alpha_up = linear_limit(alpha0_init, true);
        const double alpha_lo = linear_limit(alpha0_init, false);
        const double cl_lo = table_cl(iap, alpha_lo);
        const double cl_up = table_cl(iap, alpha_up);
        // The zero-lift angle is taken anew from the straight line through both window ends, so
        // that line meets the table at both. Lifts of -0.8 at -10 deg and 1.2 at 10 deg give a
        // slope of 0.1 per degree and alpha0 = -2 deg.
        const double alpha0 = (cl_lo * alpha_up - cl_up * alpha_lo) / (cl_lo - cl_up);
        const double k = (cl_lo - cl_up) / (alpha_lo - alpha_up);
        blade_ds_data(1, iap) = alpha0;
        blade_ds_data(2, iap) = table_cd(iap, alpha0);
        blade_ds_data(3, iap) = table_cm(iap, alpha0);
        blade_ds_data(4, iap) = k;
        blade_ds_data(7, iap) = alpha_lo;
        blade_ds_data(8, iap) = alpha_up;

        // Comes after rows 1, 4, 7 and 8 are stored, since fcn_fullsep reads them through cl_iap.
        // The start lies one degree outside the window, where the lift comes from the table and
        // not from the line.
        blade_ds_data(5, iap) = fullsep_angle(alpha_up + d, sec.aoa_max, true);
        blade_ds_data(6, iap) = fullsep_angle(blade_ds_data(7, iap) - d, sec.aoa_min, false);
    }
}

double fcn_fullsep(double& alpha) {
    if (no_section_data("fcn_fullsep")) return nan_value;
    // Zero where the lift has dropped to a quarter of the linear lift. There 2 * sqrt(0.25) - 1 =
    // 0, so f_point reaches zero at the same angle and joins its constant region without a jump.
    return cl_iap(alpha) - 0.25 * blade_ds_data(4, iap) * (alpha - blade_ds_data(1, iap));
}

double cl_iap(double aoa) {
    if (no_section_data("cl_iap")) return nan_value;
    // Inside the window the fitted line replaces the table, so lift and slope agree with the
    // stored alpha0 and slope, and the separation point stays at 1.
    if (in_linear_window(aoa)) return (aoa - blade_ds_data(1, iap)) * blade_ds_data(4, iap);
    return table_cl(iap, aoa);
}

double clp_iap(double aoa) {
    if (no_section_data("clp_iap")) return nan_value;
    if (in_linear_window(aoa)) return blade_ds_data(4, iap);
    return table_clp(iap, aoa);
}

double f_point(double aoa) {
    if (no_section_data("f_point")) return nan_value;
    if (zerolift(iap) != 0) return 0.0;
    // At and beyond the full-separation angles the flow counts as fully separated. Without this
    // cut the square below would rise again once the lift ratio falls under a quarter.
    if (aoa <= blade_ds_data(6, iap) || aoa >= blade_ds_data(5, iap)) return 0.0;
    const double cl = cl_iap(aoa);
    const double lin = blade_ds_data(4, iap) * (aoa - blade_ds_data(1, iap));
    const double eps = cl < 0.0 ? -1e-15 : 1e-15;
    // Inverts the flat-plate relation between lift and separation point: a lift of 0.64 times the
    // linear value gives t = 2 * 0.8 - 1 = 0.6 and f = 0.36. eps has the sign of the lift and
    // avoids 0/0 at the zero-lift angle.
    const double t = 2.0 * std::sqrt(cl / (lin + eps)) - 1.0;
    return t * t;
}

double dfda(double aoa) {
    if (no_section_data("dfda")) return nan_value;
    if (zerolift(iap) != 0) return 0.0;
    if (aoa <= blade_ds_data(6, iap) || aoa >= blade_ds_data(5, iap)) return 0.0;
    const double delta = aoa - blade_ds_data(1, iap);
    // At the zero-lift angle the separation point is flat (f = 1 in the
    // linear window); the formula below would be 0/0.
    if (delta == 0.0) return 0.0;
    const double cl = cl_iap(aoa);
    const double clp = clp_iap(aoa);
    const double lin = blade_ds_data(4, iap) * delta;
    const double eps = cl < 0.0 ? -1e-15 : 1e-15;
    // Chain rule on f_point with r = cl / lin: df/da = 2 * (2 - 1/sqrt(r)) * dr/da, where dr/da =
    // (clp - cl/delta) / lin. A change to the formula in f_point must be carried over here.
    return 2.0 * (clp - cl / delta) * (2.0 - std::sqrt(lin / (cl + eps))) / lin;
}

double cl_fullsep(double aoa) {
    if (no_section_data("cl_fullsep")) return nan_value;
    const double cl = cl_iap(aoa);
    // With f = 1 the formula below is 0/0; half the lift is its limit as the lift approaches the
    // line.
    if (in_linear_window(aoa)) return 0.5 * cl;
    const double f = f_point(aoa);
    const double lin = blade_ds_data(4, iap) * (aoa - blade_ds_data(1, iap));
    // Solves cl = f * lin + (1 - f) * cl_fs for the separated part. With lin = 1.5, cl = 0.96 and
    // f = 0.36 this gives (0.96 - 0.54) / 0.64 = 0.656, and with f = 0 the lift itself.
    return (cl - f * lin) / (1.0 - f);
}

double dclfs_da(double aoa) {
    if (no_section_data("dclfs_da")) return nan_value;
    const double clp = clp_iap(aoa);
    if (in_linear_window(aoa)) return 0.5 * clp;
    const double cl = cl_iap(aoa);
    const double k = blade_ds_data(4, iap);
    const double lin = k * (aoa - blade_ds_data(1, iap));
    const double f = f_point(aoa);
    const double fp = dfda(aoa);
    // Quotient rule on cl_fullsep, with the two terms in the slope of f merged into fp * (lin -
    // cl). The window is handled above because 1 - f vanishes there.
    return (clp * (1.0 - f) - k * f * (1.0 - f) - fp * (lin - cl)) / ((1.0 - f) * (1.0 - f));
}

void compute_aero_model_coefficients(int isec, int iop, fixed_array<double, 17>& c) {
    // Must precede the calls of f_point, dfda, cl_fullsep and dclfs_da, which take their section
    // from iap and not from an argument.
    iap = isec;
    const int nb = aero_body();
    const auto& sd = rotor().body_aero_data(nb).aerosec_data(isec);
    const auto& st = rotor().opstate(iop).body_aero_state(nb).aerosec_state(isec);
    const double a = st.aoa;
    // Tested before the time scale divides by the speed. The zeroed coefficients go back to the
    // caller together with the error flag.
    if (st.v_rel == 0.0) {
        c.fill(0.0);
        section_error("zero relative inflow speed", isec, iop);
        return;
    }
    // Time the flow needs for half a chord: a chord of 2 m at 50 m/s gives 0.02 s. Entries 2 to 5
    // divide by it and become the decay rates of the four dynamic-stall states.
    const double tau = 0.5 * sd.chord / st.v_rel;
    const double alpha0 = blade_ds_data(1, isec);
    const double cd0 = blade_ds_data(2, isec);
    const double k = blade_ds_data(4, isec);

    const double cl = table_cl(isec, a);
    const double cd = table_cd(isec, a);
    const double cm = table_cm(isec, a);
    const double clp = table_clp(isec, a);
    const double cdp = table_cdp(isec, a);
    const double cmp = table_cmp(isec, a);
    const double f = f_point(a);
    const double fp = dfda(a);
    const double cl_fs = cl_fullsep(a);
    const double dcl_fs = dclfs_da(a);
    const double cl_lin = k * (a - alpha0);

    c(1) = tau;
    c(2) = model_data::b1coef / tau;
    c(3) = model_data::b2coef / tau;
    c(4) = 1.0 / (model_data::taupre * tau);
    c(5) = 1.0 / (model_data::taubly * tau);
    c(6) = cl;
    c(7) = cd;
    c(8) = cm;
    c(9) = clp;
    c(10) = cdp;
    c(11) = cmp;
    c(12) = fp;
    // Slope of f * k * (a - alpha0) + (1 - f) * cl_fs by angle with f held fixed. The effect of f
    // itself is entry 16, so that the separation state can act separately.
    c(13) = k * f + (1.0 - f) * dcl_fs;
    // The drag terms divide by sqrt(f), so a nearly separated section takes the other branch. For
    // f = 0.25 entry 17 is a quarter of cd0 - cd.
    if (f > 1e-6) {
        const double sf = std::sqrt(f);
        c(14) = cdp + (cd - cd0) * fp * (1.0 - sf) / (4.0 * sf);
        c(17) = (cd0 - cd) * (1.0 - sf) / (4.0 * sf);
    } else {
        c(14) = cdp - cl;
        c(17) = 0.0;
    }
    c(15) = cmp;
    c(16) = cl_lin - cl_fs;
}

namespace {

void set_identity(farray<double, 2>& a, double diag) {
    a.fill(0.0);
    const int n = std::min(a.size(1), a.size(2));
    for (int i = 1; i <= n; ++i) a(i, i) = diag;
}

// Inverse of a square state matrix; a failed inversion is reported and leaves
// a zero inverse.
void invert(const farray<double, 2>& a, farray<double, 2>& ainv, int n, const char* name, int isec, int iop) {
    imsl_ls::dlinrg(n, a.data(), n, ainv.data(), n);
    // The zero inverse keeps later products finite, while the error flag marks the result as
    // unusable.
    if (imsl::iercd() != 0) {
        ainv.fill(0.0);
        section_error(std::string("singular ") + name, isec, iop);
    }
}

// The section's inflow states without coupling: no lift, or inputs that give
// the inflow model no meaning.
void uncoupled_inflow(aerosec_state_type& st) {
    st.tmat_ds2di.fill(0.0);
    st.tmat_di2ds.fill(0.0);
    st.tvec_f_di.fill(0.0);
    st.tmat_div_ac.fill(0.0);
    st.tmat_div_34.fill(0.0);
    st.tmat_div_wind.fill(0.0);
    st.tvec_di_dott.fill(0.0);
    st.tvec_di_beta.fill(0.0);
    // Minus one on the diagonal lets the inflow states decay on their own without driving
    // anything. This matrix is its own inverse, so it can be copied. The stall matrix uses plus
    // one instead because its decay rates are stored with positive sign.
    set_identity(st.amat_di, -1.0);
    st.inv_amat_di = st.amat_di;
}

// Dynamic-inflow matrices and their couplings with dynamic stall.
void inflow_matrices(aerosec_state_type& st, const aerosec_data_type& sd, const opstate_type& op, int nds, int ndi,
                     bool zl, int isec, int iop) {
    // A section without lift is a regular case and raises no error, unlike the zero inputs tested
    // below.
    if (zl) {
        uncoupled_inflow(st);
        return;
    }
    const double v0 = op.wind_speed;
    const double rr = op.rotor_radius;
    const double p1 = st.position(1);
    const double p3 = st.position(3);
    const double r = std::sqrt(p1 * p1 + p3 * p3);
    // Each of the three values is a divisor further down. The conditional in the message names the
    // first one that is zero, in the order wind speed, rotor radius, section radius.
    if (v0 == 0.0 || rr == 0.0 || r == 0.0) {
        uncoupled_inflow(st);
        section_error(v0 == 0.0 ? "zero wind speed" : rr == 0.0 ? "zero rotor radius" : "zero section radius", isec,
                      iop);
        return;
    }
    fixed_array<double, 4> ka_ct;
    for (int i = 1; i <= 4; ++i) ka_ct(i) = sd.dyn_inflow_coef(i);
    const mat33& t = st.rotation;
    const double cta = st.ct_local;
    const double ctb = st.ct_f;

    // 1. Time constants of the near and far wake.
    const double x = r / rr;
    // The cap keeps the denominators away from zero: at 0.4 the far-wake factor is 1 - 1.9266 *
    // 0.4 = 0.229, while it would vanish near 0.52.
    const double ac = std::min(std::abs(op.mean_induction), 0.4);
    const double tau_nw = std::abs(
        (model_data::k3_nw * x * x * x + model_data::k2_nw * x * x + model_data::k1_nw * x + model_data::k0_nw) * rr /
        ((1.0 - 0.50802 * ac) * v0));
    const double tau_fw = std::abs(
        (model_data::k3_fw * x * x * x + model_data::k2_fw * x * x + model_data::k1_fw * x + model_data::k0_fw) * rr /
        ((1.0 - 1.9266 * ac) * v0));
    // 2. Slope of the induction-thrust relation.
    const double s = std::abs(cta) < 2.5 ? std::abs(cta) : 2.5;
    double dslope = 0.0;
    if (system_data::use_a_ct_table) {
        const int nintv = system_data::a_ct_table.nrow - 1;
        dslope = imsl_cs::dcsder(1, s, nintv, system_data::akima_a_ct_break.data(),
                                 system_data::akima_a_ct_coef.data());
    } else {
        // Derivative of the cubic ka_ct(2) * s + ka_ct(3) * s^2 + ka_ct(4) * s^3, the same
        // polynomial that step 11 evaluates.
        dslope = 3.0 * ka_ct(4) * s * s + 2.0 * ka_ct(3) * s + ka_ct(2);
    }
    // 3. Induced velocity per thrust coefficient.
    double q = dslope * v0;
    // The ratio is applied only when ctb is large enough to divide by; otherwise q keeps its
    // unscaled value.
    if (std::abs(ctb) >= static_cast<double>(1e-14f)) q = q * cta / ctb;
    // 4. Thrust coefficient per axial force.
    const double nfac = -system_data::dnblades / (model_data::rho * constants::pi * r * v0 * v0);
    // 5. Inflow gain: axial force per axial velocity in rotor axes.
    mat33 tmp;
    for (int j = 1; j <= 3; ++j) {
        tmp(1, j) = st.tmat_fv_ac(1, j) + st.tmat_fv_34(1, j);
        tmp(2, j) = st.tmat_fv_ac(2, j) + st.tmat_fv_34(2, j);
        // Row 3 of the force derivatives holds the moment, which must not enter the axial force,
        // so it is zeroed before the projection on the second row of t.
        tmp(3, j) = 0.0;
    }
    double dfdu22 = 0.0;
    for (int m = 1; m <= 3; ++m)
        for (int l = 1; l <= 3; ++l) dfdu22 += t(2, m) * tmp(m, l) * t(2, l);
    const double g = dfdu22 * nfac * q;
    // 6. Inflow state matrix.
    const double ai[3] = {0.0, model_data::a_nw, model_data::a_fw};
    const double taui[3] = {0.0, tau_nw, tau_fw};
    // Both states feed on the total induced velocity, their sum, through g, and each one decays
    // with its own time constant. With a_nw = 0.6, g = -0.5 and tau_nw = 2 the first row is -0.65
    // and -0.15.
    st.amat_di(1, 1) = (model_data::a_nw * g - 1.0) / tau_nw;
    st.amat_di(1, 2) = model_data::a_nw * g / tau_nw;
    st.amat_di(2, 1) = model_data::a_fw * g / tau_fw;
    st.amat_di(2, 2) = (model_data::a_fw * g - 1.0) / tau_fw;
    // 7. Its inverse.
    invert(st.amat_di, st.inv_amat_di, ndi, "dynamic-inflow state matrix", isec, iop);
    // 8. Dynamic-stall states to inflow states.
    for (int m = 1; m <= nds; ++m) {
        const double qm = t(2, 1) * st.tmat_fx(1, m) + t(2, 2) * st.tmat_fx(2, m);
        for (int i = 1; i <= 2; ++i) st.tmat_ds2di(i, m) = qm * nfac * q * (ai[i] / taui[i]);
    }
    // 9. Inflow states to dynamic-stall states.
    for (int l = 1; l <= nds; ++l) {
        double sum = 0.0;
        for (int j = 1; j <= 3; ++j) sum += (st.tmat_xv_ac(l, j) + st.tmat_xv_34(l, j)) * t(2, j);
        // Both columns are equal because only the sum of the two states acts on the section. The
        // minus sign is there because induced velocity counts against the axial direction.
        for (int i = 1; i <= 2; ++i) st.tmat_di2ds(l, i) = -sum;
    }
    // 10. Force per inflow state.
    for (int l = 1; l <= 3; ++l) {
        double sum = 0.0;
        for (int j = 1; j <= 3; ++j) sum += (st.tmat_fv_ac(l, j) + st.tmat_fv_34(l, j)) * t(2, j);
        st.tvec_f_di(l) = -sum;
    }
    // 11. Inputs of the inflow states.
    const double poly = ka_ct(2) * cta + ka_ct(3) * cta * cta + ka_ct(4) * cta * cta * cta;
    for (int i = 1; i <= 2; ++i) {
        const double gi = (ai[i] / taui[i]) * nfac * q;
        for (int j = 1; j <= 3; ++j) {
            st.tmat_div_ac(i, j) = gi * (t(2, 1) * st.tmat_fv_ac(1, j) + t(2, 2) * st.tmat_fv_ac(2, j));
            st.tmat_div_34(i, j) = gi * (t(2, 1) * st.tmat_fv_34(1, j) + t(2, 2) * st.tmat_fv_34(2, j));
            st.tmat_div_wind(i, j) = (ai[i] / taui[i]) * (2.0 * t(2, j) * ctb * q / v0 - poly);
        }
        st.tvec_di_dott(i) = gi * (t(2, 1) * st.tvec_f_dott(1) + t(2, 2) * st.tvec_f_dott(2));
        st.tvec_di_beta(i) = gi * (t(2, 1) * st.tvec_f_beta(1) + t(2, 2) * st.tvec_f_beta(2));
    }
}

}  // namespace

void compute_force_sect_tmat(const fixed_array<double, 17>& c, int isec, int iop) {
    const int nb = aero_body();
    const auto& body = rotor().body_aero_data(nb);
    const auto& sd = body.aerosec_data(isec);
    const auto& op = rotor().opstate(iop);
    auto& st = rotor().opstate(iop).body_aero_state(nb).aerosec_state(isec);
    const int nds = body.nds_states;
    const int ndi = body.ndi_states;
    const double chord = sd.chord;
    const double v = st.v_rel;
    const double u1 = st.v_rel_chord(1);
    const double u2 = st.v_rel_chord(2);
    const double k = blade_ds_data(4, isec);
    const bool zl = zerolift(isec) != 0;
    const double pi = constants::pi;

    // The translation allocates the state matrices; without them there is
    // nowhere to store the section's model.
    auto shaped = [](const farray<double, 2>& a, int n1, int n2) {
        return a.allocated() && a.size(1) == n1 && a.size(2) == n2;
    };
    if (nds != 4 || !shaped(st.tmat_fx, 3, nds) || !shaped(st.amat_ds, nds, nds) || !shaped(st.inv_amat_ds, nds, nds) ||
        !shaped(st.tmat_xv_ac, nds, 3) || !shaped(st.tmat_xv_34, nds, 3) || !st.tmat_xdott.allocated() ||
        st.tmat_xdott.size(1) != nds || !shaped(st.tmat_ds2di, ndi, nds) || !shaped(st.tmat_di2ds, nds, ndi) ||
        !shaped(st.amat_di, 2, 2) || !shaped(st.inv_amat_di, ndi, ndi) || ndi != 2) {
        section_error("no unsteady state matrices", isec, iop);
        return;
    }

    // The speed is a divisor in the gradients below. Zero couplings and unit state matrices keep
    // the section invertible, and the error is still reported.
    if (v == 0.0) {
        // No inflow: the section's unsteady model is left without coupling.
        st.tmat_fv_alpha.fill(0.0);
        st.tmat_fv_ac.fill(0.0);
        st.tmat_fv_34.fill(0.0);
        st.tvec_f_dott.fill(0.0);
        st.tvec_f_beta.fill(0.0);
        st.tmat_fx.fill(0.0);
        st.tmat_xv_ac.fill(0.0);
        st.tmat_xv_34.fill(0.0);
        st.tmat_xdott.fill(0.0);
        set_identity(st.amat_ds, 1.0);
        st.inv_amat_ds = st.amat_ds;
        uncoupled_inflow(st);
        section_error("zero relative inflow speed", isec, iop);
        return;
    }

    // 1.
    const double a1 = model_data::a1coef;
    const double a2 = model_data::a2coef;
    // Share of the angle of attack that acts at once, without passing through the two lag states;
    // weights of 0.2 and 0.3 leave 0.5.
    const double a0 = 1.0 - a1 - a2;
    const double k0 = 0.5 * model_data::rho * chord;
    // 2. Coefficient derivatives and angle and speed gradients.
    const vec3 tmat_alpha_v{u2 / (v * v), -u1 / (v * v), 0.0};
    const vec3 tmat_u_v{u1 / v, u2 / v, 0.0};
    // Tilting the inflow at the aerodynamic centre turns lift into drag by cl per radian. The
    // terms c(14) - c(6) take the same amount off again for the effective angle, so the two cancel
    // when both angles change alike.
    const vec3 vvec_c_alpha{0.0, c(6), 0.0};
    const vec3 vvec_c_dotaoa{pi * c(1), 0.0, -0.5 * pi * c(1)};
    const vec3 vvec_c_beta{st.dcl_dbeta, st.dcd_dbeta, st.dcm_dbeta};
    const vec3 vvec_c_aoa34{a0 * c(13), a0 * (c(14) - c(6)), a0 * c(15)};
    fixed_array<double, 3, 4> tmat_cx;
    // States 1 and 2 add up to the lagged part of the effective angle, so their columns are equal.
    // Column 3 is not assigned, so the code relies on a new fixed_array being zero; state 3 acts
    // on the forces only through state 4.
    for (int col = 1; col <= 2; ++col) {
        tmat_cx(1, col) = c(13);
        tmat_cx(2, col) = c(14) - c(6);
        tmat_cx(3, col) = c(15);
    }
    tmat_cx(1, 4) = c(16);
    tmat_cx(2, 4) = c(17);
    tmat_cx(3, 4) = 0.0;
    // 3. Jacobians of F/K0 by velocity and by coefficients.
    const double d1 = u2 * c(6) + u1 * c(7);
    const double d2 = u2 * c(7) - u1 * c(6);
    mat33 ttmp1;
    ttmp1(1, 1) = u1 * d1 / v + v * c(7);
    ttmp1(1, 2) = u2 * d1 / v + v * c(6);
    ttmp1(2, 1) = u1 * d2 / v - v * c(6);
    ttmp1(2, 2) = u2 * d2 / v + v * c(7);
    ttmp1(3, 1) = 2.0 * chord * c(8) * u1;
    ttmp1(3, 2) = 2.0 * chord * c(8) * u2;
    mat33 ttmp2;
    ttmp2(1, 1) = v * u2;
    ttmp2(1, 2) = v * u1;
    ttmp2(2, 1) = -v * u1;
    ttmp2(2, 2) = v * u2;
    ttmp2(3, 3) = chord * v * v;
    // 4. Force derivatives.
    auto t2_times = [&](const vec3& w, int row) {
        return ttmp2(row, 1) * w(1) + ttmp2(row, 2) * w(2) + ttmp2(row, 3) * w(3);
    };
    for (int row = 1; row <= 3; ++row) {
        const double ga = t2_times(vvec_c_alpha, row);
        const double g34 = t2_times(vvec_c_aoa34, row);
        for (int j = 1; j <= 3; ++j) {
            st.tmat_fv_alpha(row, j) = k0 * (ga * tmat_alpha_v(j));
            // The aerodynamic-centre velocity acts through both speed and angle, whereas the
            // three-quarter-chord velocity in the next line acts through the angle alone, so speed
            // changes are not counted twice.
            st.tmat_fv_ac(row, j) = k0 * (ttmp1(row, j) + ga * tmat_alpha_v(j));
            st.tmat_fv_34(row, j) = k0 * (g34 * tmat_alpha_v(j));
        }
        st.tvec_f_dott(row) = k0 * t2_times(vvec_c_dotaoa, row);
        st.tvec_f_beta(row) = -k0 * t2_times(vvec_c_beta, row);
        for (int m = 1; m <= nds; ++m) {
            double sum = 0.0;
            for (int l = 1; l <= 3; ++l) sum += ttmp2(row, l) * tmat_cx(l, m);
            st.tmat_fx(row, m) = k0 * sum;
        }
    }
    // 5.-7. Dynamic-stall state matrices.
    const fixed_array<double, 4> vvec_x_aoa34{a1 * c(2), a2 * c(3), a0 * c(4) * k, 0.0};
    if (zl) {
        st.tmat_xv_ac.fill(0.0);
        st.tmat_xv_34.fill(0.0);
        st.tmat_xdott.fill(0.0);
        set_identity(st.amat_ds, 1.0);
        st.inv_amat_ds = st.amat_ds;
    } else {
        for (int l = 1; l <= nds; ++l)
            for (int j = 1; j <= 3; ++j) {
                st.tmat_xv_ac(l, j) = 0.0 * tmat_u_v(j);
                st.tmat_xv_34(l, j) = vvec_x_aoa34(l) * tmat_alpha_v(j);
            }
        st.tmat_xdott.fill(0.0);
        // The rate term of the lift, pi * c(1), also feeds the lagged lift state, at that state's
        // own rate c(4).
        st.tmat_xdott(3) = pi * c(1) * c(4);
        st.amat_ds.fill(0.0);
        st.amat_ds(1, 1) = c(2);
        st.amat_ds(2, 2) = c(3);
        st.amat_ds(3, 1) = -c(4) * k;
        st.amat_ds(3, 2) = -c(4) * k;
        st.amat_ds(3, 3) = c(4);
        st.amat_ds(4, 4) = c(5);
        if (k == 0.0) {
            st.amat_ds(4, 3) = 0.0;
            section_error("zero lift slope", isec, iop);
        } else {
            // State 3 divided by the slope is an equivalent angle, and c(12) turns it into a
            // change of the separation point. This is why a zero slope needs its own branch.
            st.amat_ds(4, 3) = -c(5) * c(12) / k;
        }
        invert(st.amat_ds, st.inv_amat_ds, nds, "dynamic-stall state matrix", isec, iop);
    }
    // Has to come last: it projects the force, state and flap derivatives filled above onto the
    // rotor axis.
    inflow_matrices(st, sd, op, nds, ndi, zl, isec, iop);
}

}  // namespace model_dynamic_stall_mod
