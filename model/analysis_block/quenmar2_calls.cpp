#include "model/analysis_block/quenmar2_calls.h"

#include <array>
#include <string>

#include "constants.h"
#include "ffmt.h"
#include "model/general/input_tools.h"
#include "model/general/master_input.h"
#include "model/genout/genout_tools.h"
#include "model_data.h"
#include "system_data.h"
#include "units.h"

namespace quenmar2_calls {

fixed_array<analysis_command_type, max_commands> qm2_commands{};
int ncmds = 0;

std::string tarvik_op_filename;
bool is_tarvik_op_filename = false;
std::string tarvik_op_cntl_filename;
bool is_tarvik_op_cntl_filename = false;

bool read_is_controller = false;
bool read_is_cyclic_controller = false;

fixed_array<substructure_type, 3> substructure_mbdys{};
ateflap_lin_type read_ateflap_qm2wmxinp{};

bool (*main_body_lookup)(std::string_view name) = nullptr;

namespace {

using input_tools::cut;
using input_tools::log_command_line_error;
using input_tools::log_line;
using input_tools::nint;
using input_tools::word;

// Widths of the stored texts.
constexpr std::size_t name_width = 256;
constexpr std::size_t kind_width = 16;
constexpr std::size_t record_name_width = 64;

// Scratch number of the "genspeed" line; it keeps its value from line to line.
double genspeed_scratch = 0.0;

// A message that names the current line: text, line number, " Masterfile name: ", file name.
void log_overflow(const masterfile_type* mf, std::string_view text) {
    log_line(ffmt::line() << text << mf->line_nr << " Masterfile name: " << mf->name);
}

// ---------------------------------------------------------------------------
// Command table

struct command_keyword {
    const char* keyword;  // first word of the line
    const char* stored;   // stored command name
    int noptions;         // words 2 .. noptions+1 become options 1 .. noptions
};

constexpr std::array<command_keyword, 23> command_keywords{{
    {"degrees_of_freedom", "degrees_of_freedom", 5},
    {"compute_structural_modal_analysis", "compute_structural_modal_analysis", 2},
    {"compute_steadystate", "steady_state", 4},
    {"compute_steady_states", "comp_steady_state", 4},
    {"compute_optimal_pitch_angle", "optimal_pitch", 12},
    {"compute_stability_analysis", "stability_analysis", 2},
    {"compute_aeroservoelastic", "compute_aeroservoelastic", 1},
    {"compute_controller_input", "compute_controller_input", 1},
    {"save_cl_matrices_all", "save_cl_matrices_all", 0},  // option 1 set below
    {"save_ol_matrices", "save_ol_matrices", 0},
    {"save_ol_matrices_aero", "save_ol_matrices_aero", 0},
    {"save_ol_matrices_full", "save_ol_matrices_full", 0},
    {"save_ol_matrices_all", "save_ol_matrices_all", 0},
    {"save_beam_data", "save_beam_data", 0},
    {"save_blade_geometry", "save_blade_geometry", 0},
    {"save_aero_point_data", "save_aero_point_data", 0},
    {"save_profile_coeffs", "save_profile_coeffs", 0},
    {"save_power", "save_power", 0},
    {"save_induction", "save_induction", 0},
    {"save_modal_binary", "save_modal_binary", 1},
    {"save_modal_amplitude", "save_modal_amplitude", 1},
    {"save_eigenvalues", "save_eigenvalues", 1},
    {"save_eigenvectors", "save_eigenvectors", 1},
}};

const command_keyword* find_command(const std::string& w1) {
    for (const auto& c : command_keywords)
        if (w1 == c.keyword) return &c;
    return nullptr;
}

// Appends one command; a command beyond the table's capacity is refused.
void add_command(const command_keyword& c, const command_words_type& words, const masterfile_type* mf, bool& ok) {
    if (ncmds >= max_commands) {
        log_overflow(mf, "*** ERROR *** More than 100 analysis commands. Command line ");
        ok = false;
        return;
    }
    ++ncmds;
    analysis_command_type& cmd = qm2_commands(ncmds);
    cmd = analysis_command_type{};
    cmd.name = cut(c.stored, command_name_length);
    for (int k = 1; k <= c.noptions; ++k) cmd.options(k) = cut(word(words, k + 1), option_length);
    if (std::string_view(c.keyword) == "save_cl_matrices_all")
        cmd.options(1) = words.nwords == 2 ? cut(word(words, 2), option_length) : std::string("none");
}

// ---------------------------------------------------------------------------
// Controller diagram

void new_sub_system_table() {
    model_data::nsub_system = 0;
    model_data::sub_system.allocate(max_sub_systems);
}

sub_system_type& append_block(std::string_view name, std::string_view type) {
    ++model_data::nsub_system;
    sub_system_type& s = model_data::sub_system(model_data::nsub_system);
    s = sub_system_type{};
    s.system_name = std::string(name);
    s.type_name = std::string(type);
    return s;
}

// Input k of a block in region r: from output port of the named block, or the
// external input port when the name is empty.
void connect(sub_system_type& s, int k, int r, std::string_view from, int port) {
    s.input_sysname(k, r) = std::string(from);
    s.input_portno(k, r) = port;
}
void connect_all(sub_system_type& s, int k, std::string_view from, int port) {
    for (int r = 0; r <= 3; ++r) connect(s, k, r, from, port);
}
void drive_all(sub_system_type& s, int k, int output) {
    for (int r = 0; r <= 3; ++r) s.output_portno(k, r) = output;
}

// The PI block and the integrator of both pitch controller diagrams; the third
// input of the PI block is external input 2 (basic) or 1 (pitch only).
void append_pi_and_integrator(int third_input_port) {
    sub_system_type& pi = append_block("pi_pitch_col", "pi_pitch_col");
    connect_all(pi, 1, "gen_speed_filt_lp2", 1);
    connect_all(pi, 2, "gen_speed_filt_int", 1);
    connect_all(pi, 3, "", third_input_port);
    connect_all(pi, 4, "", 1);
    drive_all(pi, 1, 1);
    drive_all(pi, 2, 2);
    sub_system_type& integ = append_block("gen_speed_filt_int", "integrator");
    connect_all(integ, 1, "gen_speed_filt_lp2", 1);
}

// ---------------------------------------------------------------------------
// Words read one at a time in free form; a bad or missing word fails the line.

bool strict_real(const command_words_type& words, int i, double& x) { return input_tools::read_real_word(word(words, i), x) == 0; }
bool strict_int(const command_words_type& words, int i, int& v) { return input_tools::read_int_word(word(words, i), v) == 0; }

// Rotor-speed gain scheduling from words i, i+1, i+2 of a pitch controller line.
bool read_gain_scheduling(const command_words_type& words, int i) {
    pi_pitch_controller_type& p = model_data::pi_pitch_controller;
    if (word(words, i).empty()) {
        system_data::rotorspeed_gs = false;
        p.kp2 = 0.0;
        p.ko1 = 1.0;
        p.ko2 = 0.0;
        return true;
    }
    system_data::rotorspeed_gs = true;
    return strict_real(words, i, p.kp2) && strict_real(words, i + 1, p.ko1) && strict_real(words, i + 2, p.ko2);
}

// Refuses a controller line whose blocks do not fit the table.
bool blocks_fit(int nblocks, const masterfile_type* mf, bool& ok) {
    if (model_data::nsub_system + nblocks <= max_sub_systems) return true;
    log_overflow(mf, "*** ERROR *** More than 20 controller sub-systems. Command line ");
    ok = false;
    return false;
}

// "basic_kvn_we_controller": PI torque and collective pitch controller with
// the low-pass and band-stop filters of generator speed. False on a bad word.
bool basic_controller(const command_words_type& words) {
    read_is_controller = true;
    pi_torque_controller_type& t = model_data::pi_torque_controller;
    pi_pitch_controller_type& p = model_data::pi_pitch_controller;
    if (!(strict_real(words, 2, t.kp) && strict_real(words, 3, t.ki) && strict_real(words, 4, t.k) &&
          strict_real(words, 5, p.kp) && strict_real(words, 6, p.ki) && strict_real(words, 7, p.k1) &&
          strict_real(words, 8, p.k2) && strict_int(words, 12, t.full_load_mode)))
        return false;
    append_pi_and_integrator(2);
    // A block whose own parameter word is bad is not kept.
    double freq = 0.0, damping = 0.0;
    if (!(strict_real(words, 9, freq) && strict_real(words, 10, damping))) return false;
    sub_system_type& lp2 = append_block("gen_speed_filt_lp2", "lowpass_filter2");
    lp2.parameters(1) = -1.0;
    lp2.parameters(2) = freq;
    lp2.parameters(3) = damping;
    for (int r = 0; r <= 2; ++r) connect(lp2, 1, r, "", 1);
    connect(lp2, 1, 3, "gen_speed_band_filt", 1);
    double band_freq = 0.0;
    if (!strict_real(words, 11, band_freq)) return false;
    sub_system_type& bs = append_block("gen_speed_band_filt", "bandstop_filter");
    bs.parameters(1) = -1.0;
    bs.parameters(2) = band_freq;
    bs.parameters(3) = 0.1;
    bs.parameters(4) = 0.001;
    connect_all(bs, 1, "", 1);
    return read_gain_scheduling(words, 13);
}

// "pi_pitch_controller": the collective pitch controller alone.
bool pitch_controller(const command_words_type& words) {
    read_is_controller = true;
    pi_pitch_controller_type& p = model_data::pi_pitch_controller;
    if (!(strict_real(words, 4, p.kp) && strict_real(words, 5, p.ki) && strict_real(words, 6, p.k1) &&
          strict_real(words, 7, p.k2) && strict_int(words, 10, model_data::pi_torque_controller.full_load_mode)))
        return false;
    append_pi_and_integrator(1);
    double freq = 0.0, damping = 0.0;
    if (!(strict_real(words, 8, freq) && strict_real(words, 9, damping))) return false;
    sub_system_type& lp2 = append_block("gen_speed_filt_lp2", "lowpass_filter2");
    lp2.parameters(1) = -1.0;
    lp2.parameters(2) = freq;
    lp2.parameters(3) = damping;
    connect_all(lp2, 1, "", 1);
    return read_gain_scheduling(words, 11);
}

// "drivetrain_damper": band-pass feedback of generator speed.
bool drivetrain_damper(const command_words_type& words) {
    double gain = 0.0, freq = 0.0, damping = 0.0;
    if (!(strict_real(words, 2, gain) && strict_real(words, 3, freq) && strict_real(words, 4, damping))) return false;
    sub_system_type& d = append_block("drivetrain_damper", "bandpass_filter");
    d.parameters(1) = gain;
    d.parameters(2) = freq;
    d.parameters(3) = damping;
    connect_all(d, 1, "", 1);
    drive_all(d, 1, 1);
    return true;
}

// "pi_cyclic_pitch_controller": the six fields of the cyclic controller.
bool cyclic_controller(const command_words_type& words) {
    read_is_cyclic_controller = true;
    pi_cyclic_controller_type& c = model_data::pi_cyclic_controller;
    return strict_real(words, 2, c.phase) && strict_real(words, 3, c.kp) && strict_real(words, 4, c.ki) &&
           strict_real(words, 5, c.offset_angle) && strict_real(words, 6, c.filter_frequency) &&
           strict_real(words, 7, c.filter_damping);
}

// "steady_state_convergence_limits": nine words, one per field in field order.
bool convergence_limits(const command_words_type& words) {
    convergence_limits_type& c = system_data::steady_state_convergence_limits;
    return strict_real(words, 2, c.bem_tolerance) && strict_int(words, 3, c.bem_max_iterations) &&
           strict_real(words, 4, c.bem_relaxation) && strict_real(words, 5, c.steady_tolerance) &&
           strict_int(words, 6, c.steady_max_iterations) && strict_real(words, 7, c.steady_relaxation) &&
           strict_real(words, 8, c.optimal_search_width) && strict_real(words, 9, c.optimal_pitch_width) &&
           strict_real(words, 10, c.optimal_tolerance);
}

// The "end" line of a sub-block reports an earlier failure of the block.
void end_of_sub_block(const masterfile_type* mf, bool ok) {
    if (!ok) log_command_line_error(mf);
}

bool is_end(const std::string& w1) { return w1 == "end"; }
bool is_exit(const command_words_type& words) { return word(words, 1) == "exit" && words.nwords == 1; }

}  // namespace

// ---------------------------------------------------------------------------

void quenmar2_input(masterfile_type*& masterfile) {
    new_sub_system_table();
    bool ok = true;
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = word(words, 1);
        if (w1 == "begin") {
            const std::string& w2 = word(words, 2);
            if (w2 == "ground_fixed_substructure") {
                substructure_input(masterfile, ok, 1);
            } else if (w2 == "rotating_axissym_substructure") {
                substructure_input(masterfile, ok, 2);
            } else if (w2 == "rotating_threebladed_substructure") {
                substructure_input(masterfile, ok, 3);
            } else if (w2 == "controller_tuning") {
                controller_tuning_input(masterfile, ok);
            } else if (w2 == "operational_data") {
                operational_data_input(masterfile, ok);
            } else if (w2 == "controller") {
                controller_input(masterfile, ok);
            } else if (w2 == "ateflap_lin_input") {
                ateflap_lin_input(masterfile, ok);
            } else {
                // An unknown sub-block is passed over whole, so that its "end"
                // line does not close the analysis block.
                log_line(ffmt::line() << "Error in command line " << masterfile->line_nr << " Masterfile name: "
                                      << masterfile->name);
                if (!w2.empty()) master_input::skip_section(masterfile);
            }
        } else if (w1 == "operational_data_filename") {
            tarvik_op_filename = cut(word(words, 2), name_width);
            is_tarvik_op_filename = true;
        } else if (w1 == "verbose") {
            system_data::verbose = 1;
        } else if (w1 == "print_full_precision") {
            system_data::precision = true;
        } else if (w1 == "steady_state_convergence_limits") {
            if (!convergence_limits(words)) {
                log_command_line_error(masterfile);
                return;
            }
        } else if (w1 == "factor_eigenvalue_distance") {
            double v[1] = {0.0};
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            system_data::factor_eigenvalue_distance = v[0];
        } else if (w1 == "phi_per_node") {
            double v[1] = {0.0};
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            system_data::phi_per_node = static_cast<int>(v[0]);
        } else if (w1 == "basic_kvn_we_controller" || w1 == "pi_pitch_controller" || w1 == "drivetrain_damper") {
            const int nblocks = w1 == "basic_kvn_we_controller" ? 4 : (w1 == "pi_pitch_controller" ? 3 : 1);
            if (!blocks_fit(nblocks, masterfile, ok)) continue;
            const bool good = w1 == "basic_kvn_we_controller" ? basic_controller(words)
                              : w1 == "pi_pitch_controller"   ? pitch_controller(words)
                                                              : drivetrain_damper(words);
            if (!good) {
                log_command_line_error(masterfile);
                return;
            }
        } else if (w1 == "pi_cyclic_pitch_controller") {
            if (!cyclic_controller(words)) {
                log_command_line_error(masterfile);
                return;
            }
        } else if (w1.empty()) {
            // blank or comment line
        } else if (is_end(w1)) {
            if (ok)
                input_tools::log_text("Quenmar2 commands read with succes");
            else
                input_tools::log_text("*** ERROR *** Not all needed Quenmar2 commands present - error");
            return;
        } else if (const command_keyword* c = find_command(w1)) {
            add_command(*c, words, masterfile, ok);
        } else {
            log_command_line_error(masterfile);
            if (is_exit(words)) return;  // the model file ended inside the block
        }
    }
}

// ---------------------------------------------------------------------------
// Substructures

void substructure_input(masterfile_type*& masterfile, bool& ok, int isub) {
    substructure_type& sub = substructure_mbdys(isub);
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = word(words, 1);
        if (w1 == "main_body") {
            const std::string& name = word(words, 2);
            bool found = false;
            if (main_body_lookup) {
                found = main_body_lookup(name);
            } else {
                log_line(ffmt::line() << "*** WARNING *** No structure read before main body " << name
                                      << " of the substructure. Command line " << masterfile->line_nr
                                      << " Masterfile name: " << masterfile->name);
                found = true;
            }
            if (!found) {
                ok = false;
            } else if (sub.nnames >= max_substructure_names) {
                log_overflow(masterfile, "*** ERROR *** More than 10 main bodies in a substructure. Command line ");
                ok = false;
            } else {
                ++sub.nnames;
                sub.names(sub.nnames) = cut(name, name_width);
            }
        } else if (w1 == "log_decrements") {
            sub.nlog_decrements = words.nwords - 1;
            sub.log_decrements.allocate(sub.nlog_decrements);
            for (int i = 1; i <= sub.nlog_decrements; ++i) {
                double x = 0.0;
                if (input_tools::read_real_word(word(words, i + 1), x) > 0) {
                    log_command_line_error(masterfile);
                    ok = false;
                    return;
                }
                sub.log_decrements(i) = x;
            }
        } else if (w1 == "second_order_actuator") {
            sub.actuator_name = cut(word(words, 2), name_width);
            if (input_tools::read_real_word(word(words, 3), sub.actuator_freq) > 0 ||
                input_tools::read_real_word(word(words, 4), sub.actuator_damping) > 0) {
                log_command_line_error(masterfile);
                ok = false;
                return;
            }
        } else if (w1.empty()) {
        } else if (is_end(w1)) {
            end_of_sub_block(masterfile, ok);
            return;
        } else if (is_exit(words)) {
            return;
        } else {
            log_command_line_error(masterfile);
        }
    }
}

// ---------------------------------------------------------------------------
// Flap linearisation

void ateflap_lin_input(masterfile_type*& masterfile, bool& ok) {
    ateflap_lin_type& a = read_ateflap_qm2wmxinp;
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = word(words, 1);
        if (w1 == "beta_lin_range") {
            double v[2] = {0.0, 0.0};
            genout_tools::get_parameters(words, 2, 2, v, masterfile);
            a.beta_lin_range(1) = v[0];
            a.beta_lin_range(2) = v[1];
            if (!(v[0] < v[1])) {
                log_line(ffmt::line() << "*** ERROR *** Error. The beta linearization range should be given in "
                                         "ascending order and differ from zero. In command line "
                                      << masterfile->line_nr << " Masterfile name: " << masterfile->name);
                ok = false;
            }
        } else if (w1 == "save_gradflaps") {
            double v[1] = {0.0};
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            a.save_gradflaps = static_cast<int>(v[0]);
        } else if (w1.empty()) {
        } else if (is_end(w1)) {
            end_of_sub_block(masterfile, ok);
            return;
        } else if (is_exit(words)) {
            return;
        } else {
            log_command_line_error(masterfile);
        }
    }
}

// ---------------------------------------------------------------------------
// Controller sub-block and system inputs

void controller_input(masterfile_type*& masterfile, bool& ok) {
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = word(words, 1);
        if (w1 == "operational_data_filename") {
            tarvik_op_cntl_filename = cut(word(words, 2), name_width);
            is_tarvik_op_cntl_filename = true;
        } else if (w1 == "begin") {
            const std::string& w2 = word(words, 2);
            if (w2 == "input") {
                input_input(masterfile, ok);
            } else if (w2 == "output") {
                output_input(masterfile, ok);
            } else {
                // An unknown sub-block is passed over whole, so that its "end"
                // line does not close the controller sub-block.
                log_line(ffmt::line() << "Error in command line " << masterfile->line_nr << " Masterfile name: "
                                      << masterfile->name);
                if (!w2.empty()) master_input::skip_section(masterfile);
            }
        } else if (w1.empty()) {
        } else if (is_end(w1)) {
            end_of_sub_block(masterfile, ok);
            return;
        } else if (is_exit(words)) {
            return;
        } else {
            log_command_line_error(masterfile);
        }
    }
}

namespace {

void input_overflow(const masterfile_type* mf, std::string_view what, bool& ok) {
    log_overflow(mf, std::string("*** ERROR *** More than 20 ") + std::string(what) + " inputs. Command line ");
    ok = false;
}

// Reads word i as an integer into v: false on a word that holds no integer;
// an absent word leaves v as it is.
bool lenient_int(const command_words_type& words, int i, int& v) {
    return input_tools::read_int_word(word(words, i), v) <= 0;
}

}  // namespace

void input_input(masterfile_type*& masterfile, bool& ok) {
    model_data::nb_inputs = 0;
    model_data::nesys_force_input = 0;
    model_data::nf_inputs = 0;
    model_data::nm_inputs = 0;
    model_data::nbeta_inputs = 0;
    model_data::b_input.allocate(max_inputs);
    model_data::esys_force_input.allocate(max_inputs);
    model_data::f_input.allocate(max_inputs);
    model_data::m_input.allocate(max_inputs);
    model_data::beta_input.allocate(max_inputs);
    int input_no = 0;

    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = word(words, 1);
        const std::string& w2 = word(words, 2);
        if (w1 == "constraint" && (w2 == "bearing1" || w2 == "bearing2")) {
            if (model_data::nb_inputs >= max_inputs) {
                input_overflow(masterfile, "bearing", ok);
                return;
            }
            bearing_input_type& b = model_data::b_input(++model_data::nb_inputs);
            b = bearing_input_type{};
            b.input_no = ++input_no;
            b.bearing_kind = cut(w2, kind_width);
            b.bearing_name = cut(word(words, 3), record_name_width);
            b.mbc_option = words.nwords == 4 ? cut(word(words, 4), kind_width) : std::string("no");
        } else if (w1 == "esys" && w2 == "force_input") {
            if (model_data::nesys_force_input >= max_inputs) {
                input_overflow(masterfile, "external-system force", ok);
                return;
            }
            esys_force_input_type& e = model_data::esys_force_input(++model_data::nesys_force_input);
            e = esys_force_input_type{};
            e.input_no = ++input_no;
            e.esys_name = cut(word(words, 3), record_name_width);
            if (!lenient_int(words, 4, e.esys_dof)) {
                log_command_line_error(masterfile);
                ok = false;
                return;
            }
        } else if (w1 == "mbdy" && (w2 == "force_ext" || w2 == "moment_ext")) {
            const bool force = w2 == "force_ext";
            int& n = force ? model_data::nf_inputs : model_data::nm_inputs;
            auto& list = force ? model_data::f_input : model_data::m_input;
            if (n >= max_inputs) {
                input_overflow(masterfile, force ? "force" : "moment", ok);
                return;
            }
            load_input_type& l = list(++n);
            l = load_input_type{};
            l.input_no = ++input_no;
            l.mbdy_name = cut(word(words, 3), record_name_width);
            if (!lenient_int(words, 4, l.element) || !lenient_int(words, 5, l.component)) {
                log_command_line_error(masterfile);
                ok = false;
                return;
            }
            l.coordinate_system = cut(word(words, 6), record_name_width);
            l.mbc_option = words.nwords == 7 ? cut(word(words, 7), kind_width) : std::string("no");
            if (l.component < 1 || l.component > 3) {
                // The direction selects a degree of freedom of the element:
                // the line is refused.
                log_line(ffmt::line() << "*** ERROR *** Direction of a " << (force ? "force" : "moment")
                                      << " input must be 1, 2 or 3. Command line " << masterfile->line_nr
                                      << " Masterfile name: " << masterfile->name);
                --n;
                --input_no;
                ok = false;
            }
        } else if (w1 == "aero" && w2 == "beta") {
            ++input_no;
            if (model_data::nbeta_inputs >= max_inputs) {
                input_overflow(masterfile, "flap", ok);
                return;
            }
            beta_input_type& b = model_data::beta_input(++model_data::nbeta_inputs);
            b = beta_input_type{};
            b.input_no = input_no;
            b.mbc_option = cut(word(words, 3), kind_width);
            if (!lenient_int(words, 4, b.flap_no)) {
                log_command_line_error(masterfile);
                ok = false;
                return;
            }
        } else if (w1 == "constraint" || w1 == "esys" || w1 == "mbdy" || w1 == "aero") {
            log_line(ffmt::line() << "*** Error *** in command line " << masterfile->line_nr
                                  << " Incorrect input definition in Quenmar2");
        } else if (w1.empty()) {
        } else if (is_end(w1)) {
            end_of_sub_block(masterfile, ok);
            return;
        } else if (is_exit(words)) {
            return;
        } else {
            log_command_line_error(masterfile);
        }
    }
}

// ---------------------------------------------------------------------------
// Controller output sub-block: bearing, force, moment and state sensors

namespace {

struct output_reader {
    masterfile_type*& mf;
    bool& ok;
    int sensor_no = 0;
};

// Adds a record to a sensor list; false (and the reading of the sub-block
// ends) when the list is full.
template <class L>
bool add_sensor(output_reader& rd, L& list, int& count, int capacity, std::string_view overflow) {
    if (count >= capacity) {
        log_overflow(rd.mf, overflow);
        rd.ok = false;
        return false;
    }
    ++count;
    list(count) = typename L::value_type{};
    list(count).sensor_no = ++rd.sensor_no;
    return true;
}

// Component selection of the words from position t on, for a family of
// ncomp components. The first record (at index first of the list) has been
// filled; the further ones are copies with their own component and sensor
// number. A refused selection leaves component 0, which no analysis accepts.
template <class L>
bool select_components(output_reader& rd, const command_words_type& words, int t, int ncomp, L& list, int& count,
                       int capacity, std::string_view overflow) {
    const int first = count;
    if (words.nwords <= t) {
        list(first).mbc_option = words.nwords == t ? cut(word(words, t), kind_width) : std::string("no");
        list(first).component = 1;
        for (int c = 2; c <= ncomp; ++c) {
            auto copy = list(count);
            if (!add_sensor(rd, list, count, capacity, overflow)) return false;
            const int no = list(count).sensor_no;
            list(count) = copy;
            list(count).sensor_no = no;
            list(count).component = c;
        }
        return true;
    }
    list(first).mbc_option = words.nwords == t + 2 ? cut(word(words, t + 2), kind_width) : std::string("no");
    double x = 0.0;
    const bool number = input_tools::read_real_word(word(words, t + 1), x) == 0;
    const int comp = number ? nint(x) : 0;
    if (word(words, t) != "only" || !number || comp < 1 || comp > ncomp) {
        log_command_line_error(rd.mf);
        list(first).component = 0;
    } else {
        list(first).component = comp;
    }
    return true;
}

const char* bearing_overflow = "*** ERROR *** More than 20 bearing outputs. Command line ";
const char* force_overflow = "*** ERROR *** More than 200 force outputs. Command line ";
const char* moment_overflow = "*** ERROR *** More than 200 moment outputs. Command line ";
const char* state_overflow = "*** ERROR *** More than 200 state outputs. Command line ";

bool bearing_sensor(output_reader& rd, const command_words_type& words) {
    if (!add_sensor(rd, model_data::b_output, model_data::nb_outputs, max_bearing_outputs, bearing_overflow))
        return false;
    bearing_output_type& b = model_data::b_output(model_data::nb_outputs);
    b.bearing_kind = cut(word(words, 2), kind_width);
    b.bearing_name = cut(word(words, 3), record_name_width);
    double v[1] = {0.0};
    genout_tools::get_parameters(words, 4, 1, v, rd.mf);
    b.unit_code = nint(v[0]);
    return select_components(rd, words, 5, 2, model_data::b_output, model_data::nb_outputs, max_bearing_outputs,
                             bearing_overflow);
}

bool vector_sensor(output_reader& rd, const command_words_type& words, bool force) {
    auto& list = force ? model_data::f_output : model_data::m_output;
    int& count = force ? model_data::nf_outputs : model_data::nm_outputs;
    const char* overflow = force ? force_overflow : moment_overflow;
    if (!add_sensor(rd, list, count, max_vector_outputs, overflow)) return false;
    vector_output_type& v = list(count);
    v.mbdy_name = cut(word(words, 3), record_name_width);
    double p[2] = {0.0, 0.0};
    genout_tools::get_parameters(words, 4, 2, p, rd.mf);
    v.element = nint(p[0]);
    const int node = nint(p[1]);
    if (node == 1 || node == 2) {
        v.node = node;
    } else {
        log_line(ffmt::line() << (force ? "*** WARNING *** Nodes for forcevec should be 1 or 2. Command line "
                                        : "*** WARNING *** Nodes for momentvec should be 1 or 2. Command line ")
                              << rd.mf->line_nr << " Masterfile name: " << rd.mf->name);
        v.node = 1;
    }
    v.coordinate_system = cut(word(words, 6), record_name_width);
    return select_components(rd, words, 7, 3, list, count, max_vector_outputs, overflow);
}

bool state_sensor(output_reader& rd, const command_words_type& words) {
    if (!add_sensor(rd, model_data::s_output, model_data::ns_outputs, max_state_outputs, state_overflow))
        return false;
    state_output_type& s = model_data::s_output(model_data::ns_outputs);
    const std::string& kind = word(words, 2);
    const std::string& q = word(words, 3);
    auto refused = [&](std::string_view option) {
        log_line(ffmt::line() << "*** ERROR *** Error in command line " << rd.mf->line_nr << " The option '"
                              << option << "' cannot be used in Quenmar2");
    };
    if (kind == "state") {
        if (q == "pos")
            s.state_kind = 1;
        else if (q == "vel")
            s.state_kind = 2;
        else if (q == "acc")
            s.state_kind = 3;
        else if (q == "acg")
            refused(q);
        else
            log_command_line_error(rd.mf);
    } else {
        if (q == "eulerang_xyz")
            s.state_kind = 4;
        else if (q == "axisangle" || q == "eulerp" || q == "omega" || q == "omegadot")
            refused(q);
        else
            log_command_line_error(rd.mf);
    }
    s.mbdy_name = cut(word(words, 4), record_name_width);
    double p[2] = {0.0, 0.0};
    genout_tools::get_parameters(words, 5, 2, p, rd.mf);
    s.element = nint(p[0]);
    s.relative_position = static_cast<double>(nint(p[1]));
    s.coordinate_system = cut(word(words, 7), record_name_width);
    return select_components(rd, words, 8, 3, model_data::s_output, model_data::ns_outputs, max_state_outputs,
                             state_overflow);
}

}  // namespace

void output_input(masterfile_type*& masterfile, bool& ok) {
    model_data::nb_outputs = 0;
    model_data::nf_outputs = 0;
    model_data::nm_outputs = 0;
    model_data::ns_outputs = 0;
    model_data::b_output.allocate(max_bearing_outputs);
    model_data::f_output.allocate(max_vector_outputs);
    model_data::m_output.allocate(max_vector_outputs);
    model_data::s_output.allocate(max_state_outputs);
    output_reader rd{masterfile, ok};

    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = word(words, 1);
        const std::string& w2 = word(words, 2);
        bool go_on = true;
        if (w1 == "constraint") {
            if (w2 == "bearing1" || w2 == "bearing2")
                go_on = bearing_sensor(rd, words);
            else
                log_line(ffmt::line() << "*** Error *** in command line " << masterfile->line_nr
                                      << " Only bearing1 and bearing2 can be used as output in Quenmar2");
        } else if (w1 == "mbdy") {
            if (w2 == "forcevec" || w2 == "momentvec")
                go_on = vector_sensor(rd, words, w2 == "forcevec");
            else if (w2 == "state" || w2 == "state_rot")
                go_on = state_sensor(rd, words);
            else
                log_command_line_error(masterfile);
        } else if (w1.empty()) {
        } else if (is_end(w1) || w1 == "exit") {
            end_of_sub_block(masterfile, ok);
            return;
        } else {
            log_command_line_error(masterfile);
        }
        if (!go_on) return;
    }
}

// ---------------------------------------------------------------------------
// Operational data

void operational_data_input(masterfile_type*& masterfile, bool& ok) {
    // Generator speeds are given in rpm and held in rad/s.
    const double rpm_to_rads = 2.0 * constants::pi / 60.0;
    line_type line;
    command_words_type words;
    auto number_error = [&] {
        log_command_line_error(masterfile);
        ok = false;
    };
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = word(words, 1);
        auto param = [&] {
            double v[1] = {0.0};
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            return v[0];
        };
        if (w1 == "autogenerate") {
        } else if (w1 == "windspeed") {
            if (input_tools::read_real_word(word(words, 2), system_data::minwind) > 0 ||
                input_tools::read_real_word(word(words, 3), system_data::maxwind) > 0) {
                number_error();
                return;
            }
            if (word(words, 5).empty()) {
                if (input_tools::read_int_word(word(words, 4), system_data::noptiwinds) > 0) {
                    number_error();
                    return;
                }
                system_data::stormwind = system_data::maxwind;
            } else if (input_tools::read_real_word(word(words, 4), system_data::stormwind) > 0 ||
                       input_tools::read_int_word(word(words, 5), system_data::noptiwinds) > 0) {
                number_error();
                return;
            }
        } else if (w1 == "genspeed") {
            if (word(words, 2).empty()) {
                // Without a value the line would take its speeds from an earlier
                // line: it is refused.
                number_error();
                continue;
            }
            if (input_tools::read_real_word(word(words, 2), genspeed_scratch) > 0) {
                number_error();
                return;
            }
            system_data::mingen = genspeed_scratch * rpm_to_rads;
            if (input_tools::read_real_word(word(words, 3), genspeed_scratch) > 0) {
                number_error();
                return;
            }
            system_data::maxgen = genspeed_scratch * rpm_to_rads;
            if (word(words, 4).empty()) {
                system_data::stormgen = system_data::mingen;
            } else {
                if (input_tools::read_real_word(word(words, 4), genspeed_scratch) > 0) {
                    number_error();
                    return;
                }
                system_data::stormgen = genspeed_scratch * rpm_to_rads;
            }
        } else if (w1 == "gearratio") {
            system_data::gearratio = param();
        } else if (w1 == "minpitch") {
            system_data::minpitch = param();
        } else if (w1 == "opt_lambda") {
            system_data::opt_lambda = param();
        } else if (w1 == "maxpow") {
            system_data::maxpow = param();
        } else if (w1 == "prvs_turbine") {
            system_data::prvs_turbine = nint(param());
        } else if (w1 == "include_torsiondeform") {
            system_data::include_torsiondeform = nint(param()) != 0;
        } else if (w1 == "operational_data_file_wind") {
            system_data::operational_data_file_wind = nint(param()) != 0;
        } else if (w1 == "set_torque_limit") {
            system_data::torque_limits = nint(param()) != 0;
        } else if (w1.empty()) {
        } else if (is_end(w1)) {
            end_of_sub_block(masterfile, ok);
            return;
        } else if (is_exit(words)) {
            return;
        } else {
            log_command_line_error(masterfile);
        }
    }
}

// ---------------------------------------------------------------------------
// Controller tuning

void controller_tuning_input(masterfile_type*& masterfile, bool& ok) {
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = word(words, 1);
        double v[4] = {0.0, 0.0, 0.0, 0.0};
        if (w1 == "autogenerate") {
        } else if (w1 == "partial_load") {
            genout_tools::get_parameters(words, 2, 2, v, masterfile);
            system_data::omega_pole_part = 2.0 * constants::pi * v[0];
            system_data::ksi_pole_part = v[1];
        } else if (w1 == "full_load") {
            genout_tools::get_parameters(words, 2, 2, v, masterfile);
            system_data::omega_pole_full = 2.0 * constants::pi * v[0];
            system_data::ksi_pole_full = v[1];
        } else if (w1 == "gain_scheduling") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            const int n = nint(v[0]);
            if (n == 1 || n == 2) {
                system_data::n_gain_scheduling = n;
            } else {
                system_data::n_gain_scheduling = 1;
                input_tools::log_text("Invalid gain_scheduling argument, changed to 1 (linear)");
            }
        } else if (w1 == "constant_power") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            system_data::constant_power = nint(v[0]) == 1;
        } else if (w1 == "rotorspeed_gs") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            const int n = nint(v[0]);
            if (n == 1)
                system_data::rotorspeed_gs = true;
            else if (n == 0)
                system_data::rotorspeed_gs = false;
            else
                input_tools::log_text(
                    "*** ERROR *** wrong value for \"rotorspeed_gs\" in controller enviroment. Enter 0 [traditional "
                    "method] or 1 [additional GS term].");
        } else if (w1 == "regions") {
            genout_tools::get_parameters(words, 2, 4, v, masterfile);
            system_data::iregion1 = nint(v[0]);
            system_data::iregion2 = nint(v[1]);
            system_data::iregion3 = nint(v[2]);
            system_data::iregion4 = nint(v[3]);
        } else if (w1.empty()) {
        } else if (is_end(w1)) {
            end_of_sub_block(masterfile, ok);
            return;
        } else if (is_exit(words)) {
            return;
        } else {
            log_command_line_error(masterfile);
        }
    }
}

}  // namespace quenmar2_calls
