/*
 * Turns output_at requests into text tables of radial aerodynamic values. Reading and writing are
 * separate stages: masteroutput_at hands a request line to the reader of its group, while
 * calc_output_at takes the simulation time, picks the requests that fall in the current step and
 * has the aero module fill a fresh table for each. That table is all that passes from evaluation
 * to write_output_at. The step length and the version and time in the file header come from the
 * shared global_vars::global.
 */
#include "model/dispatch/output_at.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools2.h"
#include "logging.h"
#include "string_utils.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"

namespace output_at {

namespace {

// Items per line of the label and value lines.
constexpr int items_per_line = 200;

// One value in its 12-character scientific field; values that are not
// finite numbers are named in the field.
std::string value_field(double x) {
    if (std::isnan(x)) return ffmt::a("NaN", 12);
    if (std::isinf(x)) return ffmt::a(x > 0.0 ? "Inf" : "-Inf", 12);
    return ffmt::es(x, 12, 5);
}

}  // namespace

// An empty group is accepted silently and "end" is only logged; neither touches the request the
// caller has already appended.
void masteroutput_at(masterfile_type*& masterfile, const command_words_type& words, output_type& request) {
    const std::string& group = input_tools::word(words, 3);
    if (group == "aero") {
        aeroload_output_at::aero_output_at(words, masterfile, request);
    } else if (group.empty()) {
    } else if (group == "end") {
        input_tools::log_text("Output_at commands read");
    } else {
        input_tools::log_command_line_error(masterfile);
    }
}

void calc_output_at(const output_at_list_type& requests, double t) {
    const double dt = global_vars::global.deltat;
    for (int i = 1; i <= requests.count; ++i) {
        const output_type& request = requests.out(i);
        // The half-open window of one step picks the first step at or after the requested time.
        // With a step of 0.5, a request at 10.2 passes at t = 10.5 (10.2 <= 10.5 < 10.7) but not
        // at 10.0 or 11.0. With a step of zero the window is empty and nothing is written.
        if (!(request.at_time <= t && t < request.at_time + dt)) continue;

        output_at_table_type table;
        table.nsensor = request.nsensor;
        table.string.allocate(bnd{0, std::max(request.nsensor, -1)});
        bool filled = false;
        if (stringutils::trim_trailing_blanks(request.at_kind) == "aero") {
            filled = aeroload_output_at::aero_calc_output_at(aeroload_typesnvars::rotors_gl,
                                                             aeroload_typesnvars::aeinps_gl, request, table);
        } else {
            input_tools::log_text("*** ERROR *** Command in output_at not understood");
        }
        // A table that could not be evaluated writes no file.
        if (filled) write_output_at(table);
    }
}

void write_output_at(const output_at_table_type& table) {
    const std::string name = std::string(stringutils::trim_trailing_blanks(table.filename)) + ".dat";
    genout_tools2::create_dirs_of_model_path(name);
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, name, units::action::write) != 0)
        logging::log_error_c("Error opening out aeroload output_at_time file");

    units::write_line(unit, (ffmt::line() << "# Version ID :           "
                                          << stringutils::trim_trailing_blanks(global_vars::global.version))
                                .str());
    units::write_line(unit, (ffmt::line() << "# Radial output at time: " << global_vars::global.time).str());
    const std::string_view rotor = stringutils::trim_trailing_blanks(table.rotorname);
    if (!rotor.empty()) units::write_line(unit, (ffmt::line() << "# Rotor name :           " << rotor).str());

    // Column 0 comes on top of the sensors, so a table has n + 1 columns. With n = 250 the 251
    // labels fill one line of 200 and one of 51.
    const int n = table.nsensor;
    std::string text;
    int items = 0;
    for (int j = 0; j <= n; ++j) {
        // The first 11 characters of the blank-padded label.
        std::string label = table.string(j).substr(0, 11);
        // Two characters of "# " and 11 of label make 13, the width of a blank plus a 12-character
        // value, so labels stand above their columns.
        label.resize(11, ' ');
        text += "# " + label;
        if (++items == items_per_line) {
            units::write_line(unit, text);
            text.clear();
            items = 0;
        }
    }
    if (items > 0) units::write_line(unit, text);

    // Without data the file still gets its header and labels.
    const int m = table.dat.allocated() ? table.dat.size(2) : 0;
    for (int k = 1; k <= m; ++k) {
        text.clear();
        items = 0;
        for (int j = 0; j <= n; ++j) {
            text += " " + value_field(table.dat(j, k));
            if (++items == items_per_line) {
                units::write_line(unit, text);
                text.clear();
                items = 0;
            }
        }
        if (items > 0) units::write_line(unit, text);
    }
    units::close(unit);
}

}  // namespace output_at
