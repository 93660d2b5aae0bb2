#include "initialization_mod.h"

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/model_translator_mod.h"
#include "driver/filehandling_mod.h"

namespace initialization_mod {

void initialize_vars() {
    const double pi = constants::pi;
    constants::raddeg = 180.0 / pi;
    constants::degrad = pi / 180.0;
    constants::rpmrad = (pi + pi) / 60.0;
    constants::radrpm = (60.0 / pi) * 0.5;

    result_data::omega2 = 0.0;
    result_data::naemodes = 10;
    result_data::nmodes = 10;
    model_data::nopstate = 0;
    filehandling_mod::file_opened = false;

    using namespace system_data;
    npoints = 1;
    nmodes_final = 10;
    include_induction = true;
    include_torsiondeform = true;
    include_tipcorrect = true;
    compute_grads = false;
    modal_vs_wind = false;
    quasi_steady_ds = false;
    standstill = false;
    n_gain_scheduling = 1;
    maxfreq = 4.0 * pi;
    include_controller = false;
    nfreqs = 50;
    stormwind = 25.0;
    maxwind = 25.0;
    minwind = 5.0;
    gearratio = 1.0;
    mingen = 8.0 * constants::rpmrad;
    minpitch = 0.0;
    noptiwinds = 21;
    maxgen = 15.0 * constants::rpmrad;
    opt_lambda = 8.5;
    prvs_turbine = 1;
    stormgen = 8.0 * constants::rpmrad;
    maxpow = 2150.0;
    refpow = 2150.0;
    constant_power = true;
    rotorspeed_gs = true;
    ksi_pole_part = 0.7;
    omega_pole_part = 0.05 * (pi + pi);
    ksi_pole_full = 0.7;
    omega_pole_full = 0.1 * (pi + pi);
    controller_input_filename = "controller_input.txt";
    // The pitch controller of the model about to be read gives its
    // scheduling coefficients in degrees.
    model_translator_mod::pitch_controller_in_working_units = false;
    // The settings that the analysis block may give, at their start-up
    // values, so that a second model of the process does not inherit the
    // first one's.
    steady_state_convergence_limits = convergence_limits_type{};
    verbose = 0;
    precision = false;
    factor_eigenvalue_distance = 6.0;
    phi_per_node = 3;
    operational_data_file_wind = false;
    torque_limits = false;
    iregion1 = iregion2 = iregion3 = iregion4 = 0;
}

}  // namespace initialization_mod
