/*
 * Keeps the user libraries in the shared list dll_vars::dll_info_all: the block reader appends to
 * it, and the initialise, call and close passes walk it in order, choosing the library module by
 * each entry's kind string and pointer. Reading therefore comes first, then initialisation, the
 * calls during the run, and closing. The helpers below serve both kinds of library: common
 * sub-block lines, the call interval and its due counter, array sizes, returned values and
 * messages. get_dll_handle searches the same list by name.
 */
#include "model/dispatch/dll_calls.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "dll_utils.h"
#include "quenmarglobals.h"
#include "model/dispatch/dll_action.h"
#include "model/dispatch/tarvik_dll.h"
#include "model/dispatch/type2_dll.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/dispatch/genout_calls.h"
#include "model/dispatch/genout_master_output.h"
#include "model/genout/genout_tools.h"
#include "string_utils.h"
#include "utils/io/units.h"

namespace dll_calls {

namespace {

// Length of a library name handed to get_dll_handle.
constexpr int handle_name_length = 128;

// The name of the last get_dll_handle request.
std::string dll_target_strname(handle_name_length, ' ');

// The kind string and the pointer are set together because the passes over the list test both
// before they call the library.
void new_tarvik_dll(dll_info_type& entry) {
    entry.kind = "tarvik_dll";
    entry.tarvik_dll = std::make_shared<tarvik_dll_type>();
    entry.tarvik_dll->output = std::make_shared<output_type>();
    entry.tarvik_dll->output->data_format = "tarvik_dll";
    entry.tarvik_dll->input = std::make_shared<action_input_type>();
}

void new_type2_dll(dll_info_type& entry) {
    entry.kind = "type2_dll";
    entry.type2_dll = std::make_shared<type2_dll_type>();
}

}  // namespace

// Reads until "end" or "exit"; an unknown line is logged and reading goes on with the next one.
void dll_input(masterfile_type*& masterfile) {
    auto& list = dll_vars::dll_info_all;
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        const std::string& w2 = input_tools::word(words, 2);
        if (w1 == "begin" && w2 == "tarvik_dll") {
            // The entry is appended before its sub-block is read, so list.count is already the
            // index of the new entry that the sub-block reader fills in place.
            inc_dll_info_all(list);
            new_tarvik_dll(list.dll_info(list.count));
            tarvik_dll::tarvik_dll_input(masterfile, list.dll_info(list.count));
        } else if (w1 == "begin" && w2 == "type2_dll") {
            inc_dll_info_all(list);
            new_type2_dll(list.dll_info(list.count));
            type2_dll::type2_dll_input(masterfile, list.dll_info(list.count));
        } else if (w1.empty()) {
            // blank line
        } else if (w1 == "end") {
            input_tools::log_text("DLL commands read with succes");
            return;
        } else if (w1 == "exit") {
            // The word "exit" is handled as the model file ending before the block's "end": the
            // error flag is set and reading stops.
            end_of_file_in_block("dll", masterfile);
            return;
        } else {
            input_tools::log_command_line_error(masterfile);
        }
    }
}

// Moves the entries into an array one element longer, so a reference to an entry taken before this
// call must not be used after it. The count is raised last because the loop needs the old one.
void inc_dll_info_all(dll_info_list_type& list) {
    farray<dll_info_type, 1> grown;
    grown.allocate(list.count + 1);
    for (int i = 1; i <= list.count; ++i) grown(i) = std::move(list.dll_info(i));
    list.dll_info = std::move(grown);
    list.count += 1;
}

void call_dll_init_all() {
    auto& list = dll_vars::dll_info_all;
    const int n = list.count;
    for (int i = 1; i <= n; ++i) {
        dll_info_type& e = list.dll_info(i);
        // An entry whose kind is neither of the two, or whose matching pointer is not set, is
        // passed over without a message; the call and close passes do the same.
        if (e.kind == "tarvik_dll" && e.tarvik_dll)
            tarvik_dll::tarvik_dll_init(*e.tarvik_dll);
        else if (e.kind == "type2_dll" && e.type2_dll)
            type2_dll::type2_dll_init(*e.type2_dll);
    }
}

void call_dll_all(bool first_iteration) {
    auto& list = dll_vars::dll_info_all;
    const int n = list.count;
    for (int i = 1; i <= n; ++i) {
        dll_info_type& e = list.dll_info(i);
        if (e.kind == "tarvik_dll" && e.tarvik_dll)
            tarvik_dll::tarvik_dll_call(*e.tarvik_dll, first_iteration);
        else if (e.kind == "type2_dll" && e.type2_dll)
            type2_dll::type2_dll_call(*e.type2_dll, first_iteration);
    }
}

void call_dll_close_all() {
    auto& list = dll_vars::dll_info_all;
    const int n = list.count;
    for (int i = 1; i <= n; ++i) {
        dll_info_type& e = list.dll_info(i);
        if (e.kind == "tarvik_dll" && e.tarvik_dll)
            tarvik_dll::tarvik_dll_close(*e.tarvik_dll);
        else if (e.kind == "type2_dll" && e.type2_dll)
            type2_dll::type2_dll_close(*e.type2_dll);
    }
}

// Copies exactly n characters, NUL characters and blanks included, so the array must hold at least
// n. A count of 0 or less gives an empty string.
std::string char_array_to_string(const char* chars, int n) {
    if (n <= 0) return {};
    return std::string(chars, static_cast<std::size_t>(n));
}

// The result is exactly m characters long when m is positive: "abc" with n = 3 and m = 5 gets two
// blanks, while n = 8 and m = 5 keeps the first five characters.
std::string char_array_to_string_with_spaces(const char* chars, int n, int m) {
    std::string s = char_array_to_string(chars, n < m ? n : m);
    if (m > 0) s.resize(static_cast<std::size_t>(m), ' ');
    return s;
}

double modulus(double a, double b) {
    const int k = input_tools::nint(a / b);
    return a - static_cast<double>(k) * b;
}

void end_of_file_in_block(std::string_view block, const masterfile_type* masterfile) {
    input_tools::log_text("*** ERROR *** End of file inside the " + std::string(block) + " block. Masterfile name: " +
                          std::string(stringutils::trim_trailing_blanks(masterfile->name)));
    quenmarglobals::error_flag = true;
}

// The count is limited to the size of the array, and an array that is not allocated has nothing to
// check.
void stop_on_not_a_number(std::string_view file, const farray<double, 1>& values, int count) {
    const int n = values.allocated() ? std::min(count, values.size(1)) : 0;
    for (int k = 1; k <= n; ++k) {
        if (std::isfinite(values(k))) continue;
        input_tools::log_text("*** ERROR *** DLL " + std::string(stringutils::trim_trailing_blanks(file)) +
                              " returned a value that is not a number in element " + std::to_string(k) +
                              " - stopping");
        // The output must be ended before stop_run, or the result files would lack their remaining
        // rows.
        genout_calls::end_output();
        input_tools::stop_run();
    }
}

void log_library_message(std::string& buffer) {
    // Only the NUL characters at the end are replaced, so that the trimming of blanks can remove
    // them; one inside the text stays. The caller's buffer itself is changed.
    for (std::size_t i = buffer.size(); i > 0 && buffer[i - 1] == '\0'; --i) buffer[i - 1] = ' ';
    const std::string_view text = stringutils::trim_trailing_blanks(buffer);
    if (text.size() >= 2) input_tools::log_text(text);
}

bool library_block_line(const command_words_type& words, masterfile_type*& masterfile, dll_info_type& entry,
                        library_block_type& block) {
    const std::string& w1 = input_tools::word(words, 1);
    const std::string& w2 = input_tools::word(words, 2);
    if (w1 == "filename") {
        block.filename = w2;
        block.have_file = true;
    } else if (w1 == "name") {
        entry.name = w2;
    } else if (w1 == "deltat") {
        double v[1] = {0.0};
        genout_tools::get_parameters(words, 2, 1, v, masterfile);
        block.deltat = v[0];
    } else if (w1 == "begin" && w2 == "output") {
        genout_master_output::masteroutput(masterfile, block.output);
    } else if (w1 == "begin" && w2 == "actions") {
        dll_action::dll_action_input(masterfile, block.actions);
        // size_in is a reference, so the check uses the value it holds at this moment; the sizes
        // must be read before the actions to count here.
        dll_action::check_action_count(block.actions, block.size_in);
    } else {
        return false;
    }
    return true;
}

int call_interval(double deltat, int nstep, std::string_view file) {
    // A deltat of 0.1 with a time step of 0.02 gives 5 steps; 0.004 with a time step of 0.01 gives
    // 0.4, rounded to 0, which is logged and returned unchanged for library_due to handle.
    if (deltat != 0.0) nstep = input_tools::nint(deltat / global_vars::global.deltat);
    if (nstep <= 0)
        input_tools::log_text("*** WARNING *** Call interval of DLL " +
                              std::string(stringutils::trim_trailing_blanks(file)) +
                              " is below half a time step: the library is called in its first time step only");
    return nstep;
}

bool library_due(int& step_count, double& last_time, int nstep, bool first_call) {
    const double time = global_vars::global.time;
    // The counter moves only when the time differs from the last one seen, so repeated calls
    // within one time step get the same answer from it.
    if (time != last_time) {
        // With an interval below one step the counter never returns to 0; it
        // stops at the largest integer.
        if (step_count < INT_MAX) {
            // With nstep = 3 the counter runs 1, 2, 0, so the library is due at every third new
            // time; with nstep = 1 it returns to 0 at each new time.
            const int next = step_count + 1;
            step_count = next == nstep ? 0 : next;
        }
        last_time = time;
    }
    return first_call || step_count == 0;
}

bool read_array_sizes(const command_words_type& words, const masterfile_type* masterfile, int& n1, int& n2) {
    double v[2] = {0.0, 0.0};
    genout_tools::get_parameters(words, 2, 2, v, masterfile);
    // Both counts are stored before they are checked, so the caller must not use them when the
    // result is false.
    n1 = input_tools::nint(v[0]);
    n2 = input_tools::nint(v[1]);
    for (int i = 0; i < 2; ++i) {
        const int n = i == 0 ? n1 : n2;
        if (n >= 0 && n <= max_array_values) continue;
        // i starts at 0 and the first count is word 2 of the line, hence i + 2. Only the first
        // count out of range is named.
        input_tools::log_command_line_error(masterfile, "word " + std::to_string(i + 2) + ": an array of " +
                                                            std::to_string(n) + " values, allowed are 0 to " +
                                                            std::to_string(max_array_values));
        return false;
    }
    return true;
}

void prepare_library_channels(output_type& out) {
    if (out.nchannel > out.ndllout) {
        input_tools::log_text("*** ERROR *** Too many sensors in DLL outvec compared to array size");
        input_tools::stop_run();
    }
    // Each call replaces the list. ID sensors keep addresses of values inside it, so they must be
    // resolved after this point.
    out.dllout = std::make_shared<farray<sensor_type, 1>>();
    out.dllout->allocate(out.ndllout > 0 ? out.ndllout : 0);
}

// A handle of 0 means not loaded, so a second call does nothing.
void unload_library(std::intptr_t& handle) {
    if (handle != 0) dll_utils::closedll(handle);
    // A closed library is no longer loaded.
    handle = 0;
}

}  // namespace dll_calls

extern "C" void get_dll_handle(const char* name, std::int64_t* handle) {
    using dll_calls::dll_target_strname;
    // Exactly 128 characters are read whatever they hold, so a shorter name must be padded with
    // blanks; a terminating NUL would become part of the name and prevent a match.
    dll_target_strname = dll_calls::char_array_to_string(name, dll_calls::handle_name_length);
    *handle = 0;
    const auto& list = dll_vars::dll_info_all;
    const std::string_view wanted = stringutils::trim_trailing_blanks(dll_target_strname);
    for (int i = 1; i <= list.count; ++i) {
        const dll_info_type& e = list.dll_info(i);
        // The search does not stop at a match: when several entries share a name, the last of them
        // sets the handle.
        if (stringutils::trim_trailing_blanks(e.name) != wanted) continue;
        if (e.kind == "tarvik_dll" && e.tarvik_dll)
            *handle = e.tarvik_dll->dll_handle;
        else if (e.kind == "type2_dll" && e.type2_dll)
            *handle = e.type2_dll->dll_handle;
    }
    // A handle of 0 also covers an entry that was found but is not loaded at the moment.
    if (list.count < 1 || *handle == 0)
        units::write_line(units::stderr_unit,
                          "*** WARNING: requested dll does not seem to be loaded: " + std::string(wanted));
}
