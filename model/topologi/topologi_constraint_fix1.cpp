/*
 * Reads fix1 blocks and joins two main-body nodes rigidly, in position and in rotation. Each
 * record becomes four constraints: one of type 4 for the position and three of type 6 for the
 * rotation, so two records give eight.
 */
#include "model/topologi/topologi_constraint_fix1.h"

#include "model/topologi/topologi_constraint_detail.h"

namespace topologi_constraint_fix1 {

namespace d = topologi_constraint::detail;

void constraint_fix1_input(masterfile_type*& mf, ctr_fix1_input_type& fix1) {
    bool body1 = false, body2 = false;
    for (;;) {
        const std::string& w1 = d::next_command(mf);
        if (w1 == "body1" || w1 == "mbdy1") {
            fix1.mbdy1_name = d::word(2);
            fix1.node1 = d::mbdy_node(mf);
            body1 = true;
        } else if (w1 == "body2" || w1 == "mbdy2") {
            fix1.mbdy2_name = d::word(2);
            fix1.node2 = d::mbdy_node(mf);
            body2 = true;
        } else if (w1 == "disable_at") {
            fix1.disable_at = d::number(2, mf);
        } else if (w1 == "enable_at") {
            fix1.enable_at = d::number(2, mf);
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            // Both sides must be given, while the times are optional. The two calls differ in the
            // spelling of the kind as well as in the outcome, and the second ends the run.
            if (body1 && body2)
                d::end_of_block(true, "Fix1");
            else
                d::end_of_block(false, "fix1");
            return;
        } else {
            d::unknown_command(mf, "fix1 constraint sub-block", "mbdy1, mbdy2, disable_at, enable_at or end");
        }
    }
}

void inc_constraint_fix1(farray<ctr_fix1_input_type, 1>& list) { d::inc_list(list); }

void constraint_fix1_init(structur_type& structure, const farray<ctr_fix1_input_type, 1>& list, int count) {
    for (int i = 1; i <= count; ++i) {
        const ctr_fix1_input_type& r = list(i);
        body_type* b1 = nullptr;
        body_type* b2 = nullptr;
        int j1 = 0, j2 = 0;
        // The next_body values choose between the two bodies that meet at a junction node, 0 being
        // the earlier one.
        d::find_body(r.mbdy1_name, r.node1, r.next_body1, b1, j1);
        d::find_body(r.mbdy2_name, r.node2, r.next_body2, b2, j2);
        d::two_body_constraint(structure, 4, b1, j1, b2, j2, {}, r.disable_at, r.enable_at);
        // The three rotation locks between the axes of the first body's frame.
        static const int pairs[3][2] = {{1, 2}, {1, 3}, {2, 3}};
        // Each pair picks two columns of the first body's matrix. For {1, 3}, fix(1..3) takes
        // column 1 and fix(4..6) takes column 3.
        for (const auto& pq : pairs) {
            const farray<double, 2>& a = b1->amat;
            const int p = pq[0], q = pq[1];
            // All four constraints get the same times, so that position and rotation are switched
            // together.
            d::two_body_constraint(structure, 6, b1, j1, b2, j2,
                                   {a(1, p), a(2, p), a(3, p), a(1, q), a(2, q), a(3, q)}, r.disable_at,
                                   r.enable_at);
        }
    }
}

}  // namespace topologi_constraint_fix1
