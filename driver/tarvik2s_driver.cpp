#include "tarvik2s_driver.h"

#include <sys/stat.h>

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_controller_input_mod.h"
#include "analysis/compute_eigensol_mod.h"
#include "analysis/compute_modal_mod.h"
#include "analysis/compute_optimal_operation_mod.h"
#include "analysis/compute_stability_mod.h"
#include "analysis/compute_steadystate_mod.h"
#include "analysis/model_dynamic_stall_mod.h"
#include "analysis/model_reduction_mod.h"
#include "analysis/model_translator_mod.h"
#include "analysis/save_system_matrices_mod.h"
#include "driver/filehandling_mod.h"
#include "driver/initialization_mod.h"
#include "model/genout/genout_tools2.h"
#include "model/multibodyproto.h"
#include "utils/io/logging.h"
#include "utils/io/path_utils.h"
#include "utils/io/units.h"
#include "utils/portability/filesystem_tools.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/ffread.h"
#include "utils/utils/string_utils.h"
#include "utils/version/buildinfo.h"

namespace tarvik2s_driver {

int run_errors = 0;

std::string base_name() { return path_utils::stem_of(system_data::wmxfile); }

namespace {

using quenmar2_calls::analysis_command_type;

// The last steady-state computation of the run failed, or was asked for
// and refused (no operational points).
bool steady_state_failed = false;

// What the last eigen-analysis left: nothing yet, results, or a failure (its
// tables then hold nothing that belongs to it).
enum class eigen_results { none, computed, failed };
eigen_results last_eigen = eigen_results::none;

// What the run is doing, for the line of a memory failure.
std::string stage;

// A plain line of the log: the text as it stands.
void log_plain(const std::string& text) { logging::log_info_c(text); }
// A free-format line of the log.
void log_free(const ffmt::line& l) { logging::log_info_c(l.str()); }
// A plain error line of the run: logged, and counted for the exit status.
void log_error(const std::string& text) {
    logging::log_error_line(text);
    ++run_errors;
}
void console_free(const ffmt::line& l) { units::write_line(units::stdout_unit, l.str()); }

// Both names lead to one existing file.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string option(const analysis_command_type& cmd, int k) {
    return std::string(stringutils::trim_blanks(cmd.options(k)));
}

// A line after an error line that says what the error was: also shown on
// the console beside it.
void log_cause(const std::string& text) {
    log_plain(text);
    logging::note_error_detail(text);
}

// The line that stops the run at an option that is not a number, and the
// option and what was expected.
void option_error(const analysis_command_type& cmd, int k, const char* expected) {
    log_error("ERROR reading the Quenmar2 input command.");
    const std::string o = option(cmd, k);
    log_cause(" Option " + std::to_string(k) + " of the command " + std::string(stringutils::trim_blanks(cmd.name)) +
              (o.empty() ? std::string(" is missing") : ", \"" + o + "\", is not " + expected));
}

// An option read as one number; false after the message that stops the run.
bool read_option(const analysis_command_type& cmd, int k, int& v) {
    if (ffread::to_int(option(cmd, k), v)) return true;
    option_error(cmd, k, "a whole number");
    return false;
}
bool read_option(const analysis_command_type& cmd, int k, double& v) {
    if (ffread::to_real(option(cmd, k), v)) return true;
    option_error(cmd, k, "a number");
    return false;
}

// Calls a writer under the error-flag protocol: a writer that reports a
// missing result counts as an error of the run, and the run goes on.
void call_writer(void (*writer)()) {
    quenmarglobals::error_flag = false;
    writer();
    if (quenmarglobals::error_flag) ++run_errors;
}

// Hands a file name to a writer and calls it.
void write_file(const std::string& name, void (*writer)()) {
    filehandling_mod::filename = name;
    filehandling_mod::file_opened = true;
    call_writer(writer);
}

// The current writer file name up to its last "." followed by `suffix`.
std::string continue_name(const std::string& suffix) {
    return path_utils::stem_of(filehandling_mod::filename) + suffix;
}

void log_steady_settings() {
    log_plain("********************* Computing steady state *********************");
    log_free(ffmt::line() << "Incl. torsional deform: " << system_data::include_torsiondeform);
    log_free(ffmt::line() << "Incl. tip correction  : " << system_data::include_tipcorrect);
    log_free(ffmt::line() << "Incl. induction       : " << system_data::include_induction);
    log_free(ffmt::line() << "Comp. gradients       : " << system_data::compute_grads);
}

// Steps 2 to 6 of the steady-state commands; true when the steady state was
// computed without error.
bool steady_state_computation(const analysis_command_type& cmd) {
    system_data::include_torsiondeform = option(cmd, 1) != "nobladedeform";
    if (option(cmd, 2) == "notipcorrect") system_data::include_tipcorrect = false;
    if (option(cmd, 3) == "noinduction") system_data::include_induction = false;
    if (option(cmd, 4) == "gradients") system_data::compute_grads = true;
    quenmarglobals::runcomputation = true;
    log_steady_settings();
    // An operational data file of no points gives a power file of its header
    // only: no result that could be right.
    if (model_data::nopstate <= 0) {
        const std::string file(stringutils::trim_blanks(quenmar2_calls::is_tarvik_op_filename
                                                            ? quenmar2_calls::tarvik_op_filename
                                                            : quenmar2_calls::tarvik_op_cntl_filename));
        log_error("Error: the steady state cannot be computed: the operational data file " + file +
                  " holds no operational points.");
        steady_state_failed = true;
        quenmarglobals::steadystate_computed = false;
        return false;
    }
    // A failure left by an earlier call must not count for this computation.
    quenmarglobals::error_flag = false;
    compute_steadystate_mod::compute_steadystate();
    // Only a steady state that succeeded counts, also after an earlier one:
    // a failed computation leaves the operational states half renewed.
    steady_state_failed = quenmarglobals::error_flag;
    quenmarglobals::steadystate_computed = !steady_state_failed;
    if (steady_state_failed) ++run_errors;
    return !steady_state_failed;
}

// The check of the commands that need a steady state; false after the
// message that stops the run. `what` opens the message; `missing` ends it
// when no steady-state command has run.
bool steady_state_ready(const char* what, const char* missing) {
    if (quenmarglobals::steadystate_computed) return true;
    if (steady_state_failed)
        log_free(ffmt::line() << what << " The steady state could not be computed.");
    else
        log_free(ffmt::line() << what << missing);
    ++run_errors;
    return false;
}
constexpr const char* command_missing = " Command \"compute_steadystate\" is missing!";

bool substructures_present() {
    const auto& s = model_data::substructure;
    return s.allocated() && s.lbound(1) <= 1 && s.ubound(1) >= 3;
}

// Translates the model for the current operational points and initialises
// the dynamic-stall data; false when either fails.
bool translate_model() {
    quenmarglobals::error_flag = false;
    model_translator_mod::tarvik2_model_translation();
    if (quenmarglobals::error_flag) {
        log_error("Error in reading the Tarvik2 model. ");
        return false;
    }
    quenmarglobals::error_flag = false;
    model_dynamic_stall_mod::initial_ds_data();
    if (quenmarglobals::error_flag) {
        log_error("Error in initiating the dynamic stall model.");
        return false;
    }
    return true;
}

outcome degrees_of_freedom(const analysis_command_type& cmd) {
    for (int k = 1; k <= 3; ++k) {
        if (option(cmd, k) != "true") continue;
        if (substructures_present())
            model_data::substructure(k).locked = true;
        else
            log_error("Cannot lock substructure " + std::to_string(k) + ": the analysis model is not translated.");
    }
    if (option(cmd, 4) == "true") system_data::quasi_steady_ds = true;
    const std::string inflow = option(cmd, 5);
    if (inflow == "frozen") {
        system_data::dyninflow = 0;
    } else if (inflow == "quasi") {
        system_data::dyninflow = 1;
    } else if (inflow == "dynamic") {
        system_data::dyninflow = 2;
    } else {
        log_free(ffmt::line() << "*** ERROR *** Option in degrees_of_freedom command not recognized");
        log_free(ffmt::line() << "              Options available: frozen, quasi, and dynamic");
        ++run_errors;
    }
    using namespace system_data;
    if (dyninflow != 0) {
        naerostates_di = naerostates_ds / 2;
        naerostates_di_n = naerostates_ds_n / 2;
        naerostates_di_bld = naerostates_di / nblades3;
    } else {
        naerostates_di = 0;
        naerostates_di_n = 0;
        naerostates_di_bld = 0;
    }
    naerostates = naerostates_ds + naerostates_di;
    naerostates_bld = naerostates_di_bld + naerostates_ds_bld;
    quenmarglobals::error_flag = false;
    model_reduction_mod::setup_phi_indices();
    if (quenmarglobals::error_flag) {
        // The set-up itself failed and said why in the log.
        ++run_errors;
    } else if (model_reduction_mod::model_red_error) {
        console_free(ffmt::line() << "There are no structural DOFs left.");
        ++run_errors;
    }
    return outcome::next;
}

outcome steady_state(const analysis_command_type& cmd) {
    if (!system_data::operation_data.allocated()) {
        log_error("Cannot compute steady state without operational data file.");
        steady_state_failed = true;
        return outcome::next;
    }
    if (!steady_state_computation(cmd)) return outcome::next;
    write_file(base_name() + ".pwr", filehandling_mod::savepower_cmdline);
    write_file(base_name() + ".ind", filehandling_mod::saveinduction_cmdline);
    return outcome::next;
}

outcome comp_steady_state(const analysis_command_type& cmd) {
    if (!system_data::operation_data.allocated()) {
        log_error("Error!! Cannot compute steady state without operational data file.");
        steady_state_failed = true;
        return outcome::stop;
    }
    steady_state_computation(cmd);
    return outcome::next;
}

outcome optimal_pitch(const analysis_command_type& cmd) {
    if (system_data::operational_data_file_wind && !system_data::operation_data.allocated()) {
        log_error("Error in optimal pitch computation: no operational data file with the wind speeds.");
        return outcome::next;
    }
    // The loaded points give way to the optimal ones only once those exist,
    // so that a failed optimisation leaves a consistent set of points.
    if (system_data::operation_data.allocated())
        log_plain("Optimal pitch computation: Loaded operation data will be replaced.");
    if (option(cmd, 1) != "use_operational_data") {
        system_data::prvs_turbine = 1;
        system_data::include_torsiondeform = option(cmd, 1) != "nobladedeform";
        system_data::include_tipcorrect = option(cmd, 2) != "notipcorrect";
        system_data::include_induction = option(cmd, 3) != "noinduction";
        if (!read_option(cmd, 4, system_data::minwind) || !read_option(cmd, 5, system_data::maxwind) ||
            !read_option(cmd, 6, system_data::noptiwinds) || !read_option(cmd, 7, system_data::mingen) ||
            !read_option(cmd, 8, system_data::maxgen) || !read_option(cmd, 9, system_data::gearratio) ||
            !read_option(cmd, 10, system_data::opt_lambda) || !read_option(cmd, 11, system_data::maxpow) ||
            !read_option(cmd, 12, system_data::minpitch))
            return outcome::stop;
        system_data::mingen = system_data::mingen * constants::rpmrad;
        system_data::maxgen = system_data::maxgen * constants::rpmrad;
    }
    quenmarglobals::runcomputation = true;
    quenmarglobals::error_flag = false;
    compute_optimal_operation_mod::compute_optimal_operation();
    const int n = system_data::noptiwinds;
    if (quenmarglobals::error_flag || (n > 0 && (!system_data::optimal_ops_data.allocated() ||
                                                 system_data::optimal_ops_data.ubound(2) < n ||
                                                 system_data::optimal_ops_data.ubound(1) < 3))) {
        log_error("Error in optimal pitch computation: the optimal operation could not be computed. "
                  "The operational points are not replaced.");
        return outcome::next;
    }
    if (system_data::operational_data_file_wind &&
        (system_data::operation_data.ubound(2) < n || system_data::operation_data.ubound(1) < 3)) {
        log_error("Error in optimal pitch computation: the operational data table holds fewer points. "
                  "The operational points are not replaced.");
        return outcome::next;
    }
    model_data::nopstate = n;
    write_file(base_name() + ".opt", filehandling_mod::saveoptipower_cmdline);

    model_translator_mod::deallocate_matrices();
    model_data::nopstate = n;
    if (!system_data::operational_data_file_wind) system_data::operation_data.allocate(3, n);
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= 3; ++k) system_data::operation_data(k, i) = system_data::optimal_ops_data(k, i);
    // The steady state of the earlier points does not belong to the new ones.
    quenmarglobals::steadystate_computed = false;
    steady_state_failed = false;
    // No later command runs on a model that could not be translated for the
    // new points.
    return translate_model() ? outcome::next : outcome::stop;
}

outcome structural_modal(const analysis_command_type& cmd) {
    system_data::blade_only = option(cmd, 1) == "bladeonly";
    if (!read_option(cmd, 2, result_data::nmodes)) return outcome::stop;
    system_data::modal_vs_wind = false;
    system_data::nmodes_final = result_data::nmodes;
    quenmarglobals::can_draw = false;
    quenmarglobals::error_flag = false;
    system_data::include_controller = false;
    compute_eigensol_mod::type_eigensol = "STRUCTURAL";
    compute_modal_mod::start_compute_modal();
    compute_modal_mod::compute_modal();
    const bool failed = quenmarglobals::error_flag;
    log_plain("********************* Computing modal properties *********************");
    log_free(ffmt::line() << system_data::blade_only);
    filehandling_mod::aeroelas_results = false;
    last_eigen = failed ? eigen_results::failed : eigen_results::computed;
    if (failed) {
        // No table of modes that were not computed.
        ++run_errors;
        return outcome::next;
    }
    write_file(base_name() + (system_data::blade_only ? "_Blade_struc.cmb" : "_struc.cmb"),
               filehandling_mod::savefreqdamp_cmdline);
    return outcome::next;
}

// The aeroelastic eigen-analysis, with or without the controller, over the
// operational points; on success the frequencies and damping ratios go to
// base name + `suffix`.
outcome aeroelastic_analysis(bool with_controller, const char* suffix) {
    system_data::nmodes_final = result_data::naemodes;
    system_data::include_controller = with_controller;
    compute_eigensol_mod::type_eigensol = "AEROELASTIC";
    // A failure left by an earlier call must not count for this analysis.
    quenmarglobals::error_flag = false;
    compute_stability_mod::start_compute_stability();
    compute_stability_mod::compute_stability();
    system_data::nmodes_final = result_data::naemodes;
    filehandling_mod::aeroelas_results = true;
    last_eigen = quenmarglobals::error_flag ? eigen_results::failed : eigen_results::computed;
    if (quenmarglobals::error_flag) {
        ++run_errors;
        return outcome::next;
    }
    write_file(base_name() + suffix, filehandling_mod::savefreqdamp_cmdline);
    return outcome::next;
}

outcome stability_analysis(const analysis_command_type& cmd) {
    if (!steady_state_ready("Error in computing stability analysis.", command_missing)) return outcome::stop;
    system_data::blade_only = option(cmd, 1) == "bladeonly";
    if (!read_option(cmd, 2, result_data::naemodes)) return outcome::stop;
    return aeroelastic_analysis(false, system_data::blade_only ? "_Blade.cmb" : ".cmb");
}

// The closed loop needs a controller: the controller settings with their
// inputs and outputs, or the matrices of a user-defined controller.
bool controller_ready(const char* what) {
    if (model_data::is_controller || model_data::is_user_defined_controller) return true;
    log_error(std::string(what) +
              ": the model has no controller (the controller settings and the controller block with its inputs and "
              "outputs, or an operational data file with controller matrices)");
    return false;
}

outcome aeroservoelastic(const analysis_command_type& cmd) {
    if (!steady_state_ready("error in computing controller input.", " command \"compute_steadystate\" is missing!"))
        return outcome::stop;
    if (!controller_ready("Error in computing the aero-servo-elastic stability")) return outcome::stop;
    system_data::blade_only = false;
    if (!read_option(cmd, 1, result_data::naemodes)) return outcome::stop;
    return aeroelastic_analysis(true, "_Servo.cmb");
}

outcome controller_input(const analysis_command_type& cmd) {
    if (!steady_state_ready("Error in computing controller input.", command_missing)) return outcome::stop;
    const std::string name = option(cmd, 1);
    system_data::controller_input_filename = name.size() < 2 ? base_name() + "_ctrl_tuning.txt" : name;
    // Regions and tuning need two points at least; checked before any fit.
    if (model_data::nopstate < 2) {
        log_free(ffmt::line() << "ERROR!!");
        log_free(ffmt::line() << "Cannot compute controller tuning with only one operational point!");
        ++run_errors;
        return outcome::stop;
    }
    quenmarglobals::error_flag = false;
    compute_controller_input_mod::compute_controller_regions();
    if (quenmarglobals::error_flag) {
        ++run_errors;
        return outcome::next;
    }
    quenmarglobals::error_flag = false;
    quenmarglobals::runcomputation = true;
    compute_controller_input_mod::compute_controller_input();
    if (quenmarglobals::error_flag) ++run_errors;
    return outcome::next;
}

outcome save_steady(const char* what, const char* ext, void (*writer)()) {
    if (!steady_state_ready(what, command_missing)) return outcome::stop;
    write_file(base_name() + ext, writer);
    return outcome::next;
}

// The system matrices of the whole turbine at every operational point.
outcome write_system_matrices(void (*writer)()) {
    quenmarglobals::error_flag = false;
    system_data::blade_only = false;
    quenmarglobals::can_draw = false;
    quenmarglobals::runcomputation = true;
    writer();
    if (quenmarglobals::error_flag) ++run_errors;
    return outcome::next;
}

outcome save_ol_matrices(int matrixwriteout, bool banner) {
    system_data::matrixwriteout = matrixwriteout;
    if (!steady_state_ready("Error in computing openloop matrices.", command_missing)) return outcome::stop;
    save_system_matrices_mod::matrix_filename = base_name() + ".dat";
    if (banner) {
        log_plain("********************* Computing Open Loop Matrices *********************");
        log_free(ffmt::line() << "Matrix Write Out: " << system_data::matrixwriteout);
    }
    return write_system_matrices(save_system_matrices_mod::save_openloop_matrices);
}

outcome save_cl_matrices(const analysis_command_type& cmd) {
    system_data::matrixwriteout = 1;
    if (!steady_state_ready("Error in computing closed-loop matrices.", command_missing)) return outcome::stop;
    if (!controller_ready("Error in computing closed-loop matrices")) return outcome::stop;
    const std::string o = option(cmd, 1);
    if (o == "ctrl_out")
        system_data::matrixwriteout = 2;
    else if (o == "vloc_out")
        system_data::matrixwriteout = 3;
    else if (o == "ctrl_vloc_out")
        system_data::matrixwriteout = 4;
    save_system_matrices_mod::matrix_filename = base_name() + ".dat";
    log_plain("********************* Computing Closed Loop Matrices *********************");
    system_data::include_controller = true;
    return write_system_matrices(save_system_matrices_mod::save_closedloop_matrices);
}

// The first steps of the modal file names: base name + `ext`, with
// "_Servo" after a closed-loop analysis and "_Blade" for the blade alone.
// Before any writer has been handed a file (so before any eigen-analysis
// has given results) the writers write nothing: that is reported here.
void modal_file_name(const std::string& ext, const char* what) {
    using filehandling_mod::filename;
    filename = base_name() + ext;
    if (system_data::include_controller) filename = base_name() + "_Servo" + ext;
    if (system_data::blade_only) filename = continue_name("_Blade" + ext);
    if (!filehandling_mod::file_opened)
        log_error(std::string("Error in saving ") + what + ": there are no eigen-analysis results");
}

// False (with the line that says why) when the last eigen-analysis failed:
// its tables hold no results of it, at most those of an earlier analysis.
bool eigen_results_ready(const std::string& what) {
    if (last_eigen != eigen_results::failed) return true;
    log_error("Error in saving " + what + ": the last eigen-analysis failed, there are no results of it");
    return false;
}

outcome save_modal_binary() {
    modal_file_name(".xxx", "modal binary data");
    filehandling_mod::filename =
        continue_name(filehandling_mod::aeroelas_results ? "_Modal.qmd" : "_struc_Modal.qnd");
    if (!eigen_results_ready("modal binary data")) return outcome::next;
    call_writer(filehandling_mod::savemodaldata_cmdline);
    return outcome::next;
}

outcome save_modal_amplitude() {
    modal_file_name(".amp", "modal amplitudes");
    if (!filehandling_mod::aeroelas_results) filehandling_mod::filename = continue_name("_struc.amp");
    if (!eigen_results_ready("modal amplitudes")) return outcome::next;
    call_writer(filehandling_mod::savemodalamp_cmdline);
    return outcome::next;
}

// save_eigenvalues and save_eigenvectors: `word` is "Eigenvalues" or "Eigenvectors".
outcome save_eigen(const std::string& word, void (*writer)()) {
    using filehandling_mod::filename;
    filename = base_name() + "_" + word + ".dat";
    if (system_data::include_controller) filename = base_name() + "_" + word + "_Servo.dat";
    if (system_data::blade_only) filename = base_name() + "_" + word + "_Blade.dat";
    if (!filehandling_mod::aeroelas_results) filename = continue_name("_" + word + "_struc.dat");
    if (!eigen_results_ready(word == "Eigenvalues" ? "eigenvalues" : "eigenvectors")) return outcome::next;
    filehandling_mod::file_opened = true;
    call_writer(writer);
    return outcome::next;
}

}  // namespace

outcome execute_command(const analysis_command_type& cmd) {
    const std::string name(stringutils::trim_blanks(cmd.name));
    if (name == "degrees_of_freedom") return degrees_of_freedom(cmd);
    if (name == "save_beam_data") {
        write_file(base_name() + ".bea", filehandling_mod::savebeamdata_cmdline);
        return outcome::next;
    }
    if (name == "save_blade_geometry") {
        write_file(base_name() + ".geo", filehandling_mod::savebladegeometry_cmdline);
        return outcome::next;
    }
    if (name == "save_aero_point_data") {
        write_file(base_name() + ".aeo", filehandling_mod::saveaeropointdata_cmdline);
        return outcome::next;
    }
    if (name == "save_profile_coeffs") {
        write_file(base_name() + ".pcs", filehandling_mod::saveprofilecoeffs_cmdline);
        return outcome::next;
    }
    if (name == "save_power") return save_steady("Error in saving power data.", ".pwr", filehandling_mod::savepower_cmdline);
    if (name == "save_induction")
        return save_steady("Error in saving induction data.", ".ind", filehandling_mod::saveinduction_cmdline);
    if (name == "compute_structural_modal_analysis") return structural_modal(cmd);
    if (name == "steady_state") return steady_state(cmd);
    if (name == "optimal_pitch") return optimal_pitch(cmd);
    if (name == "comp_steady_state") return comp_steady_state(cmd);
    if (name == "save_ol_matrices") return save_ol_matrices(1, true);
    if (name == "save_ol_matrices_full") return save_ol_matrices(2, true);
    if (name == "save_ol_matrices_aero") return save_ol_matrices(4, false);
    if (name == "save_ol_matrices_all") return save_ol_matrices(3, false);
    if (name == "stability_analysis") return stability_analysis(cmd);
    if (name == "compute_controller_input") return controller_input(cmd);
    if (name == "compute_aeroservoelastic") return aeroservoelastic(cmd);
    if (name == "save_cl_matrices_all") return save_cl_matrices(cmd);
    if (name == "save_modal_binary") return save_modal_binary();
    if (name == "save_modal_amplitude") return save_modal_amplitude();
    if (name == "save_eigenvalues") return save_eigen("Eigenvalues", filehandling_mod::saveeigenvalues_cmdline);
    if (name == "save_eigenvectors") return save_eigen("Eigenvectors", filehandling_mod::saveeigenvectors_cmdline);
    log_plain("");
    return outcome::next;
}

namespace {

void read_operational_data() {
    if (quenmar2_calls::is_tarvik_op_filename) {
        quenmarglobals::error_flag = false;
        filehandling_mod::read_operational_data_file(quenmar2_calls::tarvik_op_filename);
    } else if (quenmar2_calls::is_tarvik_op_cntl_filename) {
        quenmarglobals::error_flag = false;
        filehandling_mod::read_operational_controller_data_file(quenmar2_calls::tarvik_op_cntl_filename);
        model_data::is_user_defined_controller = !quenmarglobals::error_flag;
    } else {
        // No file named: reported like a failed read, but the run is not in
        // error for it; the commands that need operational points say so.
        quenmarglobals::error_flag = true;
        log_plain("Error in opening the operational data file. ");
        log_cause(" No operational data file is named: an operational_data_filename line of the analysis block "
                  "(or of its controller block) names it");
        return;
    }
    if (quenmarglobals::error_flag) log_error("Error in opening the operational data file. ");
}

// The command loop; false when a command stopped the run.
bool run_commands() {
    const int n = quenmar2_calls::ncmds;
    for (int g = 1; g <= n; ++g) {
        const auto& cmd = quenmar2_calls::qm2_commands(g);
        console_free(ffmt::line() << "Executing command " << g << " of " << n << " : "
                                  << stringutils::trim_blanks(cmd.name));
        stage = "the command " + std::string(stringutils::trim_blanks(cmd.name));
        if (execute_command(cmd) == outcome::stop) return false;
    }
    return true;
}

}  // namespace

namespace {

// The run after the log is open; false when it stopped before its end.
bool run_model(bool exists, const std::string& model_file) {
    if (!exists) {
        log_error("The file '" + model_file + "' does not exist");
        return true;
    }
    stage = "the run-setting defaults";
    initialization_mod::initialize_vars();
    const int reader_errors_before = logging::error_lines;
    stage = "reading the model";
    multibodyproto::readinput(system_data::wmxfile);
    // Every error line of the model-file readers counts for the exit
    // status; the run goes on as before.
    run_errors += logging::error_lines - reader_errors_before;
    stage = "initialising the model";
    quenmarglobals::error_flag = false;
    multibodyproto::initialize();
    if (quenmarglobals::error_flag) ++run_errors;
    stage = "reading the operational data";
    read_operational_data();
    // No command runs on a model that could not be translated: every
    // command reads the tables of the translated model.
    stage = "translating the model";
    if (!translate_model()) return false;
    return run_commands();
}

}  // namespace

int run(int argc, const char* const argv[]) {
    run_errors = 0;
    steady_state_failed = false;
    last_eigen = eigen_results::none;
    stage.clear();
    buildinfo::buildinfo_echo();
    if (argc < 2) {
        units::write_line(units::stderr_unit, "ERROR: There must be a filename as argument to 'tarvik2s.exe'");
        return 1;
    }
    system_data::wmxfile = argv[1];
    const std::string model_file(stringutils::trim_blanks(system_data::wmxfile));
    const bool exists = filesystem_tools::file_exists_not_folder(model_file);
    const std::string log_name = base_name() + ".log";
    // A model file named like its own log would be emptied by the log.
    if (exists && same_file(log_name, model_file)) {
        units::write_line(units::stderr_unit,
                          "ERROR: The log file '" + log_name + "' would replace the model file; rename the model file");
        return 1;
    }
    genout_tools2::getfreeunit(logging::logfile_unit);
    logging::open_log(log_name, logging::logfile_unit);

    bool completed = true;
    // A model whose counts or sizes ask for more memory than there is ends
    // the run with one line that says so, not with an abort.
    try {
        completed = run_model(exists, model_file);
    } catch (const std::bad_alloc&) {
        log_error("Error: not enough memory for " + stage);
        completed = false;
    } catch (const std::length_error&) {
        log_error("Error: not enough memory for " + stage + " (a size beyond what can be stored)");
        completed = false;
    }
    if (completed) log_free(ffmt::line() << "Continue log");
    units::flush(logging::logfile_unit);
    if (run_errors == 0) return 0;
    const bool went_through = completed && exists;
    // The first error line of the log names the cause on the console too.
    std::string cause(stringutils::trim_blanks(logging::first_error_line));
    if (!cause.empty() && !logging::first_error_detail.empty()) cause += " - " + logging::first_error_detail;
    units::write_line(units::stderr_unit,
                      std::string(went_through ? " The run reported errors" : " The run stopped on an error") +
                          "; see the log file " + log_name +
                          (cause.empty() ? std::string() : " (first error: " + cause + ")"));
    return 1;
}

}  // namespace tarvik2s_driver
