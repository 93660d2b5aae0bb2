/*
 * Reads an actions block into a list of records and later applies an array of returned numbers to
 * that list. The first word of a line picks the module that reads it, and the same word, kept as
 * word 1 of the record, picks the module that applies the value. Record k goes with value k, so
 * the order of the records decides which number each one gets. The list has to be read before it
 * is applied, and a group added to one chain of words needs its branch in the other.
 */
#include "model/dispatch/dll_action.h"

#include <span>
#include <string>

#include "model/aeroload/aeroload_actions.h"
#include "model/dispatch/dll_calls.h"
#include "model/dispatch/general_actions.h"
#include "model/genout/input_tools.h"
#include "model/modules/body_actions.h"
#include "model/modules/esys.h"
#include "model/topologi/topologi_constraint.h"
#include "model/topologi/topologi_mainbody_actions.h"
#include "model/windturb/windturb_actions.h"
#include "string_utils.h"

namespace dll_action {

void dll_action_input(masterfile_type*& masterfile, action_list_type& actions) {
    // The list is emptied first, so reading a second block into the same list replaces the earlier
    // records instead of adding to them.
    actions.count = 0;
    actions.sensor = farray<action_sensor_type, 1>{};
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "body")
            body_actions::body_action_input(words, masterfile, actions);
        else if (w1 == "mbdy")
            topologi_mainbody_actions::mbdy_action_input(words, masterfile, actions);
        else if (w1 == "constraint")
            topologi_constraint::constraint_action_def(words, masterfile, actions);
        else if (w1 == "ext_sys" || w1 == "esys")
            esys::esys_action_input(words, masterfile, actions);
        else if (w1 == "aero")
            aeroload_actions::aero_action_input(words, masterfile, actions);
        else if (w1 == "general")
            general_actions::general_action_input(words, masterfile, actions);
        else if (w1 == "wind")
            windturb_actions::wind_action_input(words, masterfile, actions);
        else if (w1.empty()) {
            // blank line
        } else if (w1 == "end") {
            input_tools::log_text("Actions commands read");
            return;
        } else if (w1 == "exit") {
            dll_calls::end_of_file_in_block("actions", masterfile);
            return;
        } else {
            // An unknown first word is only logged; reading goes on with the next line, and no
            // record is added here.
            input_tools::log_command_line_error(masterfile);
        }
    }
}

void dll_action_call(action_list_type& actions, const farray<double, 1>& values, int nreturned) {
    const int n = actions.count;
    int nvalues = values.allocated() ? values.size(1) : 0;
    // A negative nreturned leaves the array size as the limit. With 5 records, an array of 8 and
    // nreturned 3, last becomes 3 and records 4 and 5 are not applied.
    if (nreturned >= 0 && nreturned < nvalues) nvalues = nreturned;
    // The returned values as one contiguous array; value k is all[k - 1].
    const std::span<const double> all(values.allocated() ? values.data() : nullptr, static_cast<std::size_t>(nvalues));
    auto value = [&](int k) { return all[static_cast<std::size_t>(k - 1)]; };
    // A record beyond the returned values has no value to take (the library
    // kinds refuse such lists while reading): the walk ends there.
    const int last = n < nvalues ? n : nvalues;
    int k = 1;
    while (k <= last) {
        const std::string group(stringutils::trim_trailing_blanks(actions.sensor(k).words(1)));
        if (group == "body") {
            body_actions::body_action_call(k, actions, value(k));
            k += 1;
        } else if (group == "mbdy") {
            topologi_mainbody_actions::mbdy_action_call(k, actions, value(k));
            k += 1;
        } else if (group == "constraint") {
            topologi_constraint::constraint_action_calc(k, actions, value(k));
            k += 1;
        } else if (group == "wind") {
            windturb_actions::wind_action_calc(k, actions, value(k));
            k += 1;
        } else if (group == "general") {
            general_actions::general_action_call(k, actions, value(k));
            k += 1;
        } else if (group == "ext_sys" || group == "esys") {
            // This group gets the values from its own one to the end, so value k is element 0 of
            // the span.
            esys::esys_action_calc(k, actions, all.subspan(static_cast<std::size_t>(k - 1)));
            k += 1;
        } else if (group == "aero") {
            const int before = k;
            // The whole array is passed with k, which the applier may move past several records.
            aeroload_actions::aero_action_call(k, actions, all);
            // The applier moves on by at least one record.
            if (k <= before) k = before + 1;
        } else {
            // An unknown group still uses up its value, which keeps later records paired with
            // theirs.
            k += 1;
        }
    }
}

void check_action_count(const action_list_type& actions, int nreturned) {
    // Equal numbers pass. A negative nreturned is no "unknown" here: even an empty list exceeds
    // it.
    if (actions.count <= nreturned) return;
    input_tools::log_text("*** ERROR *** More sensors in action list than possible due to array size of input vector");
    input_tools::stop_run();
}

}  // namespace dll_action
