/*
 * Reads the general action lines into an action list and carries them out when a value arrives.
 * general_action_input appends records and stores the kind in words(2); general_action_call later
 * branches on that word, so both must know the same kinds. Refused lines are logged and their
 * record removed, leaving the list as before.
 */
#include "model/general/general_actions.h"

#include <cstdlib>
#include <string>

#include "ffmt.h"
#include "logging.h"
#include "model/general/global_vars.h"
#include "model/general/input_tools.h"
#include "model/genout/genout_tools.h"
#include "units.h"

namespace general_actions {

// While null, a simulation stop skips this step.
void (*end_output)() = nullptr;

namespace {

using input_tools::cut;
using input_tools::log_line;
using input_tools::word;

constexpr std::size_t action_word_width = 50;

void neglect(action_list_type& list) {
    input_tools::log_text("Action sensor neglected");
    genout_tools::decr_action_sensor(list, 1);
}

// A number of the line that selects records or a component and is out of its
// range: the line is refused.
void refuse(const masterfile_type* mf, std::string_view text, action_list_type& list) {
    log_line(ffmt::line() << text << mf->line_nr << " Masterfile name: " << mf->name);
    neglect(list);
}

}  // namespace

void general_action_input(const command_words_type& words, const masterfile_type* masterfile, action_list_type& list) {
    genout_tools::inc_action_sensor(list, 1);
    // Records are reached by this index and not by reference, because the "ignore" form grows the
    // list again.
    const int i = list.count;
    list.sensor(i).words(1) = cut(word(words, 1), action_word_width);
    const std::string& kind = word(words, 2);
    const std::string kind50 = cut(kind, action_word_width);
    double v[1] = {0.0};

    if (kind == "printvar" || kind == "stop_simulation") {
        list.sensor(i).words(2) = kind50;
    } else if (kind == "ignore") {
        genout_tools::get_parameters(words, 3, 1, v, masterfile);
        list.sensor(i).params(1) = v[0];
        const int n = input_tools::nint(v[0]);
        if (n < 1) {
            refuse(masterfile, "*** ERROR *** Number of ignored positions must be at least 1. Command line ", list);
            return;
        }
        // One record per ignored position keeps record numbers in step with the returned values.
        // With i = 4 and n = 3, two more are added and records 4, 5 and 6 all become "ignore".
        if (n > 1) genout_tools::inc_action_sensor(list, n - 1);
        for (int j = i; j <= i + n - 1; ++j) list.sensor(j).words(2) = kind50;
    } else if (kind == "quake") {
        genout_tools::get_parameters(words, 3, 1, v, masterfile);
        list.sensor(i).params(1) = v[0];
        list.sensor(i).words(2) = kind50;
        const int index = input_tools::nint(v[0]);
        if (index < 1 || index > 3) {
            refuse(masterfile, "*** ERROR *** Quake component must be 1, 2 or 3. Command line ", list);
            return;
        }
        list.sensor(i).index = index;
    } else {
        log_line(ffmt::line() << "*** ERROR ***  in command line " << masterfile->line_nr << " Masterfile name: "
                              << masterfile->name);
        neglect(list);
    }
}

// Kinds without a branch, such as "ignore", do nothing with their value.
void general_action_call(int i, action_list_type& list, double value) {
    const action_sensor_type& a = list.sensor(i);
    const std::string& kind = a.words(2);
    if (kind == "printvar") {
        log_line(ffmt::line() << "local_test_var =" << value);
    } else if (kind == "stop_simulation") {
        // Rounded before the test, so 0.9 stops the run and 0.2 does not.
        if (input_tools::nint(value) == 1) {
            // Output is ended and the message logged before the log closes, since exit does not
            // return here.
            if (end_output != nullptr) end_output();
            input_tools::log_text("Simulation terminated by external dll");
            logging::close_log();
            units::write_line(units::stderr_unit, "1");
            std::exit(1);
        }
    } else if (kind == "quake") {
        // Tested again because a record not filled by the "quake" form may hold another index.
        if (a.index >= 1 && a.index <= 3) global_vars::global.quake(a.index) = value;
    }
}

}  // namespace general_actions
