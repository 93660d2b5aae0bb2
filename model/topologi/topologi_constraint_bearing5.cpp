/*
 * Reads bearing5 blocks into records and turns each record into one type-4 constraint and one
 * angle sensor. A record is appended first, then filled by the reader, and used by the set-up once
 * the bodies exist, because the set-up looks bodies and nodes up by name. The output functions
 * hand over to the shared bearing output code.
 */
#include "model/topologi/topologi_constraint_bearing5.h"

#include "model/genout/input_tools.h"
#include "model/topologi/topologi_constraint_bearing1.h"
#include "model/topologi/topologi_constraint_detail.h"
#include "model/topologi/topologi_input_checks.h"

namespace topologi_constraint_bearing5 {

namespace d = topologi_constraint::detail;

void inc_constraint_bea5(farray<ctr_bea5_input_type, 1>& list) { d::inc_list(list); }

void constraint_bea5_input(masterfile_type*& mf, ctr_bea5_input_type& bea5) {
    fixed_array<bool, 4> given{false, false, false, false};
    for (;;) {
        const std::string& w1 = d::next_command(mf);
        // The shared handler has already stored the value and marked it as given when the node is
        // checked below. The check covers side lines only, since a name or axis line leaves the
        // nodes unset and still 0.
        if (d::bearing_command(w1, mf, bea5, given)) {
            // A node number below 1 names no node of the main body.
            const bool side1 = w1 == "body1" || w1 == "mbdy1";
            const bool side2 = w1 == "body2" || w1 == "mbdy2";
            // The node was truncated toward zero before this test, so 0.9 became 0 and is refused,
            // while 1.9 became 1 and passes.
            if ((side1 && bea5.node1 < 1) || (side2 && bea5.node2 < 1))
                d::command_line_error(mf, "The node " + topologi_input_checks::quoted(d::word(3)) + " of main body " +
                                              topologi_input_checks::quoted(d::word(2)) +
                                              " is below 1 (a node number from 1 or last expected)");
        } else if (w1.empty()) {
        } else if (w1 == ";") {
            input_tools::log_at_line("Command line ignored. Line number: ", mf);
        } else if (w1 == "end") {
            // With one of the four missing this call ends the run, so the return is reached only
            // with a complete record.
            d::end_of_block(given(1) && given(2) && given(3) && given(4), "bearing5");
            return;
        } else {
            d::unknown_command(mf, "bearing5 constraint sub-block", "name, mbdy1, mbdy2, bearing_vector or end");
        }
    }
}

void constraint_bea5_init(structur_type& structure, const farray<ctr_bea5_input_type, 1>& list, int count) {
    for (int i = 1; i <= count; ++i) {
        const ctr_bea5_input_type& r = list(i);
        body_type* b1 = nullptr;
        body_type* b2 = nullptr;
        int j1 = 0, j2 = 0;
        vec3 n, r1, r2;
        d::bearing_sides(r, b1, j1, b2, j2, n, r1, r2);
        // The empty list leaves the fix values as created, and the times keep their default of
        // -1.0. No type-6 lock is added, which is what leaves the rotations free.
        d::two_body_constraint(structure, 4, b1, j1, b2, j2, {});
        // Only the axis n is needed here; r1 and r2 would serve the locks of a hinge.
        d::add_bearing_sensor(r.name, n, b1, j1, b2, j2, 0.0);
    }
}

void bearing5_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& output,
                         bool with_offset) {
    topologi_constraint_bearing1::bearing_output_def(words, masterfile, output, with_offset);
}

void bearing5_output_calc(int& index, std::string_view status, output_type& output) {
    topologi_constraint_bearing1::bearing_output_calc(index, status, output, 5);
}

}  // namespace topologi_constraint_bearing5
