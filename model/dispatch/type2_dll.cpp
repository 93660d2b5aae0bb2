/*
 * Runs user libraries that exchange double-precision arrays with the model. The input functions
 * fill the record, type2_dll_init loads the library, runs its init procedure once on constants
 * from the model file and finds the update procedure, and type2_dll_call then runs that procedure
 * on the channel values and applies the results through the actions. The procedures get bare array
 * addresses and no sizes, so a random value is put behind the exchanged data and compared after
 * the call. Such a guard element must stay out of everything that reads the returned values. The
 * text buffer string256 is shared by all these libraries.
 */
#include "model/dispatch/type2_dll.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "dll_utils.h"
#include "ffmt.h"
#include "model/dispatch/dll_action.h"
#include "model/dispatch/dll_calls.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/dispatch/genout_calls.h"
#include "model/genout/genout_tools.h"
#include "string_utils.h"

namespace type2_dll {

std::string string256(256, '\0');

namespace {

using input_tools::log_text;
using input_tools::word;

// Length of the text buffers of the init string and the message.
constexpr std::size_t text_length = 256;

bool read_counts(const command_words_type& words, masterfile_type* masterfile, int& n1, int& n2) {
    return dll_calls::read_array_sizes(words, masterfile, n1, n2);
}

// A guard value, uniform in [0, 1), from the process's generator.
double guard_value() { return static_cast<double>(std::rand()) / (static_cast<double>(RAND_MAX) + 1.0); }

// Address of a procedure of the library; none when the library is not loaded
// (a look-up without a library would search the whole process).
std::intptr_t look_up(std::intptr_t handle, const std::string& name) {
    if (handle == 0) return 0;
    return dll_utils::loadsymbol2(handle, name);
}

// Ends the run because memory behind the array may already have been changed by the time the guard
// shows it. The text in sizes names the input line whose numbers the user has to compare with the
// library.
void overrun(const type2_dll_type& dll, std::string_view sizes) {
    log_text("*** ERROR *** " + std::string(stringutils::trim_trailing_blanks(dll.filename)) +
             " writes beyond allocated sizes. Check '" + std::string(sizes) + "'!");
    input_tools::stop_run();
}

// Start of an array handed to the library (a place even for no elements).
double* array_start(farray<double, 1>& a) {
    // One static place serves all empty arrays, so it offers room for a single element and its
    // content means nothing.
    static double empty = 0.0;
    return a.allocated() && a.size(1) > 0 ? a.data() : &empty;
}

}  // namespace

void type2_dll_input(masterfile_type*& masterfile, dll_info_type& entry) {
    type2_dll_type& dll = *entry.type2_dll;
    // The update part is made for every library, with the output object and the actions it needs.
    if (!dll.update) {
        dll.update = std::make_shared<type2_update_type>();
        dll.update->output = std::make_shared<output_type>();
        dll.update->input = std::make_shared<action_input_type>();
    }
    type2_update_type& update = *dll.update;
    update.output->data_format = "type2_dll";
    update.output->nsensor = 0;
    bool have_sizes = false, have_init_sizes = false;
    dll_calls::library_block_type block{dll.filename, update.deltat, *update.output, update.input->actions,
                                        update.size_in};
    // The init part is made only on demand, because its absence tells type2_dll_init that no init
    // procedure is wanted. The name and the sizes may come in either order, as both lines use this
    // helper.
    auto new_init = [&dll]() {
        if (!dll.init) dll.init = std::make_shared<type2_init_type>();
    };
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = word(words, 1);
        const std::string& w2 = word(words, 2);
        if (dll_calls::library_block_line(words, masterfile, entry, block)) {
            // a line that both kinds of library know
        } else if (w1 == "dll_subroutine_init") {
            new_init();
            dll.init->name = w2;
        } else if (w1 == "arraysizes_init") {
            int n1 = 0, n2 = 0;
            // One set of init arrays per library.
            if (have_init_sizes) {
                // Accepting a second line would clear the constants that an "init" sub-block has
                // already stored in outvec.
                input_tools::log_command_line_error(masterfile);
            } else if (read_counts(words, masterfile, n1, n2)) {
                new_init();
                type2_init_type& init = *dll.init;
                init.size_out = n1;
                init.size_in = n2;
                // Only the returned array has a guard. With n1 = 4 and n2 = 2, outvec has 4
                // elements and inpvec has 3, the last being the guard.
                init.outvec.allocate(n1);
                init.outvec.fill(0.0);
                init.inpvec.allocate(n2 + 1);
                init.inpvec.fill(0.0);
                have_init_sizes = true;
            }
        } else if (w1 == "dll_subroutine_update") {
            update.name = w2;
        } else if (w1 == "arraysizes_update") {
            int n1 = 0, n2 = 0;
            if (read_counts(words, masterfile, n1, n2)) {
                // Only the sizes are kept here. The returned vector is allocated in type2_dll_init
                // and the outgoing one in the first type2_dll_call.
                update.size_out = n1;
                update.output->ndllout = n1;
                update.size_in = n2;
                have_sizes = true;
            }
        } else if (w1 == "init_string") {
            dll.initstring = std::make_shared<type2_string_proc_type>();
            dll.initstring->name = "initstring";
            // Only the second word is used, cut to the length of the buffer that type2_dll_init
            // hands over.
            dll.initstring->text = input_tools::cut(w2, text_length);
        } else if (w1 == "begin" && w2 == "init") {
            // The constants go straight into outvec, so "arraysizes_init" has to come before this
            // sub-block. Without an init part an empty array is passed, and a constant with index
            // 1 or higher then ends the run.
            if (dll.init) {
                type2_init_input(masterfile, dll.init->outvec);
            } else {
                farray<double, 1> none;
                type2_init_input(masterfile, none);
            }
        } else if (w1 == "end") {
            // The name of the update procedure is not tested here; type2_dll_init ends the run
            // when that procedure cannot be found.
            if (block.have_file && have_sizes)
                log_text("Dll type2 input commands read with succes");
            else
                log_text("*** ERROR *** Not all needed DLL type2 input commands present - error");
            // An "arraysizes_update" line after the actions may have made the
            // list too long for the returned values.
            dll_action::check_action_count(update.input->actions, update.size_in);
            return;
        } else if (w1 == "exit") {
            dll_calls::end_of_file_in_block("type2_dll", masterfile);
            return;
        } else if (!w1.empty()) {
            input_tools::log_command_line_error(masterfile);
        }
    }
}

void type2_init_input(masterfile_type*& masterfile, farray<double, 1>& outvec) {
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = word(words, 1);
        if (w1 == "constant") {
            double v[2] = {0.0, 0.0};
            genout_tools::get_parameters(words, 2, 2, v, masterfile);
            // The index is read as a real number and rounded. "constant 2 3.5" sets element 2 to
            // 3.5, and a later line with the same index replaces it.
            const int i = input_tools::nint(v[0]);
            const int size = outvec.allocated() ? outvec.size(1) : 0;
            // An index above the size ends the run, while one below 1 is only logged and the line
            // skipped. An array that was not allocated counts as size 0.
            if (i > size) {
                log_text("*** ERROR *** In type2 dll output, number of channels mismatch with used number");
                input_tools::log_command_line_error(masterfile);
                input_tools::stop_run();
            }
            if (i < 1)
                input_tools::log_command_line_error(masterfile);
            else
                outvec(i) = v[1];
        } else if (w1 == "end") {
            return;
        } else if (w1 == "exit") {
            dll_calls::end_of_file_in_block("init", masterfile);
            return;
        } else if (!w1.empty()) {
            input_tools::log_command_line_error(masterfile);
        }
    }
}

// The order is fixed by what the library may rely on: the init string arrives before the init
// procedure runs, and both come before the first update call.
void type2_dll_init(type2_dll_type& dll) {
    const std::string file(stringutils::trim_trailing_blanks(dll.filename));
    log_text("Initialization of external type2 DLL");
    log_text("External DLL " + file + " is attempted to open");
    // Its own loader: a library that cannot be found is reported and the initialisation goes on.
    dll.dll_handle = dll_utils::loaddll2(dll.filename);
    // Loading goes on with handle 0, for which look_up finds nothing. The init procedure is then
    // passed over, and the missing update procedure ends the run further down.
    if (dll.dll_handle == 0) log_text("*** ERROR *** DLL " + file + " could not be loaded - error!");

    if (dll.init) {
        type2_init_type& init = *dll.init;
        const std::string init_name(stringutils::trim_trailing_blanks(init.name));
        // The string is handed over only together with an init part; without one it is not used.
        if (dll.initstring) {
            dll.initstring->proc = look_up(dll.dll_handle, "initstring");
            if (dll.initstring->proc == 0) {
                log_text("*** INFO *** The DLL subroutine initstring could not be loaded - bypassed!");
            } else {
                log_text("DLL subroutine initstring " + init_name + " is called");
                // The text, one NUL and blanks up to 256 characters; one NUL
                // more behind the buffer ends a text of the full length.
                std::string buffer(stringutils::trim_trailing_blanks(dll.initstring->text));
                // For "abc" the buffer holds three letters, a NUL, 252 blanks and the final NUL,
                // 257 characters in all. A text of 256 characters loses the first NUL in the
                // resize and is ended by the last one.
                buffer.push_back('\0');
                buffer.resize(text_length, ' ');
                buffer.push_back('\0');
                const std::string_view shown(buffer.data(), text_length);
                log_text("In Tarvik2: initstring " + std::string(stringutils::trim_trailing_blanks(shown)) +
                         " is called");
                reinterpret_cast<type2_initstring_proc>(dll.initstring->proc)(buffer.data());
                // The library was given the buffer itself, so this second log line shows the text
                // as the library left it.
                log_text(stringutils::trim_trailing_blanks(std::string_view(buffer.data(), text_length)));
            }
        }
        init.proc = reinterpret_cast<type2_array_proc>(look_up(dll.dll_handle, init.name));
        if (init.proc == nullptr) {
            log_text("*** ERROR *** The DLL subroutine " + init_name + " could not be found - not used");
        } else {
            // Without its sizes the procedure would get no arrays at all.
            if (!init.inpvec.allocated()) {
                log_text("*** ERROR *** The DLL subroutine " + init_name + " of DLL " + file +
                         " needs an 'arraysizes_init' line - error!");
                input_tools::stop_run();
            }
            log_text("DLL subroutine init " + init_name + " is called");
            init.inpvec.fill(0.0);
            // A random guard makes it unlikely that a library writing too far happens to store the
            // same value.
            const double r = guard_value();
            // With size_in = 2 the library may write elements 1 and 2; a third value lands on the
            // guard and ends the run through overrun.
            const int guard = init.size_in + 1;
            init.inpvec(guard) = r;
            init.proc(array_start(init.outvec), init.inpvec.data());
            if (init.inpvec(guard) != r) overrun(dll, "arraysizes_init");
            input_tools::log_line(ffmt::line() << "In initialization call of " + file + " Output is "
                                               << init.inpvec(1));
        }
    } else {
        log_text("No initialization of DLL " + file);
    }

    if (dll.update) {
        type2_update_type& update = *dll.update;
        update.nstep = dll_calls::call_interval(update.deltat, update.nstep, dll.filename);
        const std::string update_name(stringutils::trim_trailing_blanks(update.name));
        update.proc = reinterpret_cast<type2_array_proc>(look_up(dll.dll_handle, update.name));
        if (update.proc == nullptr) {
            log_text("*** ERROR *** The DLL subroutine" + update_name + " could not be loaded - error!");
            // A library without its update procedure cannot take part in the
            // simulation.
            log_text("*** ERROR *** DLL " + file + " has no update procedure - stopping");
            input_tools::stop_run();
        }
        dll_calls::prepare_library_channels(*update.output);
        // One element more than the library returns, for the guard. The zeros are what the actions
        // get if they run before the first update call.
        update.input->vector.allocate(update.size_in + 1);
        update.input->vector.fill(0.0);
    }

    // The record is made even when the library has no message procedure; type2_dll_call therefore
    // tests proc and not just the pointer to the record.
    dll.message = std::make_shared<type2_string_proc_type>();
    dll.message->name = "Message";
    dll.message->proc = look_up(dll.dll_handle, "message");
    if (dll.message->proc == 0) log_text("*** INFO *** The DLL subroutine message could not be loaded - bypassed!");
}

void type2_dll_call(type2_dll_type& dll, bool first_iteration) {
    if (!dll.update) return;
    type2_update_type& update = *dll.update;
    action_input_type& input = *update.input;
    if (!dll_calls::library_due(update.step_count, update.last_time, update.nstep, update.first_call)) {
        // Not due: the actions apply the values of the last call.
        dll_action::dll_action_call(input.actions, input.vector, update.size_in);
        return;
    }

    output_type& out = *update.output;
    // Later update calls use the channel values left by the output step at the end of this
    // function. Before the first call there are none yet, so one output step is made in advance,
    // and the first call makes two in all.
    if (update.first_call) genout_calls::make_output(out, first_iteration);
    update.first_call = false;
    const int n = out.ndllout > 0 ? out.ndllout : 0;
    // Allocated once and kept, with element n + 1 for the guard.
    if (!update.outvec.allocated()) {
        update.outvec.allocate(n + 1);
        update.outvec.fill(0.0);
    }

    // The library runs once per due step. Further iterations of that step reuse the values in
    // input.vector, so what the library returns does not change while the solver iterates.
    if (first_iteration && update.proc != nullptr && input.vector.allocated()) {
        const int ndllout = out.dllout && out.dllout->allocated() ? out.dllout->size(1) : 0;
        for (int k = 1; k <= n && k <= ndllout; ++k) update.outvec(k) = (*out.dllout)(k).ov.value;
        // Both arrays are guarded, since the library could write past either one. With n = 4 and
        // size_in = 2 the guards are elements 5 and 3. The flag is cleared after one call that
        // leaves both intact, and later calls go without the comparison.
        if (dll.check_overrun) {
            const double r = guard_value();
            const int guard_in = update.size_in + 1;
            update.outvec(n + 1) = r;
            input.vector(guard_in) = r;
            update.proc(update.outvec.data(), input.vector.data());
            if (update.outvec(n + 1) != r || input.vector(guard_in) != r) overrun(dll, "arraysizes_update");
            dll.check_overrun = false;
        } else {
            update.proc(update.outvec.data(), input.vector.data());
        }
        // The smaller count keeps the test on returned values only: with five actions and size_in
        // = 3, three values are tested and the guard in element 4 is left out.
        dll_calls::stop_on_not_a_number(dll.filename, input.vector, std::min(input.actions.count, update.size_in));
        if (dll.message && dll.message->proc != 0) {
            // Asked for only after an update call, and logged at once because the next library
            // uses the same buffer.
            reinterpret_cast<dll_message_proc>(dll.message->proc)(string256.data(),
                                                                  static_cast<std::int64_t>(string256.size()));
            dll_calls::log_library_message(string256);
        }
    }
    dll_action::dll_action_call(input.actions, input.vector, update.size_in);
    // This output step comes after the actions and supplies the channel values for the next update
    // call.
    genout_calls::make_output(out, first_iteration);
}

// The procedure addresses stay in the record, so type2_dll_call must not be used again before a
// new type2_dll_init.
void type2_dll_close(type2_dll_type& dll) {
    log_text("Closing of external type2 DLL");
    dll_calls::unload_library(dll.dll_handle);
}

}  // namespace type2_dll
