// Positioning of the bodies: base orientations and the depth-first walk of
// the orientation tree.
#include <algorithm>

#include "model/genout/input_tools.h"
#include "model/modules/body.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_orientation.h"
#include "model/topologi/topologi_orientation_relative.h"

namespace topologi_orientation {

// nchild is kept equal to the size of the child list. Adding a child can move the earlier children
// in memory, so pointers to them must not be kept; the walk goes on with the newest child and does
// not return to an earlier one.
void add_child(ori_tree_node_type& mother, body_type* body) {
    if (mother.nchild < 1) {
        mother.child.assign(1, ori_tree_node_type{});
        mother.nchild = 1;
    } else {
        mother.child.emplace_back();
        ++mother.nchild;
    }
    ori_tree_node_type& last = mother.child.back();
    last.body = body;
    last.mother = &mother;
}

void getnupdate_newbodychild_from_orientation(topologi_typesnvars::orientation_input_type& o_input, body_type* mb,
                                              body_type*& b, bool& found) {
    // found and b are left untouched here, so the caller must set found to false beforehand.
    if (!o_input.ori_rel_input.allocated()) return;
    topologi_orientation_relative::getnupdate_newbodychild_from_relative_orientation(o_input.ori_rel_input,
                                                                                     o_input.nori_rel, mb, b, found);
}

void check_for_unused_orientations(const topologi_typesnvars::orientation_input_type& o_input) {
    if (!o_input.ori_rel_input.allocated()) return;
    topologi_orientation_relative::check_for_unused_relative_orientations(o_input.ori_rel_input, o_input.nori_rel);
}

void update_body_posnorientation(topologi_typesnvars::orientation_input_type& o_input) {
    const int nbase = o_input.ori_base_input.allocated() ? std::min(o_input.nori_base, o_input.ori_base_input.ubound(1))
                                                         : 0;
    for (int ib = 1; ib <= nbase; ++ib) {
        const auto& base = o_input.ori_base_input(ib);
        body_type* b = nullptr;
        int node = 0;
        topologi_mainbody_typesnvars::get_bodynnode_by_mbdy_namennode(base.mbdy_name, 1, false, b, node);
        if (b == nullptr) {
            // Bodies left unplaced would start the run from a wrong state.
            input_tools::log_text("*** ERROR *** Base node not defined - error!");
            input_tools::stop_run();
        }
        // Euler parameters first, then the transformations, then the copy to eulerold and the
        // rates, which both read euler as the call leaves it.
        b->euler = base.eulerpar;
        body::body_transformations_t(*b, false);
        b->eulerold = b->euler;
        for (int i = 1; i <= 3; ++i) b->qall(i) = base.inipos(i);
        // A base body starts without translational velocity; only a rotation speed can be given
        // for it.
        b->qalldot.fill(0.0);
        for (int i = 1; i <= 3; ++i) b->tdot(i) = base.ini_rotvec_d1(i);
        b->eulerdot = topologi_orientation_relative::eulerdot_of(b->euler, base.ini_rotvec_d1);

        // Depth-first walk from the base body.
        ori_tree_node_type root;
        root.body = b;
        ori_tree_node_type* current = &root;
        int depth = 1;
        // With B and C on A, and D on B, the order is A, B, D, back to B, back to A, C, back to A.
        // Each step down uses up one relative entry, so the walk ends.
        for (;;) {
            body_type* child = nullptr;
            bool found = false;
            getnupdate_newbodychild_from_orientation(o_input, current->body, child, found);
            if (found) {
                add_child(*current, child);
                current = &current->child.back();
                ++depth;
            } else if (depth == 1) {
                // Depth 1 is the root, which has no mother to return to.
                break;
            } else {
                current = current->mother;
                --depth;
            }
        }
    }
    // Run after all base bodies, since an entry may hang on the tree of a later one.
    check_for_unused_orientations(o_input);
}

}  // namespace topologi_orientation
