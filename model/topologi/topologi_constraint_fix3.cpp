/*
 * Reads fix3 blocks and locks the chosen rotations of a node with type-6 constraints. The reader
 * fills one record, in which the node comes from the same line as the body name, and end_of_block
 * is told whether both needed commands came. The init step then makes a separate constraint for
 * each axis whose switch is 1, so "dof 1 1 1" gives three.
 */
#include "model/topologi/topologi_constraint_fix3.h"

#include "model/genout/input_tools.h"
#include "model/modules/constraint.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_constraint_detail.h"

namespace topologi_constraint_fix3 {

namespace d = topologi_constraint::detail;

void constraint_fix3_input(masterfile_type*& mf, ctr_fix3_input_type& fix3) {
    bool body_given = false, dof_given = false;
    for (;;) {
        const std::string& w1 = d::next_command(mf);
        if (w1 == "body" || w1 == "mbdy") {
            fix3.mbdy_name = d::word(2);
            fix3.mbdy_nodenr = d::mbdy_node(mf);
            body_given = true;
        } else if (w1 == "dof") {
            d::numbers(2, 3, mf);
            for (int g = 1; g <= 3; ++g) fix3.dofnr(g) = input_tools::trunc_int(d::rea(g));
            dof_given = true;
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            d::end_of_block(body_given && dof_given, "fix3");
            return;
        } else {
            d::unknown_command(mf, "fix3 constraint sub-block", "mbdy, dof or end");
        }
    }
}

void inc_constraint_fix3(farray<ctr_fix3_input_type, 1>& list) { d::inc_list(list); }

void constraint_fix3_init(structur_type& structure, const farray<ctr_fix3_input_type, 1>& list, int count) {
    for (int i = 1; i <= count; ++i) {
        const ctr_fix3_input_type& r = list(i);
        for (int axis = 1; axis <= 3; ++axis) {
            if (r.dofnr(axis) != 1) continue;
            body_type* b = nullptr;
            int node = 0;
            d::find_body(r.mbdy_name, r.mbdy_nodenr, 0, b, node);
            // The unit vector along the axis gives two vectors in the plane normal to it. For axis
            // 3, n is (0, 0, 1) and both lie in the x-y plane, where a turn about z changes the
            // angle between the node's vector and the global one.
            vec3 n{0.0, 0.0, 0.0}, r1, r2;
            n(axis) = 1.0;
            utils::get_two_plane_vectors(n, r1, r2);
            // One body: the first vector turns with the node, the second
            // stays in the global frame.
            constraint_type& c = d::new_constraint(structure, 6);
            c.nbodies = 1;
            c.body(1).b = b;
            c.node(1) = node;
            for (int k = 1; k <= 3; ++k) {
                c.fix(k) = r1(k);
                c.fix(3 + k) = r2(k);
            }
            constraint::constraint_initialise(c);
        }
    }
}

}  // namespace topologi_constraint_fix3
