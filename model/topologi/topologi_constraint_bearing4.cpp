/*
 * Builds universal joints, reads their input blocks and passes their output commands to the shared
 * code of bearing1. Unlike the hinged families it adds its constraints directly, one for position
 * and one for twist, and registers two angle sensors per joint. An output command must therefore
 * name one of those sensors, not the joint.
 */
#include "model/topologi/topologi_constraint_bearing4.h"

#include <string>

#include "model/topologi/topologi_constraint_bearing1.h"
#include "model/topologi/topologi_constraint_detail.h"
#include "utils/utils/string_utils.h"

namespace topologi_constraint_bearing4 {

namespace d = topologi_constraint::detail;

// Takes the four required commands and no options, so a switching time or sensor offset is
// reported as an unknown command.
void constraint_bea4_input(masterfile_type*& mf, ctr_bea4_input_type& bea4) {
    fixed_array<bool, 4> given{false, false, false, false};
    for (;;) {
        const std::string& w1 = d::next_command(mf);
        if (d::bearing_command(w1, mf, bea4, given)) {
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            d::end_of_block(given(1) && given(2) && given(3) && given(4), "bea4");
            return;
        } else {
            d::unknown_command(mf, "bearing4 constraint sub-block", "name, mbdy1, mbdy2, bearing_vector or end");
        }
    }
}

void inc_constraint_bea4(farray<ctr_bea4_input_type, 1>& list) { d::inc_list(list); }

// bearing_hinge is not used because it would lock both rotations normal to the axis, which are the
// ones this joint leaves free.
void constraint_bea4_init(structur_type& structure, const farray<ctr_bea4_input_type, 1>& list, int count) {
    for (int i = 1; i <= count; ++i) {
        const ctr_bea4_input_type& r = list(i);
        body_type* b1 = nullptr;
        body_type* b2 = nullptr;
        int j1 = 0, j2 = 0;
        vec3 n, r1, r2;
        d::bearing_sides(r, b1, j1, b2, j2, n, r1, r2);
        d::two_body_constraint(structure, 4, b1, j1, b2, j2, {});
        // The twist lock: R1 of side 1 held normal to R2 of side 2.
        d::two_body_constraint(structure, 6, b1, j1, b2, j2, {r1(1), r1(2), r1(3), r2(1), r2(2), r2(3)});
        // Trailing blanks are cut before the suffix is added, so a joint named "joint" gets
        // "joint_r1" and "joint_r2" with no gap inside.
        const std::string name(stringutils::trim_trailing_blanks(r.name));
        d::add_bearing_sensor(name + "_r1", r1, b1, j1, b2, j2, 0.0);
        d::add_bearing_sensor(name + "_r2", r2, b1, j1, b2, j2, 0.0);
    }
}

void bearing4_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& output,
                         bool with_offset) {
    topologi_constraint_bearing1::bearing_output_def(words, masterfile, output, with_offset);
}

void bearing4_output_calc(int& index, std::string_view status, output_type& output) {
    topologi_constraint_bearing1::bearing_output_calc(index, status, output, 4);
}

}  // namespace topologi_constraint_bearing4
