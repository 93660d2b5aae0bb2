// The split of main bodies into bodies.
#include <cmath>
#include <string>

#include "model/genout/input_tools.h"
#include "model/modules/body.h"
#include "model/modules/structur.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_constraint_fix1.h"
#include "model/topologi/topologi_mainbody.h"
#include "model/topologi/topologi_orientation_relative.h"
#include "model/topologi/topologi_timoschenko.h"
#include "utils/utils/string_utils.h"

namespace topologi_mainbody {

using topologi_typesnvars::main_body_input_type;
using topologi_typesnvars::structure_input_type;

namespace {

[[noreturn]] void stop_with(const std::string& first_line) {
    input_tools::log_text(first_line);
    input_tools::log_text("*** ERROR *** The program will stop");
    input_tools::stop_run();
}

// Node positions of the main body: curve positions R (m) and relative ones RR.
void node_positions(main_body_input_type& mb) {
    const c2def_input_type& c2 = *mb.c2def_input;
    // One node per c2_def section: r adds up the straight distances between neighbours, and nnodes
    // is overwritten with the section count. Sections at z = 0, 3 and 10 on a straight line give
    // rr = 0, 0.3, 1.
    if (mb.node_distribution == "c2_def") {
        const int n = c2.nsec;
        mb.r.allocate(n);
        mb.rr.allocate(n);
        mb.r(1) = 0.0;
        for (int i = 1; i <= n - 1; ++i) {
            const double d[3] = {c2.sec(i + 1).x - c2.sec(i).x, c2.sec(i + 1).y - c2.sec(i).y,
                                 c2.sec(i + 1).z - c2.sec(i).z};
            mb.r(i + 1) = mb.r(i) + utils::vec_length(d);
        }
        const double l = mb.r(n);
        for (int i = 1; i <= n; ++i) mb.rr(i) = l > 0.0 ? mb.r(i) / l : 0.0;
        mb.nnodes = n;
    } else {
        // Nodes evenly spread along the centre line.
        const int n = mb.nnodes;
        double l = 0.0;
        for (int i = 2; i <= c2.nsec; ++i) {
            const double d[3] = {c2.sec(i).x - c2.sec(i - 1).x, c2.sec(i).y - c2.sec(i - 1).y,
                                 c2.sec(i).z - c2.sec(i - 1).z};
            l += utils::vec_length(d);
        }
        mb.r.allocate(n);
        mb.rr.allocate(n);
        for (int i = 1; i <= n; ++i) {
            // The divisor is zero for a single node, which split_main_body rules out beforehand
            // for the uniform distribution. Five nodes give rr = 0, 0.25, 0.5, 0.75, 1.
            mb.rr(i) = static_cast<double>(i - 1) / static_cast<double>(n - 1);
            mb.r(i) = mb.rr(i) * l;
        }
    }
}

// Relative start and end positions of main-body element e.
void element_positions(const main_body_input_type& mb, int e, double delta, double& pos1, double& pos2) {
    // Uniform elements are multiples of delta, the z of the last Timoschenko row over the element
    // count, and do not use rr: a last z of 1 and five nodes put element 3 from 0.5 to 0.75.
    if (mb.node_distribution == "uniform") {
        pos1 = (e - 1) * delta;
        pos2 = e * delta;
    } else {
        pos1 = mb.rr(e);
        pos2 = mb.rr(e + 1);
    }
}

// Under the "kbw" damping model the shear centre must lie in the elastic centre.
void shear_centre_to_elastic_centre(const main_body_input_type& mb, element_section_type& sec) {
    const bool uniform = mb.node_distribution == "uniform";
    auto reset = [&](double& offset, const char* axis) {
        if (std::abs(offset) <= 1.0e-8) return;
        const std::string text = std::string(" location not in elastic center, set to zero internally!");
        if (uniform) {
            input_tools::log_text(std::string("*** INFO *** Shear center ") + axis + text);
        } else {
            input_tools::log_text(std::string("*** WARNING *** Shear center ") + axis + text);
            input_tools::log_text("                To avoid this limitation use DAMPING_POSDEF instead!");
        }
        offset = 0.0;
    };
    reset(sec.xsc, "x");
    reset(sec.ysc, "y");
}

// Copies the concentrated masses that lie on body k, whose node 1 is main-body node first_node. A
// junction node belongs to two bodies, so the later one takes its mass; just the last body also
// takes its own end node. With two bodies of two elements, a mass on node 3 is passed over at l =
// 3 of body 1 and lands on node 1 of body 2.
void hand_over_conc_masses(const main_body_input_type& mb, body_type& b, int k, int first_node) {
    const int n = b.nelem;
    for (int l = 1; l <= n + 1; ++l) {
        for (int m = 1; m <= mb.nconc_mass; ++m) {
            const auto& cm = mb.conc_mass(m);
            if (cm.node != first_node + l - 1 || !(l <= n || k == mb.nbodies)) continue;
            if (mb.node_distribution == "uniform") {
                input_tools::log_text("*** WARNING *** Concentrated mass on body with uniform node distribution");
                input_tools::log_text("                Position might be uncertain - continuing");
            }
            body::inc_body_conc_mass_array(b.conc_mass, b.nconc_mass);
            body_conc_mass_type& c = b.conc_mass(b.nconc_mass);
            c.node = l;
            c.offset = cm.offset;
            c.mass = cm.mass;
            const vec3& j = cm.inertia;
            const vec3& p = cm.inertia_product;  // Ixy, Ixz, Iyz
            // Products of inertia enter the symmetric tensor with a minus sign: an Ixy of 2 puts
            // -2 at (1, 2) and (2, 1).
            c.inertia(1, 1) = j(1), c.inertia(1, 2) = -p(1), c.inertia(1, 3) = -p(2);
            c.inertia(2, 1) = -p(1), c.inertia(2, 2) = j(2), c.inertia(2, 3) = -p(3);
            c.inertia(3, 1) = -p(2), c.inertia(3, 2) = -p(3), c.inertia(3, 3) = j(3);
        }
    }
}

// The relative orientation and the fix1 joint that tie body k to the end of
// body k - 1 at main-body node junction.
void add_junction(structure_input_type& input, const main_body_input_type& mb, int junction) {
    if (!input.orientation) input.orientation = std::make_unique<topologi_typesnvars::orientation_input_type>();
    auto& ori = *input.orientation;
    // The call extends the list but leaves the counter to this code, unlike inc_body_nr_vec_array,
    // which raises its own count.
    topologi_orientation_relative::inc_ori_rel(ori.ori_rel_input);
    ++ori.nori_rel;
    auto& rel = ori.ori_rel_input(ori.nori_rel);
    rel.mbdy1_name = mb.name;
    rel.mbdy2_name = mb.name;
    rel.mbdy1_nodenr = junction;
    rel.mbdy2_nodenr = junction;
    // Euler parameters of the zero rotation: body k has the same orientation as the body before
    // it.
    rel.eulerpar = fixed_array<double, 4>{1.0, 0.0, 0.0, 0.0};

    if (!input.constraint) input.constraint = std::make_unique<topologi_typesnvars::constraint_input_type>();
    auto& cin = *input.constraint;
    topologi_constraint_fix1::inc_constraint_fix1(cin.ctr_fix1_input);
    ++cin.nctr_fix1;
    auto& fix = cin.ctr_fix1_input(cin.nctr_fix1);
    fix.mbdy1_name = mb.name;
    fix.mbdy2_name = mb.name;
    fix.node1 = junction;
    fix.node2 = junction;
    // Both sides name the same main body and node, so these flags tell them apart: 0 for the
    // earlier body's last node, 1 for the later body's first.
    fix.next_body1 = 0;
    fix.next_body2 = 1;
}

// Turns one main body into nbodies entries of the structure's body list: node positions first,
// then body by body the elements, sections and masses, the initialisation and, from the second
// body on, the junction. The variables origin, first, elements_left and bodies_left carry the
// progress from one body to the next.
void split_main_body(structur_type& structure, structure_input_type& input, main_body_input_type& mb) {
    const std::string name(stringutils::trim_trailing_blanks(mb.name));
    // nnodes nodes make nnodes - 1 elements, and a body needs at least one because b.elem(n) is
    // read below: five nodes allow at most four bodies.
    if (mb.nbodies >= mb.nnodes) stop_with("*** ERROR *** ERROR - More bodies than elements on main_body: " + name);
    const bool uniform = mb.node_distribution == "uniform";
    if (uniform && mb.nnodes < 2)
        stop_with("*** ERROR *** Uniform node distribution needs at least 2 nodes on main_body: " + name);

    // Must precede the mass check, as it can change nnodes to the number of sections.
    node_positions(mb);
    // A mass on a node that the main body does not have would be lost.
    for (int m = 1; m <= mb.nconc_mass; ++m) {
        if (mb.conc_mass(m).node > mb.nnodes || mb.conc_mass(m).node < 1) {
            input_tools::log_text("*** ERROR *** Concentrated mass linked to non-existing node");
            input_tools::stop_run();
        }
    }
    const timoschenko_input_type& ti = *mb.timoschenko_input;
    c2def_input_type& c2 = *mb.c2def_input;
    const double delta =
        uniform ? ti.row(ti.nrow).z / static_cast<double>(mb.nnodes - 1) : 0.0;

    vec3 origin{0.0, 0.0, 0.0};
    int elements_left = mb.nnodes - 1;
    int bodies_left = mb.nbodies;
    int first = 1;  // main-body number of the body's first node and element
    for (int k = 1; k <= mb.nbodies; ++k) {
        structur::inc_body_array(structure);
        const int nr = structure.nbody;
        inc_body_nr_vec_array(mb.body_nr_vec, mb.nbody_nr_vec);
        // Maps the k-th body of this main body to its number in the structure; the look-ups by
        // main-body name go through this list.
        mb.body_nr_vec(mb.nbody_nr_vec) = nr;
        body_type& b = structure.body(nr);

        // A single body keeps the plain name; three bodies of "blade" become blade_1, blade_2 and
        // blade_3.
        b.name = mb.nbodies == 1 ? name : name + "_" + std::to_string(k);
        b.name = input_tools::cut(b.name, 256);
        const std::string copy_name(stringutils::trim_trailing_blanks(mb.copy_name));
        if (!copy_name.empty()) b.damp_file_body = input_tools::cut(copy_name + "_" + std::to_string(k), 256);
        if (mb.gravity) b.gravity = *mb.gravity;
        b.damping_type = mb.damp_type;
        // Points at the main body's own data, which must stay in place as long as the body uses
        // it.
        b.damp_file = mb.damp_file ? &*mb.damp_file : nullptr;

        int n = 0;
        // The remainder of the division goes to body 1 under "auto_old", otherwise to the later
        // bodies. Ten elements on four bodies split as 4, 2, 2, 2 in the first case and 2, 2, 3, 3
        // in the second.
        if (mb.body_distribution == "auto_old") {
            const int q = (mb.nnodes - 1) / mb.nbodies;
            n = k == 1 ? (mb.nnodes - 1) - q * (mb.nbodies - 1) : q;
        } else {
            n = elements_left / bodies_left;
            if (k == mb.nbodies) n = elements_left;
            elements_left -= n;
        }
        b.nelem = n;
        b.elem.allocate(n);

        for (int j = 1; j <= n; ++j) {
            const int e = first + j - 1;
            body_element_type& el = b.elem(j);
            double pos1 = 0.0, pos2 = 0.0;
            element_positions(mb, e, delta, pos1, pos2);
            topologi_timoschenko::get_timoschenko_data_section(ti, c2, pos1, pos2, origin, el.geometry, el.section,
                                                               name);
            // Has to follow the call that fills el.section, or the reset would be overwritten.
            if (mb.damp_type == "kbw") shear_centre_to_elastic_centre(mb, el.section);
            if (uniform) {
                for (int c = 1; c <= 3; ++c) {
                    el.section.coefdp(1, c) = mb.damping(c);
                    el.section.coefdp(2, c) = mb.damping(c + 3);
                }
            } else {
                topologi_timoschenko::get_damping_data_section(mb.damping_input.get(), mb.damping, mb.damp_type,
                                                               mb.rr, e, el.section);
            }
        }
        // The next body starts at this body's last node.
        const body_element_type& last = b.elem(n);
        // r1 is the last element's start seen from the body's start and r12 the vector along it,
        // so origin moves to the body's end. Bodies 4 and 3 long on the z axis take it from 0 to 4
        // to 7.
        for (int i = 1; i <= 3; ++i) origin(i) += last.geometry.r1(i) + last.geometry.r12(i);

        hand_over_conc_masses(mb, b, k, first);
        body::body_initialise(b);
        // At this point first is still this body's first node, which is also the last node of body
        // k - 1, so the junction must be added before first moves on.
        if (k >= 2) add_junction(input, mb, first);
        first += n;
        --bodies_left;
    }
}

}  // namespace

// Adds one entry with value 0 and raises count, so the caller writes the new number at index
// count. A count below 1 starts the array afresh and drops what it held.
void inc_body_nr_vec_array(farray<int, 1>& body_nr_vec, int& count) {
    if (count < 1) {
        if (body_nr_vec.allocated()) body_nr_vec.deallocate();
        body_nr_vec.allocate(1);
        body_nr_vec(1) = 0;
        count = 1;
        return;
    }
    body_nr_vec.grow(count + 1);
    body_nr_vec(count + 1) = 0;
    ++count;
}

void mbody_fillinputdata(structur_type& structure, structure_input_type& input) {
    for (int i = 1; i <= input.nmain_body; ++i) split_main_body(structure, input, input.main_body(i));
}

}  // namespace topologi_mainbody
