/*
 * Builds bearings that turn at a given speed and lets user libraries change that speed. The speed
 * travels from the input record into the first constant of the driving constraint, is exported
 * from there as a handle under the bearing's name, and is overwritten by bearing3_action_calc.
 * constraint_bea3_init must therefore run before bearing3_handles_init, and the handles must exist
 * before an action can take effect. Output goes through the shared code of bearing1 with the
 * family digit 3.
 */
#include "model/topologi/topologi_constraint_bearing3.h"

#include <string>

#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/handle.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_constraint_bearing1.h"
#include "model/topologi/topologi_constraint_detail.h"
#include "model/topologi/topologi_input_checks.h"
#include "utils/utils/string_utils.h"

namespace topologi_constraint_bearing3 {

namespace d = topologi_constraint::detail;

// The speed is required here as well, and has its own flag beside the four that bearing_command
// sets. bearing_option is not called, so switching times and sensor offsets are unknown commands
// in this block.
void constraint_bea3_input(masterfile_type*& mf, ctr_bea3_input_type& bea3) {
    fixed_array<bool, 4> given{false, false, false, false};
    bool omegas_given = false;
    for (;;) {
        const std::string& w1 = d::next_command(mf);
        // This test has to come before the general bearing_command branch, which would otherwise
        // take the command and leave the axis at the length it was typed with.
        if (w1 == "bearing_vector") {
            // Only this kind takes its axis as a unit vector when read.
            d::bearing_command(w1, mf, bea3, given, 1.0e-9);
            // An axis typed as 0 0 2 is stored as 0 0 1.
            bea3.bearing_vector = utils::vec_norm(bea3.bearing_vector);
        } else if (d::bearing_command(w1, mf, bea3, given)) {
        } else if (w1 == "omegas") {
            bea3.omegas = d::number(2, mf);
            omegas_given = true;
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            d::end_of_block(given(1) && given(2) && given(3) && given(4) && omegas_given, "bearing3");
            return;
        } else {
            d::unknown_command(mf, "bearing3 constraint sub-block", "name, mbdy1, mbdy2, bearing_vector, omegas or end");
        }
    }
}

void inc_constraint_bea3(farray<ctr_bea3_input_type, 1>& list) { d::inc_list(list); }

// The hinge is made without switching times and the sensor gets an offset of 0, since the record
// holds neither. As the axis was read in one of three frames, bearing_sides works out n, r1 and r2
// from it anew.
void constraint_bea3_init(structur_type& structure, farray<ctr_bea3_input_type, 1>& list, int count) {
    for (int i = 1; i <= count; ++i) {
        ctr_bea3_input_type& r = list(i);
        body_type* b1 = nullptr;
        body_type* b2 = nullptr;
        int j1 = 0, j2 = 0;
        vec3 n, r1, r2;
        d::bearing_sides(r, b1, j1, b2, j2, n, r1, r2);
        // The hinge leaves the rotation about the axis free; the constraint added next is what
        // drives it. With omegas at 0.5 rad/s the angle is 5 rad at a model time of 10 s.
        d::bearing_hinge(structure, b1, j1, b2, j2, n, r1, r2);
        // The driving constraint: the angle is the speed times the model time.
        d::two_body_constraint(structure, 12, b1, j1, b2, j2,
                               {r.omegas, r1(1), r1(2), r1(3), r2(1), r2(2), r2(3)});
        // Must follow the type 12 constraint directly, as the count equals its position only until
        // the next one is added.
        r.cstr_index = structure.ncstr;
        d::add_bearing_sensor(r.name, n, b1, j1, b2, j2, 0.0);
    }
}

// Exports the speed itself, the first constant of the constraint, and not the omegas field of the
// record; a later change through the handle does not reach the record.
void bearing3_handles_init(int count, const farray<ctr_bea3_input_type, 1>& list, structur_type& structure) {
    for (int i = 1; i <= count; ++i) {
        const ctr_bea3_input_type& r = list(i);
        handle::handle_export_var(structure.cstr(r.cstr_index).fix(1), stringutils::trim_trailing_blanks(r.name),
                                  "NON-DIM");
    }
}

void bearing3_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& output,
                         bool with_offset) {
    topologi_constraint_bearing1::bearing_output_def(words, masterfile, output, with_offset);
}

void bearing3_output_calc(int& index, std::string_view status, output_type& output) {
    topologi_constraint_bearing1::bearing_output_calc(index, status, output, 3);
}

// Accepts "omegas" alone as word 3. For another word the new record is removed again after the
// message, so the list keeps its earlier length.
void bearing3_action_def(const command_words_type& words, const masterfile_type* masterfile, action_list_type& actions) {
    genout_tools::inc_action_sensor(actions, 1);
    action_sensor_type& a = actions.sensor(actions.count);
    for (int k = 1; k <= 3; ++k)
        a.words(k) = input_tools::cut(input_tools::word(words, k), genout_typesnvars::sensor_word_length);
    if (input_tools::word(words, 3) == "omegas") {
        a.words(4) = input_tools::cut(input_tools::word(words, 4), genout_typesnvars::sensor_word_length);
        return;
    }
    d::log_command_line_error(masterfile);
    input_tools::log_text("*** ERROR *** " + topologi_input_checks::quoted(input_tools::word(words, 3)) +
                          " is not a bearing3 action (omegas expected)");
    input_tools::log_text("Action sensor neglected");
    genout_tools::decr_action_sensor(actions, 1);
}

// The value is written without conversion, so the library has to deliver rad/s. A name that leads
// to no variable leaves the speed unchanged.
void bearing3_action_calc(int index, const action_list_type& actions, double value) {
    const action_sensor_type& a = actions.sensor(index);
    if (stringutils::trim_trailing_blanks(a.words(3)) != "omegas") return;
    handle_type* h = handle::handle_get_by_name(stringutils::trim_trailing_blanks(a.words(4)));
    // Only a handle on a variable takes the speed.
    if (h == nullptr || h->val == nullptr) return;
    *h->val = value;
}

}  // namespace topologi_constraint_bearing3
