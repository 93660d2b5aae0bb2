/*
 * Builds bearings whose rotation is driven to a given angle and connects that angle to user
 * libraries. The value sits in the first constant of the driving constraint: constraint_bea2_init
 * puts the sensor offset there and notes the constraint's position, bearing2_handles_init exports
 * the constant under the bearing's name, and bearing2_action_calc writes to it through that
 * handle. Each step relies on the one before. Output goes through the shared code of bearing1 with
 * the family digit 2.
 */
#include "model/topologi/topologi_constraint_bearing2.h"

#include <string>

#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/handle.h"
#include "model/topologi/topologi_constraint_bearing1.h"
#include "model/topologi/topologi_constraint_detail.h"
#include "model/topologi/topologi_input_checks.h"
#include "utils/utils/string_utils.h"

namespace topologi_constraint_bearing2 {

namespace d = topologi_constraint::detail;

// The four flags in given cover the required commands. Without an offset command sensor_offset
// keeps its default of 0, and the imposed angle then starts at 0 too.
void constraint_bea2_input(masterfile_type*& mf, ctr_bea2_input_type& bea2) {
    fixed_array<bool, 4> given{false, false, false, false};
    for (;;) {
        const std::string& w1 = d::next_command(mf);
        if (d::bearing_command(w1, mf, bea2, given) ||
            d::bearing_option(w1, mf, bea2, global_vars::global.deg2rad)) {
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            d::end_of_block(given(1) && given(2) && given(3) && given(4), "bearing2");
            return;
        } else {
            d::unknown_command(mf, "bearing2 constraint sub-block", "name, mbdy1, mbdy2, bearing_vector, disable_at, enable_at, sensor_offset_deg, sensor_offset_rad or end");
        }
    }
}

void inc_constraint_bea2(farray<ctr_bea2_input_type, 1>& list) { d::inc_list(list); }

// The list is not const because each record gets the position of its driving constraint written
// back.
void constraint_bea2_init(structur_type& structure, farray<ctr_bea2_input_type, 1>& list, int count) {
    for (int i = 1; i <= count; ++i) {
        ctr_bea2_input_type& r = list(i);
        body_type* b1 = nullptr;
        body_type* b2 = nullptr;
        int j1 = 0, j2 = 0;
        vec3 n, r1, r2;
        d::bearing_sides(r, b1, j1, b2, j2, n, r1, r2);
        d::bearing_hinge(structure, b1, j1, b2, j2, n, r1, r2, r.disable_at, r.enable_at);
        // The driving constraint: the imposed angle starts at the sensor
        // offset, its reference.
        const double o = r.sensor_offset;
        // The offset goes in twice, at places 1 and 17, with zeros at places 8 to 16. Place 1 is
        // the one exported as a handle, so an action replaces it while place 17 keeps the starting
        // value. The times are those given to the hinge, so both carry the same switching.
        d::two_body_constraint(structure, 13, b1, j1, b2, j2,
                               {o, r1(1), r1(2), r1(3), r2(1), r2(2), r2(3), 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
                                0.0, o},
                               r.disable_at, r.enable_at);
        // Read right after the driving constraint is added, while the count is still its position.
        // Adding another constraint in between would make the handle refer to the wrong one.
        r.cstr_index = structure.ncstr;
        d::add_bearing_sensor(r.name, n, b1, j1, b2, j2, r.sensor_offset);
    }
}

// Needs constraint_bea2_init to have run on the same records: until then cstr_index is 0, which is
// no position in a list counted from 1.
void bearing2_handles_init(int count, const farray<ctr_bea2_input_type, 1>& list, structur_type& structure) {
    for (int i = 1; i <= count; ++i) {
        const ctr_bea2_input_type& r = list(i);
        handle::handle_export_var(structure.cstr(r.cstr_index).fix(1), stringutils::trim_trailing_blanks(r.name),
                                  "NON-DIM");
    }
}

void bearing2_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& output,
                         bool with_offset) {
    topologi_constraint_bearing1::bearing_output_def(words, masterfile, output, with_offset);
}

void bearing2_output_calc(int& index, std::string_view status, output_type& output) {
    topologi_constraint_bearing1::bearing_output_calc(index, status, output, 2);
}

// Adds the record first and takes it back if word 3 is not a known action, so a refused command
// leaves the count as it was and the run goes on. The name in word 4 is stored unchecked against
// the handles; bearing2_action_calc resolves it at each call.
void bearing2_action_def(const command_words_type& words, const masterfile_type* masterfile, action_list_type& actions) {
    genout_tools::inc_action_sensor(actions, 1);
    action_sensor_type& a = actions.sensor(actions.count);
    for (int k = 1; k <= 3; ++k)
        a.words(k) = input_tools::cut(input_tools::word(words, k), genout_typesnvars::sensor_word_length);
    const std::string& w3 = input_tools::word(words, 3);
    if (w3 == "angle" || w3 == "angle_deg") {
        a.words(4) = input_tools::cut(input_tools::word(words, 4), genout_typesnvars::sensor_word_length);
        return;
    }
    d::log_command_line_error(masterfile);
    input_tools::log_text("*** ERROR *** " + topologi_input_checks::quoted(w3) +
                          " is not a bearing2 action (angle or angle_deg expected)");
    input_tools::log_text("Action sensor neglected");
    genout_tools::decr_action_sensor(actions, 1);
}

// The constraint works in radians, so "angle" is written as it comes and "angle_deg" is converted
// first: 90 becomes 1.5708. If the name leads to no variable, nothing is written and the angle
// stays as it was.
void bearing2_action_calc(int index, const action_list_type& actions, double value) {
    const action_sensor_type& a = actions.sensor(index);
    const std::string_view w3 = stringutils::trim_trailing_blanks(a.words(3));
    if (w3 != "angle" && w3 != "angle_deg") return;
    handle_type* h = handle::handle_get_by_name(stringutils::trim_trailing_blanks(a.words(4)));
    // Only a handle on a variable takes the angle.
    if (h == nullptr || h->val == nullptr) return;
    *h->val = w3 == "angle" ? value : value * global_vars::global.deg2rad;
}

}  // namespace topologi_constraint_bearing2
