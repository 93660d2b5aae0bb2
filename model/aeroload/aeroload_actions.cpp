/*
 * Works in two steps on one list of action records. While input is read, aero_action_input appends
 * a record for a command line, and group widens it to n records when the command takes n channels.
 * Later aero_action_call takes the record at index, applies it and moves index past all the
 * records the action owns. Record number and output channel number are the same, so each command
 * must keep exactly as many records as it reads channels, or the actions after it would read the
 * wrong values.
 */
#include "model/aeroload/aeroload_actions.h"

#include <string>

#include "ffmt.h"
#include "model/aeroload/aeroload_dynstall_ateflap.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "string_utils.h"

namespace aeroload_actions {

rotor_type* rotor = nullptr;

namespace {

// Takes back a single record, so it has to run before group has added the other n - 1.
void neglect(const masterfile_type* mf, action_list_type& actions) {
    input_tools::log_line(ffmt::line() << "*** ERROR ***  in command line " << mf->line_nr << " Masterfile name: "
                                       << stringutils::trim_trailing_blanks(mf->name));
    input_tools::log_text("Action sensor neglected");
    genout_tools::decr_action_sensor(actions, 1);
}

// An action that reserves n channels: records i..i+n-1, all of its kind.
void group(const command_words_type& words, const masterfile_type* mf, action_list_type& actions, int i) {
    genout_tools::get_parameters(words, 3, 1, &actions.sensor(i).params(1), mf);
    // The count is read as a real and rounded. A count of 12 at i = 5 adds 11 records, and records
    // 5 to 16 then carry the same action word.
    const int n = input_tools::nint(actions.sensor(i).params(1));
    if (n < 1) {
        neglect(mf, actions);
        return;
    }
    genout_tools::inc_action_sensor(actions, n - 1);
    for (int k = i; k <= i + n - 1; ++k) actions.sensor(k).words(2) = input_tools::word(words, 2);
}

}  // namespace

void aero_action_input(const command_words_type& words, const masterfile_type* masterfile, action_list_type& actions) {
    genout_tools::inc_action_sensor(actions, 1);
    const int i = actions.count;
    actions.sensor(i).words(1) = input_tools::word(words, 1);
    const std::string& w2 = input_tools::word(words, 2);
    if (w2 == "printvar") {
        actions.sensor(i).words(2) = w2;
    } else if (w2 == "ignore" || w2 == "bem_grid_a") {
        group(words, masterfile, actions, i);
    } else if (w2 == "beta") {
        genout_tools::get_parameters(words, 3, 2, &actions.sensor(i).params(1), masterfile);
        for (int k = 2; k <= 4; ++k) actions.sensor(i).words(k) = input_tools::word(words, k);
    } else {
        neglect(masterfile, actions);
    }
}

void aero_action_call(int& index, const action_list_type& actions, std::span<const double> variable) {
    const int i = index;
    const action_sensor_type& a = actions.sensor(i);
    const std::string w(stringutils::trim_trailing_blanks(a.words(2)));
    // Records count from 1 and the span from 0, hence the shift by one.
    const auto var = [&](int k) { return variable[static_cast<std::size_t>(k - 1)]; };
    // Set before any return below, so that an action that cannot be applied still moves the caller
    // on.
    index = i + 1;
    if (w == "printvar") {
        ffmt::line l;
        l << "local_test_var =";
        for (double x : variable) l << x;
        input_tools::log_line(l);
    } else if (w == "beta") {
        const int blade = input_tools::nint(a.params(1));
        const int flap = input_tools::nint(a.params(2));
        // Only a model with an aero block, the unified dynamic stall model
        // and a flap of its table takes the angle.
        aeinp_list_type* const aeinps = aeroload_typesnvars::aeinps_gl;
        if (aeinps == nullptr || aeinps->naeinp < 1 || aeroload_typesnvars::rotors_gl == nullptr ||
            aeroload_typesnvars::rotors_gl->nrotor < 1)
            return;
        aeinp_type& in = aeinps->aeinp(1);
        if ((in.dynstall_method == 2 || in.dynstall_method == 3) && in.dsateflap_input && flap >= 1 && flap <= 99) {
            rotor = &aeroload_typesnvars::rotors_gl->rotor(1);
            aeroload_dynstall_ateflap::dynstall_ateflap_setbeta(*rotor, blade, flap, *in.dsateflap_input, var(i));
        }
    } else if (w == "bem_grid_a") {
        const int n = input_tools::nint(a.params(1));
        // The whole group is passed over even when nothing is imposed: i = 5 with n = 12 continues
        // at 17.
        index = i + n;
        rotor_list_type* rl = aeroload_typesnvars::rotors_gl;
        if (rl == nullptr || rl->nrotor < 1 || !rl->rotor(1).dyn_induc || !rl->rotor(1).dyn_induc->bem) return;
        bem_state_type& bem = *rl->rotor(1).dyn_induc->bem;
        // A partly filled grid would mix imposed and computed factors, so the count must equal the
        // full grid.
        if (bem.nrad * bem.nazi != n) {
            input_tools::log_line(ffmt::line()
                                  << "*** ERROR *** Number of used grid points does not match with actual number "
                                  << bem.nrad * bem.nazi << " in aero actions bem_grid_a command");
            return;
        }
        bem.grid_a_from_action = true;
        // Channels run ring by ring within one azimuth. With nrad = 10, azimuth 2 and ring 3 read
        // channel i + 12.
        for (int p = 1; p <= bem.nazi; ++p)
            for (int q = 1; q <= bem.nrad; ++q) bem.grid(p, q).a = var(i + (p - 1) * bem.nrad + q - 1);
    }
}

void reset_state() {
    rotor = nullptr;
}

}  // namespace aeroload_actions
