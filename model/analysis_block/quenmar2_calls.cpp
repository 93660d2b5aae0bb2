/*
 * Reads the analysis block one line at a time and sorts each line by its first word: a begin line
 * goes to a sub-block reader, a word in the command table becomes a record in qm2_commands, and
 * anything else is tried as a setting or controller line. Results go into this namespace's
 * variables, system_data and the controller diagram in model_data. One success flag, ok, is handed
 * down through the readers; it starts true, is only ever cleared here, and decides the closing
 * message at the end line. The functions in detail are shared with the readers of the sub-blocks.
 */
#include "model/analysis_block/quenmar2_calls.h"

#include <algorithm>
#include <array>
#include <string>

#include "ffmt.h"
#include "model/analysis_block/quenmar2_calls_detail.h"
#include "model/genout/input_tools.h"
#include "model/genout/master_input_skip.h"
#include "model/genout/genout_tools.h"
#include "string_utils.h"
#include "system_data.h"

namespace quenmar2_calls {

fixed_array<analysis_command_type, max_commands> qm2_commands{};
// Number of filled records, and also the 1-based index of the last one. Reading a block does not
// set it back to zero, so a second block appends to the first until reset_state is called.
int ncmds = 0;

std::string tarvik_op_filename;
bool is_tarvik_op_filename = false;
std::string tarvik_op_cntl_filename;
bool is_tarvik_op_cntl_filename = false;

// Both flags are set when the reading of a controller line starts, before its numbers are checked,
// so a set flag does not prove that the gains were read completely.
bool read_is_controller = false;
bool read_is_cyclic_controller = false;

fixed_array<substructure_type, 3> substructure_mbdys{};
ateflap_lin_type read_ateflap_qm2wmxinp{};

bool (*main_body_lookup)(std::string_view name) = nullptr;

// ---------------------------------------------------------------------------
// Reading helpers of the block and its sub-blocks

namespace detail {

// The line number follows the text directly, so the text has to end with its own space, as in
// "Command line ".
void log_at_line(const masterfile_type* mf, std::string_view text) {
    input_tools::log_line(ffmt::line() << text << mf->line_nr
                                       << " Masterfile name: " << stringutils::trim_trailing_blanks_and_tabs(mf->name));
    input_tools::log_line_content(mf);
}

// Leaves the success flag alone, since it is not passed in: an unknown sub-block is logged and
// passed over without making the block fail.
void skip_unknown_sub_block(masterfile_type*& mf, const std::string& name) {
    log_at_line(mf, "Error in command line ");
    // The line is passed over as before; the next line says why.
    input_tools::log_text((name.empty() ? std::string("A begin line without a name (blank)")
                                        : "\"" + name + "\" is not a sub-block here") +
                          ": the analysis block takes ground_fixed_substructure, rotating_axissym_substructure, "
                          "rotating_threebladed_substructure, controller_tuning, operational_data, controller "
                          "(with input and output) and ateflap_lin_input");
    // After a begin without a name nothing is skipped, and the lines that follow are read as lines
    // of the enclosing block.
    if (!name.empty()) master_input::skip_section(mf);
}

bool is_exit(const command_words_type& words) { return words.nwords == 1 && word(words, 1) == "exit"; }

// The word readers return 0 for a number and a value above 0 for a word that is not one. The
// optional forms also accept a negative result, which the required forms below refuse.
bool optional_real(const command_words_type& words, int i, double& x) {
    return input_tools::read_real_word(word(words, i), x) <= 0;
}
bool optional_int(const command_words_type& words, int i, int& v) {
    return input_tools::read_int_word(word(words, i), v) <= 0;
}
bool required_real(const command_words_type& words, int i, double& x) {
    return input_tools::read_real_word(word(words, i), x) == 0;
}
bool required_int(const command_words_type& words, int i, int& v) {
    return input_tools::read_int_word(word(words, i), v) == 0;
}

// Reads word 2 through get_parameters. No failure is reported back to the caller, unlike with
// required_real, so lines using this never lead to line_action::leave.
double parameter(const command_words_type& words, const masterfile_type* mf) {
    double v[1] = {0.0};
    genout_tools::get_parameters(words, 2, 1, v, mf);
    return v[0];
}

// Returns leave so that a line reader can log, clear ok and stop in a single return statement.
line_action number_error(const masterfile_type* mf, bool& ok) {
    log_command_line_error(mf);
    ok = false;
    return line_action::leave;
}

line_action number_error(const masterfile_type* mf, bool& ok, const command_words_type& words, int first, int last,
                         std::string_view expected) {
    log_command_line_error(mf);
    log_bad_number(words, first, last, expected);
    ok = false;
    return line_action::leave;
}

// Logs at most one line. The whole range is searched for a malformed word before missing words are
// considered: with word 5 "abc" and word 7 empty, only word 5 is named. If every word reads as a
// real number and none is empty, nothing is logged.
void log_bad_number(const command_words_type& words, int first, int last, std::string_view expected) {
    auto line = [&](int i, const std::string& what) {
        input_tools::log_text("*** ERROR *** Word " + std::to_string(i) + " of the " + word(words, 1) + " line" +
                              what + " (" + std::string(expected) + " expected)");
    };
    double x = 0.0;
    for (int i = first; i <= last; ++i)
        if (input_tools::read_real_word(word(words, i), x) > 0) return line(i, ", \"" + word(words, i) + "\", is not a number");
    for (int i = first; i <= last; ++i)
        if (word(words, i).empty()) return line(i, " is missing");
}

void log_unknown_command(const std::string& w1, std::string_view block) {
    input_tools::log_text("*** ERROR *** \"" + w1 + "\" is not a command of the " + std::string(block));
}

}  // namespace detail

namespace {

using namespace detail;

// ---------------------------------------------------------------------------
// Command table

struct command_keyword {
    const char* keyword;  // first word of the line
    const char* stored;   // stored command name
    int noptions;         // words 2 .. noptions+1 become options 1 .. noptions
};

// The array size must match the number of rows. A size that is too large leaves rows with a null
// keyword, which find_command would then compare with a string.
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

// Matches the whole word exactly. The pointer refers to the constant table, so it stays valid;
// null tells the caller to try the settings instead.
const command_keyword* find_command(const std::string& w1) {
    for (const auto& c : command_keywords)
        if (w1 == c.keyword) return &c;
    return nullptr;
}

// Appends one command; a command beyond the table's capacity is refused.
void add_command(const command_keyword& c, const command_words_type& words, const masterfile_type* mf, bool& ok) {
    // The 100th command is still stored and the 101st is refused. Reading goes on afterwards, but
    // the cleared flag makes the end line report an error.
    if (ncmds >= max_commands) {
        log_at_line(mf, "*** ERROR *** More than 100 analysis commands. Command line ");
        ok = false;
        return;
    }
    ++ncmds;
    analysis_command_type& cmd = qm2_commands(ncmds);
    // Clearing the record first keeps options beyond noptions empty, whatever the record held
    // before.
    cmd = analysis_command_type{};
    cmd.name = cut(c.stored, command_name_length);
    // For compute_steadystate, with four options, words 2 to 5 become options 1 to 4; words after
    // those are ignored.
    for (int k = 1; k <= c.noptions; ++k) cmd.options(k) = cut(word(words, k + 1), option_length);
    // Only a line of exactly two words supplies the option. The keyword alone, or with two or more
    // further words, stores "none".
    if (std::string_view(c.keyword) == "save_cl_matrices_all")
        cmd.options(1) = words.nwords == 2 ? cut(word(words, 2), option_length) : std::string("none");
}

// ---------------------------------------------------------------------------
// Settings

// "steady_state_convergence_limits": nine words, one per field in field order.
bool convergence_limits(const command_words_type& words) {
    convergence_limits_type& c = system_data::steady_state_convergence_limits;
    // The chain stops at the first bad word, and the fields before it have already been
    // overwritten: a bad word 4 leaves the new values of words 2 and 3 in place.
    return required_real(words, 2, c.bem_tolerance) && required_int(words, 3, c.bem_max_iterations) &&
           required_real(words, 4, c.bem_relaxation) && required_real(words, 5, c.steady_tolerance) &&
           required_int(words, 6, c.steady_max_iterations) && required_real(words, 7, c.steady_relaxation) &&
           required_real(words, 8, c.optimal_search_width) && required_real(words, 9, c.optimal_pitch_width) &&
           required_real(words, 10, c.optimal_tolerance);
}

// A settings or controller line: read_on when read, leave after a malformed
// number (the line error is logged), unknown for any other first word.
line_action settings_line(const command_words_type& words, const masterfile_type* mf, bool& ok) {
    const std::string& w1 = word(words, 1);
    bool good = true;
    if (w1 == "operational_data_filename") {
        tarvik_op_filename = cut(word(words, 2), name_width);
        is_tarvik_op_filename = true;
    } else if (w1 == "verbose") {
        system_data::verbose = 1;
    } else if (w1 == "print_full_precision") {
        system_data::precision = true;
    } else if (w1 == "steady_state_convergence_limits") {
        good = convergence_limits(words);
    } else if (w1 == "factor_eigenvalue_distance") {
        system_data::factor_eigenvalue_distance = parameter(words, mf);
    } else if (w1 == "phi_per_node") {
        // Integer part; a number beyond the integer range is held at its end,
        // keeping its sign.
        system_data::phi_per_node = input_tools::trunc_int(parameter(words, mf));
    } else if (is_controller_line(w1)) {
        // False means a malformed or missing number. A full sub-system table returns true with ok
        // already cleared, so the block is read on.
        good = read_controller_line(words, mf, ok);
    } else {
        return line_action::unknown;
    }
    if (good) return line_action::read_on;
    log_command_line_error(mf);
    // The convergence line is checked up to word 10 even when it is shorter, so that a missing
    // word can be named: with five words on the line, word 6 is reported as missing. Other lines
    // are checked up to their last word, and at least word 2.
    log_bad_number(words, 2, std::max(words.nwords, w1 == "steady_state_convergence_limits" ? 10 : 2),
                   "the numbers of the line");
    return line_action::leave;
}

// The sub-block that a "begin" line opens.
void sub_block(masterfile_type*& masterfile, const std::string& name, bool& ok) {
    // Each reader reports failure only through ok, so the main loop carries on after it. The file
    // pointer is passed by reference, which lets a reader change the one the loop uses next.
    if (name == "ground_fixed_substructure")
        substructure_input(masterfile, ok, 1);
    else if (name == "rotating_axissym_substructure")
        substructure_input(masterfile, ok, 2);
    else if (name == "rotating_threebladed_substructure")
        substructure_input(masterfile, ok, 3);
    else if (name == "controller_tuning")
        controller_tuning_input(masterfile, ok);
    else if (name == "operational_data")
        operational_data_input(masterfile, ok);
    else if (name == "controller")
        controller_input(masterfile, ok);
    else if (name == "ateflap_lin_input")
        ateflap_lin_input(masterfile, ok);
    else
        skip_unknown_sub_block(masterfile, name);
}

}  // namespace

// ---------------------------------------------------------------------------

void quenmar2_input(masterfile_type*& masterfile) {
    // Has to come before any controller line, because those lines append blocks to the table
    // allocated here. It also empties the diagram of an earlier block.
    new_sub_system_table();
    bool ok = true;
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = word(words, 1);
        if (w1.empty()) continue;  // blank or comment line
        if (w1 == "end") {
            if (ok)
                input_tools::log_text("Quenmar2 commands read with succes");
            else
                input_tools::log_text("*** ERROR *** Not all needed Quenmar2 commands present - error");
            return;
        }
        if (w1 == "begin") {
            sub_block(masterfile, word(words, 2), ok);
        } else if (const command_keyword* c = find_command(w1)) {
            add_command(*c, words, masterfile, ok);
        } else {
            const line_action a = settings_line(words, masterfile, ok);
            // Stops in the middle of the block, without either of the closing messages of the end
            // line.
            if (a == line_action::leave) return;
            if (a == line_action::unknown) {
                log_command_line_error(masterfile);
                // An unknown word is logged and reading continues with ok unchanged. A lone exit
                // gets the command line error but not the unknown-command text, and then ends the
                // reading.
                if (!is_exit(words)) log_unknown_command(w1, "analysis block");
                if (is_exit(words)) return;  // the model file ended inside the block
            }
        }
    }
}

// Covers only the variables of this namespace. Settings stored in system_data, such as verbose and
// the convergence limits, and the controller blocks in model_data are not touched. The main-body
// look-up has to be set again before names can be checked.
void reset_state() {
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
}

}  // namespace quenmar2_calls
