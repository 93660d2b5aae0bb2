/*
 * Reads fix0 blocks and creates one type-3 constraint for each record. The reader only stores a
 * name and two optional times; the body itself is looked up at set-up, so the bodies must exist by
 * then.
 */
#include "model/topologi/topologi_constraint_fix0.h"

#include "model/modules/constraint.h"
#include "model/topologi/topologi_constraint_detail.h"

namespace topologi_constraint_fix0 {

namespace d = topologi_constraint::detail;

void constraint_fix0_input(masterfile_type*& mf, ctr_fix0_input_type& fix0) {
    bool body_given = false;
    for (;;) {
        const std::string& w1 = d::next_command(mf);
        if (w1 == "body" || w1 == "mbdy") {
            fix0.mbdy_name = d::word(2);
            body_given = true;
        } else if (w1 == "disable_at") {
            fix0.disable_at = d::number(2, mf);
        } else if (w1 == "enable_at") {
            fix0.enable_at = d::number(2, mf);
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            // Only the body is required. A block without times keeps -1.0 for both, which means
            // not used.
            d::end_of_block(body_given, "Fix0");
            return;
        } else {
            d::unknown_command(mf, "fix0 constraint sub-block", "mbdy, disable_at, enable_at or end");
        }
    }
}

void inc_constraint_fix0(farray<ctr_fix0_input_type, 1>& list) { d::inc_list(list); }

void constraint_fix0_init(structur_type& structure, const farray<ctr_fix0_input_type, 1>& list, int count) {
    for (int i = 1; i <= count; ++i) {
        const ctr_fix0_input_type& r = list(i);
        body_type* b = nullptr;
        int node = 0;
        // Node 1 serves to pick the body that carries it; the body node returned is not passed on,
        // as the constraint is given a body alone.
        d::find_body(r.mbdy_name, 1, 0, b, node);
        // The reference holds only until the list grows again, so each pass finishes its record
        // before the next one is created.
        constraint_type& c = d::new_constraint(structure, 3);
        c.body(1).b = b;
        constraint::constraint_initialise(c);
        c.disable_at = r.disable_at;
        c.enable_at = r.enable_at;
    }
}

}  // namespace topologi_constraint_fix0
