/*
 * Turns the steady states of the operating points into controller gains.
 * compute_controller_regions splits the points into regions by how power and rotor speed change,
 * then fits the power curve and averages the rated values. compute_controller_input reads those
 * results to tune the torque and pitch controllers by pole placement and writes a report, so it
 * must run second. The runcomputation flag, set by the start routine, lets it evaluate the
 * aerodynamic gradients. Problems are reported through quenmarglobals::error_flag.
 */
#include "compute_controller_input_mod.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_ls.h"
#include "analysis/model_aerodynamic_force_mod.h"
#include "analysis/model_structural_matrices_mod.h"
#include "analysis/model_translator_mod.h"
#include "model/genout/genout_tools2.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"

namespace compute_controller_input_mod {

// Slope of power against wind speed cubed, one entry per point strictly between iregion1 and
// iregion2; entry i - iregion1 belongs to point i.
farray<double, 1> kfactor_fit;
// Mean ratio of tip speed to wind speed over the same interior points, or 0 when there are none.
double lambda_opt = 0.0;
// Counts both iregion3 and iregion4, and is the length of the five arrays below.
int nreg3 = 0;
// Pitch angles in rad with the sign reversed from the stored pitch; the derivatives by theta are
// reversed to match.
farray<double, 1> reg3_theta;
farray<double, 1> dqaero_dtheta;
farray<double, 1> dqaero_domega;
farray<double, 1> dqdt_fit;
farray<double, 1> dqdo_fit;

namespace {

const opstate_type& point(int i) { return model_data::substructure(3).opstate(i); }
double power(int i) { return point(i).aero_power; }
double speed(int i) { return point(i).rotor_speed; }
double wind(int i) { return point(i).wind_speed; }

// From point k to point k + 1 the quantity changes by more than, or stays
// within, 1 % of its value at k + 1 (exactly 1 % is neither).
bool changes(double (*x)(int), int k) { return std::abs(x(k) - x(k + 1)) > 0.01 * x(k + 1); }
// Example: power going from 1000 to 1008 differs by 8, below the limit of 10.08, and counts as
// staying.
bool stays(double (*x)(int), int k) { return std::abs(x(k) - x(k + 1)) < 0.01 * x(k + 1); }

// Bounds are found from the top down to i4 first, as the other searches run only up to it. For
// powers 100, 300, 700, 900, 1000, 1000 and speeds 0.6, 0.8, 1, 1, 1, 1 at 1 m/s spacing, the
// bounds become 1, 3, 4 and 6.
void classify(int n) {
    // Power drop: the first point whose power falls by more than 1 % of the
    // point before per m/s of wind speed.
    int i4 = n;
    if (n >= 3) {
        for (int i = 2; i <= n - 1; ++i) {
            // The limit scales with the wind step: over 2 m/s a fall from 1000 to 975 is 2.5 % and
            // exceeds the 2 % allowed.
            if (1.0 - power(i) / power(i - 1) > 0.01 * (wind(i) - wind(i - 1))) {
                i4 = i;
                break;
            }
        }
    }
    // Start of variable speed: power and rotor speed both change.
    int i1 = 1;
    for (int i = 1; i <= i4 - 1; ++i) {
        if (changes(power, i) && changes(speed, i)) {
            i1 = i;
            break;
        }
    }
    // Power still rising at constant speed in the last interval, with no later start found, means
    // there is no variable-speed range; all bounds then collapse onto i4.
    if (i1 == 1 && i4 - 1 >= 1 && changes(power, i4 - 1) && stays(speed, i4 - 1)) i1 = i4;
    int i2 = i4;
    int i3 = i4;
    if (i1 != i4) {
        // End of variable speed: the rotor speed stays.
        i2 = i1;
        for (int i = i1; i <= i4 - 1; ++i) {
            if (stays(speed, i)) {
                i2 = i;
                break;
            }
        }
        // No interval of steady speed was found and the speed still changes at the end, so the
        // variable-speed range reaches up to i4.
        if (i2 == i1 && i4 - 1 >= 1 && changes(speed, i4 - 1)) i2 = i4;
        // Rated power: the last point where the power changes at constant speed.
        i3 = i2;
        for (int i = i2; i <= i4 - 1; ++i)
            if (changes(power, i) && stays(speed, i)) i3 = i;
    }
    system_data::iregion1 = std::min(i1, i4);
    system_data::iregion2 = std::min(i2, i4);
    const int t = std::min(i3, i4);
    system_data::iregion3 = t < system_data::iregion2 ? i4 : t;
    system_data::iregion4 = i4;
}

// Region bounds given in the model file that lie outside the points are
// brought to the nearest point index.
void clip_bound(int& bound, const char* name, int n) {
    // Index 0 is accepted as well as 1 to n. With 20 points, a bound of 25 becomes 20, and the
    // error flag is raised although the work continues.
    if (bound >= 0 && bound <= n) return;
    const int clipped = std::clamp(bound, 0, std::max(n, 0));
    logging::log_info_c(std::string("Error: controller region bound ") + name + ffmt::i(bound, 6) +
                        " lies outside the operational points 0 to" + ffmt::i(n, 6) + "; it is taken as" +
                        ffmt::i(clipped, 6) + ".");
    quenmarglobals::error_flag = true;
    bound = clipped;
}

}  // namespace

// Bounds come either from the classification or from the model file; the fit and the rated means
// below then depend on nothing but those bounds and the stored points.
void compute_controller_regions() {
    const int n = model_data::nopstate;
    const auto& subs = model_data::substructure;
    // The order of the tests matters: allocation is checked before size, and size before
    // substructure 3 is touched. With no points the check is skipped.
    if (n > 0 && (!subs.allocated() || subs.size(1) < 3 || !subs(3).opstate.allocated() ||
                  subs(3).opstate.ubound(1) < n || subs(3).opstate.lbound(1) > 1)) {
        logging::log_info_c("Error: the controller regions need the steady state of every operational point.");
        quenmarglobals::error_flag = true;
        return;
    }
    // Zero in both outer bounds means none were given. Once classified they are nonzero for a
    // non-empty set of points, so a second call keeps them.
    if (system_data::iregion1 == 0 && system_data::iregion4 == 0) {
        classify(n);
    } else {
        clip_bound(system_data::iregion1, "iregion1", n);
        clip_bound(system_data::iregion2, "iregion2", n);
        clip_bound(system_data::iregion3, "iregion3", n);
        clip_bound(system_data::iregion4, "iregion4", n);
    }

    // Torque-law fit over the variable-speed range.
    const int a = system_data::iregion1;
    const int b = system_data::iregion2;
    kfactor_fit.deallocate();
    kfactor_fit.allocate(std::max(0, b - a - 1));
    lambda_opt = 0.0;
    // The fit for point i uses points a + 1 to i + 1, so it always has at least two rows and grows
    // with i. With a = 1 and b = 5, point 2 is fitted on points 2 and 3, point 4 on points 2 to 5.
    for (int i = a + 1; i <= b - 1; ++i) {
        const int j = i - a;
        lambda_opt += point(i).rotor_radius * speed(i) / wind(i);
        const int rows = j + 1;
        farray<double, 2> fmat;
        farray<double, 1> yvec;
        fmat.allocate(rows, 2);
        yvec.allocate(rows);
        for (int m = 1; m <= rows; ++m) {
            const double v = wind(a + m);
            fmat(m, 1) = 1.0;
            // The model is P = c1 + c2 v^3; the constant absorbs an offset so that c2 carries the
            // cubic growth alone.
            fmat(m, 2) = v * v * v;
            yvec(m) = power(a + m);
        }
        fixed_array<double, 2, 2> afit;
        fixed_array<double, 2> bvec;
        fixed_array<double, 2> cvec;
        for (int p = 1; p <= 2; ++p) {
            for (int q = 1; q <= 2; ++q) {
                double s = 0.0;
                for (int m = 1; m <= rows; ++m) s += fmat(m, p) * fmat(m, q);
                // Normal equations: the 2 by 2 matrix and right-hand side are sums of products
                // over the rows.
                afit(p, q) = s;
            }
            double s = 0.0;
            for (int m = 1; m <= rows; ++m) s += fmat(m, p) * yvec(m);
            bvec(p) = s;
        }
        imsl_ls::dlslrg(2, afit.data(), 2, bvec.data(), 1, cvec.data());
        // Equal wind speeds make the two columns proportional and the matrix singular. A factor of
        // 0 then keeps the array index aligned with the points.
        if (imsl::iercd() != 0 || !std::isfinite(cvec(2))) {
            logging::log_info_c("Error: the power-curve fit of operational point" + ffmt::i(i, 6) +
                                " is singular; its factor is set to 0.");
            quenmarglobals::error_flag = true;
            kfactor_fit(j) = 0.0;
        } else {
            kfactor_fit(j) = cvec(2);
        }
    }
    // The divisor is at least 1, so an empty range gives 0 instead of a division by zero.
    lambda_opt = lambda_opt / std::max(1, b - a - 1);

    logging::log_info_c((ffmt::line() << "iregions:" << system_data::iregion1 << system_data::iregion2
                                      << system_data::iregion3 << system_data::iregion4)
                            .str());

    // Rated values: means over the constant-power points.
    const int c = system_data::iregion3;
    const int d = system_data::iregion4;
    // The first point, iregion3, is left out of the means. Without any point above it, maxpow and
    // maxgen keep the values they had before.
    if (d - c >= 1) {
        system_data::maxpow = 0.0;
        system_data::maxgen = 0.0;
        for (int p = c + 1; p <= d; ++p) {
            // Dividing inside the sum yields the mean directly; the factor 0.001 stores power in
            // kW, while the speed stays in rad/s and is converted to rpm only for the log.
            system_data::maxpow += 0.001 * power(p) / (d - c);
            system_data::maxgen += speed(p) / (d - c);
        }
    }
    logging::log_info_c((ffmt::line() << "maxpow [kW]:" << system_data::maxpow).str());
    logging::log_info_c((ffmt::line() << "maxgen [rpm]:" << system_data::maxgen * 30.0 / constants::pi).str());
}

// Must precede compute_controller_input when gradients are wanted: with the flag off, the gradient
// loop there is skipped.
void start_compute_controller_input() {
    quenmarglobals::runcomputation = true;
    logging::log_info_c("********************* Computing controller inputs *********************");
}

void done_compute_controller_input() { quenmarglobals::runcomputation = false; }

namespace {

// Least-squares fit of y over the region-3 pitch angles by the normal
// equations afit c = fmat^T y; the fitted values go to yfit. False when the
// solve fails or the constant coefficient is zero.
bool fit_gains(const farray<double, 2>& fmat, const farray<double, 2>& afit, const farray<double, 1>& y,
               farray<double, 1>& cvec, farray<double, 1>& yfit) {
    const int m = fmat.size(1);
    const int n1 = fmat.size(2);
    farray<double, 1> bvec;
    bvec.allocate(n1);
    for (int i = 1; i <= n1; ++i)
        for (int k = 1; k <= m; ++k) bvec(i) += fmat(k, i) * y(k);
    imsl_ls::dlslrg(n1, afit.data(), n1, bvec.data(), 1, cvec.data());
    if (imsl::iercd() != 0) return false;
    for (int k = 1; k <= m; ++k) {
        yfit(k) = 0.0;
        for (int i = 1; i <= n1; ++i) yfit(k) += fmat(k, i) * cvec(i);
    }
    // Callers divide by the constant coefficient. The finiteness test is separate because NaN also
    // differs from zero.
    return cvec(1) != 0.0 && std::isfinite(cvec(1));
}

}  // namespace

// Returns 0 on success and on failure alike, so callers must look at error_flag. Torque gains are
// stored before the pitch tuning starts and therefore remain when that part ends early.
int compute_controller_input() {
    using namespace system_data;
    // The steady-state solver leaves this set, and the matrices assembled next are those of the
    // whole three-bladed structure.
    blade_only = false;
    int ireg2 = iregion2;
    model_structural_matrices_mod::setup_structural_matrices_3b(ireg2);

    const std::string& report_name = controller_input_filename;
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, report_name, units::action::write) != 0) {
        logging::log_info_c("Error: the controller tuning report " + report_name + " cannot be created.");
        quenmarglobals::error_flag = true;
        return 0;
    }
    auto out = [unit](const std::string& line) { units::write_line(unit, line); };
    // Common exit once the report is open: closes it and ends the computation state if it is still
    // active.
    auto finish = [unit]() {
        units::close(unit);
        if (quenmarglobals::runcomputation) done_compute_controller_input();
        return 0;
    };

    // Region 1: torque K Omega^2 with K the mean over the region-1 points.
    const double lambda = lambda_opt;
    double ksum = 0.0;
    for (int i = iregion1 + 1; i <= iregion2 - 1; ++i) {
        const double r = point(i).rotor_radius;
        // With P = k v^3 and v = Omega R / lambda, torque P / Omega equals k R^3 / lambda^3 times
        // Omega^2. For k = 5000, R = 60 and lambda = 8 the term is about 2.11e6.
        ksum += r * r * r * kfactor_fit(i - iregion1) / (lambda * lambda * lambda);
    }
    // Without interior points the loop does not run, so lambda = 0 is never divided by and K
    // becomes 0.
    const double m = static_cast<double>(std::max(iregion2 - iregion1 - 1, 1));
    auto& torque = model_data::pi_torque_controller;
    torque.k = ksum / m;
    out("PI generator torque controller in region 1 (variable speed, variable power), starting at istate =" +
        ffmt::i(iregion1, 2));
    out("K = " + ffmt::e(torque.k, 14, 6) + " [Nm/(rad/s)^2]");

    if (model_data::idof_gen_global < 1) {
        logging::log_info_c("Error controller input computation: The bearing of the DT is not a rotation about the e3 axis");
        quenmarglobals::error_flag = true;
        units::close(unit);
        return 0;
    }

    // Region 2: a speed loop of inertia I with the pole pair (omega, ksi).
    double inertia = point(iregion2).rotor_inertia;
    // A zero inertia means it has not been filled in yet, so the matrices are assembled again
    // before it is read once more.
    if (inertia == 0.0) {
        model_structural_matrices_mod::setup_structural_matrices_3b(ireg2);
        inertia = point(iregion2).rotor_inertia;
    }
    torque.kp = 2.0 * ksi_pole_part * omega_pole_part * inertia;
    torque.ki = omega_pole_part * omega_pole_part * inertia;
    out("PI generator torque controller in region 2 (constant speed, variable power)");
    out("I = " + ffmt::e(inertia, 14, 6) + " [kg*m^2]");
    out("Kp = " + ffmt::e(torque.kp, 14, 6) + " [Nm/(rad/s)]");
    out("Ki = " + ffmt::e(torque.ki, 14, 6) + " [Nm/rad]");

    // At least two points are needed above rated for the pitch fit; without them the pitch
    // controller keeps its settings and the report ends here.
    if (iregion4 - iregion3 < 1) {
        logging::log_info_c(" Controller tuning of region 4 not performed because no points in that region are present!");
        return finish();
    }

    // Region 3: aerodynamic gains of the points and their fits over theta.
    nreg3 = iregion4 - iregion3 + 1;
    // Left over from an earlier tuning, possibly with a different number of points.
    if (reg3_theta.allocated()) {
        reg3_theta.deallocate();
        dqaero_dtheta.deallocate();
        dqaero_domega.deallocate();
        dqdt_fit.deallocate();
        dqdo_fit.deallocate();
    }
    reg3_theta.allocate(nreg3);
    dqaero_dtheta.allocate(nreg3);
    dqaero_domega.allocate(nreg3);
    dqdt_fit.allocate(nreg3);
    dqdo_fit.allocate(nreg3);
    const int n = n_gain_scheduling;
    farray<double, 2> fmat;
    farray<double, 2> afit;
    farray<double, 1> cvec;
    fmat.allocate(nreg3, n + 1);
    afit.allocate(n + 1, n + 1);
    cvec.allocate(n + 1);
    if (quenmarglobals::runcomputation) {
        for (int p = iregion3; p <= iregion4; ++p) {
            const int k = p - iregion3 + 1;
            // Has to run before the two gradients of this point are read below.
            model_aerodynamic_force_mod::compute_qs_gradients(p);
            dqaero_dtheta(k) = -point(p).gradients_fw(1);  // dQ/dpitch
            dqaero_domega(k) = point(p).gradients_fw(3);  // dQ/dOmega
            reg3_theta(k) = -point(p).pitch;
            // Row of the polynomial fit: theta = 0.1 with order 2 gives 1, 0.1, 0.01.
            for (int i = 0; i <= n; ++i) fmat(k, i + 1) = std::pow(reg3_theta(k), i);
            if (!quenmarglobals::runcomputation) break;
        }
    }
    for (int j = 1; j <= n + 1; ++j)
        for (int i = 1; i <= n + 1; ++i)
            for (int k = 1; k <= nreg3; ++k) afit(i, j) += fmat(k, i) * fmat(k, j);

    // The gains are stored only when every fit holds, so that no closed loop
    // runs on non-finite gains.
    if (!fit_gains(fmat, afit, dqaero_dtheta, cvec, dqdt_fit)) {
        logging::log_info_c("Error: the fit of dq/dtheta over the pitch angles of region 3 has no solution.");
        quenmarglobals::error_flag = true;
        return finish();
    }
    // Saved now because the second fit overwrites cvec.
    const double c1 = cvec(1);
    // Room for orders 1 and 2, so n must not exceed 2; with order 1 the second entry stays 0.
    double invktheta[2] = {0.0, 0.0};
    // Writes the fit as c1 (1 + K1 theta + K2 theta^2), so c1 sets the gain at zero pitch and the
    // ratios describe its growth with pitch.
    for (int i = 1; i <= n; ++i) invktheta[i - 1] = cvec(i + 1) / c1;
    double dqdo0 = 0.0;
    double invkomega[2] = {0.0, 0.0};
    if (rotorspeed_gs) {
        if (!fit_gains(fmat, afit, dqaero_domega, cvec, dqdo_fit)) {
            logging::log_info_c("Error: the fit of dq/domega over the pitch angles of region 3 has no solution.");
            quenmarglobals::error_flag = true;
            return finish();
        }
        dqdo0 = cvec(1);
        for (int i = 1; i <= n; ++i) invkomega[i - 1] = cvec(i + 1) / dqdo0;
    }

    auto& pitch = model_data::pi_pitch_controller;
    const double w = omega_pole_full;
    // Pole placement as for the torque loop, divided by the pitch effectiveness; c1 is normally
    // negative, so -c1 makes the gains positive. With I = 4e7, w = 0.6, ksi = 0.7 and c1 = -1e8,
    // Ki = 0.144 and Kp = 0.336.
    pitch.ki = w * w * inertia / (-c1);
    pitch.kp = 2.0 * ksi_pole_full * w * inertia / (-c1);
    if (constant_power) {
        const struct {
            double value;
            const char* name;
        } settings[] = {{maxpow, "maxpow"}, {maxgen, "maxgen"}, {gearratio, "gearratio"}};
        for (const auto& st : settings) {
            if (st.value != 0.0) continue;
            logging::log_info_c(std::string(" ERROR in controller tuning! ") + st.name +
                                " not initialized and required for the tuning.");
            logging::log_info_c(" Computation performed anyway but Kp for pitch will be Nan. Consider inserting ");
            logging::log_info_c(" the values in the wmx or tune for constant torque.");
        }
        // At constant power the generator torque P / Omega falls as speed rises, with slope -P /
        // Omega^2, which takes away damping; this term restores it. 5000 kW at 1.25 rad/s with c1
        // = -1e8 adds 0.032. The factor 1000 turns kW into W.
        pitch.kp = pitch.kp + 1000.0 * maxpow / (maxgen * maxgen) / (-c1);
    }
    // Ratio of the speed gradient to the pitch effectiveness, both at theta = 0; zero switches the
    // extra term off.
    pitch.kp2 = rotorspeed_gs ? dqdo0 / (-c1) : 0.0;
    pitch.k1 = invktheta[0];
    pitch.k2 = invktheta[1];
    if (rotorspeed_gs) {
        pitch.ko1 = invkomega[0];
        pitch.ko2 = invkomega[1];
    }
    // The tuned coefficients are in 1/rad: a later translation keeps them.
    model_translator_mod::pitch_controller_in_working_units = true;

    const double raddeg = constants::raddeg;
    out(constant_power ? "PI pitch angle controller in region 3 (constant speed, constant power)"
                       : "PI pitch angle controller in region 3 (constant speed, constant torque)");
    out("Kp = " + ffmt::e(pitch.kp, 14, 6) + " [rad/(rad/s)]");
    out("Ki = " + ffmt::e(pitch.ki, 14, 6) + " [rad/rad]");
    // From Nm/rad to kNm/deg, for the report only.
    const double g = c1 * 0.001 * constants::degrad;
    // Stored coefficients are per rad, the report shows their inverse in degrees: 5 per rad prints
    // as 11.459 deg. With order 1, k2 is 0 and has no inverse to print.
    if (n == 1)
        out("K1 = " + ffmt::f(raddeg / pitch.k1, 14, 5) + " [deg] (dq/dtheta = " + ffmt::f(g, 14, 5) + " kNm/deg)");
    else
        out("K1 = " + ffmt::f(raddeg / pitch.k1, 14, 5) + " [deg], K2 = " + ffmt::f(raddeg * raddeg / pitch.k2, 14, 5) +
            " [deg^2] (dq/dtheta = " + ffmt::f(g, 14, 5) + " kNm/deg)");
    if (rotorspeed_gs) {
        const double h = dqdo0 * 0.001;
        out("Additional terms due to the Aerodynamic damping");
        out("Kp2 = " + ffmt::e(pitch.kp2, 14, 6) + " [rad/(rad/s)]");
        if (n == 1)
            out("Ko1 = " + ffmt::f(raddeg / pitch.ko1, 14, 5) + " [deg] (dq/domega = " + ffmt::f(h, 14, 5) +
                " kNm/(rad/s))");
        else
            out("Ko1 = " + ffmt::f(raddeg / pitch.ko1, 14, 5) + " [deg], Ko2 = " +
                ffmt::f(raddeg * raddeg / pitch.ko2, 14, 5) + " [deg^2] (dq/domega = " + ffmt::f(h, 14, 5) +
                " kNm/(rad/s))");
    }
    out(std::string(44, '*'));
    out("Aerodynamic gains:");
    out(std::string(44, '*'));
    out(rotorspeed_gs ? " (1) theta [deg] (2) dq/dtheta [kNm/deg] (3) fit [kNm/deg] (4) dq/domega [kNm/(rad/s)] (5) "
                        "fit [kNm/(rad/s)]"
                      : " (1) theta [deg] (2) dq/dtheta [kNm/deg] (3) fit [kNm/deg]");
    for (int k = 1; k <= nreg3; ++k) {
        // Dividing by raddeg turns a value per rad into one per degree, the same conversion as for
        // the K1 line, so table and header agree.
        std::string row = ffmt::f(reg3_theta(k) * raddeg, 14, 5) + ffmt::f(dqaero_dtheta(k) * 0.001 / raddeg, 14, 5) +
                          ffmt::f(dqdt_fit(k) * 0.001 / raddeg, 14, 5);
        if (rotorspeed_gs) row += ffmt::f(dqaero_domega(k) * 0.001, 14, 5) + ffmt::f(dqdo_fit(k) * 0.001, 14, 5);
        out(row);
    }
    logging::log_info_c(" Updating gains for controller!");
    return finish();
}

}  // namespace compute_controller_input_mod
