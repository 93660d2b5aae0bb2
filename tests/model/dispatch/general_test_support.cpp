/*
 * Puts the process-wide records and settings that the dispatch tests touch back to fixed start
 * values, first through the modules' own reset functions and then by assigning system_data one by
 * one.
 */
#include "general_test_support.h"

#include "model/analysis_block/quenmar2_calls.h"
#include "model/dispatch/master_input.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"
#include "model_data.h"
#include "system_data.h"

namespace general_test {

void reset_analysis_state() {
    quenmar2_calls::reset_state();
    topologi_typesnvars::reset_state();
    topologi_mainbody_typesnvars::reset_state();
    // Zero stands for a blade count not yet known, the state in which a blade_c2_def block is
    // refused.
    master_input::nblades = 0;
    model_data::reset_state();

    // Start-up values of the program.
    const double rpmrad = 2.0 * 3.1415927410125732 / 60.0;
    // A setting that a reader changes and that is missing from this list would keep its value into
    // the next test.
    system_data::steady_state_convergence_limits = convergence_limits_type{};
    system_data::verbose = 0;
    system_data::precision = false;
    system_data::factor_eigenvalue_distance = 6.0;
    system_data::phi_per_node = 3;
    system_data::minwind = 5.0;
    system_data::maxwind = 25.0;
    system_data::stormwind = 25.0;
    system_data::noptiwinds = 21;
    // rpmrad turns revolutions per minute into radians per second: 8 gives about 0.838, 15 about
    // 1.571.
    system_data::mingen = 8.0 * rpmrad;
    system_data::maxgen = 15.0 * rpmrad;
    system_data::stormgen = 8.0 * rpmrad;
    system_data::gearratio = 1.0;
    system_data::minpitch = 0.0;
    system_data::opt_lambda = 8.5;
    system_data::maxpow = 2150.0;
    system_data::prvs_turbine = 1;
    system_data::include_torsiondeform = true;
    system_data::operational_data_file_wind = false;
    system_data::torque_limits = false;
    system_data::omega_pole_part = 2.0 * 3.1415927410125732 * 0.05;
    system_data::omega_pole_full = 2.0 * 3.1415927410125732 * 0.1;
    system_data::ksi_pole_part = 0.7;
    system_data::ksi_pole_full = 0.7;
    system_data::n_gain_scheduling = 1;
    system_data::constant_power = true;
    system_data::rotorspeed_gs = true;
    system_data::iregion1 = system_data::iregion2 = system_data::iregion3 = system_data::iregion4 = 0;
}

}  // namespace general_test
