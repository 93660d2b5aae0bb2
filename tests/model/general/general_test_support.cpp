/*
 * Overwrites globals spread over several namespaces with fixed values, so that what one test reads
 * from a model does not leak into the next test of the same process. Nothing is saved or put back:
 * a test calls it before making its own settings, which would otherwise be lost. The system_data
 * values are literals repeated here and do not follow a default changed elsewhere.
 */
#include "general_test_support.h"

#include "model/analysis_block/quenmar2_calls.h"
#include "model/general/master_input.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"
#include "model_data.h"
#include "system_data.h"

namespace general_test {

void reset_analysis_state() {
    using namespace quenmar2_calls;
    // Indices start at 1, and the table is cleared up to max_commands rather than ncmds, so
    // entries beyond the current count go too.
    for (int i = 1; i <= max_commands; ++i) qm2_commands(i) = analysis_command_type{};
    ncmds = 0;
    tarvik_op_filename.clear();
    is_tarvik_op_filename = false;
    tarvik_op_cntl_filename.clear();
    is_tarvik_op_cntl_filename = false;
    read_is_controller = false;
    read_is_cyclic_controller = false;
    for (int i = 1; i <= 3; ++i) substructure_mbdys(i) = substructure_type{};
    read_ateflap_qm2wmxinp = ateflap_lin_type{};
    main_body_lookup = nullptr;
    topologi_typesnvars::structure_input.reset();
    topologi_mainbody_typesnvars::mbds = nullptr;
    master_input::nblades = 0;

    model_data::pi_torque_controller = {};
    model_data::pi_pitch_controller = {};
    model_data::pi_cyclic_controller = {};
    model_data::sub_system.deallocate();
    // Zeroed along with the release above, so that the count does not announce elements that are
    // gone.
    model_data::nsub_system = 0;
    model_data::nb_inputs = model_data::nesys_force_input = model_data::nf_inputs = model_data::nm_inputs =
        model_data::nbeta_inputs = 0;
    model_data::nb_outputs = model_data::nf_outputs = model_data::nm_outputs = model_data::ns_outputs = 0;

    // Start-up values of the program.
    const double rpmrad = 2.0 * 3.1415927410125732 / 60.0;
    system_data::steady_state_convergence_limits = convergence_limits_type{};
    system_data::verbose = 0;
    system_data::precision = false;
    system_data::factor_eigenvalue_distance = 6.0;
    system_data::phi_per_node = 3;
    system_data::minwind = 5.0;
    system_data::maxwind = 25.0;
    system_data::stormwind = 25.0;
    system_data::noptiwinds = 21;
    // 8 rpm becomes about 0.838 rad/s; rpmrad uses pi rounded to single precision, so results
    // differ from double-precision ones from about the eighth digit.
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
    // 2 pi times 0.05 Hz, about 0.314 rad/s, with the same rounded pi.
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
