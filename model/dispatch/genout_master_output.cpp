#include "model/dispatch/genout_master_output.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_output.h"
#include "model/aeroload/aeroload_output_mr.h"
#include "model/dll/dll_output.h"
#include "model/dispatch/general_output.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_calc.h"
#include "model/genout/genout_tools.h"
#include "model/hydroload/hydroload_output.h"
#include "model/modules/body_output.h"
#include "model/modules/esys.h"
#include "model/modules/force_class.h"
#include "model/topologi/topologi_constraint.h"
#include "model/topologi/topologi_mainbody_output.h"
#include "model/windturb/windturb_output.h"
#include "model/windturb/windturb_wake_calls.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace genout_master_output {

namespace {

using input_tools::cut;
using input_tools::nint;
using input_tools::word;

constexpr std::size_t data_format_length = 50;

double number(const command_words_type& words, int i, const masterfile_type* masterfile) {
    double v[1] = {0.0};
    genout_tools::get_parameters(words, i, 1, v, masterfile);
    return v[0];
}

// "time": the first row at the first solver step after the start, the last at
// the stop step, never after the simulation's end.
void time_window(const command_words_type& words, const masterfile_type* masterfile, output_type& object) {
    double v[2] = {0.0, 0.0};
    genout_tools::get_parameters(words, 2, 2, v, masterfile);
    const auto& g = global_vars::global;
    const double dt = g.deltat;
    // The step after the start is counted in floating point and then held
    // within the integer range, so that a start far beyond the run gives a
    // window that never opens instead of wrapping round to one that opens at
    // once; a start that gives no number of steps never opens either. A stop
    // without a number of steps ends the window before it opens.
    const double first = std::round(v[0] / dt) + 1.0;
    object.first_step = std::isnan(first) ? std::numeric_limits<int>::max() : nint(first);
    const int last = nint(v[1] / dt);
    const double steps = g.time_stop / dt;
    object.last_step = last <= steps ? last : input_tools::trunc_int(steps);
    if (object.first_step == object.last_step) {
        input_tools::log_text("In output, time stop equals time start - time stop set to simulation length!");
        object.last_step = input_tools::trunc_int(steps);
    }
}

// "buffer": rows of the text writer's buffer; a size below one row is refused.
void buffer_size(const command_words_type& words, const masterfile_type* masterfile, output_type& object) {
    const int n = nint(number(words, 2, masterfile));
    if (n < 1) {
        input_tools::log_at_line("*** ERROR *** Output buffer size below 1 refused in command line ", masterfile);
        quenmarglobals::error_flag = true;
        return;
    }
    if (!object.tf) object.tf = std::make_shared<output_file_type>();
    object.tf->buffer_size = n;
}

void data_format(const command_words_type& words, const masterfile_type* masterfile, output_type& object) {
    object.data_format = cut(word(words, 2), data_format_length);
    if (object.data_format == "plyx_int" && words.nwords == 3)
        object.ini_time = std::make_shared<double>(number(words, 3, masterfile));
}

// The sensors the line added get their own calculation chain and the texts of
// the line's "$desc", "$name" and "$unit" modifiers.
void apply_modifiers(const command_words_type& words, std::string_view raw, int first, output_type& object) {
    const std::string desc = cut(modifier_text(raw, "desc"), 512);
    const std::string name = cut(modifier_text(raw, "name"), 30);
    const std::string unit = cut(modifier_text(raw, "unit"), 10);
    for (int i = first; i <= object.nsensor; ++i) {
        sensor_type& s = object.sensor(i);
        s.calc = genout_calc::genout_calc_get_operations(words);
        s.ov.desc = desc;
        s.ov.name = name;
        s.ov.unit = unit;
    }
}

}  // namespace

std::string modifier_text(std::string_view raw_line, std::string_view key) {
    const std::string open = "$" + std::string(key) + "(";
    const std::size_t at = raw_line.find(open);
    if (at == std::string_view::npos) return std::string();
    const std::size_t start = at + open.size();
    const std::size_t close = raw_line.find(')', start);
    if (close == std::string_view::npos || close == start) return std::string();
    return std::string(raw_line.substr(start, close - start));
}

void masteroutput(masterfile_type*& masterfile, output_type& object) {
    const auto& g = global_vars::global;
    object.nsensor = 0;
    // Counted in floating point, then held within the integer range: a run
    // without a number of steps (time step 0) gives the largest step.
    object.last_step = nint(std::round(g.time_stop / g.deltat) + (static_cast<double>(object.first_step) - 1.0));

    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string raw(line(2));
        const int before = object.nsensor;
        const std::string& w1 = word(words, 1);

        if (w1 == "filename") {
            object.filename = word(words, 2);
        } else if (w1 == "data_format") {
            data_format(words, masterfile, object);
        } else if (w1 == "deltat") {
            object.deltat = number(words, 2, masterfile);
        } else if (w1 == "time") {
            time_window(words, masterfile, object);
        } else if (w1 == "buffer") {
            buffer_size(words, masterfile, object);
        } else if (w1 == "aero") {
            aeroload_output::aero_output(words, masterfile, object);
        } else if (w1 == "aero_mr") {
            aeroload_output_mr::aero_output_mr(words, masterfile, object);
        } else if (w1 == "wind") {
            windturb_output::wind_output(words, masterfile, object);
        } else if (w1 == "wind_wake") {
            windturb_wake_calls::wind_wake_output(words, masterfile, object);
        } else if (w1 == "dll") {
            dll_output::ctr_output(words, masterfile, object);
        } else if (w1 == "body") {
            body_output::body_output_def(words, masterfile, object);
        } else if (w1 == "hydro") {
            hydroload_output::hydro_output(words, masterfile, object);
        } else if (w1 == "mbdy") {
            topologi_mainbody_output::mbdy_output_def(words, masterfile, object);
        } else if (w1 == "constraint") {
            topologi_constraint::constraint_output_def(words, masterfile, object);
        } else if (w1 == "force") {
            force_class::force_class_output_def(words, masterfile, object);
        } else if (w1 == "esys") {
            esys::esys_output_def(words, masterfile, object);
        } else if (w1 == "general") {
            general_output::gen_output(words, masterfile, object);
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            input_tools::log_text("output commands read with succes");
            input_tools::log_text("Output commands read");
            return;
        } else if (w1 == "exit") {
            // The model file ended (or was ended) inside the block.
            input_tools::log_text("*** ERROR *** End of model file inside output block " +
                                  std::string(stringutils::trim_trailing_blanks(object.filename)) +
                                  " Masterfile name: " +
                                  std::string(stringutils::trim_trailing_blanks(masterfile->name)));
            quenmarglobals::error_flag = true;
            return;
        } else {
            input_tools::log_command_line_error(masterfile);
        }

        if (object.nsensor != before) apply_modifiers(words, raw, before + 1, object);
    }
}

}  // namespace genout_master_output
