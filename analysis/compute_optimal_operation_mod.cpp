/*
 * Finds, for each wind speed, the pitch or rotor speed at which the steady rotor power comes
 * closest to a reference power. compute_optimal_operation picks an interval ax to bx for the free
 * variable, solve_point lets fmin search it through f, and f runs one steady-state solution on
 * work point 0 of the blade substructure. The free variable is the rotor speed when prvs_turbine
 * is 0 and the pitch otherwise. fmin hands f nothing but x, so the wind speed, the fixed variable,
 * the interval and the reference power travel in shared variables and must be set before
 * solve_point.
 */
#include "compute_optimal_operation_mod.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_bem_eqs_mod.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_kinematics_mod.h"
#include "model/genout/genout_tools2.h"
#include "model/modules/utils.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"

namespace compute_optimal_operation_mod {

double wind = 0.0;
double theta = 0.0;
double omega = 0.0;
double ax = 0.0;
double bx = 0.0;
// Outlives the search of one point: the pass without deformation reads it at the next point to
// choose that point's interval.
double power_diff = 0.0;
int icount = 0;

namespace {

vec3 xpoint;          // the objective's last operating point
int iter_unit = -1;   // open iteration file of the pass, or -1
int row_unit = -1;    // open row file of the pass, or -1

void log_line(const std::string& s) { logging::log_plain_line(s); }

// Prepares system_data::optimal_ops_data; the number of points.
int prepare_result() {
    // With wind speeds from the operational data, the columns of operation_data set the point
    // count and overwrite noptiwinds. Missing data give zero points and the error flag, so the
    // loops over the points do nothing.
    if (system_data::operational_data_file_wind) {
        system_data::noptiwinds =
            system_data::operation_data.allocated() ? system_data::operation_data.size(2) : 0;
        if (!system_data::operation_data.allocated()) {
            log_line("Error: there are no operational data to take the wind speeds from");
            quenmarglobals::error_flag = true;
        }
    }
    const int n = std::max(system_data::noptiwinds, 0);
    system_data::optimal_ops_data.deallocate();
    system_data::optimal_ops_data.allocate(5, n);
    for (int i = 1; i <= n; ++i)
        for (int r = 1; r <= 5; ++r) system_data::optimal_ops_data(r, i) = 0.0;
    // The wind speeds are copied after the zeroing, because wind_of_point reads them back from row
    // 1.
    if (system_data::operational_data_file_wind)
        for (int i = 1; i <= n; ++i) system_data::optimal_ops_data(1, i) = system_data::operation_data(1, i);
    return n;
}

// Returns -1 on failure, which the writers take as no output, so the search still runs without
// that file.
int open_file(const char* name) {
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, name, units::action::write) != 0) {
        log_line(std::string("Error: the file ") + name + " could not be opened");
        return -1;
    }
    return unit;
}

// Sets the caller's unit to -1 as well, so f and solve_point, which test it, write nothing once
// the pass has closed its file.
void close_file(int& unit) {
    if (unit >= 0) units::close(unit);
    unit = -1;
}

// The gnuplot script of the iterations and results; with deformation the
// curves of both passes, without it the files of the single pass written.
void write_plot_script(bool deform) {
    const int u = open_file("plot_iter.gnu");
    if (u < 0) return;
    auto put = [u](const std::string& l) { units::write_line(u, l); };
    auto plot = [&](const std::string& file, const std::string& cols) {
        // Two curves share one pl command, so its first line ends in a backslash that continues it
        // on the next line.
        if (deform) {
            put("pl '" + file + ".dat' us " + cols + " w lp pt 6, \\");
            put("   '" + file + "_no_deform.dat' us " + cols + " w lp pt 2");
        } else {
            put("pl '" + file + "_no_deform.dat' us " + cols + " w lp pt 6");
        }
    };
    put("reset");
    put("set size 0.5,0.33");
    put("unset key");
    put("set multiplot");
    put("set orig 0,0");
    put("set xlabel 'Iteration no.'");
    put("set ylabel 'Rotor speed [rpm]'");
    // f writes the iteration columns as count, wind speed, pitch, rotor speed and power
    // difference, already in degrees, rpm and kW, so they are plotted unscaled.
    plot("opti_iter", "1:4");
    put("set orig 0,0.33");
    put("set ylabel 'Pitch angle [deg]'");
    plot("opti_iter", "1:3");
    put("set orig 0,0.66");
    put("set ylabel 'Magnitude of Ratedpower - Power [kW]'");
    plot("opti_iter", "1:5");
    put("set orig 0.5,0");
    put("set xlabel 'Wind speed [m/s]'");
    put("set ylabel 'Rotor speed [rpm]'");
    // The row files hold optimal_ops_data unconverted, so the script turns rad/s into rpm, radians
    // into degrees with the sign reversed, and W into kW.
    plot("opti", "1:($3*30/pi)");
    put("set orig 0.5,0.33");
    put("set ylabel 'Pitch angle [deg]'");
    plot("opti", "1:(-$2*180/pi)");
    put("set orig 0.5,0.66");
    put("set ylabel 'Power [kW]'");
    plot("opti", "1:($4*1e-3)");
    put("unset multiplot");
    units::close(u);
}

// Work point 0 back to the undeformed, unpitched blade.
void reset_scratch_state() { compute_bem_eqs_mod::reset_work_blade(0.0); }

// Without a data file the points are spread evenly from minwind to stormwind: from 4 to 24 m/s
// with 11 points, point 3 gets 4 + 20 * 2 / 10 = 8 m/s. A single point is handled apart because n
// - 1 would be zero.
double wind_of_point(int i, int n) {
    if (system_data::operational_data_file_wind) return system_data::optimal_ops_data(1, i);
    if (n == 1) return system_data::minwind;
    return system_data::minwind + (system_data::stormwind - system_data::minwind) * (i - 1) / (n - 1);
}

// Rotor speed of a pitch-regulated turbine at wind speed v: the optimal tip
// speed ratio within the generator speed limits, ramped down towards the
// storm wind speed (never to zero or below).
double scheduled_rotor_speed(double v) {
    const double g = system_data::gearratio;
    const double rtip = model_data::substructure(3).opstate(0).rotor_radius;
    // The generator limits are divided by the gear ratio, since the schedule is in rotor speed.
    double om = v * system_data::opt_lambda / rtip;
    om = std::min(std::max(om, system_data::mingen / g), system_data::maxgen / g);
    if (system_data::stormwind > system_data::maxwind) {
        // The ramp equals maxgen / g at maxwind and stormgen / g at stormwind. With 1.6 and 0.8
        // rad/s at these ends, a wind speed halfway between gives at most 1.2 rad/s.
        const double storm = system_data::maxgen / g - (v - system_data::maxwind) /
                                                           (system_data::stormwind - system_data::maxwind) *
                                                           (system_data::maxgen / g - system_data::stormgen / g);
        om = std::min(om, storm);
        om = std::max(om, 0.001 * system_data::maxgen / g);
    }
    return om;
}

// Outside the constant-power case the reference power is proportional to rotor speed, which
// amounts to a constant torque: at 80 % of the maximum speed it is 0.8 * maxpow. It reads wind and
// omega, so both must be set first.
void set_reference_power() {
    const double g = system_data::gearratio;
    if (system_data::torque_limits && wind <= system_data::maxwind)
        system_data::refpow = system_data::maxpow;
    else
        system_data::refpow = system_data::maxpow * omega / (system_data::maxgen / g);
}

// Minimises the objective at point i and stores the column; the free variable's value.
double solve_point(int i, double s9) {
    // fmin works on x in [-1, 1], so the tolerance s9 applies to x and scales with the interval:
    // 0.01 in x means 0.001 rad when bx - ax is 0.2 rad.
    const double x = misc_mat_fcn_mod::fmin(-1.0, 1.0, f, s9);
    const double value = ax + (bx - ax) * 0.5 * (x + 1.0);
    if (system_data::prvs_turbine == 0)
        omega = value;
    else
        theta = value;
    const auto& op0 = model_data::substructure(3).opstate(0);
    auto& d = system_data::optimal_ops_data;
    d(1, i) = wind;
    d(2, i) = theta;
    d(3, i) = omega;
    d(4, i) = omega * op0.torque;
    d(5, i) = op0.thrust;
    if (row_unit >= 0) {
        std::string l;
        for (int r = 1; r <= 5; ++r) l += ffmt::e(d(r, i), 14, 6);
        units::write_line(row_unit, l);
    }
    return value;
}

void log_progress(int i, int n) {
    log_line("Processing computation no. " + ffmt::i(i, 2) + " of " + ffmt::i(n, 2));
}

}  // namespace

double f(double& x) {
    // Maps -1 to ax and 1 to bx; with ax = -0.2 and bx = 0, x = 0.5 gives -0.05. solve_point
    // repeats this mapping on the result of fmin, so the two must stay the same.
    const double value = ax + (bx - ax) * 0.5 * (x + 1.0);
    if (system_data::prvs_turbine != 0)
        theta = value;
    else
        omega = value;
    xpoint = vec3{wind, theta, omega};
    double torque = 0.0;
    compute_torque_at_operational_point(xpoint, torque);
    // Torque in Nm times 0.001 times rad/s gives kW: 1e6 Nm at 2 rad/s is 2000 kW, 300 away from a
    // reference of 2300. Where the rotor cannot reach the reference, the smallest difference is
    // the largest power.
    power_diff = std::abs(system_data::refpow - torque * 0.001 * omega);
    ++icount;
    if (system_data::verbose >= 1 && iter_unit >= 0) {
        std::string l = ffmt::i(icount, 5);
        for (double v : {wind, -theta * constants::raddeg, omega * constants::radrpm, power_diff, x, ax, bx})
            l += ffmt::e(v, 14, 6);
        units::write_line(iter_unit, l);
    }
    return power_diff;
}

// Writes the trial into opstate(0), leaving the stored operational points alone, then updates the
// element positions, the chord positions and the steady solution in that order, as each step
// builds on the geometry before it.
void compute_torque_at_operational_point(const vec3& point, double& torque) {
    auto& sub = model_data::substructure(3);
    auto& op0 = sub.opstate(0);
    op0.wind_speed = point(1);
    op0.rotor_speed = point(3);
    const int nb = sub.nbodies;
    // The pitch is applied to the last body's rotation from body_data, not to that of the previous
    // trial, so pitch angles do not add up over the trials.
    op0.body_kine(nb).rotation = utils::matmul(sub.body_data(nb).rotation, misc_mat_fcn_mod::rot3_matrix(point(2)));
    int iwork = 0;
    model_kinematics_mod::element_position_rotation(iwork);
    model_kinematics_mod::chord_position_rotation(iwork);
    compute_bem_eqs_mod::compute_steadystate_solution(iwork);
    torque = op0.torque;
}

void compute_optimal_operation() {
    const int n = prepare_result();
    const auto& subs = model_data::substructure;
    if (!subs.allocated() || subs.ubound(1) < 3 || subs(3).nbodies < 1 || !subs(3).opstate.allocated()) {
        // Without a translated model there is no rotor to run the trials on.
        log_line("Error in optimal pitch computation: the analysis model holds no blade substructure");
        quenmarglobals::error_flag = true;
        if (quenmarglobals::runcomputation) done_compute_optimal_operation();
        return;
    }
    const bool verbose = system_data::verbose >= 1;
    // Remembered because the first pass turns the setting off; the second pass turns it on again
    // only if it was on, so the user's choice is back at the end.
    const bool user_deform = system_data::include_torsiondeform;
    if (verbose) {
        write_plot_script(user_deform);
        row_unit = open_file("opti_no_deform.dat");
        iter_unit = open_file("opti_iter_no_deform.dat");
    }
    const auto& lim = system_data::steady_state_convergence_limits;
    // Absolute values, so a negative entry in the settings acts like a positive one. The search
    // width counts in rad/s when the rotor speed is free and in degrees when the pitch is free.
    const double s7 = std::abs(lim.optimal_search_width);
    const double s8 = std::abs(lim.optimal_pitch_width);
    const double s9 = std::abs(lim.optimal_tolerance);
    // The analysis sign of pitch is opposite to the setting's, so a least pitch of 2 degrees
    // becomes theta <= -0.0349 rad.
    const double minpitch = -system_data::minpitch * constants::degrad;  // upper bound of theta
    // Makes the ratio at the first point 1, which selects the interval that reaches to both sides
    // of prev.
    power_diff = system_data::maxpow;
    system_data::include_torsiondeform = false;
    icount = 0;
    double prev = 0.0;
    log_line("... without blade deformation");

    if (quenmarglobals::runcomputation) {
        for (int i = 1; i <= n; ++i) {
            reset_scratch_state();
            log_progress(i, n);
            wind = wind_of_point(i, n);
            if (verbose) log_line("Wind speed " + ffmt::e(wind, 14, 6));
            // Tells whether the previous point came close to its reference power: 60 kW off at a
            // maxpow of 2000 kW gives 0.03, below the 0.05 limit used for the intervals.
            const double ratio = power_diff / system_data::maxpow;
            if (system_data::prvs_turbine == 0) {
                theta = minpitch;
                // The search stays within s7 of the previous rotor speed and never goes below
                // zero; the first point, with prev = 0, searches 0 to s7.
                ax = std::max(prev - s7, 0.0);
                bx = prev + s7;
            } else {
                omega = scheduled_rotor_speed(wind);
                if (system_data::prvs_turbine == 1) {
                    ax = prev - s7 * constants::degrad;
                    // Once the previous point was within 5 % of maxpow, theta may only stay or
                    // fall from there, which keeps the search on one branch when two pitch angles
                    // give the same power.
                    bx = ratio >= 0.05 ? std::min(prev + s7 * constants::degrad, minpitch) : std::min(prev, minpitch);
                } else {
                    const double h = s7 / 2.0;
                    bx = std::min(prev + h * constants::degrad, minpitch);
                    // The opposite branch to turbine type 1: near the reference power theta may
                    // only stay or rise, and steps are half as wide.
                    ax = ratio >= 0.05 ? prev - h * constants::degrad : prev;
                }
            }
            set_reference_power();
            prev = solve_point(i, s9);
            // The run switch is tested after each point, so clearing it lets the current search
            // finish and then ends the pass.
            if (!quenmarglobals::runcomputation) break;
        }
    }
    if (verbose) log_line("... done");
    close_file(row_unit);
    close_file(iter_unit);

    if (user_deform) {
        log_line("... with blade deformation");
        system_data::include_torsiondeform = true;
        if (verbose) {
            row_unit = open_file("opti.dat");
            iter_unit = open_file("opti_iter.dat");
        }
        icount = 0;
        if (quenmarglobals::runcomputation) {
            auto& d = system_data::optimal_ops_data;
            for (int i = 1; i <= n; ++i) {
                log_progress(i, n);
                wind = wind_of_point(i, n);
                if (system_data::prvs_turbine == 0) {
                    theta = minpitch;
                    double guess = d(3, i);
                    // From the third point on, the start value extrapolates the two points before
                    // it, whose columns this pass has already replaced; the first two points use
                    // their own result without deformation.
                    if (i >= 3) {
                        const double dv = d(1, i - 1) - d(1, i - 2);
                        if (dv == 0.0) {
                            // Two points at one wind speed give no slope: the previous rotor speed.
                            guess = d(3, i - 1);
                        } else {
                            const double slope = (d(3, i - 1) - d(3, i - 2)) / dv;
                            // With 1.0 and 1.2 rad/s at 5 and 6 m/s, the slope is 0.2 and the
                            // guess at 7 m/s is 1.4 rad/s, searched between 1.12 and 1.75.
                            guess = slope * d(1, i) + (d(3, i - 1) - slope * d(1, i - 1));
                        }
                    }
                    omega = guess;
                    ax = guess / 1.25;
                    bx = guess * 1.25;
                } else {
                    omega = scheduled_rotor_speed(wind);
                    // The pitch found without deformation is the centre of the interval and must
                    // be read before solve_point overwrites the column.
                    const double theta1 = d(2, i);
                    ax = theta1 - s8 * constants::degrad;
                    bx = std::min(theta1 + s8 * constants::degrad, minpitch);
                }
                set_reference_power();
                solve_point(i, s9);
                if (!quenmarglobals::runcomputation) break;
            }
        }
        close_file(row_unit);
        close_file(iter_unit);
        // Leaves work point 0 without the deformation and pitch of the last trial.
        reset_scratch_state();
        log_line("... done");
    }
    if (quenmarglobals::runcomputation) done_compute_optimal_operation();
}

// Zeroes the results before the run starts; compute_optimal_operation prepares them again, so it
// does not depend on this call for the array.
void start_compute_optimal_operation() {
    prepare_result();
    log_line("********************* Computing optimal power settings *********************");
    quenmarglobals::runcomputation = true;
}

void done_compute_optimal_operation() { quenmarglobals::runcomputation = false; }

}  // namespace compute_optimal_operation_mod
