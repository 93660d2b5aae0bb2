/*
 * Reads relative entries and later uses them to carry the motion state of a placed mother body
 * over to what hangs on it. orientation_relative_input fills an entry; once the mother is placed,
 * getnupdate_newbodychild_from_relative_orientation looks for entries whose mother node lies on it
 * and passes them to place_body_child or place_esys_child. Both build rotation first, then
 * position, then velocity, since each step needs the one before. The used mark in an entry is the
 * shared state: it keeps an entry from being applied twice, lets repeated calls move on through
 * the list, and feeds the final check for unused entries.
 */
#include "model/topologi/topologi_orientation_relative.h"

#include <algorithm>

#include "model/genout/input_tools.h"
#include "model/modules/body.h"
#include "model/modules/esys.h"
#include "model/modules/utils.h"
#include "utils/utils/string_utils.h"
#include "model/genout/genout_tools.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_orientation_detail.h"

namespace topologi_orientation_relative {

namespace {

using namespace topologi_orientation::detail;

// Buffers of the line being read, shared by the reader and main_body_node. The latter reads words
// directly, so it must run before the next line is fetched.
line_type line;
command_words_type words;
fixed_array<double, 50> rea{};

// Node of word 3: "last" is the node count of the main body named in word
// 2 (which must have been read before); otherwise a number, cut toward zero.
int main_body_node(const masterfile_type* mf) {
    if (input_tools::word(words, 3) == "last")
        return topologi_mainbody_typesnvars::get_main_body_input_by_name(input_tools::word(words, 2)).nnodes;
    genout_tools::get_parameters(words, 3, 1, rea, mf);
    return input_tools::trunc_int(rea(1));
}

}  // namespace

void inc_ori_rel(farray<topologi_typesnvars::ori_rel_input_type, 1>& list) {
    if (!list.allocated()) {
        list.allocate(1);
        return;
    }
    list.grow(list.ubound(1) + 1);
    // The element gained by growing is set to the defaults here, because the reader overwrites
    // only the values its lines name.
    list(list.ubound(1)) = topologi_typesnvars::ori_rel_input_type{};
}

// A body2 line and an esys line both write mbdy2_nodenr and both count as the child. If an entry
// holds both names, the body name decides at placing time. relpos and the rotation speed may be
// left out; the entry then keeps the values it came with.
void orientation_relative_input(masterfile_type*& mf, topologi_typesnvars::ori_rel_input_type& entry) {
    bool mother_given = false, child_given = false, rotation_given = false, speed_given = false;
    for (;;) {
        input_tools::next_line(mf, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "body1" || w1 == "mbdy1") {
            entry.mbdy1_name = input_tools::word(words, 2);
            entry.mbdy1_nodenr = main_body_node(mf);
            mother_given = true;
        } else if (w1 == "body2" || w1 == "mbdy2") {
            entry.mbdy2_name = input_tools::word(words, 2);
            entry.mbdy2_nodenr = main_body_node(mf);
            child_given = true;
        } else if (w1 == "esys" || w1 == "ext_sys") {
            entry.esys_name = input_tools::word(words, 2);
            genout_tools::get_parameters(words, 3, 1, rea, mf);
            entry.mbdy2_nodenr = input_tools::trunc_int(rea(1));
            child_given = true;
        } else if (w1 == "body2_eulerang" || w1 == "mbdy2_eulerang" || w1 == "esys_eulerang") {
            compose_euler_angles(words, mf, entry.eulerpar);
            rotation_given = true;
        } else if (w1 == "body2_eulerpar" || w1 == "mbdy2_eulerpar" || w1 == "esys_eulerpar") {
            // Taken as written: no scaling to unit length.
            genout_tools::get_parameters(words, 2, 4, entry.eulerpar, mf);
            rotation_given = true;
        } else if (w1 == "body2_axisangle" || w1 == "mbdy2_axisangle" || w1 == "esys_axisangle") {
            compose_axis_angle(words, mf, entry.eulerpar);
            rotation_given = true;
        } else if (w1 == "body2_ini_rotvec_d1" || w1 == "mbdy2_ini_rotvec_d1" || w1 == "esys_ini_rotvec_d1") {
            rotation_speed(words, mf, speed_given, entry.ini_rotvec_d1);
        } else if (w1 == "relpos") {
            genout_tools::get_parameters(words, 2, 3, entry.relpos, mf);
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            if (!(mother_given && child_given && rotation_given))
                incomplete("*** ERROR *** Not all needed relative orientation commands present - error");
            input_tools::log_text("relative orientation input commands read with succes");
            return;
        } else {
            unknown_line(mf, w1, "relative orientation sub-block");
        }
    }
}

namespace {

mat33 amat_of(const body_type& b) {
    mat33 a;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) a(i, j) = b.amat(i, j);
    return a;
}
vec3 times(const mat33& a, const vec3& v) {
    vec3 r{0.0, 0.0, 0.0};
    for (int i = 1; i <= 3; ++i)
        for (int k = 1; k <= 3; ++k) r(i) += a(i, k) * v(k);
    return r;
}
// For a rotation matrix the transpose is the inverse, so this turns a global vector into body
// axes, the way back from times.
vec3 transposed_times(const mat33& a, const vec3& v) {
    vec3 r{0.0, 0.0, 0.0};
    for (int i = 1; i <= 3; ++i)
        for (int k = 1; k <= 3; ++k) r(i) += a(k, i) * v(k);
    return r;
}

// Undeformed position, in its body's frame, of the node that is end iend of
// element ielem.
vec3 node_offset(const body_type& b, int ielem, int iend) {
    // r1 is the position of end 1 and r12 the vector from end 1 to end 2. With r1 = (0,0,4) and
    // r12 = (0,0,2), end 2 lies at (0,0,6).
    const element_geometry_type& g = b.elem(ielem).geometry;
    vec3 o = g.r1;
    if (iend == 2)
        for (int i = 1; i <= 3; ++i) o(i) += g.r12(i);
    return o;
}

// Gives the child body its start state from the mother. The mother must already be fully placed,
// because her Euler parameters, matrix, position, velocities and acceleration are all read here.
void place_body_child(topologi_typesnvars::ori_rel_input_type& rel, body_type& m, int m_elem, int m_end,
                      body_type*& b) {
    int c_elem = 0, c_end = 0;
    topologi_mainbody_typesnvars::get_bodynelemnnode_by_mbdy_namennode(rel.mbdy2_name, rel.mbdy2_nodenr, 1, b, c_elem,
                                                                        c_end);
    rel.used = true;
    body_type& c = *b;
    utils::vec4 q;
    utils::sumrot(rel.eulerpar, m.euler, q);  // q_M (x) EULERPAR
    c.euler = q;
    // The new Euler parameters are stored before this call, and the matrix amat is read after it;
    // eulerold is copied last, so it equals euler as the call leaves it.
    body::body_transformations_t(c, false);
    c.eulerold = c.euler;

    const mat33 am = amat_of(m);
    const mat33 ac = amat_of(c);
    const vec3 xm{m.qall(1), m.qall(2), m.qall(3)};
    const vec3 vm{m.qalldot(1), m.qalldot(2), m.qalldot(3)};
    const vec3 wm{m.tdot(1), m.tdot(2), m.tdot(3)};
    // relpos is given in the mother's axes. The child origin is the mother origin plus her node
    // offset plus relpos, minus the child's own node offset turned by the child's matrix. With
    // both frames unrotated, the mother at the origin, her node at (0,0,10), relpos zero and the
    // child node at (0,0,2), it becomes (0,0,8). A node number below 1 stands for the body origin,
    // so its offset is left out.
    vec3 xc = times(am, rel.relpos);
    if (rel.mbdy1_nodenr >= 1) {
        const vec3 d = times(am, node_offset(m, m_elem, m_end));
        for (int i = 1; i <= 3; ++i) xc(i) += d(i);
    }
    if (rel.mbdy2_nodenr >= 1) {
        const vec3 d = times(ac, node_offset(c, c_elem, c_end));
        for (int i = 1; i <= 3; ++i) xc(i) -= d(i);
    }
    for (int i = 1; i <= 3; ++i) xc(i) += xm(i);
    // tdot is held in the body's own axes; the cross products below need the angular velocity in
    // global axes.
    const vec3 vec3_w = times(am, wm);
    vec3 dx;
    for (int i = 1; i <= 3; ++i) dx(i) = xc(i) - xm(i);
    // The child origin moves as a point fixed to the mother. With an angular velocity (0,0,1) and
    // an arm (2,0,0), the added velocity is (0,2,0), and the second cross product gives the
    // centripetal acceleration (-2,0,0).
    const vec3 wx = utils::crossprod(vec3_w, dx);
    vec3 vc;
    for (int i = 1; i <= 3; ++i) vc(i) = vm(i) + wx(i);
    vec3 dv;
    for (int i = 1; i <= 3; ++i) dv(i) = vc(i) - vm(i);
    const vec3 wv = utils::crossprod(vec3_w, dv);
    for (int i = 1; i <= 3; ++i) {
        c.qall(i) = xc(i);
        c.qalldot(i) = vc(i);
        c.qalldot2(i) = m.qalldot2(i) + wv(i);
    }
    // The mother's turning is expressed in the child's axes, where ini_rotvec_d1 is added and
    // where eulerdot_of expects its angular velocity.
    const vec3 wl = transposed_times(ac, vec3_w);
    vec3 wc;
    for (int i = 1; i <= 3; ++i) {
        wc(i) = wl(i) + rel.ini_rotvec_d1(i);
        c.tdot(i) = wc(i);
    }
    c.eulerdot = eulerdot_of(c.euler, wc);
}

void place_esys_child(topologi_typesnvars::ori_rel_input_type& rel, const body_type& m, int m_elem, int m_end) {
    // Marked before the name is looked up: the walk comes back to the same mother several times,
    // and an unknown name is thus reported once and does not show up again as an unused entry.
    rel.used = true;
    int idx = 0;
    esys::esys_getindexbyname(rel.esys_name, idx);
    if (idx == 0) {
        input_tools::log_text("*** ERROR *** ESYS '" + std::string(stringutils::trim_trailing_blanks(rel.esys_name)) +
                              "' not found!");
        return;
    }
    utils::vec4 q;
    utils::sumrot(rel.eulerpar, m.euler, q);
    mat33 a;
    utils::camat(q, a);
    const mat33 am = amat_of(m);
    vec3 gpos = times(am, rel.relpos);
    if (rel.mbdy1_nodenr >= 1) {
        const vec3 d = times(am, node_offset(m, m_elem, m_end));
        for (int i = 1; i <= 3; ++i) gpos(i) += d(i);
    }
    for (int i = 1; i <= 3; ++i) gpos(i) += m.qall(i);
    const vec3 gomega = times(am, vec3{m.tdot(1), m.tdot(2), m.tdot(3)});
    vec3 dx;
    for (int i = 1; i <= 3; ++i) dx(i) = gpos(i) - m.qall(i);
    const vec3 wx = utils::crossprod(gomega, dx);
    vec3 gvel;
    for (int i = 1; i <= 3; ++i) gvel(i) = m.qalldot(i) + wx(i);
    // No node offset of the external system is subtracted here, unlike for a body child; its node
    // number is passed on together with the global position, rotation and velocities of that node.
    esys::esys_calc_initcond(esys::esyss(idx), rel.mbdy2_nodenr, gpos, a, gvel, gomega);
}

}  // namespace

utils::vec4 eulerdot_of(const utils::vec4& e, const vec3& w) {
    // The columns are at right angles to e, so the rates leave the length of e unchanged. For e =
    // (1,0,0,0) and w = (0,0,2) the result is (0,0,0,1).
    const double t[4][3] = {{-e(2), -e(3), -e(4)}, {e(1), -e(4), e(3)}, {e(4), e(1), -e(2)}, {-e(3), e(2), e(1)}};
    utils::vec4 r;
    for (int i = 0; i < 4; ++i) r(i + 1) = 0.5 * (t[i][0] * w(1) + t[i][1] * w(2) + t[i][2] * w(3));
    return r;
}

void getnupdate_newbodychild_from_relative_orientation(farray<topologi_typesnvars::ori_rel_input_type, 1>& list,
                                                       int nori_rel, body_type* mb, body_type*& b, bool& found) {
    found = false;
    // The smaller of the count and the list size bounds the scan, so a count ahead of the list
    // cannot lead past its end.
    const int n = list.allocated() ? std::min(nori_rel, list.ubound(1)) : 0;
    for (int i = 1; i <= n; ++i) {
        auto& rel = list(i);
        body_type* b_temp = nullptr;
        int m_elem = 0, m_end = 0;
        topologi_mainbody_typesnvars::get_bodynelemnnode_by_mbdy_namennode(rel.mbdy1_name, rel.mbdy1_nodenr, 2, b_temp,
                                                                            m_elem, m_end);
        // The comparison is made with the name of the body that carries the mother node, not with
        // the main body name of the entry. Trailing blanks do not count.
        const bool applies = !rel.used && stringutils::trim_trailing_blanks(mb->name) ==
                                              stringutils::trim_trailing_blanks(b_temp->name);
        if (!applies) continue;
        if (!stringutils::trim_trailing_blanks(rel.mbdy2_name).empty()) {
            found = true;
            place_body_child(rel, *mb, m_elem, m_end, b);
            // Leaving at the first body child lets the walk go down into it. Later entries of the
            // same mother are found when the walk returns and calls again, as the ones applied so
            // far are marked used.
            return;
        }
        place_esys_child(rel, *mb, m_elem, m_end);
    }
}

void check_for_unused_relative_orientations(const farray<topologi_typesnvars::ori_rel_input_type, 1>& list,
                                            int nori_rel) {
    const int n = list.allocated() ? std::min(nori_rel, list.ubound(1)) : 0;
    for (int i = 1; i <= n; ++i)
        if (!list(i).used)
            input_tools::log_text("*** ERROR *** There are unused relative orientations in the input file - error");
}

}  // namespace topologi_orientation_relative
