/*
 * Reads fix4 blocks and joins two main-body nodes with type-4 constraints that carry a ramp time.
 * Each body line gives both the name and the node, and both bodies are needed at "end"; time,
 * disable_at and enable_at may be left out and keep the record's defaults. The init step resolves
 * each name and node to a body and its own node number before two_body_constraint is called.
 */
#include "model/topologi/topologi_constraint_fix4.h"

#include "model/topologi/topologi_constraint_detail.h"

namespace topologi_constraint_fix4 {

namespace d = topologi_constraint::detail;

void constraint_fix4_input(masterfile_type*& mf, ctr_fix4_input_type& fix4) {
    bool body1 = false, body2 = false;
    for (;;) {
        const std::string& w1 = d::next_command(mf);
        if (w1 == "body1" || w1 == "mbdy1") {
            fix4.mbdy1_name = d::word(2);
            fix4.node1 = d::mbdy_node(mf);
            body1 = true;
        } else if (w1 == "body2" || w1 == "mbdy2") {
            fix4.mbdy2_name = d::word(2);
            fix4.node2 = d::mbdy_node(mf);
            body2 = true;
        } else if (w1 == "time") {
            fix4.time = d::number(2, mf);
        } else if (w1 == "disable_at") {
            fix4.disable_at = d::number(2, mf);
        } else if (w1 == "enable_at") {
            fix4.enable_at = d::number(2, mf);
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            d::end_of_block(body1 && body2, "fix4");
            return;
        } else {
            d::unknown_command(mf, "fix4 constraint sub-block", "mbdy1, mbdy2, time, disable_at, enable_at or end");
        }
    }
}

void inc_constraint_fix4(farray<ctr_fix4_input_type, 1>& list) { d::inc_list(list); }

void constraint_fix4_init(structur_type& structure, const farray<ctr_fix4_input_type, 1>& list, int count) {
    for (int i = 1; i <= count; ++i) {
        const ctr_fix4_input_type& r = list(i);
        body_type* b1 = nullptr;
        body_type* b2 = nullptr;
        int j1 = 0, j2 = 0;
        // Both junction choices stay at their default 0, so a node shared by two bodies is taken
        // as the earlier body's last node.
        d::find_body(r.mbdy1_name, r.node1, r.next_body1, b1, j1);
        d::find_body(r.mbdy2_name, r.node2, r.next_body2, b2, j2);
        // The ramp time, the whole offset carried by the first body's frame.
        d::two_body_constraint(structure, 4, b1, j1, b2, j2, {r.time, 1.0}, r.disable_at, r.enable_at);
    }
}

}  // namespace topologi_constraint_fix4
