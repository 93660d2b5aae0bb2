/*
 * Reads fix2 blocks and turns their records into type-2 constraints. The reader takes command
 * lines until "end", where it hands on whether both a body and a dof line were seen; a repeated
 * command overwrites the earlier value. The init step runs over records 1 to count, finds the body
 * for each held direction and fills the constraint before constraint_initialise gets it.
 */
#include "model/topologi/topologi_constraint_fix2.h"

#include "model/genout/input_tools.h"
#include "model/modules/constraint.h"
#include "model/topologi/topologi_constraint_detail.h"

namespace topologi_constraint_fix2 {

namespace d = topologi_constraint::detail;

void constraint_fix2_input(masterfile_type*& mf, ctr_fix2_input_type& fix2) {
    bool body_given = false, dof_given = false;
    for (;;) {
        const std::string& w1 = d::next_command(mf);
        if (w1 == "body" || w1 == "mbdy") {
            fix2.mbdy_name = d::word(2);
            body_given = true;
        } else if (w1 == "dof") {
            // The switches are words 2 to 4 of the line, so "dof 1 0 1" holds x and z and leaves y
            // free.
            d::numbers(2, 3, mf);
            for (int g = 1; g <= 3; ++g) fix2.dofnr(g) = input_tools::trunc_int(d::rea(g));
            dof_given = true;
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            d::end_of_block(body_given && dof_given, "fix2");
            return;
        } else {
            d::unknown_command(mf, "fix2 constraint sub-block", "mbdy, dof or end");
        }
    }
}

void inc_constraint_fix2(farray<ctr_fix2_input_type, 1>& list) { d::inc_list(list); }

void constraint_fix2_init(structur_type& structure, const farray<ctr_fix2_input_type, 1>& list, int count) {
    for (int i = 1; i <= count; ++i) {
        const ctr_fix2_input_type& r = list(i);
        for (int g = 1; g <= 3; ++g) {
            if (r.dofnr(g) != 1) continue;
            body_type* b = nullptr;
            int node = 0;
            d::find_body(r.mbdy_name, r.mbdy_nodenr, 0, b, node);
            constraint_type& c = d::new_constraint(structure, 2);
            c.body(1).b = b;
            c.dof(1) = g;
            constraint::constraint_initialise(c);
        }
    }
}

}  // namespace topologi_constraint_fix2
