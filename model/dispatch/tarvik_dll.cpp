/*
 * Runs user libraries that exchange 4-byte reals with the model. tarvik_dll_input fills the record
 * from the model file, tarvik_dll_init loads the library and sizes the returned vector,
 * tarvik_dll_call does the exchange, and tarvik_dll_close unloads; they must run in that order. In
 * a call, data goes from the channels of the output object to the library, back into input->vector
 * and from there through the actions into the model. The message buffer string256 is the one piece
 * of state that all these libraries share.
 */
#include "model/dispatch/tarvik_dll.h"

#include <string>
#include <vector>

#include "dll_utils.h"
#include "model/dispatch/dll_action.h"
#include "model/dispatch/dll_calls.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/dispatch/genout_calls.h"
#include "model/genout/genout_tools.h"
#include "string_utils.h"

namespace tarvik_dll {

std::string string256(256, ' ');

namespace {

using input_tools::log_text;
using input_tools::word;

// Longest procedure name handed to the loader.
constexpr std::size_t name_length = 256;

}  // namespace

void tarvik_dll_input(masterfile_type*& masterfile, dll_info_type& entry) {
    tarvik_dll_type& dll = *entry.tarvik_dll;
    dll.output->nsensor = 0;
    bool have_proc = false, have_sizes = false;
    dll_calls::library_block_type block{dll.filename, dll.deltat, *dll.output, dll.input->actions, dll.size_in};
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = word(words, 1);
        const std::string& w2 = word(words, 2);
        if (dll_calls::library_block_line(words, masterfile, entry, block)) {
            // a line that both kinds of library know
        } else if (w1 == "dll_subroutine") {
            dll.dll_subroutine = w2;
            have_proc = true;
        } else if (w1 == "arraysizes") {
            int n1 = 0, n2 = 0;
            if (dll_calls::read_array_sizes(words, masterfile, n1, n2)) {
                // The sizes are named from the model's side: n1 = 10 and n2 = 3 mean ten channel
                // values handed out and three values taken back. The output object needs the first
                // as its number of channels for the library.
                dll.size_out = n1;
                dll.output->ndllout = dll.size_out;
                dll.size_in = n2;
                have_sizes = true;
            }
        } else if (w1 == "init_string") {
            // The words are joined again with single blanks. A line without text leaves init_text
            // unset, and tarvik_dll_init then does not look for an init procedure at all.
            if (words.nwords >= 2) {
                std::string text;
                for (int i = 2; i <= words.nwords; ++i) {
                    if (i > 2) text += ' ';
                    text += stringutils::trim_trailing_blanks(word(words, i));
                }
                dll.init_text = std::string(stringutils::trim_trailing_blanks(text));
            }
        } else if (w1.empty()) {
            // blank line
        } else if (w1 == "end") {
            // An incomplete block is reported here but does not stop the reading.
            if (block.have_file && have_proc && have_sizes)
                log_text("Dll input commands read with succes");
            else
                log_text("*** ERROR *** Not all needed DLL input commands present - error");
            // An "arraysizes" line after the actions may have made the list
            // too long for the returned values.
            dll_action::check_action_count(dll.input->actions, dll.size_in);
            return;
        } else if (w1 == "exit") {
            dll_calls::end_of_file_in_block("tarvik_dll", masterfile);
            return;
        } else {
            input_tools::log_command_line_error(masterfile);
        }
    }
}

void tarvik_dll_init(tarvik_dll_type& dll) {
    log_text("Initialization of external DLLs");
    dll.nstep = dll_calls::call_interval(dll.deltat, dll.nstep, dll.filename);
    const std::string file(stringutils::trim_trailing_blanks(dll.filename));
    // Its own loader: a library or main procedure that cannot be found ends the run.
    log_text("External DLL " + file + " is attempted to open");
    dll.dll_handle = dll_utils::loaddll1(dll.filename, 2);
    dll.proc = reinterpret_cast<tarvik_dll_proc>(dll_utils::loadsymbol1(dll.dll_handle, dll.dll_subroutine, 2));
    const std::string base(stringutils::trim_trailing_blanks(dll.dll_subroutine));
    // The optional procedures are found by suffix: a main procedure "force" leads to "force_init"
    // and "force_message". Their pointers are tested for null before use, so a library may lack
    // them.
    if (dll.init_text) {
        dll.init_proc = reinterpret_cast<tarvik_dll_init_proc>(
            dll_utils::loadsymbol1(dll.dll_handle, input_tools::cut(base + "_init", name_length), 1));
        if (dll.init_proc != nullptr) {
            log_text("DLL subroutine init called");
            // The library is told the number of characters; the NUL after
            // them keeps a library that reads up to a NUL inside the text.
            std::string text = *dll.init_text;
            // Taken before the NUL is added: "abc" is passed as four characters with length 3. The
            // library works on a copy, so init_text stays unchanged whatever it writes.
            const auto length = static_cast<std::int64_t>(text.size());
            text.push_back('\0');
            dll.init_proc(text.data(), length);
        }
    }
    dll.message_proc = reinterpret_cast<dll_message_proc>(
        dll_utils::loadsymbol1(dll.dll_handle, input_tools::cut(base + "_message", name_length), 1));

    dll_calls::prepare_library_channels(*dll.output);
    // A negative size counts as no elements.
    dll.input->vector.allocate(dll.size_in > 0 ? dll.size_in : 0);
    dll.input->vector.fill(0.0);
}

void tarvik_dll_call(tarvik_dll_type& dll, bool first_iteration) {
    // When the library is not due, nothing happens here, not even the actions.
    if (!dll_calls::library_due(dll.step_count, dll.last_time, dll.nstep, dll.first_call)) return;
    dll.first_call = false;

    output_type& out = *dll.output;
    // The output step comes first because the channel values copied below are taken from its
    // result.
    genout_calls::make_output(out, first_iteration);

    const int nout = dll.size_out > 0 ? dll.size_out : 0;
    const int nin = dll.size_in > 0 ? dll.size_in : 0;
    const int ndllout = out.dllout && out.dllout->allocated() ? out.dllout->size(1) : 0;
    // At least one element, so that the library gets a usable address even when no values are
    // exchanged. The copy stops at the smaller of the two counts: with size_out 5 and three
    // channels, the last two values stay 0.
    std::vector<float> values_out(static_cast<std::size_t>(nout > 0 ? nout : 1), 0.0f);
    for (int k = 1; k <= nout && k <= ndllout; ++k)
        values_out[static_cast<std::size_t>(k - 1)] = static_cast<float>((*out.dllout)(k).ov.value);
    // The returned values start at zero at every call, so that values the
    // library leaves unwritten drive nothing.
    std::vector<float> values_in(static_cast<std::size_t>(nin > 0 ? nin : 1), 0.0f);
    if (dll.proc != nullptr) dll.proc(dll.size_out, values_out.data(), dll.size_in, values_in.data());

    farray<double, 1>& vector = dll.input->vector;
    const int nvector = vector.allocated() ? vector.size(1) : 0;
    for (int k = 1; k <= nin && k <= nvector; ++k) vector(k) = static_cast<double>(values_in[static_cast<std::size_t>(k - 1)]);
    // Tested before the actions, so that a value that is not a number does not reach the model.
    dll_calls::stop_on_not_a_number(dll.filename, vector, dll.input->actions.count);
    dll_action::dll_action_call(dll.input->actions, vector);

    if (dll.message_proc != nullptr) {
        // The next library writes into the same buffer, so the message is logged straight after
        // the call.
        dll.message_proc(string256.data(), static_cast<std::int64_t>(string256.size()));
        dll_calls::log_library_message(string256);
    }
}

// The procedure pointers in the record are not cleared here, so tarvik_dll_call must not follow
// without a new tarvik_dll_init.
void tarvik_dll_close(tarvik_dll_type& dll) {
    log_text("Closing of external tarvik DLL");
    dll_calls::unload_library(dll.dll_handle);
}

}  // namespace tarvik_dll
