/*
 * Keeps a linked list of user wind libraries and passes wind queries on to their procedures.
 * Reading a sub-block creates a record, loads the library and picks the output channels that the
 * procedure is to receive. During the simulation the output calculation refreshes those channel
 * values, and each query hands over the values left by the latest refresh. A record without a
 * loaded procedure stays in the list, so the address is tested before a call.
 */
#include "model/windturb/user_wind_dll.h"

#include <string>

#include "dll_utils.h"
#include "ffread.h"
#include "model/dll/dll_output.h"
#include "model/dispatch/general_output.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/dispatch/genout_calls.h"
#include "model/topologi/topologi_constraint.h"
#include "model/topologi/topologi_mainbody_output.h"
#include "string_utils.h"

namespace user_wind_dll {

// The head owns the whole chain, since each record holds the next one through a shared pointer.
std::shared_ptr<user_wind_dll_type> user_wind_dlls;

namespace {

void plain_line_error(const masterfile_type* mf) {
    input_tools::log_line(ffmt::line() << "Error in command line " << mf->line_nr << " Masterfile name: "
                                       << stringutils::trim_trailing_blanks(mf->name));
    input_tools::log_line_content(mf);
}

// The output sub-block of a library; false when the model file ended in it.
bool read_output_block(masterfile_type*& mf, output_type& object) {
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(mf, line, words);
        // The first word picks the module that defines the output channel; each one appends to the
        // same object, so the channels keep the order of their lines.
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "dll")
            dll_output::ctr_output(words, mf, object);
        else if (w1 == "general")
            general_output::gen_output(words, mf, object);
        else if (w1 == "mbdy")
            topologi_mainbody_output::mbdy_output_def(words, mf, object);
        else if (w1 == "constraint")
            topologi_constraint::constraint_output_def(words, mf, object);
        else if (w1 == "end")
            return true;
        else if (w1 == "exit") {
            input_tools::log_command_line_error(mf);
            // The caller must stop as well, because no "end" line of the outer sub-block can
            // follow.
            return false;
        } else if (!w1.empty())
            plain_line_error(mf);
    }
}

}  // namespace

void user_wind_dll_input(masterfile_type*& masterfile) {
    // The record joins the list before its lines are read, so an incomplete sub-block leaves a
    // record with a null sub_address behind.
    auto rec = std::make_shared<user_wind_dll_type>();
    rec->next = user_wind_dlls;
    user_wind_dlls = rec;
    line_type line;
    command_words_type words;
    for (bool reading = true; reading;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "dll" || w1 == "filename") {
            rec->dll_name = input_tools::word(words, 2);
        } else if (w1 == "subroutine") {
            rec->sub_name = input_tools::word(words, 2);
        } else if (w1 == "csys" || w1 == "refsys") {
            // The number is parsed into a local first, so that a word that is no integer leaves
            // csys unchanged.
            int c = 0;
            if (ffread::to_int(input_tools::word(words, 2), c))
                rec->csys = c;
            else
                input_tools::log_command_line_error(masterfile, input_tools::word_cause(words, 2, "an integer"));
        } else if (w1 == "begin") {
            if (input_tools::word(words, 2) == "output") {
                rec->output = std::make_shared<output_type>();
                if (!read_output_block(masterfile, *rec->output)) reading = false;
            } else {
                plain_line_error(masterfile);
            }
        } else if (w1 == "end") {
            reading = false;
        } else if (w1 == "exit") {
            // The model file ended inside the sub-block.
            input_tools::log_command_line_error(masterfile);
            reading = false;
        } else if (!w1.empty()) {
            input_tools::log_command_line_error(masterfile);
        }
    }
    if (!rec->dll_name.empty() && !rec->sub_name.empty()) {
        // The handle must be there before the symbol can be looked up in it.
        rec->dll_handle = dll_utils::loaddll1(rec->dll_name, 2);
        rec->sub_address =
            reinterpret_cast<user_wind_procedure*>(dll_utils::loadsymbol1(rec->dll_handle, rec->sub_name, 2));
    } else {
        input_tools::log_text("*** ERROR *** User wind library without dll or subroutine name - library not used");
    }
    if (rec->output) {
        output_type& out = *rec->output;
        // A library's output object writes no result file.
        out.data_format = "none";
        // Packs the channels that are not excluded into a dense list: count, allocate, then fill.
        // With four sensors of which the second is excluded, n is 3 and iargs holds 1, 3, 4.
        int n = 0;
        for (int i = 1; i <= out.nsensor; ++i)
            if (!out.sensor(i).excluded) ++n;
        rec->nargs = n;
        rec->argvec.allocate(n);
        rec->iargs.allocate(n);
        int j = 0;
        for (int i = 1; i <= out.nsensor; ++i)
            if (!out.sensor(i).excluded) rec->iargs(++j) = i;
    }
}

void user_wind_dll_getwindspeed(user_wind_dll_type& record, double time, const vec3& pos, vec3& wsp) {
    if (record.sub_address == nullptr) return;
    // The procedure takes plain pointers and could write to any argument, so it works on copies;
    // of these only the wind vector is taken back.
    double t = time;
    double p[3] = {pos(1), pos(2), pos(3)};
    double w[3] = {wsp(1), wsp(2), wsp(3)};
    if (record.output) {
        std::int32_t n = record.nargs;
        // With no channels the procedure still gets a valid address for the values, along with a
        // count of 0.
        double dummy = 0.0;
        record.sub_address(&t, p, &n, n > 0 ? record.argvec.data() : &dummy, w);
    } else {
        std::int32_t n = 0;
        double dummy = 0.0;
        record.sub_address(&t, p, &n, &dummy, w);
    }
    wsp = vec3{w[0], w[1], w[2]};
}

void user_wind_dll_output_calc() {
    for (user_wind_dll_type* d = user_wind_dlls.get(); d != nullptr; d = d->next.get()) {
        if (!d->output) continue;
        // The sensors are evaluated first, since the loop below copies their fresh values into the
        // order that iargs set up.
        genout_calls::make_output(*d->output, false);
        for (int j = 1; j <= d->nargs; ++j) d->argvec(j) = d->output->sensor(d->iargs(j)).ov.value;
    }
}

void reset_state() {
    // Dropping the head releases each record of the chain that nobody else holds.
    user_wind_dlls.reset();
}

}  // namespace user_wind_dll
