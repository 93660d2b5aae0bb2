#include "model/dispatch/general_actions.h"

#include <string>

#include "ffmt.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/dispatch/genout_calls.h"
#include "model/genout/genout_tools.h"
#include "string_utils.h"

namespace general_actions {

void (*end_output)() = genout_calls::end_output;

namespace {

using input_tools::cut;
using input_tools::log_line;
using input_tools::word;

constexpr std::size_t action_word_width = 50;

// Most positions one "ignore" line may consume: far more than the output array
// of any user library holds, and few enough that the records fit in memory.
constexpr int max_ignore_count = 100000;

// The line is dropped: its record is removed again.
void neglect(const masterfile_type* mf, action_list_type& list) {
    log_line(ffmt::line() << "*** ERROR ***  in command line " << mf->line_nr
                          << " Masterfile name: " << stringutils::trim_trailing_blanks_and_tabs(mf->name));
    input_tools::log_line_content(mf);
    input_tools::log_text("Action sensor neglected");
    genout_tools::decr_action_sensor(list, 1);
}

// A number of the line outside its range [lo, hi] is named first, then the
// line is dropped. Returns true when it was dropped.
bool out_of_range(std::string_view what, int value, int lo, int hi, const masterfile_type* mf,
                  action_list_type& list) {
    if (!input_tools::general_out_of_range(what, value, lo, hi)) return false;
    neglect(mf, list);
    return true;
}

}  // namespace

void general_action_input(const command_words_type& words, const masterfile_type* masterfile, action_list_type& list) {
    genout_tools::inc_action_sensor(list, 1);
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
        // Each record consumes one position, so the count is at least 1.
        const int n = input_tools::nint(v[0]);
        if (out_of_range("ignore count ", n, 1, max_ignore_count, masterfile, list)) return;
        if (n > 1) genout_tools::inc_action_sensor(list, n - 1);
        for (int j = i; j <= i + n - 1; ++j) list.sensor(j).words(2) = kind50;
    } else if (kind == "quake") {
        genout_tools::get_parameters(words, 3, 1, v, masterfile);
        list.sensor(i).params(1) = v[0];
        list.sensor(i).words(2) = kind50;
        // The quake acceleration has the components 1 to 3.
        const int index = input_tools::nint(v[0]);
        if (out_of_range("quake component ", index, 1, 3, masterfile, list)) return;
        list.sensor(i).index = index;
    } else {
        neglect(masterfile, list);
    }
}

void general_action_call(int i, action_list_type& list, double value) {
    const action_sensor_type& a = list.sensor(i);
    const std::string& kind = a.words(2);
    if (kind == "printvar") {
        log_line(ffmt::line() << "local_test_var =" << value);
    } else if (kind == "stop_simulation") {
        if (input_tools::nint(value) == 1) {
            if (end_output != nullptr) end_output();
            input_tools::log_text("Simulation terminated by external dll");
            input_tools::stop_run();
        }
    } else if (kind == "quake") {
        if (a.index >= 1 && a.index <= 3) global_vars::global.quake(a.index) = value;
    }
}

}  // namespace general_actions
